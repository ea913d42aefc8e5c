// The music trace: with --music-trace FILE the program writes one line for
// every judgement of a music bar, "FRAME RESULT" (the run's frame number
// counting from 1, then 0 missed, 1 good, 2 perfect or 5 a hold begun), so
// that a recorded play can be checked for presses made in time.
#pragma once

// Opens the trace file and starts listening; false when it cannot be written.
bool MusicTrace_Open(const char* path);
// Closes the trace: false when it lost a write (see TraceFile_Close).
bool MusicTrace_Close();
