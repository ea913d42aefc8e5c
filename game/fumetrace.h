// The seeker fumes' trace: with --fume-trace FILE the program writes one
// line a frame for every live fume, "FRAME INDEX FLAGS HOLDERS AGE X Y Z
// TARGET" (the run's frame number counting from 1, the fume's place in the
// manager's list, its state flags in hexadecimal (1 dead, 2 shut down, 4
// exploded, 10 faded), how many emitters hold it, its age in seconds, where it
// is, and the id of the container whose heat it homes on in hexadecimal, 0
// for none), so that a run can be checked for what the fumes lock onto and
// how they end.
#pragma once

// Opens the trace file; false when it cannot be written.
bool FumeTrace_Open(const char* path);
// Closes the trace: false when it lost a write (see TraceFile_Close).
bool FumeTrace_Close();
// The lines of the frame that has just been updated (nothing without a file).
void FumeTrace_Frame();
