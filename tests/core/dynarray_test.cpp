/*
 * Exercises the growable array with int elements: its growth steps, removal, access by index,
 * failed allocations, sorting and release. The fixture sets up the core heaps and then makes one
 * empty array, which the tests fill through AddAll and read back through Contents. The capacity
 * and data members are read directly, since the element count alone doesn't show when storage is
 * taken or given back.
 */
#include "core/dynarray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/snipheap.h"

namespace {

class DynArrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    array = DynArray_New(sizeof(int));
    ASSERT_NE(array, nullptr);
  }
  void TearDown() override { DynArray_Delete(array); }

  void AddAll(std::initializer_list<int> values) {
    for (int v : values) ASSERT_EQ(DynArray_Add(array, &v), 1);
  }
  std::vector<int> Contents() const {
    std::vector<int> out;
    for (int i = 0; i < DynArray_NumElements(array); ++i) out.push_back(*static_cast<int*>(DynArray_Element(array, i)));
    return out;
  }

  DynArray* array = nullptr;
};

TEST_F(DynArrayTest, GrowsByTenKeepingTheElementsIn16ByteAlignedStorage) {
  EXPECT_EQ(array->capacity, 0);
  AddAll({1});
  EXPECT_EQ(array->capacity, 10);
  // Nine more fill the ten slots exactly, so the capacity stays; the eleventh element then has to
  // grow it from 10 to 20.
  AddAll({2, 3, 4, 5, 6, 7, 8, 9, 10});
  EXPECT_EQ(array->capacity, 10);
  AddAll({11});
  EXPECT_EQ(array->capacity, 20);
  EXPECT_EQ(Contents(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(array->data) % 16, 0u);
}

TEST_F(DynArrayTest, RemoveMovesTheLastElementIntoTheGap) {
  AddAll({'A', 'B', 'C'});
  // Removal doesn't keep the order: C, the last, lands at index 0 and gives C, B.
  DynArray_Remove(array, 0);
  EXPECT_EQ(Contents(), (std::vector<int>{'C', 'B'}));
  DynArray_Remove(array, 1);
  EXPECT_EQ(Contents(), (std::vector<int>{'C'}));
  // One element is left, so index 1 lies just past it and -1 before it; both calls change nothing.
  DynArray_Remove(array, 1);
  DynArray_Remove(array, -1);
  EXPECT_EQ(Contents(), (std::vector<int>{'C'}));
}

TEST_F(DynArrayTest, ElementOutsideTheCountIsNull) {
  EXPECT_EQ(DynArray_Element(array, 0), nullptr);
  AddAll({5});
  EXPECT_NE(DynArray_Element(array, 0), nullptr);
  EXPECT_EQ(DynArray_Element(array, 1), nullptr);  // inside the capacity, past the count
  EXPECT_EQ(DynArray_Element(array, -1), nullptr);
}

TEST_F(DynArrayTest, FailedGrowthLeavesTheArrayAsItWas) {
  AddAll({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  EXPECT_EQ(DynArray_Grow(array, 0), 0);
  // Makes the next allocation fail; it is armed again before each further attempt.
  Mem_FailAllocation(1);
  EXPECT_EQ(DynArray_Grow(array, 5), 0);
  Mem_FailAllocation(1);
  // All ten slots are taken, so this add needs to grow first.
  int v = 11;
  EXPECT_EQ(DynArray_Add(array, &v), 0);
  EXPECT_EQ(array->capacity, 10);
  EXPECT_EQ(Contents(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

  Mem_FailAllocation(1);
  EXPECT_EQ(DynArray_New(4), nullptr);
}

TEST_F(DynArrayTest, SortEmptyAndFlush) {
  DynArray_Sort(array, [](const void*, const void*) { return 0; });  // empty: nothing to sort
  AddAll({3, 1, 2});
  DynArray_Sort(array, [](const void* a, const void* b) {
    return *static_cast<const int*>(a) - *static_cast<const int*>(b);
  });
  EXPECT_EQ(Contents(), (std::vector<int>{1, 2, 3}));

  // Empty drops the elements but keeps their storage; Flush gives up the storage too.
  DynArray_Empty(array);
  EXPECT_EQ(DynArray_NumElements(array), 0);
  EXPECT_EQ(array->capacity, 10);
  DynArray_Flush(array);
  EXPECT_EQ(array->capacity, 0);
  EXPECT_EQ(array->data, nullptr);
}

}  // namespace
