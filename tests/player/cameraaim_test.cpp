// The aim camera on the player's body in the person test level: the stick's
// dead band, turning the body and tilting the view, yaw and pitch limits,
// the smoothing over five placements, and the lock-on's hold on it.
#include <gtest/gtest.h>

#include <cmath>

#include "player/cameraaim.h"
#include "character/personmath.h"
#include "player/cameradescs.h"
#include "tests/entity/teststores.h"
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

using personmath::kPi;

class CameraAimTest : public PlayerWorldTest {
 protected:
  void SetUp() override {
    PlayerWorldTest::SetUp();
    ASSERT_TRUE(CameraDescs_Register());
    MakePlayer("-\n");
    Settle();
    camera_ = new CameraAim(*mPlayer->GetMtx(), mPlayer->mpBody);
    camera_->SetPlayerMtx(Body().mMtx);
  }
  void TearDown() override {
    camera_->SetCameraAimLimits(0, 0, 0, 0);  // the shared record's defaults back
    delete camera_;
    PlayerWorldTest::TearDown();
  }
  void Turn(float stickX, float stickY = 0, float dt = kFrame) {
    input_.mfStickX = stickX;
    input_.mfStickY = stickY;
    camera_->Update(&input_, dt);
  }
  float Yaw() const { return camera_->GetCamera()->cam.angleY; }

  CameraAim* camera_ = nullptr;
  PlayerInput input_{nullptr};
};

TEST_F(CameraAimTest, TheStickTurnsTheBodyOnlyPastItsDeadBand) {
  const float facing = Body().mfAngle;
  Turn(0.46f, 0, 1.0f);  // cube 0.097
  EXPECT_FLOAT_EQ(Body().mfAngle, facing);
  const float related = camera_->mpDesc->relatedangle;
  EXPECT_NEAR(Yaw(), facing + related + 0.1137f, 1e-5f) << "the view sits beside the body";
  Turn(0.47f, 0, 1.0f);  // cube 0.104
  EXPECT_NEAR(Body().mfAngle, facing + 0.47f * 0.47f * 0.47f, 1e-4f);
  EXPECT_EQ(camera_->mnTurnDirection, 1);
  Turn(-0.8f, 0, 0.1f);
  EXPECT_EQ(camera_->mnTurnDirection, -1);
}

TEST_F(CameraAimTest, LimitsHoldTheYawAndThePitch) {
  const float base = Body().mfAngle;
  camera_->SetCameraAimLimits(80 * kPi / 180, 100 * kPi / 180, 0.2f, 0.3f);
  for (int i = 0; i < 120; ++i) Turn(1.0f);
  const float expected = std::fmod(base + 0.3f + 3 * kPi, 2 * kPi) - kPi;
  EXPECT_NEAR(Body().mfAngle, expected, 1e-4f) << "stops at the positive limit";
  EXPECT_FLOAT_EQ(camera_->mfYawOffset, 0.3f);
  for (int i = 0; i < 120; ++i) Turn(0, 1.0f);
  EXPECT_NEAR(camera_->mfPitch, 100 * kPi / 180, 1e-5f) << "looking down no further than the limit";
  camera_->SetCameraAimLimits(0, 0, 5, 5);
  EXPECT_EQ(camera_->mbLimitsOn, 0);
  EXPECT_NEAR(camera_->mpDesc->minpitch, 1.0472f, 1e-6f);
  EXPECT_NEAR(camera_->mpDesc->maxpitch, 2.26893f, 1e-6f);
  EXPECT_EQ(camera_->mfYawLimitPositive, 0.0f);
}

TEST_F(CameraAimTest, ThePositionIsTheMeanOfTheLastFivePlacements) {
  Turn(0);
  const V_t first = camera_->mavHistory[0];
  const V_t start = camera_->mavHistory[4];
  const V_t look = camera_->GetCamera()->cam.look;
  EXPECT_NEAR(look.x, start.x + (first.x - start.x) / 5, 1e-4f);
  EXPECT_NEAR(look.y, start.y + (first.y - start.y) / 5, 1e-4f);
  for (int i = 0; i < 4; ++i) Turn(0);
  const V_t settled = camera_->GetCamera()->cam.look;
  EXPECT_NEAR(settled.x, first.x, 1e-4f);
  EXPECT_NEAR(settled.y, first.y, 1e-4f);
  EXPECT_NEAR(settled.z, first.z, 1e-4f);
}

TEST_F(CameraAimTest, ALockedCameraWaitsUnlessForcedThenTheBodyFollowsIt) {
  camera_->mbLocked = 1;
  const Cam before = camera_->GetCamera()->cam;
  Turn(1.0f, 1.0f);
  EXPECT_FLOAT_EQ(camera_->GetCamera()->cam.angleY, before.angleY);
  EXPECT_FLOAT_EQ(camera_->GetCamera()->cam.look.x, before.look.x);
  camera_->mbForcedUpdate = 1;
  camera_->GetCamera()->cam.angleY = 1.0f;
  camera_->Update(nullptr, kFrame);
  EXPECT_NEAR(Body().mfAngle, 1.0f - camera_->mpDesc->relatedangle - 0.1137f, 1e-5f);
  camera_->Update(nullptr, 0.0f);  // a time step of 0 does nothing
}

}  // namespace
}  // namespace playertest
