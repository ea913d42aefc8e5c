// The goal manager choosing among the goals that Talmyr goals functions
// propose, and the plan-building script functions' arguments. The NPC has no
// body here: the plans are made of probe actions (appended by the test
// native "probe") and of actions that need none.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ai/actionfacing.h"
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
#include "tests/core/nameid.h"

namespace {

using personmath::kPi;

using testnames::Id;

using aitest::Probe;
using aitest::TakeProbeLog;

// probe(name, code): a probe at the end of the running NPC's plan.
void DProbe(int nArgs, int retSlot) {
  // The result is set before the checks, so a call that is turned away still leaves nil in its
  // return slot.
  VM::ReturnNil(retSlot);
  // Between updates spAiNpc is null, so a stray call adds nothing. It also reports nothing, which
  // keeps the error counts of the tests free of the probe's own.
  if (nArgs != 2 || AiNpc::spAiNpc == nullptr) return;
  AiNpc* npc = AiNpc::spAiNpc;
  // The plan is that of the NPC whose update is running, so a plan function needs no handle to it.
  // The code is cut to an integer.
  npc->mGoalMgr.Plan().AddAction(ActionMemPool::New<Probe>(&npc->mVars, VM::GetString(&VM::mpStack[0]),
                                                           VM::NumberToInt(VM::mpStack[1].GetNumber())));
}

// trace(x): a number or a string into the log.
void DTrace(int nArgs, int retSlot) {
  VM::ReturnNil(retSlot);
  if (nArgs != 1) return;
  const VM::VarType& v = VM::mpStack[0];
  // Numbers are cut to integers first, so an outcome reads "0" or "1" in the expected logs and not
  // "0.000000", as std::to_string would write a float.
  aitest::ProbeLog().push_back(v.type == VM::TYPE_NUMBER ? std::to_string(VM::NumberToInt(v.GetNumber())) : VM::GetString(&v));
}

// Goals functions trace their outcome before they propose, so a log shows how often and after what
// they were asked. The probe's code decides how its update ends, as the logs below show: 0 keeps
// running, 1 finishes so that the next step is entered, 2 fails the plan. The globals target,
// other and both are set from C++ by the tests; until both is set it is nil and goals_entry takes
// its else branch.
constexpr char kScript[] = R"(
function goals_prio(npc, outcome)
  trace(outcome)
  act_creategoal(0, 5, plan_p5)
  mov_creategoal(0, 7, plan_p7a)
  act_creategoal(0, 7, plan_p7b)
  mov_creategoal(0, 3, plan_p3)
end
function plan_p5(npc) probe("p5", 0) end
function plan_p7a(npc) probe("p7a", 0) end
function plan_p7b(npc) probe("p7b", 0) end
function plan_p3(npc) probe("p3", 0) end

function goals_zero(npc, outcome)
  trace(outcome)
  act_creategoal(0, 0, plan_p5)
end

function goals_fail(npc, outcome)
  trace(outcome)
  act_creategoal(0, 5, plan_fail)
  act_creategoal(0, 1, plan_ok)
end
function plan_fail(npc) probe("f", 2) end
function plan_ok(npc) probe("ok", 0) end

function goals_entry(npc, outcome)
  if both then
    act_creategoal(0, 5, plan_walk, target, other, target, other)
  else
    act_creategoal(0, 5, plan_walk, target)
  end
end
function plan_walk(npc, e)
  probe("a", 1)
  probe("b", 0)
end

function init_once(npc) trace("init") end

function goals_general(npc, outcome) act_creategoal(0, 1, plan_general) end
function plan_general(npc)
  gen_scriptcall(called_later)
  gen_ignoreavoidance(true)
  gen_reevaluategoals()
  gen_wait(0)
  probe("end", 0)
end
function called_later() trace("called") end
)";

// An NPC without a body, whose goal manager is driven by hand: Start names the goals function,
// Update runs one update and gives back what the probes and traces logged in it. Tests set mnState
// to kChoosing themselves instead of waiting for the manager's own timer.
class GoalTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    DScriptMgr::Create();
    AiScriptActions::SetupScriptFunctions();
    DScriptMgr::AddFunction("probe", 2, DProbe, nullptr);
    DScriptMgr::AddFunction("trace", 1, DTrace, nullptr);
    // The size leaves out the terminating zero of the literal; a result of 1 means the script was
    // loaded.
    ASSERT_EQ(DScriptMgr::LoadScript(kScript, static_cast<int>(sizeof kScript - 1), "goals.ds"), 1);
    ActionMemPool::Initialize();
    AiWorldDbEntry::MemPoolCreate();
    mNpc = new AiNpc(0);
    // Each update counts as half a second, so a time of 2 s has run out after four of them.
    mNpc->mVars.mfDeltaTime = 0.5f;
    // The log is shared by all tests of the program, so lines of an earlier one must not reach
    // this one.
    aitest::ProbeLog().clear();
  }
  // The NPC goes first: its goals may still hold locks on entries and its plan may hold actions,
  // so both pools have to be there until it is gone. After that only the test's own lock is left
  // on each entry, to be given back before the entries' pool is destroyed.
  void TearDown() override {
    delete mNpc;
    for (AiWorldDbEntry* e : mEntries) e->UnLock();
    ActionMemPool::Destroy();
    AiWorldDbEntry::MemPoolDestroy();
    AiNpc::DestroyTalmyrClass();
    DScriptMgr::Destroy();
  }
  AiGoalMgr& Goals() { return mNpc->mGoalMgr; }
  // An id of 0 stands for no init function.
  void Start(const char* goals, const char* init = nullptr) {
    Goals().Init(mNpc, Id(goals), init != nullptr ? Id(init) : 0);
  }
  // One update as the NPC runs it.
  std::string Update() {
    // The log is emptied here, so the result holds just this update. spAiNpc is set around the
    // call because the natives find their NPC through it, and cleared again so that a later call
    // counts as made outside an update.
    aitest::ProbeLog().clear();
    AiNpc::spAiNpc = mNpc;
    Goals().Update();
    AiNpc::spAiNpc = nullptr;
    return TakeProbeLog();
  }
  // Makes a world entry and publishes it as a script global of the given name, for a goals
  // function to pass on with its proposal. The lock count starts at 1 from here, which is the base
  // for the counts the tests compare.
  AiWorldDbEntry* Entry(const char* global) {
    // The test holds one lock, as a script keeping the entry would.
    const V_t at{1, 0, 1};
    mEntries.push_back(AiWorldDbEntry::Create(AiWorldDbEntry::kExplosion, 0.0f, nullptr, &at));
    mEntries.back()->Lock();
    VM::VarType v;
    VM::SetUserdata(&v, mEntries.back()->ScriptWord());
    VM::SetVar(Id(global), &v);
    return mEntries.back();
  }

  AiNpc* mNpc = nullptr;
  std::vector<AiWorldDbEntry*> mEntries;
};

TEST_F(GoalTest, TheFirstOfTheHighestProposalsWinsAndItsPlanStartsInTheSameUpdate) {
  Start("goals_prio", "init_once");
  // Of the priorities 5, 7, 7 and 3 the first 7 is kept, since an equal one that comes later does
  // not displace it: p7a runs and p7b never shows in the log.
  EXPECT_EQ(Update(), "init 0 p7a:to p7a:update");
  EXPECT_EQ(Goals().mnState, AiGoalMgr::kRunningPlan);
  // Puts the manager back to choosing by hand. The proposals are the same, so the log has no from,
  // delete or to, just the next update of the running probe.
  Goals().mnState = AiGoalMgr::kChoosing;
  EXPECT_EQ(Update(), "0 p7a:update") << "the init runs once; the same goal keeps its plan";
}

TEST_F(GoalTest, WithoutAProposalTheGoalsFunctionIsAskedFiveTimesAnUpdate) {
  Start("goals_zero");
  // A round that yields no goal passes outcome 1 to the next, so only the very first call reads 0.
  // The limit of five ends the update, and the outcome is kept, which is why the second update
  // below starts with 1.
  EXPECT_EQ(Update(), "0 1 1 1 1") << "a priority of 0 is refused";
  EXPECT_EQ(Goals().mnState, AiGoalMgr::kChoosing);
  EXPECT_TRUE(Goals().Plan().IsEmpty());
  EXPECT_EQ(Update(), "1 1 1 1 1");

  const int errors = VM::GetErrorCount();
  // A function id of 0 calls nothing, so nothing is traced and no script error may be counted, yet
  // the outcome is still that of a failed choice.
  Goals().Init(mNpc, 0, 0);
  EXPECT_EQ(Update(), "");
  EXPECT_EQ(VM::GetErrorCount(), errors) << "a class without a goals function has nothing to choose";
  EXPECT_EQ(Goals().mnLastOutcome, AiGoalMgr::kGoalFailed);
}

TEST_F(GoalTest, AFailedGoalIsRefusedForTwoSecondsAndTheNextChoiceFollowsAtOnce) {
  Start("goals_fail");
  // Priority 5 beats 1, so plan_fail starts and its probe fails in its first update. The goals
  // function is asked again within the same update, now with outcome 1, and its proposal of
  // plan_fail is passed over for plan_ok. The failed probe is left and deleted only once the new
  // goal is chosen, hence the 1 before f:from.
  EXPECT_EQ(Update(), "0 f:to f:update 1 f:from f:delete ok:to ok:update");
  for (int i = 0; i < 4; ++i) {  // 0.5 s each: the refusal has 0 s left after the fourth
    Goals().mnState = AiGoalMgr::kChoosing;
    EXPECT_EQ(Update(), "0 ok:update") << i;
  }
  // The fifth choice after the failure: four updates of 0.5 s have used up the 2 s, so plan_fail
  // wins again with 5 over 1, pushes out the running plan_ok and fails once more.
  Goals().mnState = AiGoalMgr::kChoosing;
  EXPECT_EQ(Update(), "0 ok:from ok:delete f:to f:update 1 f:from f:delete ok:to ok:update");
  // The goal has failed twice by now, but the refusal that ran out no longer counts, so one is on
  // record.
  EXPECT_EQ(Goals().mnFailedCount, 1);
}

TEST_F(GoalTest, TheSameGoalKeepsItsPlanOnATimedChoiceAndAForcedOneRebuildsIt) {
  AiWorldDbEntry* target = Entry("target");
  AiWorldDbEntry* other = Entry("other");
  Start("goals_entry");
  // Probe a finishes in its first update and b is entered in that same update, but b gets its own
  // first update only in the next one.
  EXPECT_EQ(Update(), "a:to a:update a:from b:to");
  EXPECT_EQ(target->mnLocks, 3) << "the test's, one for the pending goal, one for the current";

  Goals().mnState = AiGoalMgr::kChoosing;  // timed
  EXPECT_EQ(Update(), "b:update");

  // With the current goal emptied the new proposal has nothing equal to compare with, so the plan
  // is built anew although the script proposes the same. The log shows that the finished a stayed
  // in the plan: a and b are both deleted, in plan order, after b is left.
  Goals().CurrentGoal()->Reset();  // forced, as the NPC does it
  Goals().mnState = AiGoalMgr::kChoosing;
  EXPECT_EQ(Update(), "b:from a:delete b:delete a:to a:update a:from b:to");

  // Makes goals_entry pass four entries: target, other, target, other.
  VM::VarType yes;
  VM::SetBool(&yes, 1);
  VM::SetVar(Id("both"), &yes);
  Goals().mnState = AiGoalMgr::kChoosing;
  Update();
  // The goal keeps the first three, so two different entries are among them, which the next choice
  // relies on.
  EXPECT_EQ(Goals().CurrentGoal()->mnCount, AiGoal::kMaxEntries) << "a fourth entry is left out";
  Goals().mnState = AiGoalMgr::kChoosing;
  EXPECT_EQ(Update(), "b:from a:delete b:delete a:to a:update a:from b:to")
      << "with two different entries a goal is never the same";

  // Gives back the locks of both the pending and the current goal, so one lock is left on each
  // entry, the test's. The plan goes too: every page of the pool is free again, so none of the
  // rebuilt plans has leaked an action.
  Goals().Reset();
  EXPECT_EQ(target->mnLocks, 1);
  EXPECT_EQ(other->mnLocks, 1);
  EXPECT_EQ(ActionMemPool::NumFree(), ActionMemPool::kPages);
}

// The general steps that need no body: a script call queued for later, the
// ignore-avoidance bit, a forced choice asked for, a wait of 0 s done at once.
TEST_F(GoalTest, GeneralStepsQueueACallSetTheirBitAndAskForAChoice) {
  Start("goals_general");
  // One update finishes the running step and enters the next. The first does the script call and
  // enters the ignore-avoidance step, which sets its bit on entry, so the bit is there while the
  // forced choice is not yet asked for.
  EXPECT_EQ(Update(), "") << "the call is queued, not made";
  EXPECT_NE(mNpc->mVars.mnFlags & AiNpcVariables::kFlagIgnoreAvoidance, 0);
  EXPECT_EQ(mNpc->mnAiFlags & AiNpc::kAiReevaluate, 0u);
  Update();
  EXPECT_NE(mNpc->mnAiFlags & AiNpc::kAiReevaluate, 0u);
  Update();
  // Steps count from 1 here: after three updates the wait, fourth of the five, has been entered,
  // and the probe is entered by the update after it.
  EXPECT_EQ(Goals().Plan().CurrentStep(), 4);
  EXPECT_EQ(Update(), "end:to") << "the wait of 0 s is done at its first update";
  // The queued call is made by the script manager, outside the NPC's update; TakeProbeLog then
  // reads what it traced.
  DScriptMgr::ExecuteDelayedCalls();
  EXPECT_EQ(TakeProbeLog(), "called");
}

// Each case is a plan function calling one script function; what it appended
// to the plan is checked, and how many errors it reported.
TEST_F(GoalTest, ScriptFunctionsAppendTheirActionWithItsDefaults) {
  constexpr char kCases[] = R"(
function c_moveto(npc) mov_moveto(2.0) end
function c_moveto_all(npc) mov_moveto(1, 2, 3) end
function c_moveto_none(npc) mov_moveto() end
function c_runaway(npc) mov_runawayto() end
function c_playanim(npc) mov_playanimation() end
function c_playanim_two(npc) mov_playanimation('wave', 'wave_in') end
function c_playanim_full(npc) mov_playanimation('wave', 'wave_in', 3, 2, true) end
function c_idle(npc) mov_idle() end
function c_playanims(npc)
  mov_playanimations({one = {animation = 'a'}, n = 7, two = {animation = 'b', animation_loopcount = 3}}, 'random', 2, true)
end
function c_playanims_bad(npc) mov_playanimations({}, 'bogus', 'x', 1) end
function c_face(npc) gen_face(90) end
function c_face_none(npc) gen_face() end
function c_face_bad(npc) gen_face('nothing') end
function c_face_pos(npc) gen_face({x = 1, y = 0, z = 2}, 180, 90) end
function c_setpos_bad(npc) mov_setpos(3) end
function c_setpos(npc) mov_setpos({x = 4, y = 5, z = 6}) end
function c_macro_bad(npc) macro_movetoface(1, 2, 3) end
function c_macro(npc) macro_movetoface(1, 0, 2, {x = 1, y = 0, z = 1}, 0) end
function c_setmood(npc) gen_setmood(mood_afraid) end
function c_restart(npc) gen_restartplan() end
function c_wait(npc) gen_wait(1) end
function c_outside(npc) end
)";
  ASSERT_EQ(DScriptMgr::LoadScript(kCases, static_cast<int>(sizeof kCases - 1), "cases.ds"), 1);
  // The check gets the head of the plan, null if nothing was appended. The optional before runs
  // once the pool and the NPC's flags are fresh, so what it sets up holds for its own case alone.
  const struct Case {
    const char* fn;
    int errors;
    std::function<void(ActionBase*)> check;
    std::function<void()> before;
  } cases[] = {
      {"c_moveto", 0,
       [](ActionBase* a) {
         auto* m = dynamic_cast<MovMoveTo*>(a);
         ASSERT_NE(m, nullptr);
         EXPECT_EQ(m->mSteer.mfSpeed, 2.0f);
         EXPECT_EQ(m->mnSide, 0);
         // Radii are given as distances and kept squared: the default 2 is held as 4, and the 3
         // passed by the next case as 9.
         EXPECT_EQ(m->mfArriveRadiusSq, 4.0f);
         EXPECT_EQ(m->mfPortalRadiusSq, 0.5f);
       }, nullptr},
      {"c_moveto_all", 0,
       [](ActionBase* a) {
         auto* m = dynamic_cast<MovMoveTo*>(a);
         ASSERT_NE(m, nullptr);
         EXPECT_EQ(m->mnSide, 2);
         EXPECT_EQ(m->mfArriveRadiusSq, 9.0f);
       }, nullptr},
      {"c_moveto_none", 1, [](ActionBase* a) { EXPECT_EQ(a, nullptr); }, nullptr},
      {"c_runaway", 0,
       [](ActionBase* a) {
         auto* m = dynamic_cast<MovRunAwayTo*>(a);
         // Unlike mov_moveto, which reports an error when it gets no speed, this one takes its
         // defaults without one.
         ASSERT_NE(m, nullptr);
         EXPECT_EQ(m->mfFarSpeed, 0.3f);
         EXPECT_EQ(m->mfNear, 5.0f);
         EXPECT_EQ(m->mfFar, 20.0f);
         EXPECT_EQ(m->mnSide, 0);
         EXPECT_EQ(m->mfArriveRadiusSq, 4.0f);
         EXPECT_EQ(m->mfPortalRadiusSq, 1.0f);
       }, nullptr},
      {"c_playanim", 0,
       [](ActionBase* a) {
         auto* p = dynamic_cast<ActionPlayAnimation*>(a);
         ASSERT_NE(p, nullptr);
         EXPECT_EQ(p->maEntries[0].animation, 0u);
         EXPECT_EQ(p->maEntries[0].loops, 1);
       }, nullptr},
      {"c_playanim_two", 1,
       [](ActionBase* a) {
         // Two arguments count as an error, but the action is appended all the same, with the
         // names that were passed left out.
         auto* p = dynamic_cast<ActionPlayAnimation*>(a);
         ASSERT_NE(p, nullptr) << "appended with the defaults";
         EXPECT_EQ(p->maEntries[0].animation, 0u);
         EXPECT_EQ(p->maEntries[0].loops, 1);
       }, nullptr},
      {"c_playanim_full", 0,
       [](ActionBase* a) {
         auto* p = dynamic_cast<ActionPlayAnimation*>(a);
         ASSERT_NE(p, nullptr);
         EXPECT_EQ(p->maEntries[0].animation, Id("wave"));
         EXPECT_EQ(p->maEntries[0].leadIn, Id("wave_in"));
         EXPECT_EQ(p->maEntries[0].leadOut, 0u) << "a number is no animation id";
         EXPECT_EQ(p->maEntries[0].loops, 2);
         EXPECT_EQ(p->mnForce, 1);
       }, nullptr},
      {"c_idle", 0,
       [](ActionBase* a) {
         auto* p = dynamic_cast<ActionPlayAnimation*>(a);
         ASSERT_NE(p, nullptr);
         EXPECT_EQ(p->maEntries[0].animation, 0u);
         EXPECT_EQ(p->maEntries[0].loops, 0);
       }, nullptr},
      {"c_playanims", 0,
       [](ActionBase* a) {
         auto* p = dynamic_cast<ActionPlayAnimation*>(a);
         ASSERT_NE(p, nullptr);
         ASSERT_EQ(p->mnEntries, 2) << "a value that is no table is no entry";
         // The order in which a table's fields are walked is not fixed, so the test finds out
         // which entry is b before it compares.
         u32 ids[2] = {p->maEntries[0].animation, p->maEntries[1].animation};
         const int b = ids[0] == Id("b") ? 0 : 1;
         EXPECT_EQ(ids[1 - b], Id("a"));
         EXPECT_EQ(p->maEntries[b].loops, 3);
         EXPECT_EQ(p->maEntries[1 - b].loops, 1);
         EXPECT_EQ(p->mnOrder, ActionPlayAnimation::kRandom);
         EXPECT_EQ(p->mnRemaining, 2);
         EXPECT_EQ(p->mnForce, 1);
       }, nullptr},
      {"c_playanims_bad", 1,
       [](ActionBase* a) {
         auto* p = dynamic_cast<ActionPlayAnimation*>(a);
         ASSERT_NE(p, nullptr);
         // The empty table, the unknown order, the text for a count and the number for a force are
         // answered with fallbacks; together they report one error.
         EXPECT_EQ(p->mnEntries, 0);
         EXPECT_EQ(p->mnOrder, ActionPlayAnimation::kSequential);
         EXPECT_EQ(p->mnRemaining, -1) << "plays that are no number: without end";
         EXPECT_EQ(p->mnForce, 0) << "a force that is no Boolean";
       }, nullptr},
      {"c_face", 0,
       [](ActionBase* a) {
         auto* f = dynamic_cast<GenFace*>(a);
         ASSERT_NE(f, nullptr);
         EXPECT_EQ(f->mnKind, GenFace::kHeading);
         // Scripts give degrees and the action keeps radians: 90 becomes pi / 2.
         EXPECT_NEAR(f->mfHeading, kPi / 2, 1e-6f);
         EXPECT_EQ(f->mfTurnSpeed, 5.0f);
         EXPECT_EQ(f->mnFinish, 1);
       }, nullptr},
      {"c_face_none", 1, [](ActionBase* a) { EXPECT_EQ(a, nullptr); }, nullptr},
      {"c_face_bad", 1, [](ActionBase* a) { EXPECT_EQ(a, nullptr); }, nullptr},
      {"c_face_pos", 0,
       [](ActionBase* a) {
         auto* f = dynamic_cast<GenFace*>(a);
         ASSERT_NE(f, nullptr);
         EXPECT_EQ(f->mnKind, GenFace::kPoint);
         // The second argument is the turn speed, 180 degrees a second kept as pi, and the third
         // is an offset to the direction of the point.
         EXPECT_NEAR(f->mfTurnSpeed, kPi, 1e-6f);
         EXPECT_NEAR(f->mfOffset, kPi / 2, 1e-6f);
       }, nullptr},
      {"c_setpos_bad", 1, [](ActionBase* a) { EXPECT_EQ(a, nullptr); }, nullptr},
      {"c_setpos", 0,
       [](ActionBase* a) {
         auto* s = dynamic_cast<MovSetPos*>(a);
         ASSERT_NE(s, nullptr);
         EXPECT_EQ(s->mvPoint.z, 6.0f);
       }, nullptr},
      {"c_macro_bad", 1, [](ActionBase* a) { EXPECT_EQ(a, nullptr); }, nullptr},
      {"c_macro", 0, [](ActionBase* a) { EXPECT_NE(dynamic_cast<MacroMoveToFace*>(a), nullptr); }, nullptr},
      {"c_setmood", 0, [](ActionBase* a) { EXPECT_NE(dynamic_cast<ActionSetMood*>(a), nullptr); }, nullptr},
      {"c_setmood", 0, [](ActionBase* a) { EXPECT_EQ(a, nullptr) << "the mood is forced"; },
       [this] { mNpc->mnAiFlags |= AiNpc::kAiMoodForced; }},
      {"c_restart", 0,
       [](ActionBase* a) {
         auto* r = dynamic_cast<ActionRestartPlan*>(a);
         ASSERT_NE(r, nullptr);
         EXPECT_EQ(r->mbCounting, 0);
       }, nullptr},
      {"c_wait", 1, [](ActionBase* a) { EXPECT_EQ(a, nullptr) << "the pool is full"; },
       [this] {
         // Takes pages until none is left, so that gen_wait has to fail. These waits belong to no
         // plan and go with the pool.
         while (ActionMemPool::New<ActionWait>(&mNpc->mVars, 0.0f) != nullptr) {
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fn);
    // A fresh pool for each case, so that neither leftovers nor the filled pool of one can change
    // the result of another.
    ActionMemPool::Destroy();
    ActionMemPool::Initialize();
    mNpc->mnAiFlags = 0;
    if (c.before) c.before();
    // The plan function alone, as the goal manager calls it, without running
    // the plan (there is no body).
    const int errors = VM::GetErrorCount();
    AiNpc::spAiNpc = mNpc;
    // No argument is passed and -1 asks for no result: npc is nil in these functions, and none of
    // them reads it.
    DScriptMgr::Call(Id(c.fn), 0, -1);
    AiNpc::spAiNpc = nullptr;
    // The counter runs on over the whole test, so the difference is compared.
    EXPECT_EQ(VM::GetErrorCount() - errors, c.errors) << VM::GetLastError();
    c.check(Goals().Plan().Head());
    // Empties the plan before the next round destroys the pool, or its head would point into
    // memory that is gone.
    Goals().Plan().Init();
  }
  const int errors = VM::GetErrorCount();
  DScriptMgr::Call(Id("c_wait"), 0, -1);
  EXPECT_EQ(VM::GetErrorCount() - errors, 1) << "outside a goal manager's update";
}

}  // namespace
