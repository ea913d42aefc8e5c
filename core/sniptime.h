// The tick counter and its rate, as every timing path of the engine reads them.
#pragma once

#include "host/types.h"

// The console tick counter: 32 bits, wrapping; take differences unsigned.
u32 getPerformanceCounter();
// Ticks per second.
u32 getPerformanceFrequency();
