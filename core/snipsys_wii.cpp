#include "core/snipsys_wii.h"

#include "core/snipheap.h"
#include "host/os.h"

void System_Init(int, int, int, const char**, int, unsigned int) {
  OSInit();
  // Creating the content manager is the start-up's first allocation, which
  // lays the core heaps.
  Mem_InitCoreHeaps();
}

void System_ShutDown() {}

void System_StopRumbling() {}
