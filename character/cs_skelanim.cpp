/*
 * Reads and rewrites skeletal animation records in place, where each track word starts as a raw
 * number and later holds a reference. A streamed record goes through SkelAnim_ResolveStreamed,
 * which checks the header, turns byte offsets into prepared tracks and then checks their key
 * types. The offset getters and the reference getters read the same words, so an offset has
 * meaning only until the matching setter has run. The accessors rely on numAnims having passed
 * SkelAnim_Check.
 */
#include "character/cs_skelanim.h"

#include <initializer_list>

#include "character/recordcheck.h"
#include "character/skelbone.h"

namespace {

// The entries follow the fixed header directly: entry 0 starts at byte 216, entry 2 at byte 240.
SkelAnimEntry* Entries(SkelAnim* anim) { return reinterpret_cast<SkelAnimEntry*>(anim + 1); }
const SkelAnimEntry* Entries(const SkelAnim* anim) { return reinterpret_cast<const SkelAnimEntry*>(anim + 1); }

// A track of a streamed record at a byte offset: checked and prepared, or
// null with *fault set. The offset "none" gives null without a fault.
AnimTrack* StreamedTrack(SkelAnim* anim, u64 size, u32 offset, const char** fault) {
  if (offset == SKELANIM_NO_TRACK) return nullptr;
  // An offset into the header or the entries is refused too, since those words are rewritten
  // later. With 2 entries the size is 216 + 2 * 12 = 240, so 240 is the lowest offset accepted,
  // and 242 fails the alignment test.
  if (offset < SkelAnim_Size(anim) || offset >= size || offset % 4 != 0) {
    *fault = "a track offset lies outside the record";
    return nullptr;
  }
  auto* track = reinterpret_cast<AnimTrack*>(reinterpret_cast<u8*>(anim) + offset);
  if (!AnimTrack_Check(track, size - offset, fault)) return nullptr;
  AnimTrack_Prepare(track, 0.0f, 0.0f);
  return track;
}

}  // namespace

// Loading.

bool SkelAnim_Check(const SkelAnim* anim, u64 bytesAvailable, const char** why) {
  if (!Record_IsAligned(anim)) return Record_Refuse(why, "it is not on a 4-byte boundary");
  // The order matters: the header must fit before numAnims is read, and numAnims must be bounded
  // before boneType is walked.
  if (bytesAvailable < sizeof(SkelAnim)) return Record_Refuse(why, "its header does not fit");
  if (anim->numAnims > SKELANIM_MAX_ANIMS) return Record_Refuse(why, "it has more than 64 bone entries");
  if (SkelAnim_Size(anim) > bytesAvailable) return Record_Refuse(why, "its entries run past the end of the record");
  for (int i = 0; i < SkelAnim_NumAnims(anim); ++i) {
    if (anim->boneType[i] >= SKELBONE_NUM_TYPES) return Record_Refuse(why, "an entry's bone type is unknown");
  }
  return true;
}

bool SkelAnim_CheckTracks(const SkelAnim* anim, const char** why) {
  for (int i = 0; i < SkelAnim_NumAnims(anim); ++i) {
    const AnimTrack* rot = SkelAnim_RotAnim(anim, i);
    // An absent track passes, so an entry may leave out any of its three.
    if (rot != nullptr && AnimKeyType_OutputFloats(rot->keyType) != 4) {
      return Record_Refuse(why, "a rotation track does not hold quaternions");
    }
    for (const AnimTrack* track : {SkelAnim_PosAnim(anim, i), SkelAnim_ScaleAnim(anim, i)}) {
      if (track != nullptr && AnimKeyType_OutputFloats(track->keyType) != 3) {
        return Record_Refuse(why, "a position or scale track does not hold vectors");
      }
    }
  }
  return true;
}

bool SkelAnim_ResolveStreamed(SkelAnim* anim, u64 size, const char** why) {
  if (!SkelAnim_Check(anim, size, why)) return false;
  const char* fault = nullptr;
  // Every reference is checked before any is overwritten.
  AnimTrack* notes = StreamedTrack(anim, size, SkelAnim_NotetrackOffset(anim), &fault);
  const int n = SkelAnim_NumAnims(anim);
  AnimTrack* tracks[SKELANIM_MAX_ANIMS][3] = {};
  // A fault stops the loop before the next entry. Within one entry all three offsets are still
  // tried, so the last fault found there is the one reported.
  for (int i = 0; i < n && fault == nullptr; ++i) {
    tracks[i][0] = StreamedTrack(anim, size, SkelAnim_PosAnimOffset(anim, i), &fault);
    tracks[i][1] = StreamedTrack(anim, size, SkelAnim_RotAnimOffset(anim, i), &fault);
    tracks[i][2] = StreamedTrack(anim, size, SkelAnim_ScaleAnimOffset(anim, i), &fault);
  }
  if (fault != nullptr) return Record_Refuse(why, fault);
  SkelAnim_SetNotetrack(anim, notes);
  for (int i = 0; i < n; ++i) {
    SkelAnim_SetPosAnim(anim, i, tracks[i][0]);
    SkelAnim_SetRotAnim(anim, i, tracks[i][1]);
    SkelAnim_SetScaleAnim(anim, i, tracks[i][2]);
  }
  // This check reads the key types through the new references, so a refusal here, unlike those
  // above, leaves the record already rewritten.
  return SkelAnim_CheckTracks(anim, why);
}

// With numAnims at 0 the loops over the entries do nothing, so stale entry words are no longer
// read. The times and the hash keep their values.
void SkelAnim_MakeEmpty(SkelAnim* anim) {
  anim->numAnims = 0;
  anim->notetrack.set(nullptr);
}

// Computed in 64 bits. The full 64 entries give 216 + 64 * 12 = 984 bytes.
u64 SkelAnim_Size(const SkelAnim* anim) { return sizeof(SkelAnim) + u64{anim->numAnims} * sizeof(SkelAnimEntry); }

// Accessors.

f32 SkelAnim_StartTime(const SkelAnim* anim) { return anim->startTime; }
// Negative when SkelAnim_UpdateInterval found no keys: -1e7 - 1e7 = -2e7.
f32 SkelAnim_Duration(const SkelAnim* anim) { return anim->endTime - anim->startTime; }
u32 SkelAnim_BoneTypesHash(const SkelAnim* anim) { return anim->boneTypesHash; }
int SkelAnim_NumAnims(const SkelAnim* anim) { return static_cast<int>(anim->numAnims.get()); }
int SkelAnim_BoneType(const SkelAnim* anim, int i) { return anim->boneType[i]; }

const AnimTrack* SkelAnim_Notetrack(const SkelAnim* anim) { return anim->notetrack.get(); }
const AnimTrack* SkelAnim_PosAnim(const SkelAnim* anim, int i) { return Entries(anim)[i].pos.get(); }
const AnimTrack* SkelAnim_RotAnim(const SkelAnim* anim, int i) { return Entries(anim)[i].rot.get(); }
const AnimTrack* SkelAnim_ScaleAnim(const SkelAnim* anim, int i) { return Entries(anim)[i].scale.get(); }

void SkelAnim_SetNotetrack(SkelAnim* anim, const AnimTrack* track) {
  anim->notetrack.set(const_cast<AnimTrack*>(track));
}
void SkelAnim_SetPosAnim(SkelAnim* anim, int i, const AnimTrack* track) {
  Entries(anim)[i].pos.set(const_cast<AnimTrack*>(track));
}
void SkelAnim_SetRotAnim(SkelAnim* anim, int i, const AnimTrack* track) {
  Entries(anim)[i].rot.set(const_cast<AnimTrack*>(track));
}
void SkelAnim_SetScaleAnim(SkelAnim* anim, int i, const AnimTrack* track) {
  Entries(anim)[i].scale.set(const_cast<AnimTrack*>(track));
}

u32 SkelAnim_NotetrackOffset(const SkelAnim* anim) { return anim->notetrack.offset(); }
u32 SkelAnim_PosAnimOffset(const SkelAnim* anim, int i) { return Entries(anim)[i].pos.offset(); }
u32 SkelAnim_RotAnimOffset(const SkelAnim* anim, int i) { return Entries(anim)[i].rot.offset(); }
u32 SkelAnim_ScaleAnimOffset(const SkelAnim* anim, int i) { return Entries(anim)[i].scale.offset(); }

// Starts from an inverted interval, so the first track with keys replaces both ends. Tracks
// running from 2 to 10 and from 0 to 6 give 0 to 10. SkelAnim_ResolveStreamed does not call this,
// so a streamed record keeps the times it came with.
void SkelAnim_UpdateInterval(SkelAnim* anim) {
  f32 start = 1e7f;
  f32 end = -1e7f;
  for (int i = 0; i < SkelAnim_NumAnims(anim); ++i) {
    for (const AnimTrack* track : {SkelAnim_PosAnim(anim, i), SkelAnim_RotAnim(anim, i), SkelAnim_ScaleAnim(anim, i)}) {
      // Without keys there is no last index: numKeys - 1u would wrap around.
      if (track == nullptr || track->numKeys == 0) continue;
      const f32 first = AnimTrack_KeyTime(track, 0);
      const f32 last = AnimTrack_KeyTime(track, track->numKeys - 1u);
      if (first < start) start = first;
      if (last > end) end = last;
    }
  }
  anim->startTime = start;
  anim->endTime = end;
}
