// Skeleton poses: a header, a fixed number of bone slots and a fixed number of
// marker slots (attachment points riding on bones). Skeletons are dataset
// records of type 12 (big-endian, used in place); every character clones them
// into working poses that keep the same layout, which the blend tree fills
// each frame through the operations below.
//
// A bone's parent always comes before it, so matrices are built in one pass.
// Only the first 40 bytes of a bone (rotation, position, scale) are animated;
// parent and type stay as loaded. Poses are plain arrays of fixed-size records
// so that blending, masking and copying are straight loops and a clone is one
// allocation.
//
// A skeleton from outside is checked with BoneArray_Check at fix-up; a refused
// one is emptied with BoneArray_MakeEmpty. The accessors and operations trust
// the header from then on.
#pragma once

#include <cstddef>

#include "character/bevec.h"
#include "core/snipmath.h"
#include "host/bigendian.h"
#include "host/types.h"

struct SkelAnim;

constexpr u8 SKELBONE_ROOT = 255;  // the parent of a root bone

struct SkelBone {
  BeQ_t rot;
  BeV_t pos;
  BeV_t scale;
  u8 parent;  // SKELBONE_ROOT for a root
  u8 unused41;
  be_u16 type;  // index into apzSkelBoneNames
};

struct SkelMarker {
  BeQ_t rot;
  BeV_t pos;  // relative to its bone
  u8 bone;    // the bone it rides on
  u8 type;    // marker type (SkelMarker_GetSkelMarker)
  u8 unused30[2];
};

struct BoneArray {
  be_u16 maxBones;
  be_u16 numBones;
  u8 maxMarkers;
  u8 numMarkers;
  u8 pad6[2];
  be_u32 boneTypesHash;  // equal for skeletons with the same bone types in the same order
  // maxBones SkelBone slots from byte 12, then maxMarkers SkelMarker slots.
};

static_assert(sizeof(SkelBone) == 44 && offsetof(SkelBone, pos) == 16 && offsetof(SkelBone, scale) == 28 &&
              offsetof(SkelBone, parent) == 40 && offsetof(SkelBone, type) == 42);
static_assert(sizeof(SkelMarker) == 32 && offsetof(SkelMarker, bone) == 28 && offsetof(SkelMarker, type) == 29);
static_assert(sizeof(BoneArray) == 12 && offsetof(BoneArray, boneTypesHash) == 8);

// Loading.

// True when the slots lie within bytesAvailable, no more bones and markers are
// used than there are slots, every used bone's parent comes before it (or it
// is a root) and has a known type, and every used marker rides on a used bone.
bool BoneArray_Check(const BoneArray* bones, u64 bytesAvailable, const char** why = nullptr);
// Leaves a refused skeleton without bone or marker slots.
void BoneArray_MakeEmpty(BoneArray* bones);
// Bytes of the header and all slots.
u64 BoneArray_Size(const BoneArray* bones);

// Accessors (no checks).
int BoneArray_NumBones(const BoneArray* bones);
SkelBone* BoneArray_Bone(BoneArray* bones, int i);
const SkelBone* BoneArray_Bone(const BoneArray* bones, int i);
int BoneArray_NumMarkers(const BoneArray* bones);
// After the maxBones bone slots.
SkelMarker* BoneArray_Marker(BoneArray* bones, int i);
const SkelMarker* BoneArray_Marker(const BoneArray* bones, int i);
u32 BoneArray_BoneTypesHash(const BoneArray* bones);

// Poses.

// A working pose of the same capacity from the current heap (16-byte
// aligned): the header and the used bones and markers copied, unused slots
// zero. Null when memory is short.
BoneArray* BoneArray_Clone(const BoneArray* src);
void BoneArray_Delete(BoneArray* bones);

// Poses the bones from a skeletal animation at time (ticks: start time plus
// phase times duration). translation[i] is the animation entry of bone i; a
// bone whose entry is negative, or not in the animation, keeps its values. A
// missing rotation or position track leaves that field, a missing scale track
// sets the scale to (1, 1, 1). cursors holds three per bone (rotation,
// position, scale).
void BoneArray_Animate(BoneArray* pose, const SkelAnim* anim, const short* translation, f32 time, u16* cursors);
void BoneArray_AnimateFast(BoneArray* pose, const SkelAnim* anim, const short* translation, f32 time,
                           u16* cursors);
// For each bone of a: b's rotation is first turned to a's side of the sphere
// (negated in place when their dot product is negative), then dest gets the
// slerp of the rotations and the linear blend of positions and scales by w.
// dest may be a or b.
void BoneArray_Blend(BoneArray* dest, const BoneArray* a, BoneArray* b, f32 w);
// Per bone of a: a weight of exactly 0 copies a's bone, exactly 1 b's, any
// other weight blends as BoneArray_Blend.
void BoneArray_Mask(BoneArray* dest, const BoneArray* a, BoneArray* b, const f32* weights);
// Per bone of a: dest's rotation = a's rotation times b's (Hamilton product);
// positions and scales are untouched.
void BoneArray_Add(BoneArray* dest, const BoneArray* a, const BoneArray* b);
// Copies src's used bones, as many as dest has slots for.
void BoneArray_CopyBones(BoneArray* dest, const BoneArray* src);

// Matrices.

// One matrix per used bone: scale, then rotation and position, then the
// parent's matrix. Bone 1's translation moves by spineOffset along its third
// axis (its children follow). With markerMtx, one matrix per used marker: its
// own rotation and position, then its bone's matrix.
void BoneArray_MakeMtx(const BoneArray* pose, f32 spineOffset, Mtx_t* boneMtx, Mtx_t* markerMtx);
// The inverse of each bone matrix of the pose (spine offset 0): the inverse
// bind matrices that skinning takes.
void BoneArray_MakeInvMtx(const BoneArray* pose, Mtx_t* out);
