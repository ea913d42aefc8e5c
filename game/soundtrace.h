// The sound trace: with --sound-trace FILE the program writes one line a
// frame once the sound manager exists, paused or not, "FRAME MUSIC MUSICOUT
// SFX SFXOUT": for the sound groups "music" and "sfx", the volume the game
// set (the options' volumes) and the volume the group's channels play at
// after the global factor and ducking; -1 for a group the disc does not
// make; then the name id (eight hexadecimal digits) of every sound started
// since the line before, in the order they started. So a recorded play can
// show that a menu's slider changed what is heard, and which sounds a frame
// played.
#pragma once

// Opens the trace file; false when it cannot be written.
bool SoundTrace_Open(const char* path);
// Closes the trace: false when it lost a write (see TraceFile_Close).
bool SoundTrace_Close();
// One line for the frame that has just been updated (nothing without a file
// or a sound manager).
void SoundTrace_Frame();
