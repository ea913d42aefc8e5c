// Persons reacting in the person test level, traced frame by frame: a melee
// hit, a pushback that turns into a stun, dizzy landings soft and hard, a
// fume hit during a jump, and a death whose pose is locked at the end of its
// animation with the script callbacks in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "character/character.h"
#include "script/dscriptmgr.h"
#include "tests/character/personworld_fixture.h"
#include "tests/character/scriptcalls.h"

namespace persontest {
namespace {

// Expected values of mnAnimMove. The dizzy fall's own move, 42, is written out in the dizzy test.
constexpr int kReactionMoveHitMelee = 36, kMoveDizzyLand = 43, kMoveDizzyLandHard = 44;

// The states a trace went through, each once in a row.
std::vector<int> States(const std::vector<PersonWorld::Frame>& trace) {
  std::vector<int> states;
  for (const PersonWorld::Frame& f : trace) {
    // Only neighbouring repeats are dropped, so a state that is left and entered again shows
    // twice: 5, 5, 3, 5 gives 5, 3, 5. An unwanted return to a state therefore fails the
    // comparison.
    if (states.empty() || states.back() != f.state) states.push_back(f.state);
  }
  return states;
}

TEST_F(PersonWorldTest, AMeleeHitPlaysItsAnimationThenIdles) {
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 5);
  const V_t fromFront{-1, 0, 0};
  mPerson->HitByAttack(0.25f, 1, &fromFront);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, 0.75f);

  std::vector<Frame> trace;
  f32 length = 0.0f;
  // At least three frames run, so trace[1] exists below. After that the first idle frame ends the
  // loop, and 200 frames cap a reaction that never ends.
  for (int i = 0; i < 200 && (trace.empty() || trace.back().state != kPsIdle || i < 3); ++i) {
    Step({0, 0, 0}, 0.0f);
    trace.push_back({mPerson->mnState, mPerson->mnAnimMove, mPerson->mvPos, mPerson->mfGroundY});
    // The largest timer value seen in phase 102 is taken as the animation's length. It stays 0 if
    // that phase is never reached, which the assertion below catches.
    if (mPerson->mnHitPhase == 102) length = std::fmax(length, mPerson->mfHitTimer);
  }
  EXPECT_EQ(States(trace), (std::vector<int>{kPsBeingHit, kPsIdle}));
  EXPECT_EQ(trace[1].move, kReactionMoveHitMelee);
  ASSERT_GT(length, 0.1f) << "the animation's length reached the state";
  int hitFrames = 0;
  for (const Frame& f : trace) hitFrames += f.state == kPsBeingHit ? 1 : 0;
  EXPECT_NEAR(hitFrames * kStep, length, 3 * kStep) << "being hit for the animation's length";
}

TEST_F(PersonWorldTest, APushbackMovesTheFreeDistanceThenStuns) {
  mPersonDesc.pushbackable = 1;
  mPersonDesc.pushbackstun = 1;
  mPersonDesc.faceplayer = 0;
  mPersonDesc.pushbackDistance = 1.0f;
  mPersonDesc.stuntime = 0.5f;
  mPersonDesc.stunanim = animtest::IdOf("walker_idle");
  MakePerson({-8, 0, 0}, 0);
  // The callback's result and pushbackDistance are both 1.0, so the expected travel is 1.0
  // whichever of the two sets the limit.
  mPerson->mpfConstraintCB = [](void*, PersonSim*, const V_t*) { return 1.0f; };
  Steer({0, 0, 0}, 0.0f, 5);
  const V_t start = mPerson->mvPos;
  // The vector is 2 long but the person is expected to move 1.0: it gives the direction, not the
  // distance.
  const V_t push{0, 0, 2};
  mPerson->HitByAttack(0.25f, 1, &push);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, 1.0f) << "a push does no damage";

  std::vector<Frame> trace;
  // Negative means not seen yet. Zero would not do, since an event in frame 0 has the time 0.
  f32 stunEntered = -1.0f, stunLeft = -1.0f, stunStarted = -1.0f;
  for (int i = 0; i < 300; ++i) {
    Step({0, 0, 0}, 0.0f);
    trace.push_back({mPerson->mnState, mPerson->mnAnimMove, mPerson->mvPos, mPerson->mfGroundY});
    if (mPerson->mnState == kPsStunned && stunEntered < 0.0f) stunEntered = i * kStep;
    // Entering the state and starting the stun are timed apart, because stuntime is measured from
    // phase 101 and not from the state's first frame.
    if (mPerson->mnState == kPsStunned && mPerson->mnStunPhase >= 101 && stunStarted < 0.0f) stunStarted = i * kStep;
    if (stunEntered >= 0.0f && mPerson->mnState == kPsIdle && stunLeft < 0.0f) stunLeft = i * kStep;
  }
  EXPECT_EQ(States(trace), (std::vector<int>{kPsPushback, kPsStunned, kPsIdle}));
  EXPECT_NEAR(mPerson->mvPos.z - start.z, 1.0f, 0.15f) << "pushed the free distance along the push";
  EXPECT_NEAR(mPerson->mvPos.x, start.x, 0.05f);
  ASSERT_GE(stunStarted, 0.0f);
  EXPECT_NEAR(stunLeft - stunStarted, 0.5f, 3 * kStep) << "stunned for stuntime from the stun animation's start";
  EXPECT_EQ(mPerson->mnFlags & kPsfAngleLocked, 0u) << "the facing is free again";
}

TEST_F(PersonWorldTest, ADizzyPersonFallsLandsAndHurtsOnlyWhenHard) {
  struct Case {
    f32 veryHardSpeed;
    int landMove;
    f32 health;
  };
  // The same fall is judged against two thresholds. It stays below 50, so health remains 1.0; it
  // exceeds 3, so the hard landing takes 0.3 and leaves 0.7.
  for (const Case c : {Case{50.0f, kMoveDizzyLand, 1.0f}, Case{3.0f, kMoveDizzyLandHard, 0.7f}}) {
    mPersonDesc.veryhardspeed = c.veryHardSpeed;
    mPersonDesc.veryharddamage = 0.3f;
    MakePerson({-8, 2.5f, 0});
    // The person has to be falling before the switch, as the dizzy state is expected to begin in
    // its air phase, 0.
    for (int i = 0; i < 20 && mPerson->mnState != kPsAir; ++i) Step({0, 0, 0}, 0.0f);
    ASSERT_EQ(mPerson->mnState, kPsAir);
    mPerson->SwitchState(kPsDizzy);
    EXPECT_EQ(mPerson->mnDizzyPhase, 0) << "started in the air";

    std::vector<Frame> trace = Steer({0, 0, 0}, 0.0f, 240);
    std::vector<int> moves;
    for (const Frame& f : trace) {
      // Moves are gathered from dizzy frames only, so the idle move after the landing does not
      // appear in the list.
      if (f.state == kPsDizzy && (moves.empty() || moves.back() != f.move)) moves.push_back(f.move);
    }
    EXPECT_EQ(States(trace), (std::vector<int>{kPsDizzy, kPsIdle})) << c.veryHardSpeed;
    EXPECT_EQ(moves, (std::vector<int>{42, c.landMove})) << "dizzyair until the ground, then the landing";
    EXPECT_NEAR(trace.back().feet.y, kRestY, 0.01f);
    EXPECT_FLOAT_EQ(mPerson->mfHealth, c.health) << c.veryHardSpeed;
    EXPECT_EQ(mPerson->mpDizzyEmitter, nullptr);
    mPerson->Destroy();
  }
}

TEST_F(PersonWorldTest, AFumeHitDuringAJumpStandsThePersonFirst) {
  mPersonDesc.hurtbyfumes = 1;
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 5);
  ASSERT_EQ(mPerson->DoJump(), 1);
  Step({0, 0, 0}, 0.0f);
  ASSERT_EQ(mPerson->mnState, kPsJump);
  // No step runs between the hit and the next check, so HitByFumes itself has to leave the jump
  // for idle. The hit reaction follows in the next step.
  mPerson->HitByFumes(0.25f);
  EXPECT_EQ(mPerson->mnState, kPsIdle);
  EXPECT_EQ(mPerson->mnPrevState, kPsJump);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, 0.75f);
  EXPECT_EQ(mPerson->mnDamageKind, 0x728F0147u);
  Step({0, 0, 0}, 0.0f);
  EXPECT_EQ(mPerson->mnState, kPsBeingHit);

  // Ignored in Pushback, and by persons fumes do not hurt.
  mPerson->SwitchState(kPsPushback);
  // Each ignored hit tests one condition: here fumes still hurt but the state is Pushback, while
  // the next hit comes in idle with hurtbyfumes cleared.
  mPerson->HitByFumes(0.25f);
  mPersonDesc.hurtbyfumes = 0;
  mPerson->SwitchState(kPsIdle);
  mPerson->HitByFumes(0.25f);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, 0.75f);
}

TEST_F(PersonWorldTest, DeathPlaysItsAnimationThenLocksThePose) {
  // The script manager is destroyed at the end only if this test created it.
  const bool ownScripts = !DScriptMgr::IsCreated();
  if (ownScripts) DScriptMgr::Create();
  ScriptCallLog().clear();
  // With regeneration switched on, the last health check shows that death stops it.
  mPersonDesc.enableregenerate = 1;
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 5);
  mPerson->mpHealthChangedCB = RecordingCallback("health");
  mPerson->mpDeathCB = RecordingCallback("death");

  mPerson->Kill(0);
  EXPECT_NE(mPerson->mnState, kPsDead) << "nobody dies inside Kill";
  f32 length = 0.0f;
  int lockedAt = -1;
  std::vector<std::string> calls;
  for (int i = 0; i < 200 && lockedAt < 0; ++i) {
    Step({0, 0, 0}, 0.0f);
    for (const std::string& call : TakeScriptCalls()) calls.push_back(call);
    ASSERT_EQ(mPerson->mnState, kPsDead);
    if (mPerson->mnDeadPhase == 1) length = std::fmax(length, mPerson->mfDeadTimer);
    // The state is already kPsDead while the animation plays, but IsDead answers 1 only from phase
    // 2, together with the pose lock.
    EXPECT_EQ(mPerson->IsDead(), mPerson->mnDeadPhase == 2 ? 1 : 0);
    EXPECT_EQ(mPerson->mpCharacter->IsPoseLocked(), mPerson->mnDeadPhase == 2);
    if (mPerson->mnDeadPhase == 2) lockedAt = i;
  }
  ASSERT_GT(length, 0.1f);
  EXPECT_NEAR(lockedAt * kStep, length, 3 * kStep) << "locked when the death animation has played";
  EXPECT_EQ(calls, (std::vector<std::string>{"health -1.0000", "health 0.0000", "death", "death"}))
      << "the kill, the update's health at zero, the death, the locked pose";
  Steer({0, 0, 0}, 0.0f, 30);
  EXPECT_EQ(mPerson->mnDeadPhase, 2);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, 0.0f) << "no regeneration for the dead";
  // The person holds two script callbacks, so it goes before the script manager does.
  mPerson->Destroy();
  if (ownScripts) DScriptMgr::Destroy();
}

}  // namespace
}  // namespace persontest
