// The vertex heap: a ring of per-frame vertex data for drawing that builds
// its vertices on the fly (the text-string renderer). Allocation is a pointer
// bump; the ring is never reset or freed, so data written more than one
// ring-length ago is overwritten. What is handed out is read by GX, so it is
// written big-endian (host/gx/gxvertex.cpp).
#pragma once

#include "core/snipheap.h"
#include "host/gx/gx.h"
#include "host/types.h"

struct TmpHeap {
  u8* base;
  u32 size;     // bytes
  u8* current;  // where the next block starts (before alignment)
  u8* peak;     // the address reached before the last wrap
};

extern TmpHeap Nimbra_VtxHeap;

// The ring over [base, base + size); current starts at base.
void VtxHeap_Init(void* base, u32 size);
// Room for n vertices of 12 bytes, aligned to 1 << align, in *out: the count
// is rounded up to a multiple of 4 and the vertices past n are zeroed. A block
// that would reach or pass the end of the ring starts again at its base.
// *out is null, with a message, for a negative count or a block (with its
// alignment) larger than the ring, which could only overrun it.
void VtxHeap_AllocV(int n, Align_t align, GXVec3** out);
// Per frame: nothing, the ring needs no reset.
void VtxHeap_Flush();
