// The alert, first-person, balance and attack states traced frame by frame
// in the person test level (the walker's animations arrive at once, so that
// each request step is over within the frame that makes it).
#include <gtest/gtest.h>

#include <cmath>

#include "character/personstatelinks.h"
#include "script/dscriptmgr.h"
#include "tests/character/personstates_fixture.h"
#include "tests/character/scriptcalls.h"
#include "tests/character/walker_fixture.h"

namespace persontest {
namespace {

// Move numbers compared with the person's mnAnimMove. They are written out here, so renumbering
// the moves breaks these checks even when the states behave the same.
constexpr int kMoveIdle = 1, kMoveSlingShotIdle = 74, kMoveSlingShotAttack = 75;
constexpr int kMoveBalanceIdle = 76, kMoveBalanceWalk = 77, kMoveBalanceHangRight = 80, kMoveBalanceStruggle = 81;
constexpr int kMoveBalanceFailLeft = 83;
constexpr int kMoveAttack = 38, kMoveAttackOut = 39, kMoveLeadIn = 40, kMoveMagicAttack = 45;
// Lengths of the three animations the fixture's rows assign. The timing checks compare FramesIn
// times kStep with them, mostly allowing two frames, because a step can begin or end on a
// neighbouring frame.
constexpr float kWalk = 1.0f, kRun = 2.0f / 3.0f, kAct = 1.0f;  // seconds

// ---- alert ----

TEST_F(PersonStatesTest, TheAlertLoopHoldsUntilItsEndIsAsked) {
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 5);
  mPerson->SwitchState(kPsAlert);
  auto phase = [this] { return mPerson->mnAlertPhase; };
  // RunUntilIdle stops early only on idle, so a loop that holds uses up all 240 frames, four
  // seconds at 60 frames a second.
  auto trace = RunUntilIdle(phase, 240);
  ASSERT_EQ(mPerson->mnState, kPsAlert) << "still alert after four seconds";
  EXPECT_EQ(Phases(trace), (std::vector<int>{2, 100, 102}));
  EXPECT_NEAR(FramesIn(trace, 2) * kStep, kWalk, 2 * kStep) << "\"alertin\" for its length";
  // The flag is only raised here. The state picks it up on the next frame, which is why the new
  // trace begins at 200 with no further 102.
  mPerson->mbAlertEnd = 1;
  const auto out = RunUntilIdle(phase);
  EXPECT_EQ(Phases(out), (std::vector<int>{200, 202}));
  EXPECT_NEAR(FramesIn(out, 202) * kStep, kRun, 2 * kStep) << "\"alertout\" for its length";
  // The idle frame is recorded before the loop breaks, so it is the last sample. Had the frame
  // limit ended the run instead, the last state would still be the alert.
  EXPECT_EQ(out.back().state, kPsIdle);
}

// ---- first person ----

TEST_F(PersonStatesTest, TheSlingshotShootsReloadsAndGoesBackToAiming) {
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 5);
  ASSERT_EQ(mPerson->DoFirstPersonMode(1), 1);
  EXPECT_EQ(mPerson->DoFirstPersonMode(1), 0) << "already aiming";
  Steer({0, 0, 0}, 0.0f, 3);
  EXPECT_EQ(mPerson->mnAnimMove, kMoveSlingShotIdle);
  const V_t still = mPerson->mvPos;

  // The shot is only requested here and begins on the next step. The 90 frames that follow outlast
  // the one-second animation, so the trace also catches the return to aiming.
  mPerson->DoSlingShotFireAnim();
  std::vector<Sample> trace;
  bool heldWhileReloading = true;
  for (int i = 0; i < 90; ++i) {
    Step({0, 0, 0}, 0.0f);
    trace.push_back({mPerson->mnState, mPerson->mnFirstPersonPhase, mPerson->mnAnimMove, mPerson->mvPos});
    // The second request comes in the middle of the first shot. From the next frame on, the flag
    // must stay 1 for as long as the sub-step is not 0.
    if (i == 10) mPerson->DoSlingShotFireAnim();  // waits for the reload
    if (i > 10 && mPerson->mnFirstPersonPhase != 0) heldWhileReloading &= mPerson->mbSlingShotFire == 1;
  }
  // Sub-step 1 is the shot, 2 the reload and 0 aiming. The second request adds no further 1 to the
  // list, although it is made while the first shot plays.
  EXPECT_EQ(Phases(trace), (std::vector<int>{1, 2, 0}));
  EXPECT_TRUE(heldWhileReloading);
  EXPECT_EQ(trace[0].move, kMoveSlingShotAttack);
  // The shot-done note at half the animation ends the shot; the reload waits
  // for the rest of it.
  EXPECT_NEAR(FramesIn(trace, 1) * kStep, 0.5f * kAct, 2 * kStep);
  // The shot and the reload share one playing of the animation: about 30 frames up to the note at
  // 2400 of 4800, then about 30 more to its end.
  EXPECT_NEAR((FramesIn(trace, 1) + FramesIn(trace, 2)) * kStep, kAct, 2 * kStep);
  EXPECT_LT(Dist(mPerson->mvPos, still), 0.01f) << "standing still";
  // Asked at once again, the body would not restart the shot it has just
  // played: after a frame of aiming it does.
  EXPECT_EQ(mPerson->mbSlingShotFire, 0) << "the request is answered in the aiming step";
  mPerson->DoSlingShotFireAnim();
  Steer({0, 0, 0}, 0.0f, 2);
  EXPECT_EQ(mPerson->mnFirstPersonPhase, 1);

  // Without the slingshot the person aims standing idle; the stop goes idle.
  while (mPerson->mnFirstPersonPhase != 0) Step({0, 0, 0}, 0.0f);
  // The result is 0 because the person is already in first-person mode, yet the call still takes
  // effect: the move changes from the slingshot's idle to the plain one.
  EXPECT_EQ(mPerson->DoFirstPersonMode(0), 0);
  Steer({0, 0, 0}, 0.0f, 70);
  EXPECT_EQ(mPerson->mnFirstPersonPhase, 0);
  EXPECT_EQ(mPerson->mnAnimMove, kMoveIdle);
  mPerson->StopFirstPersonMode();
  Steer({0, 0, 0}, 0.0f, 1);
  EXPECT_EQ(mPerson->mnState, kPsIdle);
}

// ---- balance ----

TEST_F(PersonStatesTest, ALostBalanceHangsStrugglesAndPullsUp) {
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 5);
  // The 0.8 is the walking speed checked below. The third argument, 1, lets a lost balance go on
  // to the hang and struggle; the next test passes 0 and gets a fall. The three null pointers
  // stand where the script callbacks go.
  mPerson->DoBalance(0.8f, 0, 1, nullptr, nullptr, nullptr);
  ASSERT_EQ(mPerson->mnState, kPsBalance);
  mPerson->SetCurrentBalancePos(0.0f);
  Steer({0, 0, 0}, 0.0f, 3);
  EXPECT_EQ(mPerson->mnAnimMove, kMoveBalanceIdle);
  EXPECT_FLOAT_EQ(mPerson->mpCharacter->holdPhase, 0.5f) << "the animation held at the balance position";
  const V_t start = mPerson->mvPos;
  Steer({1, 0, 0}, 0.0f, 60);
  EXPECT_EQ(mPerson->mnAnimMove, kMoveBalanceWalk);
  // Sixty frames at full stick make one second, so a speed of 0.8 gives 0.8 m.
  EXPECT_NEAR(mPerson->mvPos.x - start.x, 0.8f, 0.1f) << "a second at the balance speed";

  auto phase = [this] { return mPerson->mnBalancePhase; };
  // At -1 the balance is lost and the right-hand hang follows. At 1, in the test without struggle,
  // the left-hand fall plays.
  mPerson->SetCurrentBalancePos(-1.0f);  // lost to one side
  std::vector<Sample> trace;
  for (int i = 0; i < 120; ++i) {
    Step({0, 0, 0}, 0.0f);
    trace.push_back({mPerson->mnState, phase(), mPerson->mnAnimMove, mPerson->mvPos});
  }
  // The walking step finds the balance lost; the next frame hangs.
  EXPECT_EQ(Phases(trace), (std::vector<int>{1, 2, 3}));
  // Sample 0 is still the walking step that notices the loss, so the hang's move first shows in
  // sample 1.
  EXPECT_EQ(trace[1].move, kMoveBalanceHangRight);
  EXPECT_NEAR(FramesIn(trace, 2) * kStep, kRun, 2 * kStep) << "hanging for the animation's length";
  EXPECT_EQ(trace.back().move, kMoveBalanceStruggle);
  EXPECT_EQ(mPerson->mfBalancePos, 0.0f) << "the player code sets it again";

  mPerson->SetCurrentBalancePos(0.0f);
  // The struggle does not end by itself: the trace above stays in sub-step 3 until this call.
  // Passing 1 means it was won and leads to the pull-up (5); passing 0, as in the script test,
  // leads to the fall.
  mPerson->SetBalanceStruggleFinished(1);
  trace.clear();
  for (int i = 0; i < 80; ++i) {
    Step({0, 0, 0}, 0.0f);
    trace.push_back({mPerson->mnState, phase(), mPerson->mnAnimMove, mPerson->mvPos});
  }
  // The pull-up takes about 60 of the 80 frames, which leaves room to see the return to sub-step
  // 0. The centred position set beforehand keeps the balance from being lost again at once.
  EXPECT_EQ(Phases(trace), (std::vector<int>{5, 0}));
  EXPECT_NEAR(FramesIn(trace, 5) * kStep, kWalk, 2 * kStep) << "pulling up for the animation's length";

  mPerson->StopBalance();
  Steer({0, 0, 0}, 0.0f, 2);
  EXPECT_EQ(mPerson->mnState, kPsIdle);
}

TEST_F(PersonStatesTest, WithoutStruggleALostBalanceFallsAndStaysDownUntilStopped) {
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 5);
  mPerson->DoBalance(0.8f, 0, 0, nullptr, nullptr, nullptr);
  mPerson->SetCurrentBalancePos(1.0f);
  std::vector<Sample> trace;
  for (int i = 0; i < 180; ++i) {
    Step({0, 0, 0}, 0.0f);
    trace.push_back({mPerson->mnState, mPerson->mnBalancePhase, mPerson->mnAnimMove, mPerson->mvPos});
  }
  // The fall animation lasts 2/3 s of the three seconds traced, so the remaining frames show that
  // 7 holds. With a fall callback, the next test ends in 8 instead.
  EXPECT_EQ(Phases(trace), (std::vector<int>{6, 7})) << "no fall callback: the fall never ends";
  EXPECT_EQ(trace[1].move, kMoveBalanceFailLeft);
  EXPECT_EQ(mPerson->mnState, kPsBalance);
  mPerson->StopBalance();
  Steer({0, 0, 0}, 0.0f, 2);
  EXPECT_EQ(mPerson->mnState, kPsIdle);
}

TEST_F(PersonStatesTest, TheScriptHearsTheBalanceLostTheHangAndTheFallOnce) {
  // The script manager may already exist, so the test destroys it at the end only if it created it
  // here.
  const bool ownScripts = !DScriptMgr::IsCreated();
  if (ownScripts) DScriptMgr::Create();
  ScriptCallLog().clear();
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 5);
  VM::VMObject* lose = RecordingCallback("lose");
  VM::VMObject* hang = RecordingCallback("hang");
  VM::VMObject* fall = RecordingCallback("fall");
  mPerson->DoBalance(0.8f, 0, 1, lose, hang, fall);
  mPerson->SetCurrentBalancePos(-1.0f);
  Steer({0, 0, 0}, 0.0f, 60);
  EXPECT_EQ(mPerson->mnBalancePhase, 3);
  // Taking the calls also empties the log, so the later check sees "fall" alone. One second is
  // enough for the 2/3 s hang to end in the struggle.
  EXPECT_EQ(TakeScriptCalls(), (std::vector<std::string>{"lose", "hang"}));

  // The struggle fails: the fall animation plays, the fall is heard once at
  // its end (no fall note), and the person stays down.
  mPerson->SetBalanceStruggleFinished(0);
  Steer({0, 0, 0}, 0.0f, 120);
  EXPECT_EQ(mPerson->mnBalancePhase, 8);
  EXPECT_EQ(TakeScriptCalls(), (std::vector<std::string>{"fall"}));
  mPerson->StopBalance();
  Steer({0, 0, 0}, 0.0f, 2);
  EXPECT_EQ(mPerson->mnState, kPsIdle);
  // The callbacks are unlocked only after the balance has stopped, and the script manager goes
  // last, once the person is destroyed.
  for (VM::VMObject* fn : {lose, hang, fall}) VM::UnlockObject(fn);
  mPerson->Destroy();
  if (ownScripts) DScriptMgr::Destroy();
}

// ---- attack ----

// An attack definition as the player code's attack definitions answer.
class Attack final : public PersonAttackDef {
 public:
  // The move and the distance are fields so that a test can vary them for each attack. The out
  // move is fixed, and the zeros ask for no sound and no effect.
  int getAnimMove() const override { return mMove; }
  int getOutAnimMove() const override { return kMoveAttackOut; }
  float MoveDist() const override { return mDist; }
  u32 SoundEffect() const override { return 0; }
  int ActivatesEffect(int) const override { return 0; }
  float mDist = 1.0f;
  int mMove = kMoveAttack;
};

// Sub-steps seen in the traces: 1 is the lead-in, 3 the attack with its lunge, 5 the out move, and
// 0 shows for a moment when a queued attack takes over.
int AttackPhase(PersonSim* p) { return p->mnAttackPhase; }

TEST_F(PersonStatesTest, AnAttackLungesAlongTheFacingThenPlaysItsOutMove) {
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 10);
  const V_t start = mPerson->mvPos;
  Attack attack;
  ASSERT_EQ(mPerson->DoAttack(&attack, 0), 1);
  const auto trace = RunUntilIdle([this] { return AttackPhase(mPerson); });
  EXPECT_EQ(Phases(trace), (std::vector<int>{3, 5}));
  EXPECT_EQ(trace[0].move, kMoveAttack);
  EXPECT_NEAR(FramesIn(trace, 3) * kStep, kAct, 2 * kStep);
  // The attack's frames come first in this trace, so their number is also the index of the first
  // out-move sample: with 60 attack frames at 0 to 59, that is sample 60.
  EXPECT_EQ(trace[FramesIn(trace, 3)].move, kMoveAttackOut);
  EXPECT_NEAR(FramesIn(trace, 5) * kStep, kRun, 2 * kStep);
  EXPECT_NEAR(FeetAtEndOf(trace, 3).x - start.x, 1.0f, 0.1f) << "the lunge covers \"movedist\" along +x";
  EXPECT_NEAR(FeetAtEndOf(trace, 3).z - start.z, 0.0f, 0.02f);
  EXPECT_NEAR(trace.back().feet.x - start.x, 1.0f, 0.1f) << "and no further in the out move";
}

TEST_F(PersonStatesTest, AnAttackTurnsToTheStickAndPlaysItsLeadInFirst) {
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 10);
  const V_t start = mPerson->mvPos;
  Attack attack;
  ASSERT_EQ(mPerson->DoAttack(&attack, kMoveLeadIn), 1);
  // The stick points along +z, a quarter turn from the starting facing, hence the angle of pi/2.
  // Its small deflection of 0.2 does not shorten the lunge, which still covers the full MoveDist.
  const auto trace = RunUntilIdle([this] { return AttackPhase(mPerson); }, 600, V_t{0, 0, 0.2f});
  EXPECT_EQ(Phases(trace), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(trace[0].move, kMoveLeadIn);
  EXPECT_NEAR(FramesIn(trace, 1) * kStep, kWalk, 2 * kStep);
  EXPECT_NEAR(mPerson->mfAngle, 1.5707963f, 1e-4f) << "turned to the stick";
  // Measured from the end of the lead-in, so that only the movement of the attack step itself
  // counts.
  EXPECT_NEAR(FeetAtEndOf(trace, 3).z - FeetAtEndOf(trace, 1).z, 1.0f, 0.1f) << "lunging along the stick";
  EXPECT_NEAR(FeetAtEndOf(trace, 3).x - start.x, 0.0f, 0.05f);
}

TEST_F(PersonStatesTest, AComboIsTakenOnlyDuringTheAttackStepOneAtATime) {
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 10);
  const V_t start = mPerson->mvPos;
  Attack first, second;
  second.mMove = kMoveMagicAttack;  // the body would not restart the move it has just played
  ASSERT_EQ(mPerson->DoAttack(&first, kMoveLeadIn), 1);
  Steer({0, 0, 0}, 0.0f, 5);
  ASSERT_EQ(mPerson->mnAttackPhase, 1);
  EXPECT_EQ(mPerson->DoAttack(&second, 0), 0) << "refused during the lead-in";
  while (mPerson->mnAttackPhase != 3) Step({0, 0, 0}, 0.0f);
  EXPECT_EQ(mPerson->DoAttack(&second, 0), 1);
  EXPECT_EQ(mPerson->DoAttack(&first, 0), 0) << "one is queued already";

  const auto trace = RunUntilIdle([this] { return AttackPhase(mPerson); });
  // The queued attack skips the out move and starts with its own (no) lead-in.
  EXPECT_EQ(Phases(trace), (std::vector<int>{3, 0, 3, 5}));
  EXPECT_NEAR(mPerson->mvPos.x - start.x, 2.0f, 0.15f) << "two lunges";
  EXPECT_EQ(mPerson->DoAttack(&second, 0), 1) << "idle again: a new attack starts";
}

TEST_F(PersonStatesTest, AnAttackInTheAirEndsInTheAir) {
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 5);
  mPerson->mvPos.y = 2.0f;
  // Changing mvPos alone would not move the body, since the person reads its position back from
  // the locomotion; Beam carries the new height over to it.
  mPerson->mpLocoMotion->Beam(&mPerson->mvPos);
  Steer({0, 0, 0}, 0.0f, 15);
  ASSERT_NE(mPerson->IsInAir(), 0);
  // DoAttack refuses a person in the air state, so the state is forced to idle while the body is
  // still falling. The attack is then accepted, and its first step finds no ground.
  mPerson->SwitchState(kPsIdle);
  Attack attack;
  ASSERT_EQ(mPerson->DoAttack(&attack, 0), 1);
  Step({0, 0, 0}, 0.0f);
  EXPECT_EQ(mPerson->mnState, kPsAir);
}

TEST_F(PersonStatesTest, TheStatesThatRefuseAnAttack) {
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 5);
  Attack attack;
  for (int s : {kPsAir, kPsJump, kPsDead, kPsBeingHit, kPsLedge, kPsBalance}) {
    // The state is written directly, without SwitchState, so only DoAttack's own check is
    // exercised. A refusal must also leave the state as it was.
    mPerson->mnState = s;
    EXPECT_EQ(mPerson->DoAttack(&attack, 0), 0) << s;
    EXPECT_EQ(mPerson->mnState, s);
  }
  mPerson->mnState = kPsIdle;
  mPerson->PlayUserAnim(static_cast<int>(animtest::IdOf("walker_idle")), 0, 0, 0, 0, 5.0f, 0);
  ASSERT_EQ(mPerson->mnState, kPsUserAnim);
  EXPECT_EQ(mPerson->DoAttack(&attack, 0), 1) << "a user animation gives way";
  EXPECT_EQ(mPerson->mnState, kPsAttack);
}

}  // namespace
}  // namespace persontest

namespace persontest {
namespace {

// ---- throw ----

TEST_F(PersonStatesTest, AThrowIsRefusedAboveItsAngleLimit) {
  // Set before MakePerson, like the throw note in the next test, so that the person is created
  // with it.
  mPersonDesc.throwanglelimit = 60.0f;
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 5);
  struct Case {
    float degrees;  // above the horizon, seen from the feet
    int result;
  };
  // Refused when the target is more than the limit above the horizon.
  for (const Case c : {Case{30.0f, 1}, Case{59.5f, 1}, Case{60.5f, 0}, Case{-60.0f, 1}}) {
    const float a = c.degrees * 3.14159265f / 180.0f;
    // A point 5 m from the feet at the given angle: for 30 degrees it lies about 4.33 m ahead and
    // 2.5 m up. The cases at 59.5 and 60.5 close in on the limit from both sides.
    const V_t target{mPerson->mvPos.x + 5 * std::cos(a), mPerson->mvPos.y + 5 * std::sin(a), mPerson->mvPos.z};
    EXPECT_EQ(mPerson->DoThrow(&target, 4.0f), c.result) << c.degrees;
    EXPECT_EQ(mPerson->mnState, c.result != 0 ? kPsThrow : kPsIdle) << c.degrees;
    // Each case has to start from idle, since a refused throw is checked by the state still being
    // idle.
    mPerson->SwitchState(kPsIdle);
  }
  const V_t target{0, 0, 0};
  mPerson->mnState = kPsAir;
  EXPECT_EQ(mPerson->DoThrow(&target, 4.0f), 0);
}

TEST_F(PersonStatesTest, AThrowPlaysOutItsAnimationEvenWithoutAnObjectToThrow) {
  constexpr int kMoveThrow = 73;
  mPersonDesc.throwNote = animtest::IdOf("rumble");
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 5);
  // A nonzero id that matches no instance still plays the whole throw. An id of zero, tried at the
  // end of this test, stops it almost at once.
  mPerson->mnThrowInstance = static_cast<s32>(animtest::IdOf("no such instance"));
  const V_t target{-3, 0, 0};
  ASSERT_EQ(mPerson->DoThrow(&target, 4.0f), 1);
  const auto trace = RunUntilIdle([this] { return mPerson->mnThrowPhase; });
  // Released at the note half way, launched the frame after (nothing to
  // launch), then the rest of the animation.
  EXPECT_EQ(Phases(trace), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(trace[0].move, kMoveThrow);
  EXPECT_NEAR(FramesIn(trace, 2) * kStep, 0.5f * kAct, 3 * kStep);
  // Sub-steps 2, 3 and 4 together span one playing of the animation, with the note that ends 2 at
  // its middle. The tolerance is three frames here.
  EXPECT_NEAR((FramesIn(trace, 2) + FramesIn(trace, 3) + FramesIn(trace, 4)) * kStep, kAct, 3 * kStep);
  EXPECT_EQ(mPerson->mpThrowProjectile, nullptr);

  // Nothing to throw at all: back to idle in the update after the start.
  ASSERT_EQ(mPerson->DoThrow(&target, 4.0f), 1);
  mPerson->mnThrowInstance = 0;
  const auto nothing = RunUntilIdle([this] { return mPerson->mnThrowPhase; });
  // Two frames are spent in the throw, and the third sample is the idle one that ends the run.
  EXPECT_EQ(nothing.size(), 3u);
}

}  // namespace
}  // namespace persontest
