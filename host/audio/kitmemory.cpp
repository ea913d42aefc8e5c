#include "host/audio/kitmemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/os.h"

namespace audiokit {

namespace {

// Every block starts with this header; a free block also links to the next
// free block, in address order. Sizes count the header and are multiples of
// 16, so every payload stays 16-byte aligned.
struct BlockHead {
  u32 size;
  u32 tag;  // kUsedTag or kFreeTag: a bad free is caught, not merged
  BlockHead* nextFree;
};
static_assert(sizeof(BlockHead) <= kKitAlign);

constexpr u32 kUsedTag = 0xA0D1B10Cu;
constexpr u32 kFreeTag = 0xF3EEB10Cu;
// Blocks from the C library carry this tag; they lie outside the pool.
constexpr u32 kLibraryTag = 0xC11B7A7Eu;

struct Pool {
  std::mutex mutex;
  u8* base = nullptr;
  u32 size = 0;
  BlockHead* freeList = nullptr;
  u32 used = 0;
  u32 peak = 0;
  u32 failures = 0;
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

u32 RoundUp(std::size_t size) { return static_cast<u32>((size + kKitAlign - 1) & ~static_cast<std::size_t>(kKitAlign - 1)); }

bool InPool(const Pool& pool, const void* p) {
  const u8* q = static_cast<const u8*>(p);
  return pool.base != nullptr && q >= pool.base && q < pool.base + pool.size;
}

void NoteUse(Pool& pool, u32 delta) {
  pool.used += delta;
  if (pool.used > pool.peak) pool.peak = pool.used;
}

}  // namespace

void Kit_SetPool(void* memory, u32 size) {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  pool.base = nullptr;
  pool.size = 0;
  pool.freeList = nullptr;
  pool.used = pool.peak = pool.failures = 0;
  if (memory == nullptr) return;
  // The pool starts at the next 16-byte boundary and keeps whole blocks.
  const auto address = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t skip = (kKitAlign - address % kKitAlign) % kKitAlign;
  if (size <= skip + 2 * kKitAlign) return;
  pool.base = static_cast<u8*>(memory) + skip;
  pool.size = static_cast<u32>((size - skip) & ~(kKitAlign - 1));
  auto* first = reinterpret_cast<BlockHead*>(pool.base);
  first->size = pool.size;
  first->tag = kFreeTag;
  first->nextFree = nullptr;
  pool.freeList = first;
}

void* KitAlloc(std::size_t bytes) {
  Pool& pool = ThePool();
  if (bytes > 0x7FFFFFF0u) return nullptr;
  const u32 need = RoundUp(bytes) + kKitAlign;
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (pool.base == nullptr) {
    void* p = std::aligned_alloc(kKitAlign, need);
    if (p == nullptr) {
      ++pool.failures;
      return nullptr;
    }
    auto* head = static_cast<BlockHead*>(p);
    head->size = need;
    head->tag = kLibraryTag;
    NoteUse(pool, need);
    return static_cast<u8*>(p) + kKitAlign;
  }
  BlockHead** link = &pool.freeList;
  while (*link != nullptr && (*link)->size < need) link = &(*link)->nextFree;
  BlockHead* block = *link;
  if (block == nullptr) {
    ++pool.failures;
    return nullptr;
  }
  if (block->size - need >= 2 * kKitAlign) {
    // Split: the rest stays free in the block's place in the list.
    auto* rest = reinterpret_cast<BlockHead*>(reinterpret_cast<u8*>(block) + need);
    rest->size = block->size - need;
    rest->tag = kFreeTag;
    rest->nextFree = block->nextFree;
    *link = rest;
    block->size = need;
  } else {
    *link = block->nextFree;
  }
  block->tag = kUsedTag;
  block->nextFree = nullptr;
  NoteUse(pool, block->size);
  return reinterpret_cast<u8*>(block) + kKitAlign;
}

void KitFree(void* p) {
  if (p == nullptr) return;
  Pool& pool = ThePool();
  auto* block = reinterpret_cast<BlockHead*>(static_cast<u8*>(p) - kKitAlign);
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (!InPool(pool, block)) {
    if (block->tag != kLibraryTag) {
      OSReport("Audio kit: a block at %p that the kit did not hand out was returned; ignored\n", p);
      return;
    }
    pool.used -= block->size;
    std::free(block);
    return;
  }
  if (block->tag != kUsedTag) {
    OSReport("Audio kit: a block at %p was returned twice or is damaged; ignored\n", p);
    return;
  }
  pool.used -= block->size;
  block->tag = kFreeTag;
  // Insert in address order, then merge with the neighbours.
  BlockHead* previous = nullptr;
  BlockHead* next = pool.freeList;
  while (next != nullptr && next < block) {
    previous = next;
    next = next->nextFree;
  }
  block->nextFree = next;
  if (previous != nullptr) {
    previous->nextFree = block;
  } else {
    pool.freeList = block;
  }
  if (next != nullptr && reinterpret_cast<u8*>(block) + block->size == reinterpret_cast<u8*>(next)) {
    block->size += next->size;
    block->nextFree = next->nextFree;
  }
  if (previous != nullptr && reinterpret_cast<u8*>(previous) + previous->size == reinterpret_cast<u8*>(block)) {
    previous->size += block->size;
    previous->nextFree = block->nextFree;
  }
}

KitMemoryStats Kit_MemoryStats() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  return {pool.size, pool.used, pool.peak, pool.failures};
}

}  // namespace audiokit
