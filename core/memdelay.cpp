#include "core/memdelay.h"

#include "core/snipheap.h"
#include "host/os.h"

MemDelay* spMemDelay = nullptr;

namespace {
constexpr int kInitialBlocks = 128;

// The arrays hold 32-bit arena offsets of the blocks.
DynArray* NewBlockArray() {
  DynArray* array = DynArray_New(sizeof(u32));
  if (array != nullptr && DynArray_Grow(array, kInitialBlocks) == 0) {
    DynArray_Delete(array);
    return nullptr;
  }
  return array;
}

void FreeAll(DynArray* array) {
  for (int i = 0; i < DynArray_NumElements(array); ++i)
    Mem_Free(host::Arena_FromOffset(*static_cast<u32*>(DynArray_Element(array, i))));
  DynArray_Empty(array);
}
}  // namespace

void MemDelay_New(Job* job, void*) {
  auto* record = static_cast<MemDelay*>(_Mem_Alloc(sizeof(MemDelay)));
  DynArray* freeingNow = NewBlockArray();
  DynArray* queued = NewBlockArray();
  if (record == nullptr || freeingNow == nullptr || queued == nullptr) {
    // Tried again next frame; until then blocks are freed at once.
    OSReport("MemDelay_New: no memory for the deferred-free job\n");
    if (freeingNow != nullptr) DynArray_Delete(freeingNow);
    if (queued != nullptr) DynArray_Delete(queued);
    if (record != nullptr) Mem_Free(record);
    return;
  }
  record->job.set(job);
  record->freeingNow.set(freeingNow);
  record->queued.set(queued);
  record->heap.set(Mem_GetHeap());
  job->data = record;
  job->update = MemDelay_Run;
  job->clean = MemDelay_Clean;
  spMemDelay = record;
}

void MemDelay_Run(Job*, void* data) {
  auto* record = static_cast<MemDelay*>(data);
  FreeAll(record->freeingNow.get());
  host::ArenaRef<DynArray> freed = record->freeingNow;
  record->freeingNow = record->queued;
  record->queued = freed;
}

void MemDelay_Clean(Job*, void* data) {
  auto* record = static_cast<MemDelay*>(data);
  if (record == nullptr) return;
  FreeAll(record->freeingNow.get());
  FreeAll(record->queued.get());
  DynArray_Delete(record->freeingNow.get());
  DynArray_Delete(record->queued.get());
  if (spMemDelay == record) spMemDelay = nullptr;
  Mem_Free(record);
}

void MemDelay_Free(void* block) {
  if (block == nullptr) return;
  MemDelay* record = spMemDelay;
  if (record == nullptr) {
    Mem_Free(block);
    return;
  }
  const u32 offset = host::Arena_ToOffset(block);
  // Growth goes to the heap the job started with, never to a sub-heap that a
  // caller happens to have pushed and may delete while the array lives on.
  Mem_SetHeap(record->heap.get());
  const int added = DynArray_Add(record->queued.get(), &offset);
  Mem_SetHeap(nullptr);
  // Freeing at once could pull the block from under a render pass; keeping it
  // costs only its memory.
  if (!added) OSReport("MemDelay_Free: no room to queue block %p; it is kept\n", block);
}
