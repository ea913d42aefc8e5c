// The console operating system's calls as the engine uses them.
#pragma once

#include "host/types.h"

// Starts the system layer: reserves the memory arena. Safe to call again.
void OSInit();

// Prints like printf to the program's log (standard error).
void OSReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The console's bus clock; the tick counter runs at a quarter of it.
constexpr u32 OS_BUS_CLOCK = 243000000;
constexpr u32 OS_TIMER_CLOCK = OS_BUS_CLOCK / 4;  // ticks per second

// The 32-bit tick counter: OS_TIMER_CLOCK ticks a second since start-up,
// wrapping; differences are taken unsigned.
u32 OSGetTick();
