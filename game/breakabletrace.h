// The breakables' trace: with --breakable-trace FILE the program writes one
// line a frame for every breakable object in the world, "FRAME ID FLAGS" and
// then "PIECE X Y Z" for each of its pieces (the run's frame number counting
// from 1, the object's container id and its breakable's state flags in
// hexadecimal (4 broken, 8 pieces removed, 10 every piece thrown), and each
// child container's id in hexadecimal and where it is), so that a run can be
// checked for when an object breaks and where its pieces fly.
#pragma once

// Opens the trace file; false when it cannot be written.
bool BreakableTrace_Open(const char* path);
// Closes the trace: false when it lost a write (see TraceFile_Close).
bool BreakableTrace_Close();
// The lines of the frame that has just been updated (nothing without a file).
void BreakableTrace_Frame();
