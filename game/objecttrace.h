// The objects' trace: with --object-trace FILE the program writes a line each
// time a container comes into the world or leaves it, "FRAME + ID" or
// "FRAME - ID" (the run's frame number counting from 1, and the container's
// id in hexadecimal: for an object made of a city instance, its instance's
// name id), so that a run can be checked for what was made and let go, and
// when: a mission's items after a game is loaded, a crate's planks.
#pragma once

// Opens the trace file; false when it cannot be written.
bool ObjectTrace_Open(const char* path);
// Closes the trace: false when it lost a write (see TraceFile_Close).
bool ObjectTrace_Close();
// The lines of the frame that has just been updated (nothing without a file).
void ObjectTrace_Frame();
