// The voices' trace: with --voice-trace FILE the program writes one line for
// every voice line that starts to play, whoever says it (an NPC, the player,
// an object's "vosound" component): "FRAME X Y Z SOUND SUBTITLE", the run's
// frame number counting from 1, where the speaker stands as the line starts,
// the name id of the sound and of the subtitle it shows (0 for none), both
// in hexadecimal; so that a run can be checked for who said what, and from
// where it was heard.
#pragma once

// Opens the trace file; false when it cannot be written.
bool VoiceTrace_Open(const char* path);
// Closes the trace: false when it lost a write (see TraceFile_Close).
bool VoiceTrace_Close();
