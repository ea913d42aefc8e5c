// The engine-heap array: its storage comes from the current heap, growth
// keeps what it holds, and a growth that finds no memory changes nothing.
#include "core/heapvector.h"

#include <gtest/gtest.h>

namespace {

TEST(HeapVector, GrowsInTheEngineHeapAndAFailedGrowthChangesNothing) {
  Mem_InitCoreHeaps();
  const u32 before = Mem_GetHeap()->used;
  {
    HeapVector<u32> values;
    for (u32 i = 0; i < 4; ++i) ASSERT_TRUE(values.push_back(i * 10));
    EXPECT_GT(Mem_GetHeap()->used, before) << "the storage is the heap's";
    Mem_FailAllocation(1);
    EXPECT_FALSE(values.push_back(40)) << "full at four: the fifth needs a growth";
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values.back(), 30u);
    Mem_FailAllocation(1);
    EXPECT_FALSE(values.assign(100, 7));
    EXPECT_TRUE(values.empty()) << "a failed assign leaves it empty, never half filled";
    ASSERT_TRUE(values.assign(3, 7));
    ASSERT_TRUE(values.push_back(9));
    values.erase(values.begin() + 1);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[1], 7u);
    EXPECT_EQ(values[2], 9u);
  }
  Mem_FailAllocation(0);
  EXPECT_EQ(Mem_GetHeap()->used, before) << "given back with the array";
}

}  // namespace
