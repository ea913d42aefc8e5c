// The player's cameras on their own: the base's shake, the rail camera's
// chase (lag, timed blend, snap frames), lead and jump bob, the fixed
// camera's lag, the bearing it keeps and how it comes round behind a player
// at rest, and the frozen game's camera still moving.
#include <gtest/gtest.h>

#include <cmath>

#include "player/basecamera.h"
#include "player/cameradescs.h"
#include "player/camerafixed.h"
#include "player/camerarail.h"
#include "player/playerinput.h"
#include "player/playermgrhooks.h"

namespace {

Mtx_t At(float x, float y, float z) {
  Mtx_t m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

float Distance(const V_t& a, const V_t& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The records' settings as a descriptor file would give them.
    rail_.forwardoffset = 0.0f;
    rail_.lagfactor = 0.0f;
    rail_.movetransitionspeed = 1.0f;
    rail_.stoptransitionspeed = 1.0f;
  }
  void TearDown() override { PlayerMgr_SetHooks(nullptr); }

  // A rail camera at the origin whose goals the test sets.
  CameraRail* MakeRail() {
    auto* c = new CameraRail(At(0, 0, 0));
    c->mpDesc = &rail_;
    return c;
  }

  RailCameraDesc rail_{};
};

// A shake of 0.5 s moves the eye until 0.5 s of updates have passed, then the
// eye is exactly the one given and the time stays at or below 0.
TEST_F(CameraTest, AShakeEndsAfterItsTime) {
  CameraRail* c = MakeRail();
  c->mvGoalEye = c->mvEye = {0, 3, -5};
  c->SetShake(0.5f, 0.5f);
  int shaken = 0;
  for (int frame = 0; frame < 10; ++frame) {
    c->Update(nullptr, 0.125f);
    if (Distance(c->GetCamera()->cam.eye, c->mvEye) > 0.0f) ++shaken;
  }
  EXPECT_GE(shaken, 3) << "the offsets move the eye";
  EXPECT_LE(shaken, 4);
  EXPECT_LE(c->GetShakeTime(), 0.0f);
  EXPECT_EQ(Distance(c->GetCamera()->cam.eye, c->mvEye), 0.0f);
  delete c;
}

// Lag 0 follows the goals exactly; a lag chases them by lagfactor x dt of the
// way each update.
TEST_F(CameraTest, TheRailCameraFollowsItsGoalsWithItsLag) {
  CameraRail* c = MakeRail();
  c->mvGoalEye = {10, 0, 0};
  c->Update(nullptr, 0.1f);
  EXPECT_EQ(c->mvEye.x, 10.0f) << "no lag";
  rail_.lagfactor = 2.0f;
  c->mvGoalEye = {20, 0, 0};
  c->Update(nullptr, 0.1f);
  EXPECT_NEAR(c->mvEye.x, 12.0f, 1e-4f) << "a fifth of the way";
  EXPECT_EQ(c->GetCamera()->cam.eye.x, c->mvEye.x);
  // The look-at goal rides on the player at the look-at height.
  c->mfLookAtHeight = 1.5f;
  c->SetPlayerMtx(At(4, 0, 7));
  c->Update(nullptr, 0.1f);
  EXPECT_EQ(c->mvGoalLookAt.x, 4.0f);
  EXPECT_EQ(c->mvGoalLookAt.y, 1.5f);
  delete c;
}

// setblend 1 with updates of 0.25 s: a third of the way, then half of the
// rest, then all of it; snap frames sit on the goals and freeze the blend.
TEST_F(CameraTest, ATimedBlendAndTheSnapFrames) {
  CameraRail* c = MakeRail();
  rail_.lagfactor = 5.0f;
  c->mvGoalEye = {12, 0, 0};
  c->mfBlendTime = 1.0f;
  c->Update(nullptr, 0.25f);
  EXPECT_NEAR(c->mvEye.x, 4.0f, 1e-4f);
  c->Update(nullptr, 0.25f);
  EXPECT_NEAR(c->mvEye.x, 8.0f, 1e-4f);
  c->Reset(0);
  c->mvGoalEye = {-3, 0, 0};
  for (int i = 0; i < 5; ++i) {
    c->Update(nullptr, 0.25f);
    EXPECT_EQ(c->mvEye.x, -3.0f) << "snap frame " << i;
    EXPECT_EQ(c->mfBlendTime, 0.5f) << "the blend waits";
  }
  c->mvGoalEye = {1, 0, 0};
  c->Update(nullptr, 0.25f);
  EXPECT_NEAR(c->mvEye.x, 1.0f, 1e-4f) << "the blend goes on: its last quarter second";
  c->mvGoalEye = {2, 0, 0};
  c->Update(nullptr, 0.25f);
  EXPECT_EQ(c->mvEye.x, 2.0f) << "at its end the blend sits on the goal";
  EXPECT_EQ(c->mfBlendTime, 0.0f);
  // Then the lag (5 a second), not held to the goal; a recentre changes
  // nothing.
  c->Reset(1);
  c->mvGoalEye = {3, 0, 0};
  c->Update(nullptr, 0.25f);
  EXPECT_NEAR(c->mvEye.x, 3.25f, 1e-4f);
  delete c;
}

// A cut to a lagging rail camera (a snap frame, as suppressblending or a
// reset asks) looks at the player in its first frame, not at the point the
// camera last looked at before the player walked on, nor from there glides
// to him; a held look-at point stays where it was put.
TEST_F(CameraTest, ACutLooksAtThePlayerInItsFirstFrame) {
  CameraRail* c = MakeRail();
  rail_.lagfactor = 2.0f;
  c->mfLookAtHeight = 1.2f;
  c->SetPlayerMtx(At(-17, 0, 28));
  c->mvGoalEye = {-17, 3.5f, 44};
  c->mnSnapFrames = 1;
  c->Update(nullptr, 0.0166667f);
  EXPECT_EQ(c->mvEye.z, 44.0f);
  EXPECT_EQ(c->GetCamera()->cam.look.x, -17.0f) << "the cut looks at the player";
  EXPECT_EQ(c->GetCamera()->cam.look.y, 1.2f);
  EXPECT_EQ(c->GetCamera()->cam.look.z, 28.0f);

  c->mbLookAtHeld = 1;
  c->mvGoalLookAt = {5, 0, 5};
  c->mnSnapFrames = 1;
  c->Update(nullptr, 0.0166667f);
  EXPECT_EQ(c->GetCamera()->cam.look.x, 5.0f) << "a held point is not moved onto the player";
  EXPECT_EQ(c->GetCamera()->cam.look.z, 5.0f);
  delete c;
}

// A jump bobs the view; a second jump in the middle of the air time kicks it
// once, a third does nothing; the bob ends when it falls below 0.
TEST_F(CameraTest, AJumpBobsTheViewAndADoubleJumpKicksItOnce) {
  CameraRail* c = MakeRail();
  c->SetUpJump(5.0f, 4.0f, 0.0f);
  c->mvGoalEye = c->mvEye = {0, 3, -5};
  c->DoAction(1);
  EXPECT_NEAR(c->mfBobDuration, 2.0f * 5.0f / 9.8f, 1e-5f);
  c->Update(nullptr, 0.1f);
  EXPECT_NEAR(c->GetCamera()->cam.eye.y, 3.5f, 1e-4f);
  c->DoAction(1);
  EXPECT_EQ(c->mbDoubleJumpTaken, 0) << "too early in the jump";
  for (int i = 0; i < 4; ++i) c->Update(nullptr, 0.1f);  // half of the air time
  const float before = c->mfBobVelocity;
  c->DoAction(1);
  EXPECT_EQ(c->mbDoubleJumpTaken, 1);
  EXPECT_NEAR(c->mfBobVelocity, before + 4.0f, 1e-5f);
  c->DoAction(1);
  EXPECT_NEAR(c->mfBobVelocity, before + 4.0f, 1e-5f) << "one kick";
  for (int i = 0; i < 40 && c->mfBobOffset >= 0.0f; ++i) c->Update(nullptr, 0.1f);
  EXPECT_LT(c->mfBobOffset, 0.0f);
  c->Update(nullptr, 0.1f);
  EXPECT_EQ(c->GetCamera()->cam.eye.y, 3.0f) << "no bob once it ended";
  delete c;
}

// The lead: while the player moves the look-at goal leads along its forward
// axis, up to the forward offset at the top speed.
TEST_F(CameraTest, TheLookAtLeadsAMovingPlayer) {
  CameraRail* c = MakeRail();
  rail_.movetransitionspeed = 5.0f;
  c->mfForwardOffset = 2.0f;
  c->SetTopSpeed(10.0f);
  c->SetSpeed(3.0f);
  for (int i = 0; i < 10; ++i) c->Update(nullptr, 0.1f);
  EXPECT_EQ(c->mfLeadSpeed, 10.0f);
  EXPECT_NEAR(c->mvGoalLookAt.z, 2.0f, 1e-5f) << "forward is +z";
  c->SetSpeed(0.0f);
  for (int i = 0; i < 30; ++i) c->Update(nullptr, 0.1f);
  EXPECT_EQ(c->mfLeadSpeed, 0.0f);
  EXPECT_NEAR(c->mvGoalLookAt.z, 0.0f, 1e-5f);
  delete c;
}

// A frozen game (time multiplier 0) still moves the camera, with the frame's
// time before scaling.
TEST_F(CameraTest, AFrozenGameStillMovesTheCamera) {
  static const PlayerMgrHooks kFrozen = {[] { return 0.0f; }, [] { return 0.5f; }, nullptr, nullptr,
                                         nullptr,             nullptr,             nullptr,
                                         nullptr,             nullptr,             nullptr,
                                         nullptr,             nullptr,             nullptr};
  PlayerMgr_SetHooks(&kFrozen);
  CameraRail* c = MakeRail();
  rail_.lagfactor = 1.0f;
  c->mvGoalEye = {10, 0, 0};
  c->Update(nullptr, 0.0f);
  EXPECT_NEAR(c->mvEye.x, 5.0f, 1e-4f);
  delete c;
}

// The fixed camera starts on its offset points, closes dt / lag of the way
// each update, is rigid with lag 0, and takes another view over exactly.
TEST_F(CameraTest, TheFixedCameraLagsBehindItsOffsets) {
  auto* c = new CameraFixed(At(0, 0, 0));
  c->mfEyeForward = -10;
  c->mfEyeUp = 5;
  c->mfLookAtForward = 15;
  c->mfLookAtUp = 3;
  c->mfLagTime = 0.25f;
  c->SetCameraPosAndEye(nullptr);
  EXPECT_EQ(c->GetCamera()->cam.eye.z, -10.0f);
  EXPECT_EQ(c->GetCamera()->cam.look.z, 15.0f);
  c->SetPlayerMtx(At(0, 0, 15));
  c->Update(nullptr, 1.0f / 60);
  EXPECT_NEAR(c->GetCamera()->cam.eye.z, -9.0f, 1e-4f) << "a fifteenth of the way";
  EXPECT_NEAR(c->GetCamera()->cam.look.z, 16.0f, 1e-4f);
  c->Update(nullptr, 0.5f);
  EXPECT_NEAR(c->GetCamera()->cam.eye.z, -9.0f + 2.0f * 14.0f, 1e-3f) << "past the goal with dt above the lag";
  c->mfLagTime = 0.0f;
  c->Update(nullptr, 1.0f / 60);
  EXPECT_EQ(c->GetCamera()->cam.eye.z, 5.0f);
  // Another camera's view: taken over exactly, then left by the lag.
  CameraRail* rail = MakeRail();
  rail->mvGoalEye = {3, 4, 5};
  rail->Update(nullptr, 0.1f);
  c->SetCameraPosAndEye(rail->GetCamera());
  EXPECT_EQ(Distance(c->GetCamera()->cam.eye, rail->GetCamera()->cam.eye), 0.0f);
  EXPECT_EQ(Distance(c->GetCamera()->cam.look, rail->GetCamera()->cam.look), 0.0f);
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c->GetCamToWorldMtx()->m[r][k], rail->GetCamToWorldMtx()->m[r][k], 1e-6f);
  }
  c->mbLocked = 1;
  c->Update(nullptr, 0.1f);
  EXPECT_EQ(c->GetCamera()->cam.eye.x, 3.0f) << "a locked camera holds still";
  delete rail;
  delete c;
}

// A player facing the other way, at the same place: heading along -z.
Mtx_t TurnedRound(float x, float z) {
  Mtx_t m = At(x, 0, z);
  m.m[0][0] = -1.0f;
  m.m[2][2] = -1.0f;
  return m;
}

float Bearing(const V_t& eye, const Mtx_t& player) { return std::atan2(eye.z - player.m[3][2], eye.x - player.m[3][0]); }

// With a lag the view keeps its bearing from the player: a player who turns
// round in place leaves it where it is, one who walks toward it pushes it
// back along the same line, and one who walks across it turns it only toward
// where the player went. Without a lag it cuts behind the player's facing.
TEST_F(CameraTest, TheLaggingFixedCameraFollowsWhereThePlayerGoesNotWhereItFaces) {
  auto* c = new CameraFixed(At(0, 0, 0));
  c->mfEyeForward = -6;
  c->mfEyeUp = 3;
  c->mfLookAtForward = 3;
  c->mfLookAtUp = 1.2f;
  c->mfLagTime = 0.3f;
  c->SetCameraPosAndEye(nullptr);
  c->SetPlayerMtx(TurnedRound(0, 0));
  for (int frame = 0; frame < 120; ++frame) c->Update(nullptr, 1.0f / 60);
  EXPECT_NEAR(Distance(c->GetCamera()->cam.eye, {0, 3, -6}), 0.0f, 1e-4f) << "turning round carries no view round";
  EXPECT_NEAR(c->GetCamera()->cam.look.z, 3.0f, 1e-4f);
  // Walking toward the camera, 6 m/s for a second.
  for (int frame = 1; frame <= 60; ++frame) {
    c->SetPlayerMtx(TurnedRound(0, -0.1f * static_cast<float>(frame)));
    c->Update(nullptr, 1.0f / 60);
  }
  const V_t& eye = c->GetCamera()->cam.eye;
  EXPECT_NEAR(eye.x, 0.0f, 1e-4f) << "backed off along its bearing";
  EXPECT_LT(eye.z, -6.0f - 3.5f);
  EXPECT_GT(c->GetCamera()->cam.look.z, -6.0f) << "still looking past the player, away from the camera";
  // Walking across the view (toward +x) while facing it: the view turns
  // toward the player's new place, by less than a quarter turn in a second.
  const float before = Bearing(eye, TurnedRound(0, -6));
  for (int frame = 1; frame <= 60; ++frame) {
    c->SetPlayerMtx(TurnedRound(0.1f * static_cast<float>(frame), -6));
    c->Update(nullptr, 1.0f / 60);
  }
  const float after = Bearing(c->GetCamera()->cam.eye, TurnedRound(6, -6));
  EXPECT_GT(before - after, 0.2f);
  EXPECT_LT(before - after, 1.5f);
  c->mfLagTime = 0.0f;
  c->Update(nullptr, 1.0f / 60);
  EXPECT_NEAR(Distance(c->GetCamera()->cam.eye, {6, 3, 0}), 0.0f, 1e-4f) << "rigid: cut behind its facing";
  delete c;
}

// A player who walked toward the view and let go: the view comes round
// behind him by swinging round his upright line at its distance and height,
// a little each frame, instead of cutting straight across over his head.
TEST_F(CameraTest, TheFixedCameraSwingsRoundBehindAPlayerAtRest) {
  auto* c = new CameraFixed(At(0, 0, 0));
  c->mfEyeForward = -6;
  c->mfEyeUp = 3;
  c->mfLookAtForward = 3;
  c->mfLookAtUp = 1.2f;
  c->mfLagTime = 0.3f;
  c->SetCameraPosAndEye(nullptr);
  c->SetPlayerMtx(TurnedRound(0, 0));  // facing the view
  c->SetSpeed(0.0f);
  PlayerInput letGo{nullptr};
  letGo.mfStickMagnitude = 0.0f;
  float bearing = Bearing(c->GetCamera()->cam.eye, TurnedRound(0, 0));
  int frames = 0;
  for (; frames < 300; ++frames) {
    c->Update(&letGo, 1.0f / 60);
    const V_t& eye = c->GetCamera()->cam.eye;
    const float across = std::sqrt(eye.x * eye.x + eye.z * eye.z);
    ASSERT_GT(across, 5.0f) << "frame " << frames << ": the eye came in toward his upright line";
    EXPECT_NEAR(eye.y, 3.0f, 1e-3f) << "frame " << frames << ": at its height";
    const float now = Bearing(eye, TurnedRound(0, 0));
    const float turned = std::fabs(std::remainder(now - bearing, 2.0f * 3.14159265f));
    ASSERT_LT(turned, 0.05f) << "frame " << frames << ": a turn of " << turned << " rad in one frame";
    bearing = now;
    if (Distance(eye, {0, 3, 6}) < 0.05f) break;
  }
  EXPECT_GT(frames, 60) << "half round him in under a second";
  EXPECT_LT(frames, 180) << "not behind him after three seconds";
  EXPECT_NEAR(c->GetCamera()->cam.look.z, -3.0f, 0.1f) << "looking past him, the way he faces";
  // Held stick: the view keeps its bearing (here, where it came to).
  letGo.mfStickMagnitude = 1.0f;
  c->SetPlayerMtx(At(0, 0, 0));
  for (int frame = 0; frame < 60; ++frame) c->Update(&letGo, 1.0f / 60);
  EXPECT_NEAR(Distance(c->GetCamera()->cam.eye, {0, 3, 6}), 0.0f, 0.05f) << "a steered player turns no view";
  delete c;
}

}  // namespace
