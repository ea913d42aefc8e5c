// The aim camera on the player's body in the person test level: the stick's
// dead band, turning the body and tilting the view, yaw and pitch limits,
// the smoothing over five placements, and the lock-on's hold on it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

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

// The first place after the camera is made, reset or given its bone (the
// player manager's switches) is where it is at once (not a fifth of the way from the feet, flying in);
// from then on it is the mean of its last five places.
TEST_F(CameraAimTest, ThePositionStartsAtItsFirstPlaceThenIsTheMeanOfTheLastFive) {
  const auto at = [&] { return camera_->GetCamera()->cam.look; };
  const auto expectAt = [&](const V_t& want, const char* what) {
    EXPECT_NEAR(at().x, want.x, 1e-4f) << what;
    EXPECT_NEAR(at().y, want.y, 1e-4f) << what;
    EXPECT_NEAR(at().z, want.z, 1e-4f) << what;
  };
  for (const char* start : {"made", "reset", "its bone set"}) {
    SCOPED_TRACE(start);
    if (std::string(start) == "reset") camera_->Reset(0);
    if (std::string(start) == "its bone set") camera_->SetBoneIndex(0);  // the manager's call as the aim ends
    Turn(0);
    expectAt(camera_->mavHistory[0], "not at its first place");
    // The player matrix a metre on (without a bone the camera hangs from
    // it): the place moves, the mean follows.
    Mtx_t on = camera_->GetPlayerMtx();
    on.m[3][0] += 1.0f;
    camera_->SetPlayerMtx(on);
    Turn(0);
    V_t mean{0, 0, 0};
    for (const V_t& h : camera_->mavHistory) mean = {mean.x + h.x / 5, mean.y + h.y / 5, mean.z + h.z / 5};
    EXPECT_GT(std::hypot(camera_->mavHistory[0].x - camera_->mavHistory[1].x,
                         camera_->mavHistory[0].z - camera_->mavHistory[1].z),
              0.1f)
        << "the place did not move";
    expectAt(mean, "not the mean of the last five");
    for (int i = 0; i < 4; ++i) Turn(0);
    expectAt(camera_->mavHistory[0], "not settled after five");
  }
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
