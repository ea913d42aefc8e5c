// The heap's free-block index must choose exactly the blocks the plain walks
// of the free ring choose, and the heap must switch between index and walk
// as its ring grows and shrinks without changing any choice. Random workloads run against a reference written
// from the walks: before every allocation the reference walks the ring from
// the rover for the best fit, before every release it walks for the block's
// place, and the heap must agree on the block, the cut and the new rover.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/snipheap.h"
#include "tests/core/heaptest.h"
#include "core/summarybitmap.h"

namespace {

using heaptest::Addr;

// Best fit as one walk of the ring: from the block after the rover round to
// the rover, the smallest payload that fits, the first visited on a tie.
struct WalkChoice {
  FreeBlock* block = nullptr;
  uintptr_t user = 0;
  FreeBlock* roverPredecessor = nullptr;
};

WalkChoice WalkBestFit(Heap* heap, u32 size, Align_t align) {
  const uintptr_t alignMask = (uintptr_t{1} << align) - 1;
  FreeBlock* rover = heap->rover.get();
  WalkChoice choice;
  FreeBlock* block = rover;
  do {
    FreeBlock* prev = block;
    block = block->next.get();
    if (block == rover) choice.roverPredecessor = prev;
    const u32 payload = block->size;
    if (size > payload) continue;
    const uintptr_t end = Addr(block) + 8 + payload;
    const uintptr_t user = (end - size) & ~alignMask;
    if (payload >= end - (user - 8) && (choice.block == nullptr || payload < choice.block->size)) {
      choice.block = block;
      choice.user = user;
    }
  } while (block != rover);
  return choice;
}

// The free block after which a block at `at` belongs, by walking from the rover.
FreeBlock* WalkPlaceOf(Heap* heap, uintptr_t at) {
  FreeBlock* rover = heap->rover.get();
  FreeBlock* f = rover;
  for (;;) {
    FreeBlock* next = f->next.get();
    if (Addr(f) < at && at < Addr(next)) return f;
    if (Addr(next) <= Addr(f) && (at > Addr(f) || at < Addr(next))) return f;
    f = next;
    if (f == rover) return f;
  }
}

// The ring is in address order, no two free blocks touch, and free and used
// bytes add up to the heap.
void ExpectSoundRing(Heap* heap) {
  u64 freeBytes = 0;
  FreeBlock* block = &heap->firstFree;
  do {
    FreeBlock* next = block->next.get();
    freeBytes += 8 + block->size;
    if (next != &heap->firstFree) {
      ASSERT_LT(Addr(block) + 8 + block->size, Addr(next)) << "free blocks out of order or touching";
    }
    block = next;
  } while (block != &heap->firstFree);
  EXPECT_EQ(freeBytes + heap->used + 56, heap->size);
}

struct Workload {
  const char* name;
  u32 heapSize;
  u32 maxRequest;
  Align_t minAlign;
  Align_t maxAlign;
  int liveSlots;
  u32 seed;
};

void PrintTo(const Workload& w, std::ostream* os) { *os << w.name; }

class HeapPlacement : public testing::TestWithParam<Workload> {
 protected:
  void SetUp() override { Mem_FailAllocation(0); }
};

TEST_P(HeapPlacement, AllocationAndReleaseChooseTheBlocksOfTheRingWalks) {
  const Workload& w = GetParam();
  void* mem = OSAllocFromMEM2ArenaLo(w.heapSize, 16);
  ASSERT_NE(mem, nullptr) << "no room left in the arena";
  Heap* heap = Heap_NewInPlace(mem, w.heapSize, "placement");
  std::mt19937 random(w.seed);
  std::vector<void*> live(static_cast<size_t>(w.liveSlots), nullptr);
  testing::internal::CaptureStderr();  // full heaps report "Error NO MEMORY"
  for (int step = 0; step < 20000; ++step) {
    // Phases that only release let the ring shrink back to a few blocks, so
    // the heap also goes from its index back to walking its ring.
    const bool draining = step / 2500 % 2 == 1;
    void*& slot = live[random() % live.size()];
    if (slot == nullptr && draining) continue;
    if (slot != nullptr) {
      const uintptr_t at = Addr(slot) - 8;
      FreeBlock* place = WalkPlaceOf(heap, at);
      Heap_Free(slot);
      slot = nullptr;
      ASSERT_EQ(heap->rover.get(), place) << "release at step " << step;
    } else {
      // Mostly small requests, so that many blocks share a payload size.
      const u32 size = random() % 4 == 0 ? random() % (w.maxRequest + 1) : 8 * (random() % 8);
      const Align_t align = w.minAlign + static_cast<Align_t>(random() % (w.maxAlign - w.minAlign + 1));
      const WalkChoice expected = WalkBestFit(heap, size, align);
      slot = Heap_AllocAlign(heap, size, align);
      ASSERT_EQ(Addr(slot), expected.user) << "allocation of " << size << " at step " << step;
      if (slot != nullptr) {
        ASSERT_EQ(heap->rover.get(), expected.roverPredecessor) << "step " << step;
      }
    }
    if (step % 512 == 0) ExpectSoundRing(heap);
  }
  testing::internal::GetCapturedStderr();
  for (void* p : live) Heap_Free(p);
  EXPECT_EQ(heap->used, 0u);
  EXPECT_EQ(heap->firstFree.next.get(), &heap->firstFree);
}

INSTANTIATE_TEST_SUITE_P(
    Workloads, HeapPlacement,
    testing::Values(Workload{"ManySmallBlocks", 64 * 1024, 600, ALIGN_8, ALIGN_8, 300, 1},
                    Workload{"MixedAlignments", 64 * 1024, 600, ALIGN_8, ALIGN_128, 300, 2},
                    Workload{"LargeBlocksAcrossSizeBins", 1024 * 1024, 50000, ALIGN_8, ALIGN_32, 60, 3},
                    Workload{"NearlyFullHeap", 8 * 1024 + 4, 700, ALIGN_8, ALIGN_16, 40, 4},
                    // 4-byte alignment puts headers off the index's 8-byte
                    // steps: the heap goes back to walking its ring.
                    Workload{"FourByteAlignment", 64 * 1024, 600, 2, ALIGN_16, 300, 5}),
    [](const testing::TestParamInfo<Workload>& info) { return std::string(info.param.name); });

TEST_F(HeapPlacement, AHeapLaidAgainOverTheSameMemoryStartsAfresh) {
  void* mem = OSAllocFromMEM2ArenaLo(16 * 1024, 16);
  ASSERT_NE(mem, nullptr) << "no room left in the arena";
  Heap* heap = Heap_NewInPlace(mem, 16 * 1024, "first");
  std::vector<void*> blocks;
  for (u32 size : {100u, 40u, 100u, 40u, 100u}) blocks.push_back(Heap_Alloc(heap, size));
  Heap_Free(blocks[1]);
  Heap_Free(blocks[3]);

  Heap* again = Heap_NewInPlace(mem, 16 * 1024, "again");
  EXPECT_EQ(again->used, 0u);
  for (u32 size : {40u, 40u, 3000u}) {
    const WalkChoice expected = WalkBestFit(again, size, ALIGN_8);
    EXPECT_EQ(Addr(Heap_Alloc(again, size)), expected.user) << size;
  }
}

// The bitmap under the index: nearest members below and at-or-above, across
// one, two and three summary levels.
TEST(SummaryBitmap, FindsTheNearestMembersLikeAnOrderedSet) {
  for (u32 bits : {40u, 5000u, 300000u}) {
    SummaryBitmap set(bits);
    std::vector<bool> members(bits + 1, false);
    std::mt19937 random(bits);
    for (int step = 0; step < 4000; ++step) {
      const u32 i = random() % bits;
      if (random() % 3 == 0) {
        set.Clear(i);
        members[i] = false;
      } else {
        set.Set(i);
        members[i] = true;
      }
      const u32 probe = random() % (bits + 1);
      u32 below = SummaryBitmap::kNone;
      for (u32 j = probe; j-- > 0;)
        if (members[j]) {
          below = j;
          break;
        }
      u32 above = SummaryBitmap::kNone;
      for (u32 j = probe; j < bits; ++j)
        if (members[j]) {
          above = j;
          break;
        }
      ASSERT_EQ(set.Below(probe), below) << bits << " bits, probe " << probe;
      ASSERT_EQ(set.AtOrAbove(probe), above) << bits << " bits, probe " << probe;
    }
  }
}

}  // namespace
