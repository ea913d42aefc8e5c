#include "character/splinelocomotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/character/person_fixture.h"

namespace {

using persontest::PathInstance;

constexpr u32 kPath = 0x5A1E0001u;

class SplineLocoMotionTest : public persontest::PersonTest {
 protected:
  // Builds the locomotion on the path instance; it must find its track.
  SplineLocoMotion* Make(u32 id = kPath) {
    mLoco = new SplineLocoMotion(mPerson, static_cast<int>(id));
    return mLoco;
  }
  void TearDown() override {
    delete mLoco;
    PersonTest::TearDown();
  }
  // One person update as far as the locomotion takes part.
  void Step(float dt) {
    mLoco->UpdateMotion(dt);
    mLoco->CalcNewPosition(dt);
  }

  SplineLocoMotion* mLoco = nullptr;
};

TEST_F(SplineLocoMotionTest, StartsAtTheTrackStartInTheInstancesSpace) {
  mInstances.Add(kPath, PathInstance(kPath, {480, 960}, {{1, 2, 3}, {5, 2, 3}}, {10, 0, -4}));
  SplineLocoMotion* loco = Make();
  ASSERT_TRUE(loco->HasTrack());
  EXPECT_EQ(loco->mfStartTime, 480.0f);
  EXPECT_EQ(loco->mfEndTime, 960.0f);
  EXPECT_FLOAT_EQ(mPerson->mvPos.x, 11.0f);
  EXPECT_FLOAT_EQ(mPerson->mvPos.y, 2.0f);
  EXPECT_FLOAT_EQ(mPerson->mvPos.z, -1.0f);
  // The stream entry is only borrowed while the locomotion is built.
  EXPECT_EQ(mInstances.References(kPath), 0);
  EXPECT_EQ(loco->GetMotionType(), LocoMotion::kMotionTrack);
  EXPECT_EQ(loco->GetRigidBody(), nullptr);
  EXPECT_EQ(loco->SetCrouch(1), 0);
  EXPECT_EQ(loco->SwapPhantomShape(nullptr, hkVector4()), 1);
}

// Standing above a flat path with no input, the body falls at 19.6 units/s²
// and stops on the path. By hand, dt = 0.1: the vertical velocity drops by
// 1.96 each update and the height falls by a tenth of it.
TEST_F(SplineLocoMotionTest, FallsOntoThePathUnderGravityAndStopsOnIt) {
  mInstances.Add(kPath, PathInstance(kPath, {0, 10}, {{0, 0, 0}, {10, 0, 0}}, {0, 1, 0}));
  Make();
  mPerson->mvPos.y = 3.0f;  // two above the path
  struct Expected {
    float y, vy;
    int inAir, hitGround;
  };
  const Expected trace[] = {
      {2.804f, -1.96f, 1, 0}, {2.412f, -3.92f, 0, 0}, {1.824f, -5.88f, 0, 0},
      {1.04f, -7.84f, 0, 1},  {1.0f, 0.0f, 0, 1},     {1.0f, 0.0f, 0, 1},
  };
  for (const Expected& e : trace) {
    Step(0.1f);
    const int step = static_cast<int>(&e - trace);
    EXPECT_NEAR(mPerson->mvPos.y, e.y, 1e-4f) << step;
    EXPECT_NEAR(mPerson->mvVel.y, e.vy, 1e-4f) << step;
    EXPECT_EQ(mPerson->mvVel.x, 0.0f) << step;
    EXPECT_EQ(mPerson->mfGroundY, 1.0f) << step;
    EXPECT_EQ(mLoco->IsInAir(0.0f, 0.0f), e.inAir) << step;
    EXPECT_EQ(mLoco->IsHitGround(), e.hitGround) << step;
  }
  EXPECT_FLOAT_EQ(mPerson->mvPos.x, 0.0f);

  // A one-shot upward change (only its y counts) is taken at the next update
  // only: 4.9 - 1.96 = 2.94, then 2.94 - 1.96 = 0.98.
  const V_t jump{5.0f, 4.9f, 0.0f};
  mLoco->IncrVelChange(&jump);
  Step(0.1f);
  EXPECT_NEAR(mPerson->mvPos.y, 1.294f, 1e-4f);
  EXPECT_NEAR(mPerson->mvVel.y, 2.94f, 1e-4f);
  EXPECT_EQ(mPerson->mvPos.x, 0.0f);
  Step(0.1f);
  EXPECT_NEAR(mPerson->mvPos.y, 1.392f, 1e-4f);
}

// Walking up a slope from (0,0,0) to (4,3,0) over 4 ticks: the derivative is
// (4,3,0), so each update moves the time by 1/5 and the body by (0.2, 0.15).
// The velocity is the derivative at the top speed (4): (3.2, 2.4, 0).
TEST_F(SplineLocoMotionTest, WalksAlongTheTrackOneOverTheDerivativePerUpdate) {
  mInstances.Add(kPath, PathInstance(kPath, {0, 4}, {{0, 0, 0}, {4, 3, 0}}, {100, 0, 0}));
  Make();
  mPerson->mvMoveDir = {2, 0, 0};
  for (int i = 1; i <= 5; ++i) {
    Step(1.0f / 30.0f);
    EXPECT_NEAR(mLoco->mfTime, 0.2f * i, 1e-5f) << i;
    EXPECT_NEAR(mPerson->mvPos.x, 100.0f + 0.2f * i, 1e-4f) << i;
    EXPECT_NEAR(mPerson->mvPos.y, 0.15f * i, 1e-4f) << i;
    EXPECT_NEAR(mPerson->mvVel.x, 3.2f, 1e-5f) << i;
    EXPECT_NEAR(mPerson->mvVel.y, 2.4f, 1e-5f) << i;
    EXPECT_EQ(mLoco->mfVertVel, 0.0f) << i;  // on the path, gravity is cancelled
  }
}

TEST_F(SplineLocoMotionTest, TheStepDoesNotDependOnTheFrameTime) {
  mInstances.Add(kPath, PathInstance(kPath, {0, 4}, {{0, 0, 0}, {4, 3, 0}}));
  float times[2][6];
  const float rates[2] = {30.0f, 60.0f};
  for (int r = 0; r < 2; ++r) {
    delete mLoco;
    Make();
    mPerson->mvMoveDir = {1, 0, 0};
    for (float& t : times[r]) {
      Step(1.0f / rates[r]);
      t = mLoco->mfTime;
    }
  }
  for (int i = 0; i < 6; ++i) EXPECT_EQ(times[0][i], times[1][i]) << i;
}

// The move counts when its dot product with the track's unit tangent is
// beyond 0.4 either way; exactly 0.4 is not enough.
TEST_F(SplineLocoMotionTest, MovesOnlyWhenTheInputIsAlongTheTrackBeyondTheThreshold) {
  mInstances.Add(kPath, PathInstance(kPath, {0, 8}, {{0, 0, 0}, {8, 0, 0}}));
  struct Case {
    V_t move;
    float timeStep;  // how the time moves from the middle of the track
  };
  const Case cases[] = {
      {{0, 0, 0}, 0.0f},     {{0.4f, 0, 0}, 0.0f},   {{0.41f, 0, 0}, 0.125f}, {{-0.4f, 0, 0}, 0.0f},
      {{-0.41f, 0, 0}, -0.125f}, {{0, 0, 3}, 0.0f}, {{-3, 0, 3}, -0.125f},
  };
  for (const Case& c : cases) {
    delete mLoco;
    Make();
    mLoco->mfTime = 4.0f;
    mPerson->mvMoveDir = c.move;
    Step(0.1f);
    const std::string label = std::to_string(c.move.x) + "," + std::to_string(c.move.z);
    EXPECT_FLOAT_EQ(mLoco->mfTime, 4.0f + c.timeStep) << label;
    EXPECT_FLOAT_EQ(mPerson->mvPos.x, 4.0f + c.timeStep) << label;
    const float speed = c.timeStep > 0 ? 4.0f : c.timeStep < 0 ? -4.0f : 0.0f;
    EXPECT_FLOAT_EQ(mPerson->mvVel.x, speed) << label;
  }
}

// Pushing past the end: the time is clamped back to the end at each update
// and the body stays at the end, while the velocity keeps the top speed.
TEST_F(SplineLocoMotionTest, StopsAtTheEndsWithTheFullSpeedReported) {
  mInstances.Add(kPath, PathInstance(kPath, {0, 2}, {{0, 0, 0}, {2, 0, 0}}));
  Make();
  mPerson->mvMoveDir = {1, 0, 0};
  for (int i = 0; i < 6; ++i) Step(0.1f);
  EXPECT_FLOAT_EQ(mLoco->mfTime, 2.5f);
  EXPECT_FLOAT_EQ(mPerson->mvPos.x, 2.0f);
  EXPECT_FLOAT_EQ(mPerson->mvVel.x, 4.0f);

  mPerson->mvMoveDir = {-1, 0, 0};
  for (int i = 0; i < 6; ++i) Step(0.1f);
  EXPECT_FLOAT_EQ(mLoco->mfTime, -0.5f);
  EXPECT_FLOAT_EQ(mPerson->mvPos.x, 0.0f);
  EXPECT_FLOAT_EQ(mPerson->mvVel.x, -4.0f);
}

// A frame of no time, or a track that stands still, would divide 0 by 0: the
// time stays where it is.
TEST_F(SplineLocoMotionTest, NoTimeOrAStillTrackDoesNotAdvance) {
  mInstances.Add(kPath, PathInstance(kPath, {0, 8}, {{0, 0, 0}, {8, 0, 0}}));
  mInstances.Add(kPath + 1, PathInstance(kPath + 1, {0, 8}, {{3, 0, 0}, {3, 0, 0}}));
  Make();
  mPerson->mvMoveDir = {1, 0, 0};
  Step(0.0f);
  EXPECT_EQ(mLoco->mfTime, 0.0f);
  EXPECT_EQ(mPerson->mvPos.x, 0.0f);

  delete mLoco;
  Make(kPath + 1);
  for (int i = 0; i < 3; ++i) Step(0.1f);
  EXPECT_TRUE(std::isfinite(mLoco->mfTime));
  EXPECT_EQ(mLoco->mfTime, 0.0f);
  EXPECT_FLOAT_EQ(mPerson->mvPos.x, 3.0f);
}

// A path instance turned a quarter about y: the track's +x runs along the
// world's -z, so input toward -z walks it forward and the velocity points there.
TEST_F(SplineLocoMotionTest, ATurnedInstanceTurnsThePathAndItsTangent) {
  const float s = std::sqrt(0.5f);
  mInstances.Add(kPath, PathInstance(kPath, {0, 8}, {{0, 0, 0}, {8, 0, 0}}, {0, 0, 0}, {0, s, 0, s}));
  Make();
  V_t end{};
  {
    const V_t local{8, 0, 0};
    Mtx_t m;
    const Q_t q{0, s, 0, s};
    Mtx_Q(&m, &q);
    Mtx_MulV(&m, &local, &end);
  }
  mPerson->mvMoveDir = {end.x, 0, end.z};
  Step(0.1f);
  EXPECT_FLOAT_EQ(mLoco->mfTime, 0.125f);
  EXPECT_NEAR(mPerson->mvPos.x, end.x / 64.0f, 1e-5f);
  EXPECT_NEAR(mPerson->mvPos.z, end.z / 64.0f, 1e-5f);
  EXPECT_NEAR(mPerson->mvVel.x, end.x / 2.0f, 1e-5f);
  EXPECT_NEAR(mPerson->mvVel.z, end.z / 2.0f, 1e-5f);
}

TEST_F(SplineLocoMotionTest, WithoutAPathTheBodyStaysAndTheFaultIsReported) {
  discwriter::RomInstanceWriter bare(kPath, 0);
  mInstances.Add(kPath, bare.Bytes());
  mPerson->mvPos = {1, 2, 3};
  const char* ids[] = {"absent", "trackless"};
  for (u32 id : {kPath + 7, kPath}) {
    delete mLoco;
    testing::internal::CaptureStderr();
    Make(id);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("SplineLocoMotion"), std::string::npos) << ids[id == kPath];
    EXPECT_FALSE(mLoco->HasTrack());
    mPerson->mvMoveDir = {1, 0, 0};
    Step(0.1f);
    EXPECT_EQ(mPerson->mvPos.x, 1.0f);
    EXPECT_EQ(mPerson->mvPos.y, 2.0f);
  }
  EXPECT_EQ(mInstances.References(kPath), 0);
}

}  // namespace
