/*
 * Works out which notes a step of playback passed and turns them into queued script calls, bits in
 * the caller's flag word and callbacks. Notetrack_Interp builds one window from the two times and
 * tests every key against it; Notetrack_GetNoteFlag gives the bit to look for in that flag word.
 */
#include "character/notetrack.h"

#include "script/dscriptmgr.h"

namespace {

// Name ids of the named notes, by index (bit 7 + index).
constexpr u32 kNamedNotes[NOTETRACK_NUM_NAMED_NOTES] = {
    0x2B3D4BB0, 0xC48F3A34, 0x1C81873A, 0x43C6A154, 0xB095E33A /* "rumble" */, 0x1CDE5CB2, 0x636DCEDE,
    0x09DDEE2C, 0xF3D2D34F, 0x2533F212, 0x78B34C20, 0xA76365C3, 0x5D914AC0, 0xB5347A3A, 0x05F25A96,
    0xCE24C067, 0xA494E095, 0x5E9BDDF6, 0x0670D3BF, 0x6CC0F34D, 0x96CFCE2E, 0x332E8843, 0x83E8A8EF,
    0x4C4541DC, 0x75992237,
};

// The open end is the time playback has just reached, so a note exactly there waits for the next
// step and does not fire twice. Equal times give an empty window.
bool InWindow(f32 t, f32 lower, f32 upper, bool reverse) {
  return reverse ? (t > lower && t <= upper) : (t >= lower && t < upper);
}

}  // namespace

void Notetrack_Interp(const AnimTrack* track, f32 time, f32 prevTime, f32 length, int* outFlags,
                      NoteCallback callback, void* user, int reverse) {
  *outFlags = 0;
  if (track->keyType != ANIMKEY_NOTE) return;
  // Forward: [prevTime, time); backward: (time, prevTime].
  f32 lower = prevTime, upper = time;
  if (reverse) {
    lower = time;
    upper = prevTime;
    if (time > prevTime) lower = time - length;
  } else if (time < prevTime) {
    // With length 100, a step from 95 to 5 gives [95, 105): a note at 97 fires directly, one at 3
    // through 103.
    upper = time + length;
  }
  for (u32 i = 0; i < track->numKeys; ++i) {
    const auto* note = reinterpret_cast<const KeyNote*>(AnimTrack_Key(track, i));
    const f32 t = note->time;
    // After a wrap the window reaches one length past the track's end (forward)
    // or before its start (backward).
    const f32 shifted = reverse ? t - length : t + length;
    if (!InWindow(t, lower, upper, reverse != 0) && !InWindow(shifted, lower, upper, reverse != 0)) continue;
    const u32 flags = note->flags;
    if (flags & NOTE_FLAG_SCRIPT) DScriptMgr::DelayedCall(note->script.get(), 0, 0);
    *outFlags |= static_cast<int>(flags);
    if (callback != nullptr) callback(note, user);
  }
}

int Notetrack_GetNoteFlag(int id) {
  for (int i = 0; i < NOTETRACK_NUM_NAMED_NOTES; ++i) {
    // Index 24 reaches bit 31, hence the unsigned shift before the cast.
    if (kNamedNotes[i] == static_cast<u32>(id)) return static_cast<int>(1u << (NOTETRACK_FIRST_NAMED_BIT + i));
  }
  return 0;
}
