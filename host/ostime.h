// The console's tick counter, over the monotonic clock or a manual clock.
#pragma once

#include "host/types.h"

// The console's bus clock; the tick counter runs at a quarter of it.
constexpr u32 OS_BUS_CLOCK = 243000000;
constexpr u32 OS_TIMER_CLOCK = OS_BUS_CLOCK / 4;  // ticks per second

// The 32-bit tick counter: OS_TIMER_CLOCK ticks a second, wrapping (about every
// 70 seconds); differences are taken unsigned.
u32 OSGetTick();

// Puts the calling thread to sleep for `ticks` ticks. Under the manual clock
// nothing sleeps: the clock moves on by that time instead, so that tests of
// code that waits stay fast and repeatable.
void OSSleepTicks(u32 ticks);

namespace host {

// The manual clock, for tests and fixed-step runs: while it is on, the tick
// counter moves only when these calls move it, so every frame time is known in
// advance. It starts at tick 0. Turning it off goes back to the monotonic clock.
void SetManualClock(bool on);
bool IsManualClock();
void SetManualTick(u32 tick);
// Moves the manual clock on by `seconds`. Parts of a tick are carried to the
// next call, so a fixed step repeated many times does not drift.
void AdvanceManualClock(double seconds);

}  // namespace host
