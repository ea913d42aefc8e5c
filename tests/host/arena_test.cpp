/*
 * Checks allocation from the two memory areas and the conversion between pointers and arena
 * offsets. Offset 0 and null stand for each other, ArenaRef keeps a pointer in that form, and a
 * pointer or offset outside the arena aborts the program.
 */
#include "host/arena.h"

#include <gtest/gtest.h>

namespace {

TEST(Arena, BlocksFromBothAreasHaveThirtyTwoBitOffsets) {
  auto* a = static_cast<u8*>(OSAllocFromMEM1ArenaLo(100, 32));
  auto* b = static_cast<u8*>(OSAllocFromMEM2ArenaLo(100, 8));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(host::Arena_ToOffset(a) % 32, 0u);
  EXPECT_GE(host::Arena_ToOffset(a), host::kMem1Offset);
  EXPECT_GE(host::Arena_ToOffset(b), host::kMem2Offset);
  EXPECT_EQ(host::Arena_FromOffset(host::Arena_ToOffset(b)), b);
  EXPECT_EQ(host::Arena_ToOffset(nullptr), 0u);
  EXPECT_EQ(host::Arena_FromOffset(0), nullptr);
}

TEST(Arena, AreaRefusesWhatDoesNotFit) {
  // One byte more than the whole area cannot fit whatever earlier tests took, and the refusal
  // leaves the area usable.
  EXPECT_EQ(OSAllocFromMEM1ArenaLo(host::kMem1Size + 1, 8), nullptr);
  EXPECT_NE(OSAllocFromMEM1ArenaLo(1024, 8), nullptr);
}

TEST(ArenaRef, HoldsAnOffsetAndGivesThePointerBack) {
  auto* value = static_cast<int*>(OSAllocFromMEM2ArenaLo(sizeof(int), 4));
  *value = 42;
  host::ArenaRef<int> ref(value);
  EXPECT_EQ(ref.get(), value);
  EXPECT_EQ(*ref.get(), 42);
  EXPECT_TRUE(ref);
  EXPECT_FALSE(host::ArenaRef<int>());
}

TEST(ArenaDeathTest, PointerOutsideTheArenaAborts) {
  int local = 0;
  host::Arena_Init();
  // The statement runs in a child process, so its abort does not end the test run.
  EXPECT_DEATH(host::Arena_ToOffset(&local), "outside the arena");
  EXPECT_DEATH(host::Arena_FromOffset(host::kArenaSize + 4), "outside the arena");
  EXPECT_DEATH(host::Arena_FromOffset(16), "outside the arena");  // inside the guard page
}

}  // namespace
