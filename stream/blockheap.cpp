/*
 * Owns the one heap of streamed data: Create replaces any earlier heap, and Alloc yields null
 * while there is none.
 */
#include "stream/blockheap.h"

#include <cstdint>

#include "host/os.h"

Heap* BlockHeap::mpHeap = nullptr;
u32 BlockHeap::mnMemorySize = 0;

bool BlockHeap::Create(u32 kilobytes) {
  Destroy();
  // Formed in 64 bits: 4194304 KB is 2^32 bytes, which would wrap to 0 in a u32.
  const u64 bytes = u64{kilobytes} * 1024;
  mpHeap = bytes <= UINT32_MAX ? Heap_NewInMem2(static_cast<u32>(bytes), "BlockHeap Heap", ALIGN_128) : nullptr;
  if (mpHeap == nullptr) {
    OSReport("BlockHeap::Create - no memory for a block heap of %u KB\n", kilobytes);
    return false;
  }
  Heap_DisableTracking(mpHeap);
  mnMemorySize = static_cast<u32>(bytes);
  return true;
}

void BlockHeap::Destroy() {
  if (mpHeap != nullptr) Heap_Delete(mpHeap);
  mpHeap = nullptr;
  mnMemorySize = 0;
}

void* BlockHeap::Alloc(u32 bytes) { return mpHeap != nullptr ? Heap_AllocAlign(mpHeap, bytes, ALIGN_128) : nullptr; }

void BlockHeap::Free(void* block) { Heap_Free(block); }
