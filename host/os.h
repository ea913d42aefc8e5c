// The console operating system's calls as the engine uses them.
#pragma once

#include "host/types.h"

// Starts the system layer: reserves the memory arena. Safe to call again.
void OSInit();

// Prints like printf to the program's log (standard error).
void OSReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
