// The message trace: with --message-trace FILE the program writes one line
// for every message a container is sent, "FRAME CONTAINER MESSAGE" (the
// run's frame number counting from 1, then the container's id and the
// message's name id in hexadecimal), so that a recorded play can be checked
// for the messages its objects send (an event box's enter message, a
// health's death message) and how often.
#pragma once

// Opens the trace file and starts listening; false when it cannot be written.
bool MessageTrace_Open(const char* path);
// Closes the trace: false when it lost a write (see TraceFile_Close).
bool MessageTrace_Close();
