#include "core/snipheap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/asanpoison.h"
#include "core/snipspad.h"
#include "host/os.h"
#include "tests/core/heaptest.h"

namespace {

// A heap laid over a fresh block of the arena whose end is a multiple of 16.
Heap* MakeHeap(u32 size) {
  void* mem = OSAllocFromMEM2ArenaLo(size, 16);
  return Heap_NewInPlace(mem, size, "test heap");
}

using heaptest::Addr;

TEST(Heap, FreshHeapHasOneFreeBlockOfSizeLessSixtyFour) {
  Heap* heap = MakeHeap(4096);
  EXPECT_STREQ(heap->name, "test heap");
  EXPECT_EQ(heap->used, 0u);
  EXPECT_EQ(heap->firstFree.size, 4096u - 64);
  EXPECT_EQ(heap->firstFree.next.get(), &heap->firstFree);
  EXPECT_EQ(heap->lowestFree, 4096u - 64);
  EXPECT_EQ(Heap_Base(heap), heap);
}

TEST(Heap, UnnamedHeapAndLongNamesAreHandled) {
  void* mem = OSAllocFromMEM2ArenaLo(256, 16);
  EXPECT_STREQ(Heap_NewInPlace(mem, 256, nullptr)->name, "-unknown-");
  Heap* heap = Heap_NewInPlace(mem, 256, "a name far longer than twenty-three characters");
  EXPECT_EQ(std::string(heap->name).size(), 23u);
}

TEST(Heap, AlignedBlockIsCutFromTheTopOfTheFreeBlock) {
  Heap* heap = MakeHeap(4096);
  const uintptr_t end = Addr(heap) + 4096;
  ASSERT_EQ(end % 16, 0u);
  void* p = Heap_AllocAlign(heap, 100, ALIGN_16);
  EXPECT_EQ(Addr(p), end - 112);
  auto* header = reinterpret_cast<BlockHeader*>(static_cast<u8*>(p) - 8);
  EXPECT_EQ(header->owner.get(), heap);
  EXPECT_EQ(header->size, 112u);  // need 120 less the header
  EXPECT_EQ(heap->used, 120u);
  EXPECT_EQ(heap->firstFree.size, 4096u - 64 - 120);
  EXPECT_EQ(heap->lowestFree, 4096u - 64 - 120);
}

TEST(Heap, FreeingInEitherOrderMergesBackIntoOneBlock) {
  for (bool lowerFirst : {false, true}) {
    Heap* heap = MakeHeap(1024);
    void* upper = Heap_Alloc(heap, 40);
    void* lower = Heap_Alloc(heap, 40);
    ASSERT_LT(Addr(lower), Addr(upper));
    Heap_Free(lowerFirst ? lower : upper);
    Heap_Free(lowerFirst ? upper : lower);
    EXPECT_EQ(heap->used, 0u);
    EXPECT_EQ(heap->firstFree.size, 1024u - 64);
    EXPECT_EQ(heap->firstFree.next.get(), &heap->firstFree) << "lowerFirst=" << lowerFirst;
    EXPECT_EQ(heap->lowestFree, 1024u - 64 - 96);
  }
}

TEST(Heap, BestFitTakesTheFirstSmallestBlockVisitedFromTheRover) {
  // From the top: a 96-byte block, a separator, two 64-byte blocks each with a
  // separator, leaving the initial free block empty.
  Heap* heap = MakeHeap(64 + 104 + 16 + 72 + 16 + 72 + 16);
  void* a1 = Heap_Alloc(heap, 96);
  Heap_Alloc(heap, 8);
  void* a2 = Heap_Alloc(heap, 64);
  Heap_Alloc(heap, 8);
  void* a3 = Heap_Alloc(heap, 64);
  Heap_Alloc(heap, 8);
  ASSERT_EQ(heap->firstFree.size, 0u);
  ASSERT_EQ(Heap_Alloc(heap, 8), nullptr);

  Heap_Free(a1);
  Heap_Free(a3);
  Heap_Free(a2);  // the rover is now a3's free block, so a2's block is visited first

  // Need 64: fits 64, 64 and 96; each takes the top of the block it chose.
  void* p = Heap_Alloc(heap, 56);
  EXPECT_EQ(Addr(p), Addr(a2) + 8);
  void* q = Heap_Alloc(heap, 56);
  EXPECT_EQ(Addr(q), Addr(a3) + 8);
  void* r = Heap_Alloc(heap, 56);
  EXPECT_EQ(Addr(r), Addr(a1) + 40);
}

TEST(Heap, NoRoomReportsTheHeapAndReturnsNull) {
  Heap* heap = MakeHeap(256);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Heap_AllocAlign(heap, 500, ALIGN_16), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error NO MEMORY: Heap test heap size=500, align=4\n");
  EXPECT_EQ(heap->used, 0u);
}

// Requests within a few bytes of 4 GB must not wrap round to small ones once
// the heap searches a long free ring by size.
TEST(Heap, RequestsNearFourGigabytesFindNoRoomInALongFreeRing) {
  Heap* heap = MakeHeap(16 * 1024);
  std::vector<void*> blocks;
  for (int i = 0; i < 24; ++i) blocks.push_back(Heap_Alloc(heap, i % 2 == 0 ? 40 : 24));
  void* lone = Heap_Alloc(heap, 8);  // the only free block of its size, between used ones
  void* guard = Heap_Alloc(heap, 24);
  for (size_t i = 0; i < blocks.size(); i += 2) Heap_Free(blocks[i]);
  Heap_Free(lone);
  Heap_Free(Heap_Alloc(heap, 40));  // a walk of the long ring starts searching it by size
  const u32 usedBefore = heap->used;
  testing::internal::CaptureStderr();
  for (u32 size : {0xFFFFFFF0u, 0xFFFFFFF1u, 0xFFFFFFF7u, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Heap_AllocAlign(heap, size, ALIGN_8), nullptr) << size;
    EXPECT_EQ(heap->used, usedBefore) << size;
  }
  testing::internal::GetCapturedStderr();
  Heap_Free(guard);
}

TEST(Heap, FreeingABlockTwiceIsReportedAndLeavesTheHeapIntact) {
  Heap* heap = MakeHeap(1024);
  void* keep = Heap_Alloc(heap, 32);
  void* p = Heap_Alloc(heap, 32);
  Heap_Free(p);
  const u32 used = heap->used;
  testing::internal::CaptureStderr();
  Heap_Free(p);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not an allocated heap block"), std::string::npos);
  EXPECT_EQ(heap->used, used);
  Heap_Free(keep);
  EXPECT_EQ(heap->firstFree.size, 1024u - 64);
  Heap_Free(nullptr);  // nothing to do, nothing reported
}

TEST(Heap, SubHeapsLiveInTheCurrentHeapAndGoBackWhole) {
  Mem_InitCoreHeaps();
  Heap* core2 = Mem_GetCore2Heap();
  const u32 before = core2->used;
  Heap* sub = Heap_NewInMem2(0x10000, "DB File Heap", ALIGN_32);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(Addr(sub) % 32, 0u);
  EXPECT_GT(core2->used, before);
  EXPECT_EQ(Mem_GetHeap()->name, std::string("core1 Heap"));  // the push was popped
  Heap_Delete(sub);
  EXPECT_EQ(core2->used, before);
}

TEST(Heap, SubHeapWithoutRoomIsRefusedWithNull) {
  Mem_InitCoreHeaps();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Heap_NewInMem1(0x7FFFFFFF, "too big", ALIGN_8), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Error NO MEMORY"), std::string::npos);
}

// The core heaps are laid once per process, so what happens before they exist
// is seen in a process of its own: the "threadsafe" death-test style runs
// this test alone in a new run of the program, whatever ran before it here.
// The child ends with status 0 when every check held.
TEST(MemEntryPointsDeathTest, NothingIsAllocatedBeforeTheFirstSystemAllocationSetsUpBothCoreHeaps) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testing::internal::CaptureStderr();
        EXPECT_EQ(_Mem_Alloc(16), nullptr);
        EXPECT_EQ(_Mem2_Alloc(16), nullptr);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(__OMBRIL_InitSetup, 0);

        // The set-up is a developer's detail: on standard error only when asked for.
        host::SetVerboseReports(true);
        testing::internal::CaptureStderr();
        void* p = OMBRIL_sys_alloc(64);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Memory Init: Ombril Heap Init\n");
        EXPECT_NE(p, nullptr);
        EXPECT_EQ(Addr(p) % 32, 0u);
        EXPECT_EQ(__OMBRIL_InitSetup, 1);
        EXPECT_STREQ(Mem_GetHeap()->name, "core1 Heap");
        EXPECT_STREQ(Mem_GetCore2Heap()->name, "core2 - Heap");
        EXPECT_EQ(Mem_apPushedHeap[0], Mem_GetHeap());
        void* q = _Mem2_AllocAlign(64, ALIGN_64);
        EXPECT_EQ(Addr(q) % 64, 0u);
        EXPECT_GE(host::Arena_ToOffset(q), host::kMem2Offset);
        OMBRIL_sys_free(p);
        Mem_Free(q);
        std::_Exit(testing::Test::HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(MemEntryPoints, FailsTheNthAllocationWhenAsked) {
  Mem_InitCoreHeaps();
  Mem_FailAllocation(2);
  void* first = _Mem_Alloc(16);
  testing::internal::CaptureStderr();
  void* second = _Mem_Alloc(16);
  const std::string message = testing::internal::GetCapturedStderr();
  void* third = _Mem_Alloc(16);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(message.rfind("Error NO MEMORY: Heap core1 Heap size=16, align=3\n", 0), 0u);
  EXPECT_NE(third, nullptr);
}

TEST(MemSetHeap, PushesAndPopsTheCurrentHeap) {
  Mem_InitCoreHeaps();
  Heap* core1 = Mem_GetHeap();
  Heap* sub = MakeHeap(1024);
  Mem_SetHeap(nullptr);  // nothing pushed: no change
  EXPECT_EQ(Mem_GetHeap(), core1);
  EXPECT_EQ(Mem_iPushed, 0);

  Mem_SetHeap(sub);
  EXPECT_EQ(Mem_GetHeap(), sub);
  EXPECT_EQ(Mem_iPushed, 1);
  void* p = _Mem_Alloc(24);
  EXPECT_EQ(reinterpret_cast<BlockHeader*>(static_cast<u8*>(p) - 8)->owner.get(), sub);
  Mem_SetHeap(nullptr);
  EXPECT_EQ(Mem_GetHeap(), core1);
  Mem_Free(p);  // goes back to the heap named in its header
  EXPECT_EQ(sub->used, 0u);
}

TEST(MemSetHeapDeathTest, PushingPastTheStackStopsTheProgram) {
  Mem_InitCoreHeaps();
  Heap* sub = MakeHeap(1024);
  EXPECT_DEATH(
      {
        for (int i = 0; i < 20; ++i) Mem_SetHeap(sub);
      },
      "heap stack full");
}

struct Tracked : HeapAllocated {
  int values[5] = {1, 2, 3, 4, 5};
};

TEST(HeapAllocated, EngineObjectsComeFromTheCurrentHeapSixteenAligned) {
  auto* object = new Tracked;
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(Addr(object) % 16, 0u);
  EXPECT_TRUE(host::Arena_Contains(object, sizeof(Tracked)));
  EXPECT_EQ(object->values[4], 5);
  Heap* core1 = Mem_GetHeap();
  const u32 used = core1->used;
  delete object;
  EXPECT_LT(core1->used, used);
  Tracked* none = nullptr;
  delete none;
}

TEST(HeapAllocated, FailedAllocationGivesNullWithoutConstructing) {
  Mem_InitCoreHeaps();
  Mem_FailAllocation(1);
  testing::internal::CaptureStderr();
  auto* object = new Tracked;
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(object, nullptr);
}

TEST(ScratchRing, HandsOutSixteenByteStepsAndWrapsAtTheEnd) {
  Mem_InitCoreHeaps();
  // The ring is the process's: an earlier case may have left its cursor
  // anywhere. A request of its whole size leaves the cursor at the end, so
  // the next request starts again at the ring's start.
  Spad_Alloc(SPAD_SIZE);
  auto* first = static_cast<u8*>(Spad_Alloc(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Addr(first) % 32, 0u);
  auto* a = static_cast<u8*>(Spad_Alloc(1));
  auto* b = static_cast<u8*>(Spad_Alloc(16));
  EXPECT_EQ(a, first);  // a zero-byte request takes nothing
  EXPECT_EQ(b, a + 16);
  auto* c = static_cast<u8*>(Spad_Alloc(SPAD_SIZE - 48));
  EXPECT_EQ(c, b + 16);
  // 16 bytes remain: a 16-byte request reaches the end, so it starts again.
  EXPECT_EQ(Spad_Alloc(16), first);
}

TEST(ScratchRing, RequestLargerThanTheRingIsRefused) {
  Mem_InitCoreHeaps();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Spad_Alloc(SPAD_SIZE + 1), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("scratch ring"), std::string::npos);
  EXPECT_NE(Spad_Alloc(SPAD_SIZE), nullptr);
}

}  // namespace

#if BRISVANE_ASAN
namespace {
TEST(HeapDeathTest, ReadingAFreedBlockIsCaughtUnderAddressSanitizer) {
  Mem_InitCoreHeaps();
  auto* keep = static_cast<volatile int*>(_Mem_Alloc(64));
  auto* p = static_cast<volatile int*>(_Mem_Alloc(64));
  p[3] = 7;
  Mem_Free(const_cast<int*>(p));
  EXPECT_DEATH((void)p[3], "use-after-poison");
  Mem_Free(const_cast<int*>(keep));
}
}  // namespace
#endif
