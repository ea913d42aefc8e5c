/*
 * Keeps fixed-size entries in a ring that shares one heap block with its header. Entries are
 * copied in at the tail and out at the head, and either pointer goes back to the start on reaching
 * the end. Head and tail meet both when the ring is empty and when it is full, so count alone
 * tells the two apart.
 */
#include "core/snipqueue.h"

#include <cstdint>
#include <cstring>

#include "core/snipheap.h"

namespace {

// The header is padded to the heap's 8-byte alignment, so entries follow it.
constexpr u32 kHeaderBytes = (sizeof(Queue) + 7) & ~7u;

// The slot after p, going back to the start past the end.
u8* Next(const Queue* queue, u8* p) {
  p += queue->entrySize;
  return p == queue->end ? queue->start : p;
}

u8* StepFromHead(const Queue* queue, int n) {
  // With 4 slots, head at slot 3 and n = 2, this gives 5 % 4 = slot 1. Callers check n against
  // count first, so a ring without slots never gets to the division.
  const u64 offset = static_cast<u64>(queue->head - queue->start) + static_cast<u64>(n) * queue->entrySize;
  const u64 ring = static_cast<u64>(queue->end - queue->start);
  return queue->start + offset % ring;
}

}  // namespace

Queue* Queue_New(int capacity, int entrySize) {
  if (capacity < 0 || entrySize < 1) return nullptr;
  // Worked out in 64 bits so that an oversized request is refused below instead of wrapping to a
  // small block.
  const u64 bytes = kHeaderBytes + static_cast<u64>(capacity) * static_cast<u64>(entrySize);
  if (bytes > UINT32_MAX) return nullptr;
  auto* queue = static_cast<Queue*>(_Mem_Alloc(static_cast<u32>(bytes)));
  if (queue == nullptr) return nullptr;
  queue->entrySize = entrySize;
  queue->capacity = capacity;
  queue->start = reinterpret_cast<u8*>(queue) + kHeaderBytes;
  queue->end = queue->start + static_cast<u64>(capacity) * static_cast<u64>(entrySize);
  Queue_Flush(queue);
  return queue;
}

void Queue_Delete(Queue* queue) {
  if (queue != nullptr) Mem_Free(queue);
}

void Queue_Flush(Queue* queue) {
  queue->count = 0;
  queue->head = queue->start;
  queue->tail = queue->start;
}

int Queue_Put(Queue* queue, const void* entry) {
  if (queue->count >= queue->capacity) return 0;
  std::memcpy(queue->tail, entry, static_cast<size_t>(queue->entrySize));
  queue->tail = Next(queue, queue->tail);
  ++queue->count;
  return 1;
}

int Queue_Get(Queue* queue, void* out) {
  if (queue->count <= 0) return 0;
  std::memcpy(out, queue->head, static_cast<size_t>(queue->entrySize));
  queue->head = Next(queue, queue->head);
  --queue->count;
  return 1;
}

void* Queue_PeekEntry(const Queue* queue, int n) {
  if (n < 0 || n >= queue->count) return nullptr;
  return StepFromHead(queue, n);
}

void Queue_DeleteEntry(Queue* queue, int n) {
  if (n < 0 || n >= queue->count) return;
  const size_t size = static_cast<size_t>(queue->entrySize);
  u8* slot = StepFromHead(queue, n);
  // Moves each younger entry one slot towards the head. With 4 slots, head 3 and 3 entries,
  // deleting n = 1 copies slot 1 into slot 0, and the tail goes from 2 to 1.
  for (int i = n + 1; i < queue->count; ++i) {
    u8* later = Next(queue, slot);
    std::memcpy(slot, later, size);
    slot = later;
  }
  queue->tail = queue->tail == queue->start ? queue->end - queue->entrySize : queue->tail - queue->entrySize;
  --queue->count;
}
