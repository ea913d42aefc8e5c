// The trace files' opening and closing (--player-trace and the others). A
// trace opened in a program that a reset ran again goes on after what the
// first run wrote into it; a trace that lost a write, whenever it was, fails
// its close, which says which trace it was.
#pragma once

#include <cstdio>

// Opens the file at path to write a trace into; null when it cannot.
std::FILE* TraceFile_Open(const char* path);
// Closes file (nothing when null) and sets it null. False, and the terminal
// says "brisvane: the WHAT trace PATH could not be written in full", when a
// write into it failed or what was left to write did not reach the file.
bool TraceFile_Close(std::FILE*& file, const char* what);

// Closes every trace that is open: false when one of them lost a write. The
// end of the program and every exit (to the system menu, a power-off, a
// reset) run it: a run whose trace lost a write ends with status 1.
bool Traces_CloseAll();
// True in a program that a reset ran again after a trace had lost a write
// (the program's environment carries it over).
bool Traces_LostBeforeReset();
