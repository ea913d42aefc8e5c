/*
 * Finds the path track in an instance's record and evaluates it. PathTrack_OfRecord is the gate:
 * it hands out a track only after checking it against its entry's size, and the other functions
 * index keys on the strength of that. Only PathTrack_RangeCheck accepts a null or empty track
 * itself.
 */
#include "character/pathtrack.h"

#include "character/animtrack.h"
#include "host/os.h"

const AnimTrack* PathTrack_OfRecord(const RomInstance* record, u32 minKeyWords, const char* who) {
  if (record == nullptr) return nullptr;
  u32 size = 0;
  const be_u32* data = RomInstance_FindStreamEntry(record, ROMINSTANCE_ENTRY_PATH, &size);
  if (data == nullptr) return nullptr;
  const auto* track = reinterpret_cast<const AnimTrack*>(data);
  const char* why = nullptr;
  if (!AnimTrack_Check(track, size, &why)) {
    OSReport("%s: the path of instance 0x%08X is refused: %s\n", who, record->id.get(),
             why != nullptr ? why : "bad track");
    return nullptr;
  }
  // A track can pass the check and still have no keys, or keys too short for the caller's reads.
  if (track->numKeys.get() == 0 || track->keyWords < minKeyWords) {
    OSReport("%s: the path of instance 0x%08X is refused: %u keys of %u words (at least %u needed)\n", who,
             record->id.get(), track->numKeys.get(), track->keyWords, minKeyWords);
    return nullptr;
  }
  return track;
}

int PathTrack_RangeCheck(const AnimTrack* track, f32 t) {
  if (track == nullptr || track->numKeys.get() == 0) return 0;
  // The end is tested first, so a single-key track gives 1 at its key's time. With keys from 0 to
  // 10, 10 gives 1 and 9.9 gives 0.
  if (t >= PathTrack_Stop(track)) return 1;
  if (t < PathTrack_Start(track)) return -1;
  return 0;
}

f32 PathTrack_Start(const AnimTrack* track) { return AnimTrack_KeyTime(track, 0); }

// Needs at least one key: with none, the unsigned subtraction wraps to a huge index.
f32 PathTrack_Stop(const AnimTrack* track) { return AnimTrack_KeyTime(track, track->numKeys.get() - 1u); }

// Room for the output of any key type; a path uses the first three floats.
V_t PathTrack_Point(const AnimTrack* track, f32 t, u16* key) {
  f32 out[16] = {};
  AnimTrack_Interp(track, key, &t, out);
  return V_t{out[0], out[1], out[2]};
}

V_t PathTrack_Derivative(const AnimTrack* track, f32 t, u16* key) {
  f32 out[16] = {};
  AnimTrack_InterpD(track, key, t, out);
  return V_t{out[0], out[1], out[2]};
}
