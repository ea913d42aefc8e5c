/*
 * Works on poses stored as a 12-byte header followed by bone slots and then marker slots. A loaded
 * skeleton goes through BoneArray_Check first; the index accessors rely on its guarantees and test
 * no bounds themselves. BoneArray_Clone makes a working pose, BoneArray_Animate and the blend
 * functions fill its rotations, positions and scales, and BoneArray_MakeMtx turns the result into
 * matrices, parents before children. Fields are big-endian, so the arithmetic converts them
 * through get and set.
 */
#include "character/bonearray.h"

#include <cstring>

#include "character/cs_skelanim.h"
#include "character/recordcheck.h"
#include "character/skelbone.h"
#include "core/snipheap.h"

namespace {

u8* Slots(BoneArray* bones) { return reinterpret_cast<u8*>(bones + 1); }
const u8* Slots(const BoneArray* bones) { return reinterpret_cast<const u8*>(bones + 1); }

// Counted from the slots there are, not those in use, so markers stay put whatever numBones says:
// 20 slots put them 880 bytes after the header.
u64 MarkerOffset(const BoneArray* bones) { return u64{bones->maxBones} * sizeof(SkelBone); }

// The animated part of a bone: rotation, position and scale.
void CopyPose(SkelBone* dest, const SkelBone* src) {
  dest->rot = src->rot;
  dest->pos = src->pos;
  dest->scale = src->scale;
}

V_t Lerp(const V_t& a, const V_t& b, f32 w) {
  return V_t{a.x + w * (b.x - a.x), a.y + w * (b.y - a.y), a.z + w * (b.z - a.z)};
}

void BlendBone(SkelBone* dest, const SkelBone* a, SkelBone* b, f32 w) {
  const Q_t qa = a->rot.get();
  Q_t qb = b->rot.get();
  // q and -q are the same rotation, but a negative dot product would send the slerp the long way
  // round. The flipped sign is stored back, so b's pose changes too.
  if (qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w < 0.0f) {
    Q_MakeClosest(&qb, &qa);
    b->rot.set(qb);
  }
  Q_t q;
  Q_Slerp(&q, &qa, &qb, w);
  // Both blends are finished before anything is written, since dest may be the same bone as a or
  // b.
  const V_t pos = Lerp(a->pos.get(), b->pos.get(), w);
  const V_t scale = Lerp(a->scale.get(), b->scale.get(), w);
  dest->rot.set(q);
  dest->pos.set(pos);
  dest->scale.set(scale);
}

// out = a . b for affine matrices (column 3 is (0, 0, 0, 1)); out may be a or b.
void ConcatAffine(const Mtx_t& a, const Mtx_t& b, Mtx_t* out) {
  // Built in a local because out may be a or b, whose elements are still needed for later ones.
  // With row vectors, a applies first, then b, and row 3 holds the translation.
  Mtx_t r;
  for (int i = 0; i < 4; ++i) {
    const f32 w = i == 3 ? 1.0f : 0.0f;
    for (int j = 0; j < 3; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + w * b.m[3][j];
    }
    r.m[i][3] = w;
  }
  *out = r;
}

// The bone's own transform: scale, then rotation and translation.
void LocalMtx(const SkelBone* bone, Mtx_t* out) {
  const Q_t q = bone->rot.get();
  const V_t pos = bone->pos.get();
  const V_t scale = bone->scale.get();
  Mtx_QV(out, &q, &pos);
  const f32 s[3] = {scale.x, scale.y, scale.z};
  // Scaling rows 0 to 2 applies the scale before the rotation; row 3 is skipped, so the position
  // is not scaled.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out->m[r][c] *= s[r];
  }
}

}  // namespace

// Loading.

bool BoneArray_Check(const BoneArray* bones, u64 bytesAvailable, const char** why) {
  // The order matters: alignment and header size are settled before any header field is read, and
  // the full size before any slot is.
  if (!Record_IsAligned(bones)) return Record_Refuse(why, "it is not on a 4-byte boundary");
  if (bytesAvailable < sizeof(BoneArray)) return Record_Refuse(why, "its header does not fit");
  if (bones->numBones > bones->maxBones) return Record_Refuse(why, "it uses more bones than it has slots");
  if (bones->numMarkers > bones->maxMarkers) return Record_Refuse(why, "it uses more markers than it has slots");
  if (BoneArray_Size(bones) > bytesAvailable) return Record_Refuse(why, "its slots run past the end of the record");
  for (int i = 0; i < BoneArray_NumBones(bones); ++i) {
    const SkelBone* bone = BoneArray_Bone(bones, i);
    // A bone naming itself is refused as well, and bone 0 can only be a root. BoneArray_MakeMtx
    // depends on this to find the parent's matrix finished.
    if (bone->parent != SKELBONE_ROOT && bone->parent >= i) return Record_Refuse(why, "a bone's parent does not come before it");
    if (bone->type >= SKELBONE_NUM_TYPES) return Record_Refuse(why, "a bone's type is unknown");
  }
  for (int i = 0; i < BoneArray_NumMarkers(bones); ++i) {
    if (BoneArray_Marker(bones, i)->bone >= bones->numBones) return Record_Refuse(why, "a marker rides on a bone it lacks");
  }
  return true;
}

void BoneArray_MakeEmpty(BoneArray* bones) {
  bones->maxBones = 0;
  bones->numBones = 0;
  bones->maxMarkers = 0;
  bones->numMarkers = 0;
}

u64 BoneArray_Size(const BoneArray* bones) {
  return sizeof(BoneArray) + MarkerOffset(bones) + u64{bones->maxMarkers} * sizeof(SkelMarker);
}

// Accessors.

int BoneArray_NumBones(const BoneArray* bones) { return bones->numBones; }
int BoneArray_NumMarkers(const BoneArray* bones) { return bones->numMarkers; }
u32 BoneArray_BoneTypesHash(const BoneArray* bones) { return bones->boneTypesHash; }

SkelBone* BoneArray_Bone(BoneArray* bones, int i) { return reinterpret_cast<SkelBone*>(Slots(bones)) + i; }
const SkelBone* BoneArray_Bone(const BoneArray* bones, int i) {
  return reinterpret_cast<const SkelBone*>(Slots(bones)) + i;
}

SkelMarker* BoneArray_Marker(BoneArray* bones, int i) {
  return reinterpret_cast<SkelMarker*>(Slots(bones) + MarkerOffset(bones)) + i;
}
const SkelMarker* BoneArray_Marker(const BoneArray* bones, int i) {
  return reinterpret_cast<const SkelMarker*>(Slots(bones) + MarkerOffset(bones)) + i;
}

// Poses.

BoneArray* BoneArray_Clone(const BoneArray* src) {
  const u64 size = BoneArray_Size(src);
  auto* clone = static_cast<BoneArray*>(_Mem_AllocAlign(static_cast<u32>(size), ALIGN_16));
  if (clone == nullptr) return nullptr;
  // Only used entries are copied below, so this is what makes the spare slots zero.
  std::memset(clone, 0, size);
  *clone = *src;
  std::memcpy(Slots(clone), Slots(src), sizeof(SkelBone) * src->numBones);
  std::memcpy(BoneArray_Marker(clone, 0), BoneArray_Marker(src, 0), sizeof(SkelMarker) * src->numMarkers);
  return clone;
}

void BoneArray_Delete(BoneArray* bones) { Mem_Free(bones); }

void BoneArray_Animate(BoneArray* pose, const SkelAnim* anim, const short* translation, f32 time, u16* cursors) {
  const int numAnims = SkelAnim_NumAnims(anim);
  const auto* entries = reinterpret_cast<const SkelAnimEntry*>(anim + 1);
  for (int i = 0; i < BoneArray_NumBones(pose); ++i) {
    const int entry = translation[i];
    if (entry < 0 || entry >= numAnims) continue;
    SkelBone* bone = BoneArray_Bone(pose, i);
    // Cursors go by bone, not by animation entry: bone 5 owns 15 to 17, so the caller needs three
    // for each bone of the pose.
    u16* cursor = cursors + 3 * i;
    // Tracks are checked at load to yield 4 (rotation) or 3 floats; the
    // buffer has room for the widest key type all the same.
    f32 out[8];
    const AnimTrack* rot = entries[entry].rot.get();
    if (rot != nullptr && rot->numKeys != 0) {
      // Each track gets its own copy, because the time is passed by address and the next track
      // must start from the original.
      f32 t = time;
      AnimTrack_Interp(rot, &cursor[0], &t, out);
      bone->rot.set(Q_t{out[0], out[1], out[2], out[3]});
    }
    const AnimTrack* pos = entries[entry].pos.get();
    if (pos != nullptr && pos->numKeys != 0) {
      f32 t = time;
      AnimTrack_Interp(pos, &cursor[1], &t, out);
      bone->pos.set(V_t{out[0], out[1], out[2]});
    }
    const AnimTrack* scale = entries[entry].scale.get();
    if (scale != nullptr && scale->numKeys != 0) {
      f32 t = time;
      AnimTrack_Interp(scale, &cursor[2], &t, out);
      bone->scale.set(V_t{out[0], out[1], out[2]});
    } else {
      bone->scale.set(V_t{1.0f, 1.0f, 1.0f});
    }
  }
}

void BoneArray_AnimateFast(BoneArray* pose, const SkelAnim* anim, const short* translation, f32 time,
                           u16* cursors) {
  BoneArray_Animate(pose, anim, translation, time, cursors);
}

void BoneArray_Blend(BoneArray* dest, const BoneArray* a, BoneArray* b, f32 w) {
  for (int i = 0; i < BoneArray_NumBones(a); ++i) {
    BlendBone(BoneArray_Bone(dest, i), BoneArray_Bone(a, i), BoneArray_Bone(b, i), w);
  }
}

void BoneArray_Mask(BoneArray* dest, const BoneArray* a, BoneArray* b, const f32* weights) {
  for (int i = 0; i < BoneArray_NumBones(a); ++i) {
    // An exact 0 or 1 avoids the slerp and leaves the sign of b's rotation alone.
    const f32 w = weights[i];
    if (w == 0.0f) {
      CopyPose(BoneArray_Bone(dest, i), BoneArray_Bone(a, i));
    } else if (w == 1.0f) {
      CopyPose(BoneArray_Bone(dest, i), BoneArray_Bone(b, i));
    } else {
      BlendBone(BoneArray_Bone(dest, i), BoneArray_Bone(a, i), BoneArray_Bone(b, i), w);
    }
  }
}

void BoneArray_Add(BoneArray* dest, const BoneArray* a, const BoneArray* b) {
  for (int i = 0; i < BoneArray_NumBones(a); ++i) {
    const Q_t qa = BoneArray_Bone(a, i)->rot.get();
    const Q_t qb = BoneArray_Bone(b, i)->rot.get();
    Q_t q;
    Q_MulQ(&q, &qa, &qb);
    BoneArray_Bone(dest, i)->rot.set(q);
  }
}

void BoneArray_CopyBones(BoneArray* dest, const BoneArray* src) {
  // With 30 used bones and 24 slots, 24 are copied; dest's numBones stays as it was. Whole records
  // move, parent and type included, and memmove allows both poses to be the same.
  const u32 count = src->numBones <= dest->maxBones ? src->numBones : dest->maxBones;
  std::memmove(Slots(dest), Slots(src), sizeof(SkelBone) * count);
}

// Matrices.

void BoneArray_MakeMtx(const BoneArray* pose, f32 spineOffset, Mtx_t* boneMtx, Mtx_t* markerMtx) {
  for (int i = 0; i < BoneArray_NumBones(pose); ++i) {
    const SkelBone* bone = BoneArray_Bone(pose, i);
    LocalMtx(bone, &boneMtx[i]);
    if (bone->parent != SKELBONE_ROOT) ConcatAffine(boneMtx[i], boneMtx[bone->parent], &boneMtx[i]);
    // Shifted after the parent's matrix is applied and before any later bone is reached, so
    // children build on the moved matrix. Row 2 is the third axis: if it is (0, 1, 0), an offset
    // of 0.5 adds 0.5 to y.
    if (i == 1) {
      for (int c = 0; c < 3; ++c) boneMtx[1].m[3][c] += spineOffset * boneMtx[1].m[2][c];
    }
  }
  if (markerMtx == nullptr) return;
  for (int i = 0; i < BoneArray_NumMarkers(pose); ++i) {
    const SkelMarker* marker = BoneArray_Marker(pose, i);
    const Q_t q = marker->rot.get();
    const V_t pos = marker->pos.get();
    Mtx_QV(&markerMtx[i], &q, &pos);
    // Bone matrices are complete by now, so a marker on bone 1 or below it includes the spine
    // shift.
    ConcatAffine(markerMtx[i], boneMtx[marker->bone], &markerMtx[i]);
  }
}

void BoneArray_MakeInvMtx(const BoneArray* pose, Mtx_t* out) {
  BoneArray_MakeMtx(pose, 0.0f, out, nullptr);
  for (int i = 0; i < BoneArray_NumBones(pose); ++i) Mtx_Inverse(&out[i], &out[i]);
}
