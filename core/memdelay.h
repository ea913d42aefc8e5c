// The deferred-free job: frees blocks that the render side may still read.
//
// It is the first top-level job of the update tree, so it runs at the start of
// each update pass. A block queued at any time in frame N after the job has
// run is freed by its run in frame N+2: it stays valid through the rest of
// frame N and all of frame N+1, render passes included.
#pragma once

#include "core/dynarray.h"
#include "core/job.h"
#include "host/arena.h"

struct Heap;

struct MemDelay {
  host::ArenaRef<Job> job;
  host::ArenaRef<DynArray> freeingNow;  // freed by the next run
  host::ArenaRef<DynArray> queued;      // freed by the run after the next
  host::ArenaRef<Heap> heap;            // where the arrays grow
};

extern MemDelay* spMemDelay;

// The first update of the deferred-free job: makes the record and its two
// arrays (room for 128 blocks each), then installs MemDelay_Run and
// MemDelay_Clean.
void MemDelay_New(Job* job, void* data);
// Frees every block of the freeing-now array, empties it, then swaps the arrays.
void MemDelay_Run(Job* job, void* data);
// Frees every block of both arrays, then the arrays and the record.
void MemDelay_Clean(Job* job, void* data);

// Queues an engine heap block to be freed two frames from now. Without a
// deferred-free job (before its first update, or after the job trees were
// cleaned up at exit) nothing renders any more, and the block is freed at once.
void MemDelay_Free(void* block);
