// The push-box step traced frame by frame in the person test level, with a
// box that behaves as the world's push-box component does for a person: it
// gives its interaction matrices, takes a push when it stands still and
// slides one unit over the time the person's animation gives it, and follows
// the hand while held. The fixture moves the box each frame as the box moves
// itself in the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "character/personmath.h"
#include "character/personstatelinks.h"
#include "tests/character/personstates_fixture.h"

namespace persontest {
namespace {

constexpr int kMovePushIn = 53, kMovePushForward = 54, kMovePushOut = 57, kMoveTurnLeft = 3, kMoveTurnRight = 4;
constexpr int kMovePickUpLowIn = 58, kMovePickUpLowOut = 59, kMovePickUpHighIn = 60, kMovePickUpHighOut = 61;
constexpr int kMoveCarryForward = 63;

class Box final : public PersonPushBox {
 public:
  // The box's near face at x, the person facing +x at it.
  explicit Box(float x) {
    for (Mtx_t* m : {&mUpper, &mLower}) {
      *m = Mtx_t{{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {x - 0.5f, 0, 0, 1}}};
    }
    mLower.m[3][2] = 0.3f;
  }
  const Mtx_t* GetInteractPos(const V_t&, int upper) override { return upper != 0 ? &mUpper : &mLower; }
  void SetInUse(PersonSim* p) override {
    mUser = p;
    mHeard.push_back(p != nullptr ? "inuse" : "free");
  }
  void SendEnterMessage() override { mHeard.push_back("enter"); }
  void SendExitMessage() override { mHeard.push_back("exit"); }
  void GrabBox() override { mHeard.push_back("grab"); }
  void MoveBox(const Mtx_t& hand) override {
    mHand = hand;
    ++mHandMoves;
  }
  int ApplyPushForce(const V_t& move) override {
    if (mMoving || move.x < 0.5f) return 0;
    mMoving = true;
    mMoveTime = 0.0f;
    return 1;
  }
  int GetReleaseType() override { return mReleaseType; }
  void ReleaseBox() override { mHeard.push_back("release"); }
  void SetMoveTime(float seconds) override { mMoveTime = mMoveTimeLeft = seconds; }
  void StopPushSfx() override { mHeard.push_back("sfxstop"); }
  int IsMoving() const override { return mMoving ? 1 : 0; }
  int CanPickUp() const override { return mPickUp ? 1 : 0; }

  // The box's own motion: a unit along +x over the move time.
  void Update(float dt) {
    if (!mMoving || mMoveTime <= 0.0f) return;
    const float step = std::fmin(dt, mMoveTimeLeft) / mMoveTime;
    for (Mtx_t* m : {&mUpper, &mLower}) m->m[3][0] += step;
    mMoveTimeLeft -= dt;
    if (mMoveTimeLeft <= 0.0f) mMoving = false;
  }

  Mtx_t mUpper{}, mLower{}, mHand{};
  bool mMoving = false;
  float mMoveTime = 0.0f, mMoveTimeLeft = 0.0f;
  int mHandMoves = 0;
  PersonSim* mUser = nullptr;
  std::vector<std::string> mHeard;
  bool mPickUp = false;  // carried instead of pushed
  int mReleaseType = 3;
};

class PersonPushBoxTest : public PersonStatesTest {
 protected:
  // Frames until idle (at most limit) with the stick, the box moving itself.
  std::vector<Sample> Run(Box* box, V_t stick, int limit, bool untilIdle = true) {
    std::vector<Sample> trace;
    for (int i = 0; i < limit; ++i) {
      Step(stick, mPerson->mfAngle);
      box->Update(kStep);
      trace.push_back({mPerson->mnState, mPerson->mnPushBoxPhase, mPerson->mnAnimMove, mPerson->mvPos});
      if (untilIdle && mPerson->mnState == kPsIdle) break;
    }
    return trace;
  }
  static void Done(void* calls) { ++*static_cast<int*>(calls); }
  // The boxes outlive the person, who may still hold one when a check fails.
  Box& MakeBox(float x) { return *mBoxes.emplace_back(std::make_unique<Box>(x)); }
  std::vector<std::unique_ptr<Box>> mBoxes;
};

TEST_F(PersonPushBoxTest, APersonWalksGrabsPushesAndLetsGoOfTheBox) {
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 5);
  Box& box = MakeBox(-4.0f);
  int done = 0;
  ASSERT_EQ(mPerson->DoPushBoxStep(&box, 0, Done, &done), 1);
  EXPECT_EQ(mPerson->DoPushBoxStep(&box, 0, Done, &done), 0) << "already at a box";
  EXPECT_EQ(box.mUser, mPerson);
  EXPECT_NE(mPerson->mnFlags & kPsfAngleLocked, 0u);
  EXPECT_NEAR(mPerson->mfPushBoxTimer, 3.5f / 1.5f, 1e-3f) << "the walk to the upper point";

  // Walk, grab: up to the attached push phase.
  std::vector<Sample> trace;
  while (mPerson->mnPushBoxPhase != 3 && trace.size() < 600) {
    const auto more = Run(&box, {0, 0, 0}, 1, false);
    trace.insert(trace.end(), more.begin(), more.end());
  }
  ASSERT_EQ(mPerson->mnPushBoxPhase, 3);
  EXPECT_EQ(Phases(trace), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_NEAR(FramesIn(trace, 0) * kStep, 3.5f / 1.5f, 3 * kStep);
  EXPECT_LT(std::fabs(FeetAtEndOf(trace, 0).x + 4.5f), 0.1f) << "walked to the lower point's place";
  EXPECT_LT(std::fabs(FeetAtEndOf(trace, 0).z - 0.3f), 0.1f);
  EXPECT_EQ(trace[FramesIn(trace, 0) + 1].move, kMovePushIn);
  EXPECT_NEAR(FramesIn(trace, 2) * kStep, 1.0f, 2 * kStep) << "grabbing for the animation's length";
  EXPECT_EQ(box.mHeard, (std::vector<std::string>{"inuse", "enter", "grab"}));
  EXPECT_NE(mPerson->mnFlags & kPsfAttached, 0u) << "riding on the box's interaction matrix";
  EXPECT_EQ(mPerson->mbPushBoxHolding, 1);
  EXPECT_EQ(mPerson->IsPushingBoxStep(), 1);

  // A push: the box slides a unit and the person with it.
  const V_t before = mPerson->mvPos;
  const auto push = Run(&box, {1, 0, 0}, 10, false);
  EXPECT_EQ(push.back().move, kMovePushForward);
  EXPECT_FLOAT_EQ(box.mMoveTime, 1.0f) << "the box slides for the push animation's length";
  EXPECT_EQ(mPerson->StopPushingBoxStep(), 0) << "refused while the box slides";
  Run(&box, {0, 0, 0}, 60, false);
  ASSERT_FALSE(box.mMoving);
  EXPECT_NEAR(mPerson->mvPos.x - before.x, 1.0f, 0.05f);
  EXPECT_GT(box.mHandMoves, 60) << "the held box follows the hand";

  // Let go.
  ASSERT_EQ(mPerson->StopPushingBoxStep(), 1);
  const auto release = Run(&box, {0, 0, 0}, 200);
  EXPECT_EQ(Phases(release), (std::vector<int>{5}));
  EXPECT_EQ(release[0].move, kMovePushOut);
  EXPECT_NEAR(FramesIn(release, 5) * kStep, 1.0f, 2 * kStep);
  EXPECT_EQ(mPerson->mnState, kPsIdle);
  EXPECT_EQ(box.mHeard, (std::vector<std::string>{"inuse", "enter", "grab", "release", "free", "exit", "free"}));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(mPerson->mnFlags & (kPsfAttached | kPsfAngleLocked), 0u);
  EXPECT_NE(mPerson->mnFlags & kPsfInWorld, 0u) << "physical again";
}

// A box that goes away while pushed (its destructor calls ForgetPushBox):
// the person gets off its matrix, is never called by the box's interface
// again, and the step ends as after a release.
TEST_F(PersonPushBoxTest, ABoxGoneWhilePushedEndsTheStepWithoutCallingIt) {
  MakePerson({-5.5f, 0, 0.3f});
  Steer({0, 0, 0}, 0.0f, 5);
  auto box = std::make_unique<Box>(-4.0f);
  int done = 0;
  ASSERT_EQ(mPerson->DoPushBoxStep(box.get(), 0, Done, &done), 1);
  while (mPerson->mnPushBoxPhase != 3) Run(box.get(), {0, 0, 0}, 1, false);
  ASSERT_NE(mPerson->mnFlags & kPsfAttached, 0u);
  mPerson->ForgetPushBox(box.get());
  box.reset();
  EXPECT_EQ(mPerson->mnFlags & kPsfAttached, 0u);
  EXPECT_EQ(mPerson->mpAttachMtx, nullptr);
  Step({1, 0, 0}, mPerson->mfAngle);
  EXPECT_EQ(mPerson->mnState, kPsIdle);
  EXPECT_EQ(done, 1) << "the player hears the step end";
  EXPECT_NE(mPerson->mnFlags & kPsfInWorld, 0u) << "physical again";
}

// A box carried instead of pushed: taken at the upper point it is lifted with
// the high pick-up, at the lower with the low one; a carried step plays the
// carry move; the box's release type chooses the putting down: 0 the low
// one, 1 (onto a step) and 2 (a drop) the high one.
TEST_F(PersonPushBoxTest, ACarriedBoxIsLiftedCarriedAndPutDownAsItsReleaseTypeSays) {
  const struct {
    int side;
    int release;
    int in, out;
  } cases[] = {
      {0, 0, kMovePickUpHighIn, kMovePickUpLowOut},
      {1, 1, kMovePickUpLowIn, kMovePickUpHighOut},
      {1, 2, kMovePickUpLowIn, kMovePickUpHighOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.release);
    MakePerson({-5.5f, 0, 0.3f});
    Steer({0, 0, 0}, 0.0f, 5);
    Box& box = MakeBox(-4.0f);
    box.mPickUp = true;
    box.mReleaseType = c.release;
    ASSERT_EQ(mPerson->DoPushBoxStep(&box, c.side, nullptr, nullptr), 1);
    std::vector<int> moves;
    for (int i = 0; i < 600 && mPerson->mnPushBoxPhase != 3; ++i) {
      moves.push_back(Run(&box, {0, 0, 0}, 1, false)[0].move);
    }
    ASSERT_EQ(mPerson->mnPushBoxPhase, 3);
    EXPECT_NE(std::find(moves.begin(), moves.end(), c.in), moves.end());
    EXPECT_EQ(Run(&box, {1, 0, 0}, 3, false).back().move, kMoveCarryForward);
    Run(&box, {0, 0, 0}, 90, false);
    ASSERT_EQ(mPerson->StopPushingBoxStep(), 1);
    const auto release = Run(&box, {0, 0, 0}, 200);
    EXPECT_EQ(release[0].move, c.out);
    EXPECT_EQ(mPerson->mnState, kPsIdle);
    mPerson->Destroy();
  }
}

TEST_F(PersonPushBoxTest, APersonFacingAwayTurnsInPlaceBeforeGrabbing) {
  MakePerson({-4.5f, 0, 0.3f});
  Steer({0, 0, 0}, personmath::kPi - 0.2f, 10);
  Box& box = MakeBox(-4.0f);
  ASSERT_EQ(mPerson->DoPushBoxStep(&box, 1, nullptr, nullptr), 1);
  std::vector<Sample> trace;
  while (mPerson->mnPushBoxPhase == 0 && trace.size() < 600) {
    const auto more = Run(&box, {0, 0, 0}, 1, false);
    trace.insert(trace.end(), more.begin(), more.end());
  }
  ASSERT_NE(mPerson->mnPushBoxPhase, 0);
  int turning = 0;
  for (const Sample& s : trace) turning += s.move == kMoveTurnLeft || s.move == kMoveTurnRight ? 1 : 0;
  EXPECT_GT(turning, 20) << "turning in place";
  EXPECT_LT(std::fabs(personmath::Shortest(mPerson->mfAngle)), 0.017f);
  EXPECT_LT(Dist(trace.back().feet, {-4.5f, trace.back().feet.y, 0.3f}), 0.05f) << "without walking off";
}

TEST_F(PersonPushBoxTest, ForcedToIdleTheBoxIsLetGoOnceAtRestAndTheCallerHearsLast) {
  static int forced = 0;
  forced = 0;
  auto force = [](void*, PersonSim*) {
    ++forced;
    return 1;
  };
  MakePerson({-5.5f, 0, 0.3f});
  Steer({0, 0, 0}, 0.0f, 5);
  Box& box = MakeBox(-4.0f);
  int done = 0;

  // Asked during the walk: the grab goes on, then the box is let go at once.
  ASSERT_EQ(mPerson->DoPushBoxStep(&box, 0, Done, &done), 1);
  mPerson->ForceToIdle(force, nullptr);
  EXPECT_EQ(forced, 0);
  auto trace = Run(&box, {1, 0, 0}, 300);
  EXPECT_EQ(Phases(trace), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(FramesIn(trace, 3), 1) << "no push";
  EXPECT_EQ(mPerson->mnState, kPsIdle);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(forced, 1) << "after the done callback";
  EXPECT_EQ(mPerson->mpfForceIdleCB, nullptr);

  // Asked while the box slides: the release waits until it rests.
  ASSERT_EQ(mPerson->DoPushBoxStep(&box, 0, Done, &done), 1);
  while (mPerson->mnPushBoxPhase != 3) Run(&box, {0, 0, 0}, 1, false);
  Run(&box, {1, 0, 0}, 3, false);
  ASSERT_TRUE(box.mMoving);
  mPerson->ForceToIdle(force, nullptr);
  EXPECT_EQ(mPerson->mnState, kPsPushBoxStep);
  trace = Run(&box, {0, 0, 0}, 300);
  EXPECT_EQ(mPerson->mnState, kPsIdle);
  EXPECT_GT(FramesIn(trace, 3), 40) << "waited for the box to come to rest";
  EXPECT_EQ(done, 2);
  EXPECT_EQ(forced, 2);
}

TEST_F(PersonPushBoxTest, APushBoxStepIsRefusedInTheAirAndLeavingEarlyLetsGoOfTheBox) {
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 5);
  mPerson->mvPos.y = 2.0f;
  mPerson->mpLocoMotion->Beam(&mPerson->mvPos);
  Steer({0, 0, 0}, 0.0f, 15);
  ASSERT_NE(mPerson->IsInAir(), 0);
  Box& box = MakeBox(-4.0f);
  const int state = mPerson->mnState;
  EXPECT_EQ(mPerson->DoPushBoxStep(&box, 0, nullptr, nullptr), 0);
  EXPECT_EQ(mPerson->mnState, state);
  EXPECT_TRUE(box.mHeard.empty());
  Steer({0, 0, 0}, 0.0f, 90);

  // Switched out while holding: detached, the box let go and free.
  mPerson->Destroy();
  MakePerson({-5.5f, 0, 0.3f});
  ASSERT_EQ(mPerson->DoPushBoxStep(&box, 0, nullptr, nullptr), 1);
  while (mPerson->mnPushBoxPhase != 3) Run(&box, {0, 0, 0}, 1, false);
  mPerson->SwitchState(kPsIdle);
  EXPECT_EQ(mPerson->mnFlags & kPsfAttached, 0u);
  EXPECT_EQ(box.mUser, nullptr);
  EXPECT_EQ(box.mHeard.back(), "free");
  EXPECT_NE(std::find(box.mHeard.begin(), box.mHeard.end(), "release"), box.mHeard.end());
}

}  // namespace
}  // namespace persontest
