// Plan actions on an NPC's body in the person test level: a class script's
// plan of wait, face, look around, animation, attack and restart run in
// order, the attack played from its "attackdefinition" record; an attack
// cut short by its plan's clearing; the steering step's choice of direction; animation entries played
// in order; a refused animation failing its goal; the undo steps of a
// cleared plan; a walk to a point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ai/actionbase.h"
#include "ai/actionfacing.h"
#include "ai/actionplayanimation.h"
#include "ai/aigoalmgr.h"
#include "ai/aiworlddb.h"
#include "ai/maparea.h"
#include "ai/movactions.h"
#include "character/attackdefinition.h"
#include "character/animtable.h"
#include "character/personmath.h"
#include "player/attackdefinitiondesc.h"
#include "tests/character/personstates_fixture.h"
#include "tests/ai/npc_fixture.h"

namespace npctest {
namespace {

using personmath::kPi;

float LenSq(const V_t& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
float FlatDistance(const V_t& a, const V_t& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// An entry at a fixed point, held by the test as a script keeping it would
// (the actions take and give back their own locks).
struct HeldEntry {
  explicit HeldEntry(V_t at) : entry(AiWorldDbEntry::Create(AiWorldDbEntry::kExplosion, 0.0f, nullptr, &at)) {
    entry->Lock();
  }
  ~HeldEntry() { entry->UnLock(); }
  AiWorldDbEntry* entry;
};

// Runs a position-setting action by itself: its result and what it hands on.
template <typename Action, typename... Args>
std::pair<int, AiPlanSharedData> SetPosition(AiNpc* npc, Args... args) {
  Action* action = ActionMemPool::New<Action>(&npc->mVars, args...);
  const int result = action->Update();
  AiPlanSharedData shared;
  action->SwitchFrom(&shared);
  ActionMemPool::DeleteAction(action);
  return {result, shared};
}

constexpr char kPlans[] = R"(
function round_goals(npc, outcome) act_creategoal(0, 1, round_plan) end
function round_plan(npc)
  gen_wait(0.2)
  gen_face(0)
  gen_lookaround(90, -90, 10)
  mov_playanimation('walker_walk')
  act_attackmelee(0.2, 'swing')
  gen_restartplan()
end

function attack_goals(npc, outcome) act_creategoal(0, 1, attack_plan) end
function attack_plan(npc)
  act_attackmelee(0.2, 'swing')
  gen_wait(100)
end

function three_goals(npc, outcome) act_creategoal(0, 1, three_plan) end
function three_plan(npc)
  three_animations()
  gen_wait(100)
end

function refused_goals(npc, outcome) act_creategoal(0, 1, refused_plan) end
function refused_plan(npc) mov_playanimation('walker_idle') end

function undo_goals(npc, outcome)
  if undo_done then act_creategoal(0, 1, rest_plan) else act_creategoal(0, 1, undo_plan) end
end
function rest_goals(npc, outcome) act_creategoal(0, 1, rest_plan) end
function rest_plan(npc) gen_wait(100) end
function undo_plan(npc)
  undo_done = true
  gen_ignoreavoidance(true)
  gen_setmood(mood_afraid)
  gen_wait(100)
  gen_wait(100)
end

function sure_goals(npc, outcome) act_creategoal(0, 1, sure_plan) end
function sure_plan(npc) act_throw({x = 5, y = 0, z = 15}, 10, 1, 0.2, 1, 2, 4) end
function wild_goals(npc, outcome) act_creategoal(0, 1, wild_plan) end
function wild_plan(npc) act_throw({x = 5, y = 0, z = 15}, 10, 1, 0.2, 0, 2, 4) end

function runaway_goals(npc, outcome) act_creategoal(0, 1, runaway_plan) end
function runaway_plan(npc)
  mov_setpos({x = 5, y = 0, z = 17.5})
  mov_runawayto(0.3, 5, 20)
end
function flexible_goals(npc, outcome) act_creategoal(0, 1, flexible_plan) end
function flexible_plan(npc)
  mov_setpos({x = 5, y = 0, z = 8})
  mov_movetoflexible(0.8, 0, 0.5)
  mov_setposhome()
  mov_movetoflexible(2.0, 0, 0.5)
  gen_restartplan()
end

function jump_goals(npc, outcome) act_creategoal(0, 1, jump_plan) end
function jump_plan(npc)
  mov_jumpto({x = 7, y = 0, z = 5}, 0, 1.0, 0.5)
  gen_wait(100)
end

function near_face_goals(npc, outcome) act_creategoal(0, 1, near_face_plan) end
function near_face_plan(npc)
  mov_setpos({x = 5, y = 0, z = 5.2})
  macro_movetoface(0.3, 0, 0.5, {x = 5, y = 0, z = 5.2}, 0)
  gen_wait(100)
end
function far_face_goals(npc, outcome) act_creategoal(0, 1, far_face_plan) end
function far_face_plan(npc)
  mov_setpos({x = 5, y = 0, z = 10})
  macro_movetoface(0.3, 0, 0.5, {x = 5, y = 0, z = 10}, 0)
  gen_wait(100)
end

function walk_goals(npc, outcome) act_creategoal(0, 1, walk_plan) end
function walk_plan(npc)
  mov_setpos({x = 6, y = 0, z = 4})
  mov_moveto(0.3, 0, 0.5)
  gen_wait(100)
end
)";

// three_animations(): walk, idle, walk, in order, twice (a script table's
// entries come in its own order, so the test makes the action itself).
void DThreeAnimations(int, int retSlot) {
  VM::ReturnNil(retSlot);
  AiNpc* npc = AiNpc::spAiNpc;
  auto* a = ActionMemPool::New<ActionPlayAnimation>(&npc->mVars, nullptr, ActionPlayAnimation::kSequential, 2, 0);
  for (const char* anim : {"walker_walk", "walker_idle", "walker_walk"}) a->AddEntry({IdOf(anim), 0, 0, 1});
  npc->mGoalMgr.Plan().AddAction(a);
}

// The NPC's swing: the walker's run (2/3 s) as its move and its walk (1 s)
// as the move out of it.
const char* kSwing =
    "<descriptors>\n<attackdefinition name=\"swing\"><attackinfo move=\"meleeattack1\" "
    "outmove=\"meleeattack1_out\"/></attackdefinition>\n</descriptors>\n";

class AiActionsTest : public NpcWorldTest {
 protected:
  void SetUp() override {
    mMoreMoves = persontest::Row("meleeattack1", "run") + persontest::Row("meleeattack1_out", "walk");
    NpcWorldTest::SetUp();
    ASSERT_TRUE(AttackDefinitionDesc_Register());
    ASSERT_EQ(DescMgr::AddXML(kSwing, static_cast<int>(std::strlen(kSwing)), 0, "attacks.ddf"), 1);
    DScriptMgr::AddFunction("three_animations", 0, DThreeAnimations, nullptr);
    ASSERT_EQ(DScriptMgr::LoadScript(kPlans, static_cast<int>(sizeof kPlans - 1), "plans.ds"), 1);
    // The floor's AI map: all of it but the ramp and the plateau.
    discwriter::AiMapDesc map;
    map.cells = {aimaptest::Cell(aimaptest::kCellA, -12, -12, 12, 12)};
    map.boxes = discwriter::AiMapBoxesAround(-12, -12, 12, 12, 0, {{2, -2, 12, 2, 0}});
    LoadAiMap(mMapSource, map);
  }
  aimaptest::MapSource mMapSource;
  // An NPC at `at` facing north in its sector of the AI map, made and
  // settled, following the goals function.
  AiNpc* Villager(V_t at, const char* goals) {
    AiNpc* npc = Ask(0x2000u, at, kPi / 2,
                     Params(2, AiCreateRequest::kFlagNeverPhysical | AiCreateRequest::kFlagConnectToAreaMap));
    if (npc == nullptr) return nullptr;
    for (int i = 0; i < 10 && npc->mVars.mpPersonSim == nullptr; ++i) Frames(1);
    Frames(5);
    npc->mGoalMgr.Init(npc, IdOf(goals), 0);
    return npc;
  }
};

// The plan's state trace: each change of the running step or of the body's
// state, in order.
TEST_F(AiActionsTest, APlanOfWaitFaceLookAroundAnimationAttackAndRestartRunsInOrder) {
  AiNpc* npc = Villager({5, 0, 5}, "round_goals");
  ASSERT_NE(npc, nullptr);
  PersonSim* body = npc->mVars.mpPersonSim;
  enum { kWait = 1, kFace, kLook, kAnim, kAttack, kRestart };
  const int swingMove = AnimTable::ParseMoveFromCrc32(static_cast<int>(IdOf("meleeattack1")));
  const int outMove = AnimTable::ParseMoveFromCrc32(static_cast<int>(IdOf("meleeattack1_out")));
  struct State {
    int step, body;
    bool operator==(const State&) const = default;
  };
  std::vector<State> trace;
  std::vector<int> attackMoves;
  float most = -10, least = 10, base = 0;
  int attackFrames = 0, recoveryFrames = 0;
  bool busyThroughout = true;
  for (int frame = 0; frame < 900; ++frame) {
    Frames(1);
    const int step = npc->mGoalMgr.Plan().CurrentStep();
    if (trace.size() > 1 && step == kFace && trace.back().step == kWait) break;  // the second round
    const State now{step, body->mnState};
    if (trace.empty() || !(trace.back() == now)) trace.push_back(now);
    if (step == kLook) {
      base = static_cast<ActionLookAround*>(npc->mGoalMgr.Plan().Current())->mfBase;
      most = std::max(most, body->mfAngle);
      least = std::min(least, body->mfAngle);
    }
    if (step == kAttack) {
      busyThroughout = busyThroughout && (npc->mVars.mnFlags & AiNpcVariables::kFlagBusy) != 0;
      if (body->mnState == kPsAttack) {
        ++attackFrames;
        if (attackMoves.empty() || attackMoves.back() != body->mnAnimMove) attackMoves.push_back(body->mnAnimMove);
      } else {
        ++recoveryFrames;
      }
    }
    if (step == kRestart) {
      EXPECT_EQ(npc->mVars.mnFlags & AiNpcVariables::kFlagBusy, 0) << "frame " << frame;
    }
  }
  std::string text;
  for (const State& t : trace) text += std::to_string(t.step) + "/" + std::to_string(t.body) + " ";
  SCOPED_TRACE(text);
  std::vector<int> steps;
  for (const State& t : trace) {
    if (t.step != 0 && (steps.empty() || steps.back() != t.step)) steps.push_back(t.step);  // 0: between plans
  }
  EXPECT_EQ(steps, (std::vector<int>{kWait, kFace, kLook, kAnim, kAttack, kRestart, kWait}));
  EXPECT_NEAR(base, 0.0f, 0.1f) << "the look starts facing east";
  EXPECT_NEAR(most, base + kPi / 2, 0.1f) << "the look turns 90 degrees left";
  EXPECT_NEAR(least, base - kPi / 2, 0.1f) << "and 90 degrees right";
  // The body stands until its animation, plays it, stands again, attacks,
  // and stands through the recovery.
  const auto has = [&](State s) { return std::find(trace.begin(), trace.end(), s) != trace.end(); };
  EXPECT_TRUE(has({kAnim, kPsUserAnim}));
  EXPECT_TRUE(has({kAttack, kPsAttack}));
  EXPECT_TRUE(has({kAttack, kPsIdle})) << "the recovery, standing";
  for (const State& t : trace) {
    if (t.step == kAttack) continue;
    EXPECT_NE(t.body, kPsAttack) << "only the attack step attacks";
  }
  // The record's move, then its move out (in the attack's first frame the
  // body still shows its last move): 2/3 s and 1 s of the walker's
  // animations, then 0.2 s of recovery.
  ASSERT_GE(attackMoves.size(), 2u);
  EXPECT_EQ(std::vector<int>(attackMoves.end() - 2, attackMoves.end()), (std::vector<int>{swingMove, outMove}));
  EXPECT_LE(attackMoves.size(), 3u);
  EXPECT_NEAR(attackFrames, 100, 6);
  EXPECT_NEAR(recoveryFrames, 12, 2);
  EXPECT_TRUE(busyThroughout) << "the attack holds the NPC busy";
  EXPECT_EQ(npc->mGoalMgr.mnFailedCount, 0);
}

// A plan cleared while its attack plays: the body stands at once and holds
// no reference to the action's definition, whose page goes back to the pool.
TEST_F(AiActionsTest, AnAttackCutShortByItsPlansClearingLeavesTheBodyStanding) {
  AiNpc* npc = Villager({5, 0, 5}, "attack_goals");
  ASSERT_NE(npc, nullptr);
  PersonSim* body = npc->mVars.mpPersonSim;
  for (int i = 0; i < 30 && body->mnState != kPsAttack; ++i) Frames(1);
  ASSERT_EQ(body->mnState, kPsAttack);
  ASSERT_NE(dynamic_cast<const AttackDefinition*>(body->mpAttackDef), nullptr);
  EXPECT_EQ(dynamic_cast<const AttackDefinition*>(body->mpAttackDef)->Id(), IdOf("swing"));
  npc->mGoalMgr.Init(npc, IdOf("rest_goals"), 0);
  EXPECT_EQ(body->mpAttackDef, nullptr);
  EXPECT_NE(body->mnState, kPsAttack);
  Frames(120);  // the rest plan's wait takes the freed page
  EXPECT_EQ(body->mnState, kPsIdle);
  EXPECT_EQ(npc->mVars.mnFlags & AiNpcVariables::kFlagBusy, 0);
}

TEST_F(AiActionsTest, TheSteeringStepPicksItsDirectionBySideRuleAndStandsWhenBlocked) {
  AiNpc* npc = Villager({5, 0, 5}, "rest_goals");
  ASSERT_NE(npc, nullptr);
  AiNpcVariables& vars = npc->mVars;
  PersonSim* body = vars.mpPersonSim;
  body->mfAngle = 0.3f;  // on the positive side of the first avoidance direction (east)
  vars.mvAvoidDir1 = {1, 0, 0};
  vars.mvAvoidDir2 = {0, 0, -1};
  const V_t target{5, 0, 25};  // straight north
  const struct {
    u16 flags;
    s8 side;
    V_t want;
  } cases[] = {
      {0, 1, {0, 0, 1}},  // avoidance not valid: straight on
      {AiNpcVariables::kFlagAvoidValid, 0, {1, 0, 0}},
      {AiNpcVariables::kFlagAvoidValid, 1, {0, 0, -1}},
      {AiNpcVariables::kFlagAvoidValid, 2, {1, 0, 0}},
      {AiNpcVariables::kFlagAvoidValid, 3, {0, 0, -1}},
      {AiNpcVariables::kFlagAvoidValid | AiNpcVariables::kFlagIgnoreAvoidance, 2, {0, 0, 1}},
      {AiNpcVariables::kFlagBlocked, 0, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    vars.mnFlags = c.flags;
    vars.mnMoveSide = c.side;
    ActionUtilsMoveToVars v;
    ActionUtilsInitMoveToVars(&v, 0.3f);
    v.mvTarget = target;
    v.mfSpeedFactor = 2.0f;
    ActionUtilsMoveTo(&vars, &v);
    const float len = std::sqrt(v.mvDirection.x * v.mvDirection.x + v.mvDirection.z * v.mvDirection.z);
    const float wantLen = c.want.x == 0 && c.want.z == 0 ? 0.0f : 0.6f;
    EXPECT_NEAR(len, wantLen, 1e-4f) << c.flags << " " << int{c.side};
    EXPECT_NEAR(v.mvDirection.x, c.want.x * wantLen, 1e-3f) << c.flags << " " << int{c.side};
    EXPECT_NEAR(v.mvDirection.z, c.want.z * wantLen, 1e-3f) << c.flags << " " << int{c.side};
    EXPECT_NEAR(v.mfDistSq, 400.0f, 1.0f) << "measured even when blocked";
    EXPECT_NEAR(vars.mvDesiredDir.z, 1.0f, 1e-3f);
  }
  EXPECT_EQ(LenSq(body->mvMoveDir), 0.0f) << "blocked: the body stands";
}

TEST_F(AiActionsTest, AnimationEntriesPlayInOrderForTheirPlaysThenThePlanGoesOn) {
  AiNpc* npc = Villager({5, 0, 5}, "three_goals");
  ASSERT_NE(npc, nullptr);
  PersonSim* body = npc->mVars.mpPersonSim;
  std::vector<u32> played;
  bool inAnim = false;
  for (int frame = 0; frame < 1200 && npc->mGoalMgr.Plan().CurrentStep() != 2; ++frame) {
    Frames(1);
    const bool now = body->mnState == kPsUserAnim;
    if (now && !inAnim) played.push_back(static_cast<u32>(body->mnUserAnim));
    inAnim = now;
  }
  EXPECT_EQ(npc->mGoalMgr.Plan().CurrentStep(), 2);
  const u32 walk = IdOf("walker_walk"), idle = IdOf("walker_idle");
  EXPECT_EQ(played, (std::vector<u32>{walk, idle, walk, walk, idle, walk}));
}

TEST_F(AiActionsTest, AnAnimationAskedForWhileAnotherPlaysFailsItsGoal) {
  AiNpc* npc = Villager({5, 0, 5}, "rest_goals");
  ASSERT_NE(npc, nullptr);
  PersonSim* body = npc->mVars.mpPersonSim;
  ASSERT_EQ(body->PlayUserAnim(static_cast<int>(IdOf("walker_walk")), 0, 0, 100, 0, 5.0f, 0), 1);
  Frames(2);
  ASSERT_EQ(body->mnState, kPsUserAnim);
  npc->mGoalMgr.Init(npc, IdOf("refused_goals"), 0);
  Frames(1);
  EXPECT_EQ(npc->mGoalMgr.mnFailedCount, 1) << "refused while the other animation is being cancelled";
  EXPECT_EQ(body->mbUserAnimCancel, 1);
}

TEST_F(AiActionsTest, ClearingAPlanTakesBackTheMoodAndTheAvoidanceBit) {
  AiNpc* npc = Villager({5, 0, 5}, "undo_goals");
  ASSERT_NE(npc, nullptr);
  PersonSim* body = npc->mVars.mpPersonSim;
  const s32 mood = body->mnMood;
  Frames(2);
  ASSERT_EQ(npc->mGoalMgr.Plan().CurrentStep(), 3);
  EXPECT_NE(npc->mVars.mnFlags & AiNpcVariables::kFlagIgnoreAvoidance, 0);
  EXPECT_EQ(body->mnMood, 2);
  npc->mnAiFlags |= AiNpc::kAiReevaluate;  // a forced choice rebuilds the plan
  Frames(1);
  EXPECT_EQ(npc->mVars.mnFlags & AiNpcVariables::kFlagIgnoreAvoidance, 0);
  EXPECT_EQ(body->mnMood, mood);
}

// A throw of accuracy 1 hits its target (raised by the height offset); one
// of accuracy 0 misses it by a distance between the two miss values.
TEST_F(AiActionsTest, ThrowsHitWithFullAccuracyAndMissWithinTheMissRangeWithout) {
  AiNpc* npc = Villager({5, 0, 5}, "rest_goals");
  ASSERT_NE(npc, nullptr);
  PersonSim* body = npc->mVars.mpPersonSim;
  for (int i = 0; i < 8; ++i) {
    const bool sure = i == 0;
    npc->mGoalMgr.Init(npc, IdOf(sure ? "sure_goals" : "wild_goals"), 0);
    Frames(1);
    ASSERT_EQ(body->mnState, kPsThrow) << i;
    EXPECT_NE(npc->mVars.mnFlags & AiNpcVariables::kFlagBusy, 0) << i;
    const V_t& t = body->mvThrowTarget;
    EXPECT_EQ(t.y, 1.0f) << i;
    const float miss = std::hypot(t.x - 5.0f, t.z - 15.0f);
    if (sure) {
      EXPECT_EQ(miss, 0.0f);
    } else {
      EXPECT_GE(miss, 2.0f - 1e-4f) << i;
      EXPECT_LE(miss, 4.0f + 1e-4f) << i;
    }
    npc->mGoalMgr.Init(npc, IdOf("rest_goals"), 0);
    for (int f = 0; f < 600 && body->mnState == kPsThrow; ++f) Frames(1);
    EXPECT_EQ(npc->mVars.mnFlags & AiNpcVariables::kFlagBusy, 0) << "the throw's action went: " << i;
  }
}

// The run-away move's speed falls from 1 near its target to the far speed
// far from it; the flexible move halves its speed near its target on every
// pass, down to 0.25.
TEST_F(AiActionsTest, RunAwayAndFlexibleMovesSetTheirSpeedByTheDistance) {
  AiNpc* npc = Villager({5, 0, 5}, "runaway_goals");
  ASSERT_NE(npc, nullptr);
  Frames(2);
  auto* away = dynamic_cast<MovRunAwayTo*>(npc->mGoalMgr.Plan().Current());
  ASSERT_NE(away, nullptr);
  const float dist = std::hypot(npc->mVars.mpPersonSim->mvPos.x - 5.0f, npc->mVars.mpPersonSim->mvPos.z - 17.5f);
  EXPECT_NEAR(away->mSteer.mfSpeed, 0.7f * (1.0f - (dist - 5.0f) / 15.0f) + 0.3f, 1e-4f);
  EXPECT_NEAR(dist, 12.5f, 0.1f);

  npc->mGoalMgr.Init(npc, IdOf("flexible_goals"), 0);
  std::vector<float> speeds;  // of the first move, at each pass
  for (int frame = 0; frame < 1200 && speeds.size() < 3; ++frame) {
    Frames(1);
    if (npc->mGoalMgr.Plan().CurrentStep() != 2) continue;
    const float speed = static_cast<MovMoveTo*>(npc->mGoalMgr.Plan().Current())->mSteer.mfSpeed;
    if (speeds.empty() || speeds.back() != speed) speeds.push_back(speed);
  }
  EXPECT_EQ(speeds, (std::vector<float>{0.4f, 0.25f}));
}

// Backing off from a point: a point the rest of the distance away from the
// body, on the map and in the NPC's own sector when one of the five
// candidates lies there; no point when the NPC is already nearly far enough
// or when every candidate lies off the map.
TEST_F(AiActionsTest, BackingOffPicksAPointOnTheMapOrFailsWhenNoneIsNeededOrNoneLiesOnIt) {
  AiNpc* npc = Villager({5, 0, 5}, "rest_goals");
  ASSERT_NE(npc, nullptr);
  const V_t body = npc->mVars.mpPersonSim->mvPos;
  const V_t from{body.x, 0, body.z - 2};
  HeldEntry held(from);
  for (int draw = 0; draw < 20; ++draw) {  // the tie among equal candidates is random
    const auto [result, shared] = SetPosition<MovSetPosBackOff>(npc, held.entry, 6.0f);
    ASSERT_EQ(result, ActionBase::kDone);
    EXPECT_EQ(shared.mnKind, 1);
    EXPECT_EQ(shared.mpEntry, nullptr);
    EXPECT_NEAR(FlatDistance(shared.mvPos, body), 4.0f, 1e-3f) << "the distance still to go";
    EXPECT_GT(FlatDistance(shared.mvPos, from), 2.0f) << "away from the point";
    EXPECT_EQ(MapArea_SectorFind(&shared.mvPos), npc->mVars.mnSector) << "the own sector scores highest";
  }
  const struct {
    V_t from;
    float distance;
  } failing[] = {
      {from, 3.5f},                           // 2 away already: 1.5 to go is under 2
      {{body.x, 0, body.z - 1}, 40.0f},       // every candidate 39 away: off the 24-wide map
  };
  for (const auto& c : failing) {
    HeldEntry other(c.from);
    EXPECT_EQ(SetPosition<MovSetPosBackOff>(npc, other.entry, c.distance).first, ActionBase::kFailed) << c.distance;
    EXPECT_EQ(other.entry->mnLocks, 1) << "the action gave its lock back";
  }
}

// The closest point: a point on the map is kept with its entry; one in the
// map's hole (in the cell, in no sector) becomes the point where the line to
// the NPC enters a sector, and the entry is dropped; one outside every cell
// has none. In the side mode: the point where the line from the NPC leaves
// its own sector. (Entries stand a metre above the ground, as a body's
// centre does.)
TEST_F(AiActionsTest, TheClosestPointKeepsAPointOnTheMapAndBringsOneOffItToTheEdge) {
  AiNpc* npc = Villager({5, 0, 5}, "rest_goals");
  ASSERT_NE(npc, nullptr);
  const V_t body = npc->mVars.mpPersonSim->mvPos;
  {
    HeldEntry on({1, 1, 8});  // (an entry at x 0 counts as one whose object went)
    const auto [result, shared] = SetPosition<MovSetPosClosest>(npc, on.entry, 0);
    EXPECT_EQ(result, ActionBase::kDone);
    EXPECT_EQ(shared.mpEntry, on.entry);
    EXPECT_EQ(FlatDistance(shared.mvPos, {1, 1, 8}), 0.0f);
  }
  {
    HeldEntry hole({7, 1, 0});
    const auto [result, shared] = SetPosition<MovSetPosClosest>(npc, hole.entry, 0);
    EXPECT_EQ(result, ActionBase::kDone);
    EXPECT_EQ(shared.mpEntry, nullptr) << "the entry is dropped";
    EXPECT_EQ(hole.entry->mnLocks, 1) << "and its lock given back";
    EXPECT_NEAR(shared.mvPos.z, 2.0f, 0.05f) << "on the hole's north side";
    const float along = (shared.mvPos.z - 0.0f) / (body.z - 0.0f);
    EXPECT_NEAR(shared.mvPos.x, 7.0f + along * (body.x - 7.0f), 0.05f) << "on the line to the NPC";
  }
  {
    HeldEntry outside({body.x, 1, 40});
    EXPECT_EQ((SetPosition<MovSetPosClosest>(npc, outside.entry, 0).first), ActionBase::kFailed);
    EXPECT_EQ(outside.entry->mnLocks, 1);
  }
  const auto [result, shared] = SetPosition<MovSetPosClosest>(npc, V_t{body.x, 1, 20}, 1);
  EXPECT_EQ(result, ActionBase::kDone);
  EXPECT_NEAR(shared.mvPos.x, body.x, 1e-3f) << "on the line to the point";
  EXPECT_GT(shared.mvPos.z, body.z);
  EXPECT_LT(shared.mvPos.z, 12.0f);
  EXPECT_EQ(MapArea_SectorFind(&shared.mvPos), npc->mVars.mnSector) << "short of the sector's side";
}

// A jump to a point: the body jumps and lands there, the NPC busy; the
// action ends the delay after the landing. A jump the body refuses fails.
TEST_F(AiActionsTest, AJumpEndsItsDelayAfterTheLandingAndARefusedJumpFails) {
  AiNpc* npc = Villager({5, 0, 5}, "jump_goals");
  ASSERT_NE(npc, nullptr);
  PersonSim* body = npc->mVars.mpPersonSim;
  int frame = 0, jumped = 0, landed = -1;
  for (; frame < 600 && npc->mGoalMgr.Plan().CurrentStep() != 2; ++frame) {
    Frames(1);
    if (body->mnState == kPsJump) {
      ++jumped;
      EXPECT_NE(npc->mVars.mnFlags & AiNpcVariables::kFlagBusy, 0) << frame;
    } else if (jumped > 0 && landed < 0) {
      landed = frame;
    }
  }
  ASSERT_EQ(npc->mGoalMgr.Plan().CurrentStep(), 2);
  EXPECT_GT(jumped, 5);
  EXPECT_LT(FlatDistance(body->mvPos, {7, 0, 5}), 0.3f);
  EXPECT_NEAR(frame - landed, 30, 2) << "half a second after the landing";

  npc->mGoalMgr.Init(npc, IdOf("rest_goals"), 0);
  Frames(2);
  MovJumpTo* refused = ActionMemPool::New<MovJumpTo>(&npc->mVars, V_t{7, 0, 5}, 0u, NAN, 0.5f);
  refused->SwitchTo(nullptr);
  EXPECT_EQ(refused->Update(), ActionBase::kFailed);
  EXPECT_EQ(npc->mVars.mnFlags & AiNpcVariables::kFlagBusy, 0);
  EXPECT_NE(body->mnState, kPsJump);
  ActionMemPool::DeleteAction(refused);
}

// Moving while facing: the pair ends when the move ends; a face that is
// done first stops updating while the move goes on.
TEST_F(AiActionsTest, MovingWhileFacingEndsWithTheMoveAndAFinishedFaceStops) {
  AiNpc* npc = Villager({5, 0, 5}, "near_face_goals");
  ASSERT_NE(npc, nullptr);
  Frames(3);
  EXPECT_EQ(npc->mGoalMgr.Plan().CurrentStep(), 3) << "already there: done at once";

  npc->mGoalMgr.Init(npc, IdOf("far_face_goals"), 0);
  Frames(2);
  auto* macro = dynamic_cast<MacroMoveToFace*>(npc->mGoalMgr.Plan().Current());
  ASSERT_NE(macro, nullptr);
  bool facedFirst = false;
  int frame = 0;
  for (; frame < 900 && npc->mGoalMgr.Plan().CurrentStep() == 2; ++frame) {
    facedFirst = facedFirst || (macro->mbFaceActive == 0 && macro->mbMoveActive != 0);
    Frames(1);
  }
  EXPECT_TRUE(facedFirst) << "facing north already, the face finishes while the move goes on";
  EXPECT_EQ(npc->mGoalMgr.Plan().CurrentStep(), 3);
  EXPECT_LT(FlatDistance(npc->mVars.mpPersonSim->mvPos, {5, 0, 10}), 0.6f) << "after " << frame << " frames";
}

TEST_F(AiActionsTest, AWalkToAPointEndsWithinItsArrivalRadius) {
  AiNpc* npc = Villager({5, 0, 5}, "walk_goals");
  ASSERT_NE(npc, nullptr);
  PersonSim* body = npc->mVars.mpPersonSim;
  int frames = 0;
  for (; frames < 600 && npc->mGoalMgr.Plan().CurrentStep() != 3; ++frames) Frames(1);
  ASSERT_EQ(npc->mGoalMgr.Plan().CurrentStep(), 3) << "arrived in " << frames << " frames";
  EXPECT_LT(std::hypot(body->mvPos.x - 6.0f, body->mvPos.z - 4.0f), 0.5f);
  EXPECT_EQ(npc->mVars.mnFlags & AiNpcVariables::kFlagStuck, 0);
  Frames(30);
  EXPECT_LT(LenSq(body->mvVel), 0.01f) << "it stands once there";
}

}  // namespace
}  // namespace npctest
