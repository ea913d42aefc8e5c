/*
 * Tests a pool of equal-sized elements whose free ones are chained by 16-bit links kept inside the
 * elements. A pool either owns its memory or runs over a buffer lent by the caller. Only a lent
 * buffer can be locked: the chain is saved elsewhere, the caller may overwrite the buffer, and
 * Unlock puts the chain back. While locked, the pool neither hands out nor takes back elements.
 */
#include "core/mempool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class MemPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { Mem_InitCoreHeaps(); }
};

// Turns an address into an element number, so that pools over different buffers can be compared.
// The pointer must come from that pool; callers sort out null first.
int IndexOf(const MemPool& pool, void* p) {
  return static_cast<int>((static_cast<u8*>(p) - static_cast<u8*>(pool.GetData())) / pool.GetElementSize());
}

TEST_F(MemPoolTest, PoolOfThreeHandsOutEachElementOnceAndReusesAFreedOne) {
  MemPool pool(3, 16);
  void* a = pool.AllocDataPage();
  void* b = pool.AllocDataPage();
  void* c = pool.AllocDataPage();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(pool.AllocDataPage(), nullptr);
  EXPECT_EQ(pool.GetNumFree(), 0);

  pool.DeletePage(b);
  EXPECT_EQ(pool.AllocDataPage(), b);

  pool.DeletePage(a);
  pool.DeletePage(c);
  // Element b is still handed out, yet the count returns to 3: Flush reclaims everything and
  // restores the initial order. Without it the next element would be c, the last one returned.
  pool.Flush();
  EXPECT_EQ(pool.GetNumFree(), 3);
  EXPECT_EQ(pool.AllocDataPage(), pool.GetData());
}

TEST_F(MemPoolTest, ForeignAddressesAndReturnsBeyondTheCountAreIgnored) {
  MemPool pool(4, 8);
  u8* first = static_cast<u8*>(pool.AllocDataPage());
  int outside = 0;
  pool.DeletePage(&outside);
  pool.DeletePage(first + 3);   // not on an element boundary
  pool.DeletePage(first + 32);  // one past the last element
  pool.DeletePage(nullptr);
  EXPECT_EQ(pool.GetNumFree(), 3);
  // One element is out, so this return brings the count to 4; the repeat finds the count full and
  // is dropped.
  pool.DeletePage(first);
  pool.DeletePage(first);  // every element is already free
  EXPECT_EQ(pool.GetNumFree(), 4);
}

// Locking: two pools over identical foreign buffers go through the same
// history; one of them is locked, its memory scribbled over and unlocked. Both
// must then allocate the same elements in the same order.
TEST_F(MemPoolTest, LockedPoolAllocatesInTheSameOrderAfterItsMemoryWasOverwritten) {
  constexpr int kCount = 6;
  alignas(8) u8 lentBuffer[kCount * 6];
  alignas(8) u8 referenceBuffer[kCount * 6];
  MemPool lent(lentBuffer, kCount, 6);
  MemPool reference(referenceBuffer, kCount, 6);
  for (MemPool* pool : {&lent, &reference}) {
    void* taken[kCount];
    for (void*& p : taken) p = pool->AllocDataPage();
    // A returned element goes to the front of the chain, hence the reversed order. Elements 2 and
    // 3 stay handed out.
    for (int i : {4, 1, 5, 0}) pool->DeletePage(taken[i]);  // free chain 0, 5, 1, 4
  }

  lent.Lock();
  EXPECT_TRUE(lent.IsLocked());
  EXPECT_EQ(lent.AllocDataPage(), nullptr);
  // Byte 12 is element 2 (12 / 6), which is still out. The return would count in an unlocked pool,
  // so the unchanged 4 is due to the lock.
  lent.DeletePage(lentBuffer + 12);
  EXPECT_EQ(lent.GetNumFree(), 4);
  std::memset(lentBuffer, 0xA5, sizeof lentBuffer);
  lent.Unlock();
  EXPECT_FALSE(lent.IsLocked());

  std::vector<int> lentOrder, referenceOrder;
  // One more round than there are free elements, so the end of the chain is compared too.
  for (int i = 0; i < 5; ++i) {
    void* p = lent.AllocDataPage();
    void* q = reference.AllocDataPage();
    lentOrder.push_back(p ? IndexOf(lent, p) : -1);
    referenceOrder.push_back(q ? IndexOf(reference, q) : -1);
  }
  // Pins the reference to fixed numbers, so two pools that are wrong in the same way cannot pass.
  EXPECT_EQ(referenceOrder, (std::vector<int>{0, 5, 1, 4, -1}));
  EXPECT_EQ(lentOrder, referenceOrder);
}

TEST_F(MemPoolTest, LockOnlyAppliesToForeignMemory) {
  MemPool owning(4, 8);
  owning.Lock();
  EXPECT_FALSE(owning.IsLocked());
  EXPECT_NE(owning.AllocDataPage(), nullptr);
  // The range covers the first element, but a pool that owns its memory reports no overlap.
  EXPECT_FALSE(owning.IsInMemRange(owning.GetData(), static_cast<u8*>(owning.GetData()) + 8));
}

TEST_F(MemPoolTest, LockWithoutMemoryForTheChainGivesUpTheFreeElements) {
  alignas(8) u8 buffer[4 * 8];
  MemPool pool(buffer, 4, 8);
  // Lock needs an allocation to save the chain. When that fails the free count drops to 0, so
  // Unlock does not follow links that were overwritten.
  Mem_FailAllocation(1);
  pool.Lock();
  std::memset(buffer, 0xFF, sizeof buffer);
  pool.Unlock();
  EXPECT_EQ(pool.GetNumFree(), 0);
  EXPECT_EQ(pool.AllocDataPage(), nullptr);
}

TEST_F(MemPoolTest, SizesThe16BitChainCannotHoldAreRefused) {
  struct Case {
    int count, size;
    bool accepted;
  };
  // 65535 is the end mark, so element numbers stop at 65534 and 65535 elements is the most. A
  // one-byte element has no room for a two-byte link.
  const Case cases[] = {{65535, 2, true}, {65536, 2, false}, {100000, 4, false}, {-1, 4, false}, {4, 1, false}};
  static u8 buffer[65536 * 4];
  for (const Case& c : cases) {
    MemPool pool(buffer, c.count, c.size);
    EXPECT_EQ(pool.GetNumElements(), c.accepted ? c.count : 0) << c.count << " x " << c.size;
    EXPECT_EQ(pool.AllocDataPage() != nullptr, c.accepted) << c.count << " x " << c.size;
  }

  // At the limit the end mark 65535 still ends the chain.
  MemPool full(buffer, 65535, 2);
  int taken = 0;
  while (full.AllocDataPage() != nullptr) ++taken;
  EXPECT_EQ(taken, 65535);
}

TEST_F(MemPoolTest, OwningPoolWithoutMemoryIsEmpty) {
  Mem_FailAllocation(1);
  MemPool pool(8, 32);
  EXPECT_EQ(pool.GetNumElements(), 0);
  EXPECT_EQ(pool.AllocDataPage(), nullptr);
}

TEST_F(MemPoolTest, IsInMemRangeFindsEveryOverlapWithTheElements) {
  static u8 buffer[200];
  MemPool pool(buffer + 50, 10, 10);  // elements [50, 150)
  struct Case {
    int from, to;
    bool overlaps;
  };
  // Ranges are half open: 0..50 and 150..160 only touch the pool's ends and do not overlap, while
  // 149..150 covers its last byte.
  const Case cases[] = {
      {60, 70, true},   {40, 60, true},  {140, 160, true}, {0, 200, true}, {50, 150, true},
      {0, 50, false},   {150, 160, false}, {10, 20, false},  {149, 150, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pool.IsInMemRange(buffer + c.from, buffer + c.to), c.overlaps) << c.from << ".." << c.to;
  }
}

}  // namespace
