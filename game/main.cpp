// The brisvane program. Until the boot routine lands it sets up the heaps and
// reports them, so the build and run path can be exercised end to end.
#include <cstdio>

#include "core/snipheap.h"

int main() {
  Mem_InitCoreHeaps();
  std::printf("brisvane: heaps ready (%s, %s)\n", Mem_GetHeap()->name, Mem_GetCore2Heap()->name);
  return 0;
}
