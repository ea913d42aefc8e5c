#include "core/singleton.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/arena.h"

namespace {

using Halvoran::Singleton;
namespace L = Halvoran::Private::SingletonLongevity;

// Destruction order, as ids. Plain data: singletons left alive are destroyed
// by the exit handlers after the test's own statics are gone.
int gDestroyed[16];
int gDestroyedCount = 0;

template <int Id>
struct Probe : HeapAllocated {
  ~Probe() {
    if (gDestroyedCount < 16) gDestroyed[gDestroyedCount++] = Id;
    std::fprintf(stderr, "destroyed %d\n", Id);
  }
};

std::string DestroyedOrder() {
  std::string order;
  for (int i = 0; i < gDestroyedCount; ++i) order += std::to_string(gDestroyed[i]) + " ";
  return order;
}

std::string TrackerLongevities() {
  std::string longevities;
  for (u32 i = 0; i < L::g_trackerArray.count; ++i)
    longevities += std::to_string(L::g_trackerArray.items[i]->Longevity()) + " ";
  return longevities;
}

void RunExitHandlers() {
  while (L::g_trackerArray.count > 0) L::AtExitFn();
}

// Each test starts with no singleton alive (other tests of this program may
// have made some) and an empty record of destructions, and leaves none.
class SingletonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    RunExitHandlers();
    gDestroyedCount = 0;
  }
  void TearDown() override { RunExitHandlers(); }
};

TEST_F(SingletonTest, ExitHandlersDestroyTheHighestLongevityFirst) {
  // Probe ids name their longevity.
  Singleton<Probe<9>, 9>::Instance();
  Singleton<Probe<3>, 3>::Instance();
  Singleton<Probe<10>, 10>::Instance();
  EXPECT_EQ(TrackerLongevities(), "3 9 10 ");

  RunExitHandlers();
  EXPECT_EQ(DestroyedOrder(), "10 9 3 ");
  L::AtExitFn();  // surplus handler calls find nothing to do
  EXPECT_EQ(gDestroyedCount, 3);
}

TEST_F(SingletonTest, AmongEqualLongevitiesTheLaterCreatedGoesFirst) {
  Singleton<Probe<1>, 5>::Instance();
  Singleton<Probe<2>, 7>::Instance();
  Singleton<Probe<3>, 5>::Instance();
  Singleton<Probe<4>, 0>::Instance();
  EXPECT_EQ(TrackerLongevities(), "0 5 5 7 ");
  RunExitHandlers();
  EXPECT_EQ(DestroyedOrder(), "2 3 1 4 ");
}

TEST_F(SingletonTest, OneObjectOnTheEngineHeapUntilDestroyedThenCreatedAgain) {
  // A probe no other case makes: the destroyed flag, which stays set, is the
  // type's own.
  using S = Singleton<Probe<5>, 4>;
  Probe<5>* first = S::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(host::Arena_Contains(first));
  EXPECT_EQ(S::Instance(), first);
  EXPECT_EQ(L::g_trackerArray.count, 1u);
  // Only the process's first creation finds the flag clear: it stays set
  // once the type has been destroyed, so a repeated run meets it set.
  static bool firstCreation = true;
  if (firstCreation) {
    EXPECT_FALSE(S::IsDestroyed());
  }
  firstCreation = false;

  L::AtExitFn();
  EXPECT_EQ(DestroyedOrder(), "5 ");
  EXPECT_TRUE(S::IsDestroyed());

  ASSERT_NE(S::Instance(), nullptr);  // a later use creates it again
  EXPECT_EQ(L::g_trackerArray.count, 1u);
  EXPECT_TRUE(S::IsDestroyed());  // the flag stays set: nothing consults it
}

TEST_F(SingletonTest, NoRoomOnTheHeapGivesNullAndRegistersNothing) {
  using S = Singleton<Probe<1>, 4>;
  Mem_FailAllocation(1);
  EXPECT_EQ(S::Instance(), nullptr);
  EXPECT_EQ(L::g_trackerArray.count, 0u);
  EXPECT_NE(S::Instance(), nullptr);
  EXPECT_EQ(L::g_trackerArray.count, 1u);
}

// A destructor that uses another singleton during exit creates it anew; the
// tracker being destroyed is already off the array, so the new one is kept.
struct UsesProbeOnExit : HeapAllocated {
  ~UsesProbeOnExit() { Singleton<Probe<2>, 1>::Instance(); }
};

TEST_F(SingletonTest, SingletonCreatedDuringExitIsTrackedAndDestroyedLater) {
  Singleton<UsesProbeOnExit, 8>::Instance();
  L::AtExitFn();
  EXPECT_EQ(TrackerLongevities(), "1 ");
  L::AtExitFn();
  EXPECT_EQ(DestroyedOrder(), "2 ");
}

[[noreturn]] void CreateThreeAndExit() {
  Singleton<Probe<9>, 9>::Instance();
  Singleton<Probe<3>, 3>::Instance();
  Singleton<Probe<10>, 10>::Instance();
  std::exit(0);
}

TEST_F(SingletonTest, ProcessExitRunsOneHandlerPerSingleton) {
  EXPECT_EXIT(CreateThreeAndExit(), ::testing::ExitedWithCode(0),
              "destroyed 10\ndestroyed 9\ndestroyed 3\n");
}

}  // namespace
