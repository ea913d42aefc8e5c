// Skeletal animations: per-bone position, rotation and scale tracks and a note
// track. They are dataset records of type 13 and streamed entries of type 7,
// used in place.
//
// The four kinds of track reference hold, in a dataset file, the index of a
// type-9 record of the same dataset (0xFFFFFFFF for none), which the dataset
// fix-up turns into references before it calls SkelAnim_UpdateInterval; in a
// streamed entry they hold byte offsets from the start of the record (also
// 0xFFFFFFFF for none), which SkelAnim_ResolveStreamed turns into references.
// Rotation tracks hold a quaternion key type, position and scale tracks a
// vector key type.
//
// A record from outside is checked with SkelAnim_Check before its references
// are resolved and with SkelAnim_CheckTracks after; a refused one is emptied
// with SkelAnim_MakeEmpty.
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
  be_f32 startTime;  // ticks: the earliest first-key time of its tracks
  be_f32 endTime;    // the latest last-key time
  be_u32 numAnims;   // bone entries, at most 64
  be_u32 unused76;
  be_ref<AnimTrack> notetrack;
  be_u32 boneTypesHash;
  be_u16 boneType[SKELANIM_MAX_ANIMS];  // the bone type of each entry
  // numAnims entries from byte 216.
};
static_assert(sizeof(SkelAnim) == 216 && offsetof(SkelAnim, startTime) == 64 &&
              offsetof(SkelAnim, numAnims) == 72 && offsetof(SkelAnim, notetrack) == 80 &&
              offsetof(SkelAnim, boneType) == 88);
static_assert(sizeof(SkelAnimEntry) == 12);

// Loading.

// True when the header and the entries lie within bytesAvailable, there are at
// most 64 entries and every entry's bone type is a known one.
bool SkelAnim_Check(const SkelAnim* anim, u64 bytesAvailable, const char** why = nullptr);
// After the references are resolved: every rotation track yields a quaternion
// and every position and scale track a vector.
bool SkelAnim_CheckTracks(const SkelAnim* anim, const char** why = nullptr);
// Resolves the byte offsets of a streamed record of size bytes into
// references, checking and preparing each track; every offset must lie past
// the entries. False (with *why) when the record is refused, which the caller
// then empties.
bool SkelAnim_ResolveStreamed(SkelAnim* anim, u64 size, const char** why = nullptr);
// Leaves a refused record without entries or note track.
void SkelAnim_MakeEmpty(SkelAnim* anim);
// Bytes of the record with its entries.
u64 SkelAnim_Size(const SkelAnim* anim);

// Accessors (no checks).
f32 SkelAnim_StartTime(const SkelAnim* anim);
f32 SkelAnim_Duration(const SkelAnim* anim);
u32 SkelAnim_BoneTypesHash(const SkelAnim* anim);
int SkelAnim_NumAnims(const SkelAnim* anim);
int SkelAnim_BoneType(const SkelAnim* anim, int i);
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
