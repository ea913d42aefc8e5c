// Animation records from outside: the first byte picks the kind, the second
// is a bone count for skins, the rest is the record as it lies in a file (in
// a heap block, as loaded files are, with the bytes after it poisoned so that
// a read past the record is reported). The dataset kind instead cuts the rest
// into records ({u8 kind, u16 length, bytes}: tracks, ended by one record of
// another animation type) that the disc writer lays out as a dataset, which
// is then loaded and fixed up as the database does and its records used. A
// record that its check accepts is then used the way the game uses it:
// tracks are evaluated at times inside and outside their range, skeletons
// cloned, blended and turned into matrices, streamed skeletal animations
// resolved and played on a pose, skins made and skinned into buffers of
// exactly the size they ask for, limbs resolved, and saved time controllers
// loaded and run.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "character/animtrack.h"
#include "character/bonearray.h"
#include "character/cs_skelanim.h"
#include "character/datasetfixups.h"
#include "character/limbs.h"
#include "character/notetrack.h"
#include "character/skin_4.h"
#include "character/timectrl.h"
#include "core/dataset.h"
#include "core/db_fix.h"
#include "core/snipheap.h"
#include "host/bigendian.h"
#include "script/dscriptmgr.h"
#include "tools/discwriter/vararraywriter.h"

namespace {

enum Kind : u8 { kTrack, kBones, kStreamedAnim, kSkin, kLimbs, kTimeCtrl, kDataset, kNumKinds };

const f32 kTimes[] = {-1e9f, -4800.0f, -1.0f, 0.0f, 0.5f, 100.0f, 2400.0f, 4800.0f, 40800.0f, 1e9f};

void UseTrack(AnimTrack* track, u32 size) {
  if (size < sizeof(AnimTrack)) return;  // as the fix-up: a header that does not fit is not touched
  if (!AnimTrack_Check(track, size)) {
    AnimTrack_MakeEmpty(track);
  } else {
    AnimTrack_Prepare(track, 0, 0);
  }
  u16 cursor = 0;
  for (f32 time : kTimes) {
    f32 out[8];
    f32 t = time;
    AnimTrack_Interp(track, &cursor, &t, out);
    AnimTrack_InterpD(track, &cursor, time, out);
    AnimTrack_InterpD2(track, &cursor, time, out);
    V_t normal{};
    SplVTrack_InterpN(track, &cursor, time, &normal);
    int flags = 0;
    Notetrack_Interp(track, time, time - 700.0f, 4800.0f, &flags, nullptr, nullptr, 0);
    Notetrack_Interp(track, time, time + 700.0f, 4800.0f, &flags, nullptr, nullptr, 1);
    const Sphere sphere{{time * 0.001f, 1, 2}, 3};
    f32 hitTime = 0, dist = 0;
    AnimTrack_HitSphere(track, &sphere, &hitTime, &dist, nullptr, nullptr);
    const V_t point{time * 0.001f, 0, 1};
    u16 findCursor = static_cast<u16>(cursor + 3);
    AnimTrack_FindClosest(track, &point, nullptr, 0, &hitTime, &dist);
    AnimTrack_FindClosest(track, &point, &findCursor, 2, &hitTime, &dist);
  }
}

void UseBones(BoneArray* bones, u32 size) {
  if (!BoneArray_Check(bones, size)) return;
  BoneArray* a = BoneArray_Clone(bones);
  BoneArray* b = BoneArray_Clone(bones);
  if (a != nullptr && b != nullptr) {
    std::vector<Mtx_t> boneMtx(BoneArray_NumBones(bones)), markerMtx(BoneArray_NumMarkers(bones));
    BoneArray_MakeMtx(a, 0.25f, boneMtx.data(), markerMtx.data());
    BoneArray_MakeInvMtx(a, boneMtx.data());
    BoneArray_Blend(a, a, b, 0.3f);
    std::vector<f32> weights(BoneArray_NumBones(bones), 0.5f);
    BoneArray_Mask(b, a, b, weights.data());
    BoneArray_Add(a, a, b);
    BoneArray_CopyBones(b, a);
  }
  if (a != nullptr) BoneArray_Delete(a);
  if (b != nullptr) BoneArray_Delete(b);
}

// A pose of 64 root bones with identity rotations.
BoneArray* NewPose() {
  constexpr u32 kBones = SKELANIM_MAX_ANIMS;
  const u32 size = sizeof(BoneArray) + kBones * sizeof(SkelBone);
  auto* pose = static_cast<BoneArray*>(_Mem_AllocAlign(size, ALIGN_16));
  if (pose == nullptr) return nullptr;
  std::memset(pose, 0, size);
  pose->maxBones = kBones;
  pose->numBones = kBones;
  for (u32 i = 0; i < kBones; ++i) {
    BoneArray_Bone(pose, static_cast<int>(i))->parent = SKELBONE_ROOT;
    BoneArray_Bone(pose, static_cast<int>(i))->rot.set(Q_t{0, 0, 0, 1});
  }
  return pose;
}

// Plays a resolved animation on a pose of 64 bones.
void PlayAnim(const SkelAnim* anim) {
  BoneArray* pose = NewPose();
  if (pose == nullptr) return;
  short translation[SKELANIM_MAX_ANIMS];
  for (u32 i = 0; i < SKELANIM_MAX_ANIMS; ++i) translation[i] = static_cast<short>(i % 70);
  u16 cursors[3 * SKELANIM_MAX_ANIMS] = {};
  for (f32 time : kTimes) BoneArray_Animate(pose, anim, translation, time, cursors);
  if (const AnimTrack* notes = SkelAnim_Notetrack(anim)) {
    int flags = 0;
    Notetrack_Interp(notes, 3000, 100, SkelAnim_Duration(anim), &flags, nullptr, nullptr, 0);
  }
  Mem_Free(pose);
}

void UseStreamedAnim(SkelAnim* anim, u32 size) {
  if (!SkelAnim_ResolveStreamed(anim, size)) return;
  SkelAnim_UpdateInterval(anim);
  PlayAnim(anim);
}

// Skins a checked record with numBones identity matrices.
void SkinWith(const Skin4Rom* rom, u8 numBones) {
  const u32 vertices = Skin4Rom_NumVertices(rom);
  if (vertices > 1u << 20) return;
  std::vector<Mtx_t> matrices(SKIN4_MAX_BONES);
  for (Mtx_t& m : matrices) PSMTX44Identity(m.m);
  Skin4* skin = Skin4_New(rom, matrices.data(), numBones, vertices);
  if (skin == nullptr) return;
  // Exactly as many vectors as the skin writes.
  std::vector<V_t> pos(vertices), nrm(vertices);
  Skin4_Xform(skin, numBones, matrices.data(), pos.data(), nrm.data());
  Skin4_Xform(skin, SKIN4_MAX_BONES, matrices.data(), pos.data(), nrm.data());
  Skin4_Delete(skin);
}

void UseSkin(Skin4Rom* rom, u32 size, u8 numBones) {
  if (!Skin4Rom_Check(rom, size)) return;
  Skin4Rom_FixPtrs(rom);
  SkinWith(rom, numBones);
}

void UseLimbs(Limbs* limbs, u32 size) {
  if (!Limbs_Check(limbs, size)) return;
  Limbs_ResolveMeshes(limbs, [](u32, void*) -> Mesh3d* { return nullptr; }, nullptr);
  Limbs_CheckBones(limbs, 40);
  for (int i = 0; i < Limbs_NumLimbs(limbs); ++i) {
    Mtx_t m;
    Limb_Mtx(Limbs_Limb(limbs, i), &m);
  }
}

void UseTimeCtrl(const u8* data, u32 size) {
  if (size < sizeof(TimeCtrlSave) + 8) return;
  TimeCtrlSave save;
  std::memcpy(&save, data, sizeof save);
  TimeCtrl tc;
  TimeCtrl_Init(&tc, host::ReadBig<f32>(data + sizeof save), host::ReadBig<f32>(data + sizeof save + 4));
  TimeCtrl_Load(&tc, &save);
  for (u32 i = sizeof save + 8; i + 1 < size && i < 64; i += 2) {
    TimeCtrl_Cmd(&tc, data[i] % 8, static_cast<s8>(data[i + 1]) / 16.0f);
    TimeCtrl_Update(&tc, 1.0f / 30.0f);
  }
  TimeCtrl_Save(&tc, &save);
}

void UseDataset(const u8* data, u32 size) {
  // Tracks, then one record of another animation type, which the writer puts
  // last: the dataset format does not bound a record by its neighbours, so a
  // record's fix-up may write up to the end of the image (the known gap in
  // core/db_fix.h); nothing follows the last record.
  constexpr int kLastTypes[] = {DATASET_BONES, DATASET_SKELANIM, DATASET_LIMBS, DATASET_SKIN4ROM};
  discwriter::DatasetWriter writer;
  u32 key = 1;
  u32 at = 0;
  bool last = false;
  while (at + 3 <= size && !last) {
    last = data[at] % 4 == 3;
    const int type = last ? kLastTypes[data[at] / 4 % 4] : DATASET_ANIMTRACK;
    const u32 length = std::min<u32>(host::ReadBig<u16>(data + at + 1), size - at - 3);
    writer.Add(type, key++, data + at + 3, length);
    at += 3 + length;
  }
  const std::vector<u8> image = writer.Bytes();
  if (image.empty()) return;
  auto* block = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(image.size()), ALIGN_128));
  Dataset* dataset = Dataset_New();
  if (block == nullptr || dataset == nullptr) {
    if (block != nullptr) Mem_Free(block);
    if (dataset != nullptr) Dataset_Delete(dataset);
    return;
  }
  std::memcpy(block, image.data(), image.size());
  if (!Dataset_NewROM(dataset, block, static_cast<u32>(image.size()), "fuzz.wii")) {
    Mem_Free(block);
    Dataset_Delete(dataset);
    return;
  }
  Dataset_Fixup(dataset, nullptr);
  // The records the fix-up accepted are used as the game uses them. (Records
  // too short for their header are left as loaded and still found.)
  for (u32 k = 1; k < key; ++k) {
    if (auto* track = static_cast<AnimTrack*>(Dataset_Find(dataset, DATASET_ANIMTRACK, k))) {
      const u32 room = Dataset_BytesAfter(dataset, track);
      if (room >= sizeof(AnimTrack) && (track->flags & ANIMTRACK_FLAG_PREPARED)) UseTrack(track, room);
    }
    if (auto* anim = static_cast<SkelAnim*>(Dataset_Find(dataset, DATASET_SKELANIM, k))) {
      if (SkelAnim_Check(anim, Dataset_BytesAfter(dataset, anim))) PlayAnim(anim);
    }
    if (auto* bones = static_cast<BoneArray*>(Dataset_Find(dataset, DATASET_BONES, k))) {
      UseBones(bones, Dataset_BytesAfter(dataset, bones));
    }
    if (auto* rom = static_cast<Skin4Rom*>(Dataset_Find(dataset, DATASET_SKIN4ROM, k))) {
      if (Skin4Rom_Check(rom, Dataset_BytesAfter(dataset, rom))) SkinWith(rom, 64);
    }
  }
  Dataset_Fixdown(dataset, nullptr);
  Dataset_Delete(dataset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  Character_InstallDatasetFixers();
  static const bool sScripts = [] {
    DScriptMgr::Create();
    return DScriptMgr::IsCreated();
  }();
  (void)sScripts;
  if (size < 2 || size > 0x40000) return 0;
  const u8 kind = data[0] % kNumKinds;
  const u8 extra = data[1];
  const u32 recordSize = static_cast<u32>(size - 2);
  constexpr u32 kTail = 64;
  auto* record = static_cast<u8*>(_Mem_AllocAlign(recordSize + kTail, ALIGN_32));
  if (record == nullptr) return 0;
  std::memcpy(record, data + 2, recordSize);
  ASAN_POISON_MEMORY_REGION(record + recordSize, kTail);
  switch (kind) {
    case kTrack:
      UseTrack(reinterpret_cast<AnimTrack*>(record), recordSize);
      break;
    case kBones:
      UseBones(reinterpret_cast<BoneArray*>(record), recordSize);
      break;
    case kStreamedAnim:
      UseStreamedAnim(reinterpret_cast<SkelAnim*>(record), recordSize);
      break;
    case kSkin:
      UseSkin(reinterpret_cast<Skin4Rom*>(record), recordSize, extra);
      break;
    case kLimbs:
      UseLimbs(reinterpret_cast<Limbs*>(record), recordSize);
      break;
    case kDataset:
      UseDataset(record, recordSize);
      break;
    default:
      UseTimeCtrl(record, recordSize);
      break;
  }
  ASAN_UNPOISON_MEMORY_REGION(record + recordSize, kTail);
  Mem_Free(record);
  DScriptMgr::Flush();
  return 0;
}
