// The block heap: the one heap that all streamed data lives in, a sub-heap of
// the second memory area with 128-byte alignment (reads land in it whole).
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

class BlockHeap {
 public:
  // A sub-heap of kilobytes × 1024 bytes named "BlockHeap Heap", tracking off.
  // False when the memory cannot be had (every Alloc then yields null).
  static bool Create(u32 kilobytes);
  static void Destroy();

  // bytes aligned to 128, or null.
  static void* Alloc(u32 bytes);
  static void Free(void* block);

  static Heap* GetHeapPointer() { return mpHeap; }
  static u32 GetMemorySize() { return mnMemorySize; }

 private:
  static Heap* mpHeap;
  static u32 mnMemorySize;  // bytes
};
