// Releases on a heap whose free ring is long enough to be indexed. A release
// there finds its place from its neighbours where it can: the predecessor a
// free block after it keeps, or the offset a free block before it keeps in
// its last word. The word below a block's header is the data of whatever lies
// there, so data that looks like such an offset must not mislead a release,
// and a damaged or repeated release must still be caught and leave the heap
// as it was.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/snipheap.h"
#include "tests/core/heaptest.h"

namespace {

using heaptest::Addr;

// The free block a released block at `at` belongs after: the highest one
// below it, or the highest of all when none lies below.
FreeBlock* FreeBlockBelow(Heap* heap, uintptr_t at) {
  FreeBlock* below = nullptr;
  FreeBlock* highest = nullptr;
  FreeBlock* block = &heap->firstFree;
  do {
    if (Addr(block) < at && (below == nullptr || Addr(block) > Addr(below))) below = block;
    if (highest == nullptr || Addr(block) > Addr(highest)) highest = block;
    block = block->next.get();
  } while (block != &heap->firstFree);
  return below != nullptr ? below : highest;
}

// Every free block as (address, payload), in ring order from the first.
std::vector<std::pair<uintptr_t, u32>> Ring(Heap* heap) {
  std::vector<std::pair<uintptr_t, u32>> ring;
  FreeBlock* block = &heap->firstFree;
  do {
    ring.emplace_back(Addr(block), block->size);
    block = block->next.get();
  } while (block != &heap->firstFree);
  return ring;
}

BlockHeader* HeaderOf(void* p) { return reinterpret_cast<BlockHeader*>(static_cast<u8*>(p) - 8); }

// Blocks of 40 bytes cut downwards from the top of a fresh heap, every other
// one released, so that the ring holds many holes and is searched by size;
// `kept` are the blocks still allocated, from the top down.
struct IndexedHeap {
  Heap* heap = nullptr;
  std::vector<void*> kept;
};

IndexedHeap MakeIndexedHeap() {
  IndexedHeap h;
  void* mem = OSAllocFromMEM2ArenaLo(8 * 1024, 16);
  h.heap = Heap_NewInPlace(mem, 8 * 1024, "release test");
  std::vector<void*> blocks;
  for (int i = 0; i < 32; ++i) blocks.push_back(Heap_Alloc(h.heap, 40));
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i % 2 == 0 && i < 24) {
      Heap_Free(blocks[i]);
    } else {
      h.kept.push_back(blocks[i]);
    }
  }
  // The allocation walks the long ring and starts searching it by size.
  Heap_Free(Heap_Alloc(h.heap, 40));
  return h;
}

// Releasing p is reported with the message and leaves the ring and the count
// of used bytes as they were.
void ExpectRefusedRelease(Heap* heap, void* p, const std::string& message) {
  SCOPED_TRACE(message);
  const auto ring = Ring(heap);
  const u32 used = heap->used;
  testing::internal::CaptureStderr();
  Heap_Free(p);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(message), std::string::npos);
  EXPECT_EQ(Ring(heap), ring);
  EXPECT_EQ(heap->used, used);
}

TEST(HeapRelease, DataBelowABlockThatNamesAFreeBlockDoesNotMoveItsPlace) {
  IndexedHeap h = MakeIndexedHeap();
  const FreeBlock* elsewhere = FreeBlockBelow(h.heap, Addr(HeaderOf(h.kept[3])));
  const u32 elsewhereOffset = static_cast<u32>(Addr(elsewhere) - Addr(h.heap));
  // Below the top of the heap's lowest run of allocated blocks, each
  // released block lies between two allocated ones, and the word below its
  // header is the data of the block below it: in turn the offset of a free
  // block that ends elsewhere, an offset just below the header (where an
  // empty free block would lie), zero, and the heap's first free block.
  const u32 words[] = {elsewhereOffset, 0, 0, offsetof(Heap, firstFree)};
  for (size_t i = 0; i < 4; ++i) {
    void* released = h.kept[12 + 2 * i];
    void* below = h.kept[13 + 2 * i];
    ASSERT_EQ(Addr(below) + HeaderOf(below)->size, Addr(HeaderOf(released)));
    const u32 word = i == 1 ? static_cast<u32>(Addr(HeaderOf(released)) - 8 - Addr(h.heap)) : words[i];
    *(reinterpret_cast<u32*>(HeaderOf(released)) - 1) = word;
    FreeBlock* expected = FreeBlockBelow(h.heap, Addr(HeaderOf(released)));
    const u32 used = h.heap->used;
    Heap_Free(released);
    EXPECT_EQ(h.heap->rover.get(), expected) << "word " << word;
    EXPECT_EQ(h.heap->used, used - 48) << "word " << word;
  }
}

TEST(HeapRelease, ABlockWhoseSizeReachesIntoFreeMemoryIsReportedAndChangesNothing) {
  // A size that ends exactly at a free block beyond the next one, and sizes
  // ending inside a free block's payload.
  for (u32 extra : {96u, 48u + 16u, 8u}) {
    SCOPED_TRACE(extra);
    IndexedHeap h = MakeIndexedHeap();
    // kept[1] lies between two holes. Grown by 96 it ends at the hole
    // above the next allocated block; by 64 inside that allocated block;
    // by 8 inside the payload of the hole just above it.
    void* damaged = h.kept[1];
    HeaderOf(damaged)->size += extra;
    ExpectRefusedRelease(h.heap, damaged, "overlaps free memory");
  }
}

TEST(HeapRelease, ReleasingABlockTwiceIsReportedAndChangesNothing) {
  IndexedHeap h = MakeIndexedHeap();
  // One block released between two allocated ones, one next to a hole.
  for (size_t i : {12u, 3u}) {
    SCOPED_TRACE(i);
    void* p = h.kept[i];
    Heap_Free(p);
    ExpectRefusedRelease(h.heap, p, "not an allocated heap block");
  }
}

}  // namespace
