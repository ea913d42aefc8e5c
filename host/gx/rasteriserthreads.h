// The software rasteriser's threads, made safe before an OpenGL context is
// made.
//
// Mesa's software rasteriser (llvmpipe) gives each scene a fence that every
// rasteriser thread signals under the fence's lock (count up, wake, unlock),
// while the drawing thread reads the count without the lock and, once it is
// full, frees the fence. A rasteriser thread preempted between its count and
// its unlock then unlocks freed memory: four bytes of zero and two more words
// written into a block the C library may already have handed out again, or
// whose free-list links it keeps there (docs/memory.md, "The rasteriser's
// fence"). The driver destroys the fence's mutex just before it frees the
// fence, so this program's pthread_mutex_destroy waits, for a mutex another
// thread still holds, until that thread lets go: the late unlock lands in
// memory that is still the fence's. Where that wait is not in force (a build
// whose program does not export it), the rasteriser runs without threads of
// its own instead, which closes the race at the cost of all the rasterising
// on the drawing thread.
#pragma once

#include "host/types.h"

namespace gx {

// Sets up the rasteriser's threads for the next context, before it is made:
// with the wait in force, `threads` of them (nullptr: the driver's own count,
// one a core) unless the user's LP_NUM_THREADS says otherwise; without it,
// none, whatever the user asked.
void PrepareRasteriserThreads(const char* threads);

// True when the process's pthread_mutex_destroy is the waiting one (the
// driver's calls reach it).
bool MutexDestroyWaitsForItsHolder();

// The headless context's rasteriser threads for a machine of `cores` (0:
// not known), as LP_NUM_THREADS spells it: half the cores, two at least and
// four at most.
const char* RasteriserThreadsFor(unsigned cores);

// How many destroys so far found their mutex held by another thread and
// waited for it.
u64 MutexDestroysThatWaited();

}  // namespace gx
