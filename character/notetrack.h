// Note tracks: tracks of KeyNote (character/animkeys.h) whose notes fire
// events when playback passes them: a script call, flags the owner tests
// (rumble and the other named notes), and a callback to the owner, which
// plays the note's sound, creates its archetype or sends its message.
#pragma once

#include "character/animkeys.h"
#include "character/animtrack.h"
#include "host/types.h"

// Flags of a note: call the script function named in its script word; bit
// 7 + i stands for the i-th named note.
constexpr u32 NOTE_FLAG_SCRIPT = 0x200;
constexpr int NOTETRACK_NUM_NAMED_NOTES = 25;
constexpr int NOTETRACK_FIRST_NAMED_BIT = 7;

using NoteCallback = void (*)(const KeyNote* note, void* user);

// Fires the notes that playback passed from prevTime to time, in key order:
// a note at t fires when t or t + length lies in [prevTime, time), the upper
// bound becoming time + length when time < prevTime (playback wrapped). Each
// firing note queues its script call (NOTE_FLAG_SCRIPT), adds its flags to
// *outFlags (cleared first) and is handed to callback (when given). With
// reverse non-zero playback runs backwards and the window is (time, prevTime],
// its lower bound becoming time - length when time > prevTime (a note then
// fires through t - length). A track of another key type fires nothing.
void Notetrack_Interp(const AnimTrack* track, f32 time, f32 prevTime, f32 length, int* outFlags,
                      NoteCallback callback, void* user, int reverse);

// The flag of a named note: 1 << (7 + its index) for the 25 note names, 0 for
// any other id. "rumble" is bit 11.
int Notetrack_GetNoteFlag(int id);
