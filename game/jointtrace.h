// The joints' trace: with --joint-trace FILE the program writes one line a
// frame for every chain link and every hinged object in the world,
// "FRAME ID KIND HELD X Y Z AX AY AZ" (the run's frame number counting from
// 1, the object's container id in hexadecimal, `c` for a chain link or `h`
// for a hinged object, 1 once its joint holds it (else 0), where its
// container is and the direction of the container's x axis), so that a run
// can be checked for how chains hang and swing and how hinged leaves turn.
#pragma once

// Opens the trace file; false when it cannot be written.
bool JointTrace_Open(const char *path);
// Closes the trace: false when it lost a write (see TraceFile_Close).
bool JointTrace_Close();
// The lines of the frame that has just been updated (nothing without a file).
void JointTrace_Frame();
