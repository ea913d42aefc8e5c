/*
 * Passes the host OS timer's tick count and rate straight through.
 */
#include "core/sniptime.h"

#include "host/ostime.h"

u32 getPerformanceCounter() { return OSGetTick(); }

u32 getPerformanceFrequency() { return OS_TIMER_CLOCK; }
