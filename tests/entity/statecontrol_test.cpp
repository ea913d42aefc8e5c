// State controls, timed state controls and timers in scenes built from
// archetype data: stepping on triggers and on time, firing and dying, and
// resuming from their containers' saved records.
#include <bit>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/statecontrol.h"
#include "entity/timedstatecontrol.h"
#include "entity/timercomponent.h"
#include "tests/entity/teststores.h"
#include "tests/entity/logictest.h"

namespace {

using namespace entitytest;
using Lines = std::vector<std::string>;

class StateControlTest : public LogicTest {
 protected:
  // The saved record of the container "box", after its counter's 4 bytes.
  const u8* SavedState(u32 size) {
    u32 saved = 0;
    const void* record = mpMission->Load(Id("box"), &saved);
    EXPECT_NE(record, nullptr);
    EXPECT_EQ(saved, 4 + size);
    return record ? static_cast<const u8*>(record) + 4 : nullptr;
  }
  // Overwrites the state part of box's saved record.
  void Resave(std::initializer_list<u32> words) {
    auto* record = static_cast<u8*>(mpMission->Save(Id("box"), 4 + 4 * static_cast<u32>(words.size())));
    for (u32 w : words) {
      record += 4;
      *reinterpret_cast<be_u32*>(record) = w;
    }
  }
};

u32 FloatBits(float f) { return std::bit_cast<u32>(f); }

TEST_P(StateControlTest, StateControlStepsOnePerTriggerAndResumesFromItsRecord) {
  ComponentContainer* box = Make("stepper", 0, Id("box"), 1);
  Take();
  for (int i = 0; i < 4; ++i) box->SendMsg(Id("ping"), 0);
  EXPECT_EQ(Take(), (Lines{Heard("box", "ping"), Heard("box", "a"), Heard("box", "ping"), Heard("box", "b"),
                           Heard("box", "ping"), Heard("box", "c"), Heard("box", "ping"), Heard("box", "a")}));
  CallScript("reset", box);
  Take();
  box->SendMsg(Id("ping"), 0);
  box->SendMsg(Id("ping"), 0);
  EXPECT_EQ(Take(), (Lines{Heard("box", "ping"), Heard("box", "a"), Heard("box", "ping"), Heard("box", "b")}));

  Delete(box);
  EXPECT_EQ(host::ReadBig<s32>(SavedState(4)), 1);
  box = Make("stepper", 0, Id("box"), 1);
  Take();
  box->SendMsg(Id("ping"), 0);
  EXPECT_EQ(Take(), (Lines{Heard("box", "ping"), Heard("box", "c")}));

  // Indices that other data left in the record come back into this list.
  for (const auto& [saved, next] : {std::pair<u32, const char*>{7, "c"}, {0xFFFFFFFB, "a"}}) {
    Delete(box);
    Resave({saved});
    box = Make("stepper", 0, Id("box"), 1);
    Take();
    box->SendMsg(Id("ping"), 0);
    EXPECT_EQ(Take(), (Lines{Heard("box", "ping"), Heard("box", next)})) << saved;
  }
}

TEST_P(StateControlTest, EmptyTablesSendNothingAndNeverRun) {
  // An empty state list, and a timed control that runs at the start but has
  // no rows: triggers and frames send nothing, and nothing divides by zero.
  ComponentContainer* box = Make("emptystepper", 0, Id("box"));
  auto* timed = Get<TimedStateControlComponent>(box);
  EXPECT_EQ(timed->IsDead(), 1);
  Take();
  box->SendMsg(Id("ping"), 0);
  EXPECT_EQ(Take(), (Lines{Heard("box", "ping")}));
  EXPECT_EQ(Get<StateCtrlComponent>(box)->mnIndex, -1);
  EXPECT_EQ(timed->IsDead(), 1);
  timed->mnRunning = 1;  // as a record of other data would leave it
  Frame(5.0f);
  EXPECT_EQ(Take(), Lines{});
  EXPECT_EQ(timed->IsDead(), 1);
}

TEST_P(StateControlTest, TimedControlStepsThroughItsRowsInALoopWhileRunning) {
  ComponentContainer* box = Make("sequence", 0, Id("box"));
  auto* timed = Get<TimedStateControlComponent>(box);
  EXPECT_EQ(timed->IsDead(), 0);
  Take();
  const struct {
    float dt;
    Lines heard;
  } frames[] = {
      {0.5f, {}}, {0.5f, {Heard("box", "a")}}, {0.25f, {}}, {0.25f, {Heard("box", "b")}},
      {1.0f, {Heard("box", "a")}},
      // A long frame fires one row; the next row's full time starts then.
      {5.0f, {Heard("box", "b")}}, {0.5f, {}}, {0.5f, {Heard("box", "a")}},
  };
  for (const auto& f : frames) {
    Frame(f.dt);
    EXPECT_EQ(Take(), f.heard);
  }

  box->SendMsg(Id("q"), 0);
  EXPECT_EQ(timed->IsDead(), 1);
  Frame(5.0f);
  EXPECT_EQ(Take(), (Lines{Heard("box", "q")}));
  // Started again: from the first row with its full time.
  box->SendMsg(Id("ping"), 0);
  Frame(0.5f);
  Frame(0.5f);
  EXPECT_EQ(Take(), (Lines{Heard("box", "ping"), Heard("box", "a")}));

  // Start and stop the same message: stopped.
  ComponentContainer* toggle = Make("sequence|toggle", 0, Id("node"));
  toggle->SendMsg(Id("ping"), 0);
  EXPECT_EQ(Get<TimedStateControlComponent>(toggle)->IsDead(), 1);
}

TEST_P(StateControlTest, TimedControlResumesFromItsRecord) {
  ComponentContainer* box = Make("sequence", 0, Id("box"), 1);
  Frame(1.0f);
  Frame(0.25f);
  Take();
  Delete(box);
  const u8* state = SavedState(12);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(host::ReadBig<s32>(state), 1);
  EXPECT_EQ(host::ReadBig<float>(state + 4), 0.25f);
  EXPECT_EQ(host::ReadBig<s32>(state + 8), 1);
  box = Make("sequence", 0, Id("box"), 1);
  Frame(0.25f);
  EXPECT_EQ(Take(), (Lines{"init c@box", "load c@box", Heard("box", "b")}));

  // A row beyond the table is brought into it; a time that is not a number
  // fires at once.
  Delete(box);
  Resave({1, FloatBits(std::numeric_limits<float>::quiet_NaN()), 5});
  box = Make("sequence", 0, Id("box"), 1);
  Take();
  Frame(0.0f);
  EXPECT_EQ(Take(), (Lines{Heard("box", "b")}));
}

TEST_P(StateControlTest, TimedControlStartsAtARandomRowAndSendsToChildren) {
  std::set<std::string> first;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::srand(seed);
    ClearScene();
    ComponentContainer* box = Make("shuffle", 0, Id("box"));
    MakeChild("ear", "kid", box);
    const int row = Get<TimedStateControlComponent>(box)->mnRow;
    ASSERT_GE(row, 0);
    ASSERT_LT(row, 3);
    const char* message = row == 0 ? "a" : row == 1 ? "b" : "c";
    Take();
    Frame(1.0f);
    EXPECT_EQ(Take(), (Lines{Heard("box", message), Heard("kid", message)}));
    first.insert(message);
  }
  EXPECT_EQ(first.size(), 3u);
}

TEST_P(StateControlTest, TimerFiresOnceItsTimeIsUpAndThenIsDead) {
  ComponentContainer* box = Make("timer", 0, Id("box"));
  auto* timer = Get<TimerComponent>(box);
  EXPECT_EQ(timer->IsDead(), 1);
  Frame(5.0f);
  box->SendMsg(Id("ping"), 0);
  Take();
  for (int i = 0; i < 3; ++i) Frame(0.5f);
  EXPECT_EQ(Take(), Lines{});
  Frame(0.5f);
  EXPECT_EQ(Take(), (Lines{Heard("box", "b")}));
  EXPECT_EQ(timer->IsDead(), 1);
  Frame(5.0f);
  EXPECT_EQ(Take(), Lines{});

  // Starting a running timer gives it its full duration again.
  box->SendMsg(Id("ping"), 0);
  Frame(1.5f);
  box->SendMsg(Id("ping"), 0);
  Frame(1.5f);
  Take();
  Frame(0.25f);
  EXPECT_EQ(Take(), Lines{});
  Frame(0.25f);
  EXPECT_EQ(Take(), (Lines{Heard("box", "b")}));
}

TEST_P(StateControlTest, TimerResumesWithTheTimeItHadLeft) {
  ComponentContainer* box = Make("timer|alarm", 0, Id("box"), 1);  // running from the start
  Frame(0.5f);
  Delete(box);
  const u8* state = SavedState(8);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(host::ReadBig<s32>(state), 1);
  EXPECT_EQ(host::ReadBig<float>(state + 4), 1.5f);
  box = Make("timer|alarm", 0, Id("box"), 1);
  Take();
  Frame(1.0f);
  EXPECT_EQ(Take(), Lines{});
  Frame(0.5f);
  EXPECT_EQ(Take(), (Lines{Heard("box", "b")}));

  // A reset starts it from the parameters.
  CallScript("reset", box);
  Frame(1.5f);
  EXPECT_EQ(Take(), (Lines{"reset c@box"}));
  Frame(0.5f);
  EXPECT_EQ(Take(), (Lines{Heard("box", "b")}));
}

TEST_P(StateControlTest, AContainerOfOneTimerIsDeletedInTheFrameItFires) {
  ComponentContainer* fuse = Make("fuse", 0, Id("box"));
  fuse->Release();  // unlocked, not instant-delete: alive while its timer runs
  Frame(0.5f);
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("box")), fuse);
  Take();
  Frame(0.5f);
  EXPECT_EQ(Take(), (Lines{"event box b"}));
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("box")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Forms, StateControlTest, ::testing::Values(Form::kText, Form::kBinary),
                         [](const auto& info) { return info.param == Form::kText ? "Text" : "Binary"; });

}  // namespace
