// Skeletal animations as they lie in datasets (type 13 records): per-bone
// position, rotation and scale tracks and a note track. In a dataset file the
// track references are indices of the dataset's tracks (0xFFFFFFFF for none)
// until the fix-up makes them references. The record belongs to the animation
// library; what is here is what loading needs of it.
//
// STANDIN for the animation library's skeletal animations.
#pragma once

#include <cstddef>

#include "character/animtrack.h"
#include "host/bigendian.h"
#include "host/types.h"

constexpr u32 SKELANIM_MAX_ANIMS = 64;
constexpr u32 SKELANIM_NO_TRACK = 0xFFFFFFFF;

struct SkelAnimEntry {
  be_ref<AnimTrack> pos;
  be_ref<AnimTrack> rot;
  be_ref<AnimTrack> scale;
};

struct SkelAnim {
  u8 unused0[64];
  be_f32 startTime;  // ticks
  be_f32 endTime;
  be_u32 numAnims;   // bone entries, at most 64
  be_u32 unused76;
  be_ref<AnimTrack> notetrack;
  be_u32 boneTypesHash;
  be_u16 boneType[SKELANIM_MAX_ANIMS];
  // numAnims entries from byte 216.
};
static_assert(sizeof(SkelAnim) == 216 && offsetof(SkelAnim, startTime) == 64 &&
              offsetof(SkelAnim, numAnims) == 72 && offsetof(SkelAnim, notetrack) == 80);
static_assert(sizeof(SkelAnimEntry) == 12);

int SkelAnim_NumAnims(const SkelAnim* anim);
// Bytes of the record with its entries.
u64 SkelAnim_Size(const SkelAnim* anim);

const AnimTrack* SkelAnim_Notetrack(const SkelAnim* anim);
const AnimTrack* SkelAnim_PosAnim(const SkelAnim* anim, int i);
const AnimTrack* SkelAnim_RotAnim(const SkelAnim* anim, int i);
const AnimTrack* SkelAnim_ScaleAnim(const SkelAnim* anim, int i);
void SkelAnim_SetNotetrack(SkelAnim* anim, const AnimTrack* track);
void SkelAnim_SetPosAnim(SkelAnim* anim, int i, const AnimTrack* track);
void SkelAnim_SetRotAnim(SkelAnim* anim, int i, const AnimTrack* track);
void SkelAnim_SetScaleAnim(SkelAnim* anim, int i, const AnimTrack* track);
// The same words as raw integers, before they are resolved.
u32 SkelAnim_NotetrackOffset(const SkelAnim* anim);
u32 SkelAnim_PosAnimOffset(const SkelAnim* anim, int i);
u32 SkelAnim_RotAnimOffset(const SkelAnim* anim, int i);
u32 SkelAnim_ScaleAnimOffset(const SkelAnim* anim, int i);

// startTime = the earliest first-key time and endTime the latest last-key time
// of the resolved position, rotation and scale tracks (1e7 and -1e7 without
// any); the note track does not count.
void SkelAnim_UpdateInterval(SkelAnim* anim);
