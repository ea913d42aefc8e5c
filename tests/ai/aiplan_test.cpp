// Goals and plans without a body: the plan runner and its result codes, the
// clearing of a plan with its undo steps, the action pool's pages, the angle
// helpers, and the goal manager choosing among goals that Talmyr goals
// functions propose (probe actions, appended by a test native, record what
// the plan does to them).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/actiongeneral.h"
#include "ai/actionplayanimation.h"
#include "ai/aigoalmgr.h"
#include "ai/ainpc.h"
#include "ai/aiscriptactions.h"
#include "ai/aiworlddb.h"
#include "ai/movactions.h"
#include "character/personmath.h"
#include "core/crc32.h"
#include "core/snipheap.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "tests/ai/probeaction.h"

namespace {

using personmath::kPi;

using aitest::Probe;
using aitest::TakeProbeLog;

// The heaps, the pool and a blackboard in the arena for the actions.
class PlanTest : public testing::Test {
 protected:
  // The actions get a pointer to these variables, so the holder has to outlive every action in the
  // plan.
  struct Holder : HeapAllocated {
    AiNpcVariables vars;
  };
  void SetUp() override {
    Mem_InitCoreHeaps();
    ActionMemPool::Initialize();
    mHolder = new Holder;
    aitest::ProbeLog().clear();
  }
  // The plan is cleared first, while the variables its actions point to and the pool their pages
  // return to still exist.
  void TearDown() override {
    mPlan.Init();
    delete mHolder;
    ActionMemPool::Destroy();
  }
  // The plan takes the probe over: Init() deletes it, so the returned pointer is good only until
  // the plan is cleared. The result is what the probe's update hands to the plan runner.
  Probe* Add(const char* name, int result) {
    Probe* p = ActionMemPool::New<Probe>(&mHolder->vars, name, result);
    mPlan.AddAction(p);
    return p;
  }
  // Taking the log also empties it, so each expectation sees just the calls since the last one,
  // and a bare Log() discards them.
  static std::string Log() { return TakeProbeLog(); }

  Holder* mHolder = nullptr;
  AiPlan mPlan;
};

TEST_F(PlanTest, ActionsRunInOrderAndTheLastStaysCurrentWhenThePlanCompletes) {
  EXPECT_EQ(mPlan.Update(), AiPlan::kRunning) << "an empty plan runs";
  Add("a", ActionBase::kDone);
  Add("b", ActionBase::kDoneTargetLost);
  Probe* c = Add("c", ActionBase::kDone);
  // One Update() finishes "a" and already enters "b", but the first update of "b" waits for the
  // next call. A lost target moves the plan on just as kDone does.
  EXPECT_EQ(mPlan.Update(), AiPlan::kRunning);
  EXPECT_EQ(Log(), "a:to a:update a:from b:to");
  EXPECT_EQ(mPlan.Update(), AiPlan::kRunning);
  EXPECT_EQ(Log(), "b:update b:from c:to");
  EXPECT_EQ(mPlan.Update(), AiPlan::kCompleted);
  EXPECT_EQ(Log(), "c:update c:from");
  EXPECT_EQ(mPlan.Current(), c);
  // "c" had its "from" on completion but is still current, so clearing the plan sends it a second
  // one. An action must bear being left twice.
  mPlan.Init();
  EXPECT_EQ(Log(), "c:from a:delete b:delete c:delete") << "a completed plan undoes nothing";
}

TEST_F(PlanTest, EachResultCodeGivesItsPlanResultAndFailuresKeepTheActionCurrent) {
  const struct {
    int action;
    int plan;
  } cases[] = {{ActionBase::kRunning, AiPlan::kRunning}, {ActionBase::kFailed, AiPlan::kFailed},
               {ActionBase::kAborted, AiPlan::kAborted}, {6, AiPlan::kRunning},
               {-1, AiPlan::kRunning}};
  for (const auto& c : cases) {
    Add("x", c.action);
    EXPECT_EQ(mPlan.Update(), c.plan) << c.action;
    // A failure is not remembered by the plan: the same action is updated again, without a new
    // "to" and without a "from", and gives the same result again.
    EXPECT_EQ(mPlan.Update(), c.plan) << c.action;
    EXPECT_EQ(Log(), "x:to x:update x:update") << c.action;
    mPlan.Init();
    Log();
  }
}

TEST_F(PlanTest, ARestartStartsAgainAtTheHeadWithoutSwitchingFromTheRestarter) {
  Add("a", ActionBase::kDone);
  Add("r", ActionBase::kRestartPlan);
  mPlan.Update();
  EXPECT_EQ(mPlan.Update(), AiPlan::kRunning);
  // The restarter gets no "from" and nothing is current until the next Update(), which enters "a"
  // as in a fresh plan.
  EXPECT_EQ(mPlan.Current(), nullptr);
  EXPECT_EQ(Log(), "a:to a:update a:from r:to r:update");
  mPlan.Update();
  EXPECT_EQ(Log(), "a:to a:update a:from r:to");
}

TEST_F(PlanTest, ClearingWhileTheSecondRunsUndoesTheFirstWhileTheLastRunsNothing) {
  Add("a", ActionBase::kDone);
  Add("b", ActionBase::kRunning);
  Add("c", ActionBase::kRunning);
  mPlan.Update();
  Log();
  mPlan.Init();
  // The current action is left first, then the finished one is undone, and only then are the pages
  // given back from the head on. "c" was never entered, so it is just deleted.
  EXPECT_EQ(Log(), "b:from a:undo a:delete b:delete c:delete");
  EXPECT_TRUE(mPlan.IsEmpty());
  EXPECT_EQ(ActionMemPool::NumFree(), ActionMemPool::kPages);

  Add("a", ActionBase::kDone);
  Add("b", ActionBase::kDone);
  Add("c", ActionBase::kRunning);
  // Two updates finish "a" and "b" and enter "c". With the last action current, neither finished
  // action is undone.
  mPlan.Update();
  mPlan.Update();
  Log();
  mPlan.Init();
  EXPECT_EQ(Log(), "c:from a:delete b:delete c:delete");
}

TEST_F(PlanTest, ThePoolHasItsPagesAndNoMore) {
  std::vector<ActionBase*> made;
  while (ActionBase* a = ActionMemPool::New<ActionWait>(&mHolder->vars, 1.0f)) made.push_back(a);
  // The loop ended on a null pointer, which is how New() reports an exhausted pool.
  EXPECT_EQ(made.size(), static_cast<size_t>(ActionMemPool::kPages));
  ActionMemPool::DeleteAction(made.back());
  made.pop_back();
  EXPECT_NE(made.emplace_back(ActionMemPool::New<ActionWait>(&mHolder->vars, 1.0f)), nullptr)
      << "a page given back is taken again";
  // These actions never joined a plan, so no Init() frees them and the test must do it before the
  // pool is destroyed.
  for (ActionBase* a : made) ActionMemPool::DeleteAction(a);
  EXPECT_EQ(ActionMemPool::NumFree(), ActionMemPool::kPages);
}

TEST_F(PlanTest, ARestartCounterSurvivesTheRestarts) {
  // count 2: the plan runs three times, then goes on; 0: for ever; -1: never.
  const struct {
    int count;
    int passes;  // passes of the head before the plan goes past the restarter
  } cases[] = {{2, 3}, {0, 50}, {-1, 1}};
  for (const auto& c : cases) {
    Add("a", ActionBase::kDone);
    mPlan.AddAction(ActionMemPool::New<ActionRestartPlan>(&mHolder->vars, c.count));
    Add("end", ActionBase::kRunning);
    int passes = 0;
    // Fifty passes count as "for ever". A pass takes two updates, one for "a" and one for the
    // restarter, so the fiftieth falls on i = 98, just inside the limit of 100.
    for (int i = 0; i < 100 && passes < 50; ++i) {
      mPlan.Update();
      const std::string log = Log();
      if (log.find("a:update") != std::string::npos) ++passes;
      if (log.find("end:to") != std::string::npos) break;
    }
    EXPECT_EQ(passes, c.passes) << c.count;
    mPlan.Init();
    Log();
  }
}

TEST(ActionUtils, InterpAngleTurnsTheShortWayByAtMostTheWholeDifference) {
  const struct {
    float a, b, t, want;
  } cases[] = {
      {0.0f, 1.0f, 0.5f, 0.5f},
      {0.0f, 1.0f, 2.0f, 1.0f},                     // t capped at 1
      {3.0f, -3.0f, 1.0f, 3.0f + (2 * kPi - 6.0f)},  // across pi, not through 0
      {-3.0f, 3.0f, 0.5f, -3.0f - (2 * kPi - 6.0f) / 2},
      {0.0f, 1.0f, -1.0f, -1.0f},  // no clamp below 0
  };
  // From 3 to -3 the plain difference is -6, but the short way is 2 pi - 6, about 0.283, so the
  // result is about 3.283: it is not wrapped back below pi.
  for (const auto& c : cases) EXPECT_NEAR(ActionUtilsInterpAngle(c.a, c.b, c.t), c.want, 1e-5f) << c.a << " " << c.b;
  const V_t from{1, 5, 1};
  const V_t north{1, 0, 4};
  // The target lies 3 further along z and 0 along x, which gives pi / 2, so angles run from the x
  // axis towards z.
  EXPECT_NEAR(ActionUtilsLookAt(&from, &north), kPi / 2, 1e-6f) << "the height is left out";
  // Looking at one's own position has no direction; the answer is 0 and not NaN.
  EXPECT_NEAR(ActionUtilsLookAt(&from, &from), 0.0f, 1e-6f);
}

}  // namespace
