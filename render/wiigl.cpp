#include "render/wiigl.h"

#include "core/snipheap.h"
#include "host/os.h"
#include "host/vi.h"

namespace {
constexpr u32 kHeap1Size = 828160;
constexpr u32 kHeap2Size = 5312768;

Heap* sHeap1 = nullptr;
Heap* sHeap2 = nullptr;
}  // namespace

void wiiglInit() {
  if (sHeap1 == nullptr) sHeap1 = Heap_NewInMem1(kHeap1Size, "WiiGL1", ALIGN_32);
  if (sHeap2 == nullptr) sHeap2 = Heap_NewInMem2(kHeap2Size, "WiiGL2", ALIGN_32);
  if (sHeap1 == nullptr || sHeap2 == nullptr) OSReport("wiiglInit: no memory for the drawing layer's heaps\n");
}

// No picture yet; the frame is still handed over on the display's beat, so a
// run in real time goes at the display's rate.
void wiiglSwapBuffers(bool) { VIWaitForRetrace(); }

Heap* wiigl_Heap1() { return sHeap1; }
Heap* wiigl_Heap2() { return sHeap2; }
