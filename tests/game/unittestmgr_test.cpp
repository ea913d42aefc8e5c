// The registry of game roots: roots enter it when constructed and leave it
// when destroyed, it sorts by name and finds a root by a piece of its name.
#include "game/unittestmgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the registry of roots through its free functions. The registry outlives a single test, so
// the roots are locals or owned pointers whose destruction takes them out again before the next
// test counts entries. TestRoot fills in the base class's overrides with stubs, and Names() reads
// the entries by index, so one comparison covers both their number and their order.
class TestRoot : public UnittestRoot {
 public:
  // Without a name SetName is not called at all, which leaves the base class's default in place.
  explicit TestRoot(const char* name = nullptr) {
    if (name != nullptr) SetName(name);
  }
  UnittestRoot* Create() override { return this; }
  void Destroy() override {}
  void Update(float) override {}
  void Render() override {}
};

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (u32 i = 0; i < UnittestMgr_NumEntries(); ++i) names.emplace_back(UnittestMgr_Entry(i)->Name());
  return names;
}

TEST(UnittestMgr, AnEmptyRegistryHasNoEntriesAndFindsNothing) {
  ASSERT_EQ(UnittestMgr_NumEntries(), 0u);
  EXPECT_EQ(UnittestMgr_Entry(0), nullptr);
  // An arbitrary marker: a failed search must leave the caller's index as it was.
  u32 index = 7;
  EXPECT_EQ(UnittestMgr_FindName("", &index), nullptr);
  EXPECT_EQ(UnittestMgr_FindName("game", &index), nullptr);
  EXPECT_EQ(index, 7u);
  UnittestMgr_Sort();
}

TEST(UnittestMgr, SortsByNameCaseSensitively) {
  // The declarators are constructed left to right, which fixes the registry order before the sort.
  TestRoot b("b root"), upper("B root"), a("a root");
  EXPECT_EQ(Names(), (std::vector<std::string>{"b root", "B root", "a root"}));
  UnittestMgr_Sort();
  // Upper case comes first in ASCII: 'B' is 66, 'a' is 97 and 'b' is 98.
  EXPECT_EQ(Names(), (std::vector<std::string>{"B root", "a root", "b root"}));
  EXPECT_EQ(UnittestMgr_Entry(3), nullptr);
}

TEST(UnittestMgr, FindsAPieceOfTheNameIgnoringCaseAndTheLowerIndexWins) {
  TestRoot scene("Scene Unittest"), game("Game Unittest");
  u32 index = 99;
  EXPECT_EQ(UnittestMgr_FindName("game unittest", &index), &game);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(UnittestMgr_FindName("GAME UNITTEST", nullptr), &game);
  // Both contain it: registry order decides, so sorting changes the answer.
  EXPECT_EQ(UnittestMgr_FindName("Unit", &index), &scene);
  EXPECT_EQ(index, 0u);
  UnittestMgr_Sort();
  // Sorted, "Game Unittest" has moved from index 1 to 0, ahead of "Scene Unittest".
  EXPECT_EQ(UnittestMgr_FindName("Unit", &index), &game);
  EXPECT_EQ(index, 0u);
  index = 5;
  EXPECT_EQ(UnittestMgr_FindName("menu", &index), nullptr);
  EXPECT_EQ(index, 5u);
  // A search longer than the fold buffer finds nothing instead of overrunning it.
  EXPECT_EQ(UnittestMgr_FindName(std::string(511, 'u').c_str(), nullptr), nullptr);
  EXPECT_EQ(UnittestMgr_FindName(std::string(600, 'u').c_str(), nullptr), nullptr);
  EXPECT_EQ(UnittestMgr_FindName(nullptr, nullptr), nullptr);
}

TEST(UnittestMgr, ADestroyedRootLeavesNoGap) {
  auto a = std::make_unique<TestRoot>("a");
  auto b = std::make_unique<TestRoot>("b");
  auto c = std::make_unique<TestRoot>("c");
  auto d = std::make_unique<TestRoot>("d");
  // Removal does not keep the order: "d" goes from index 3 to index 1.
  b.reset();  // the last moves into its slot
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "d", "c"}));
  c.reset();  // the last only shrinks the count
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(UnittestMgr_Entry(2), nullptr);
}

TEST(UnittestMgr, NamesDefaultToNonameAndOverLongOnesAreRefused) {
  TestRoot root;
  EXPECT_STREQ(root.Name(), "noname");
  EXPECT_TRUE(root.SetName(std::string(127, 'x').c_str()));
  EXPECT_EQ(std::string(root.Name()), std::string(127, 'x'));
  // 127 characters is the longest name taken; a refused one leaves the previous name standing.
  EXPECT_FALSE(root.SetName(std::string(128, 'y').c_str()));
  EXPECT_EQ(std::string(root.Name()), std::string(127, 'x'));
  // Null is not a refusal: it restores the default name and returns true.
  EXPECT_TRUE(root.SetName(nullptr));
  EXPECT_STREQ(root.Name(), "noname");
  EXPECT_EQ(root.GetCamera(), nullptr);
  EXPECT_EQ(root.IsDone(), 0);
}

TEST(UnittestMgr, AThirtyThirdRootStaysOutOfAFullRegistry) {
  std::vector<std::unique_ptr<TestRoot>> roots;
  // The vector may reallocate as it grows, but that moves only the pointers; the registered roots
  // keep their addresses.
  for (u32 i = 0; i < kMaxUnittests; ++i) roots.push_back(std::make_unique<TestRoot>());
  ASSERT_EQ(UnittestMgr_NumEntries(), kMaxUnittests);
  {
    TestRoot extra("extra");
    EXPECT_EQ(UnittestMgr_NumEntries(), kMaxUnittests);
    EXPECT_EQ(UnittestMgr_FindName("extra", nullptr), nullptr);
  }
  // Destroying a root that never got in must not remove one that did.
  EXPECT_EQ(UnittestMgr_NumEntries(), kMaxUnittests);
  roots.clear();
  EXPECT_EQ(UnittestMgr_NumEntries(), 0u);
}

}  // namespace
