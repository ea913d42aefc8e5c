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
#include <vector>

#include "ai/actionbase.h"
#include "ai/actionfacing.h"
#include "ai/actionplayanimation.h"
#include "ai/aigoalmgr.h"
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
