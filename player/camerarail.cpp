/*
 * Moves an eye and a look-at point toward their goals and writes the view to the camera record.
 * Each update first eases or snaps the points, then rebuilds the look-at goal from the player,
 * leading ahead of a moving one, so the easing works toward the goal of the update before. Snap
 * frames override both the take-over blend and the lag. A jump started through DoAction adds a
 * vertical bob on top of the finished view.
 */
#include "player/camerarail.h"

#include <cmath>

#include "player/cameradescs.h"
#include "player/playermgrhooks.h"

namespace {

V_t Lerp(const V_t& from, const V_t& to, f32 t) {
  return {from.x + t * (to.x - from.x), from.y + t * (to.y - from.y), from.z + t * (to.z - from.z)};
}

}  // namespace

CameraRail::CameraRail(const Mtx_t& start) : BaseCamera(start), mpDesc(RailCamDesc_Find()) {
  mnTypeId = kTypeId;
  if (mpCamera != nullptr) mpCamera->cam.type = CAM_EYE_TARGET;
  const V_t p{start.m[3][0], start.m[3][1], start.m[3][2]};
  // Points and goals start equal, so there is nothing to ease until a goal moves.
  mvEye = mvGoalEye = {p.x, p.y + 2.8f, p.z};
  mvLookAt = mvGoalLookAt = p;
  mfForwardOffset = mpDesc->forwardoffset;
  // The record shows the view from the start, not the base's default eye
  // high above, until the first update places it.
  if (mpCamera != nullptr) {
    mpCamera->cam.eye = mvEye;
    mpCamera->cam.look = mvLookAt;
    UpdateMtx();
  }
}

bool CameraRail::IsTalmyrType(int id) {
  return static_cast<u32>(id) == kTypeId || BaseCamera::IsTalmyrType(id);
}

void CameraRail::SetUpJump(float jumpSpeed, float doubleJumpSpeed, float extraGravity) {
  mfJumpSpeed = jumpSpeed;
  mfDoubleJumpSpeed = doubleJumpSpeed;
  mfExtraGravity = extraGravity;
}

void CameraRail::Blend(BaseCamera* other) {
  if (mpCamera != nullptr && other != nullptr && other->GetCamera() != nullptr) {
    CamGame_Copy(mpCamera, other->GetCamera());
    // The copy brings the other camera's type along, so this camera's own has to be put back.
    mpCamera->cam.type = CAM_EYE_TARGET;
  }
  mfBlendTime = kBlendTakeOverTime;
}

void CameraRail::Reset(int n) {
  if (n == 0) mnSnapFrames = kResetSnapFrames;
}

void CameraRail::DoAction(int mode) {
  if (mode != 1) return;
  // A negative offset means no bob is running; only then does a jump start a new one.
  if (mfBobOffset < 0.0f) {
    mfBobVelocity = mfJumpSpeed;
    mfBobOffset = 0.0f;
    mfBobTime = 0.0f;
    mbDoubleJumpTaken = 0;
    // Time up and down again, 2v/g: a jump speed of 4.9 with no extra gravity gives 1 second, so
    // the double jump counts between 0.3 and 0.7 seconds. A zero duration rules it out.
    const f32 fall = 9.8f - mfExtraGravity;
    mfBobDuration = fall != 0.0f ? 2.0f * mfJumpSpeed / fall : 0.0f;
    return;
  }
  if (mbDoubleJumpTaken != 0 || mfBobDuration <= 0.0f) return;
  const f32 into = mfBobTime / mfBobDuration;
  if (into > 0.3f && into < 0.7f) {
    mbDoubleJumpTaken = 1;
    mfBobVelocity += mfDoubleJumpSpeed;
  }
}

void CameraRail::Chase(float dt) {
  if (mfBlendTime > 0.0f && mnSnapFrames == 0) {
    mfBlendTime -= dt;
    // The share grows as time runs out: with 0.5 left and steps of 0.1 it is 1/4, 1/3, 1/2, then
    // 1, which lands on the goal.
    f32 t = mfBlendTime != 0.0f ? dt / mfBlendTime : 1.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    mvEye = Lerp(mvEye, mvGoalEye, t);
    mvLookAt = Lerp(mvLookAt, mvGoalLookAt, t);
  } else if (mpDesc->lagfactor > 0.0f && mnSnapFrames == 0) {
    const f32 k = mpDesc->lagfactor * dt;
    mvEye = Lerp(mvEye, mvGoalEye, k);
    mvLookAt = Lerp(mvLookAt, mvGoalLookAt, k);
  } else {
    mvEye = mvGoalEye;
    mvLookAt = mvGoalLookAt;
    if (mnSnapFrames > 0) --mnSnapFrames;
  }
  if (mfBlendTime < 0.0f) mfBlendTime = 0.0f;
}

void CameraRail::Lead(float dt) {
  if (mfForwardOffset <= 0.0f) return;
  const f32 wanted = mfPlayerSpeed > 0.1f ? mfTopSpeed : 0.0f;
  // Within 0.1 of the wanted speed the lead takes it exactly, ending the ramp.
  if (std::fabs(wanted - mfLeadSpeed) > 0.1f) {
    if (wanted > mfLeadSpeed) {
      mfLeadSpeed += mfTopSpeed * dt * mpDesc->movetransitionspeed;
    } else {
      mfLeadSpeed -= mfTopSpeed * dt * mpDesc->stoptransitionspeed;
    }
  } else {
    mfLeadSpeed = wanted;
  }
}

void CameraRail::Update(PlayerInput*, float dt) {
  if (mbLocked != 0) return;
  // A frozen game still moves its camera.
  if (PlayerMgr_TimeMultiplier() == 0.0f) dt = PlayerMgr_UnscaledDelta();
  const V_t player{mPlayerMtx.m[3][0], mPlayerMtx.m[3][1], mPlayerMtx.m[3][2]};
  // A snap frame cuts onto the goals: the look-at goal follows the player
  // before it, or a cut to this camera (which is not updated while another
  // camera is active) would sit on the point it last looked at, or on its
  // start, and glide from there to the player.
  if (mnSnapFrames > 0 && mbLookAtHeld == 0) mvGoalLookAt = {player.x, player.y + mfLookAtHeight, player.z};
  // Read before Chase, which counts the snap frame down; afterwards the last one would go
  // unreported.
  mbCut = mnSnapFrames > 0;
  Chase(dt);
  if (mbLookAtHeld == 0) mvGoalLookAt = {player.x, player.y + mfLookAtHeight, player.z};
  Lead(dt);
  if (mfForwardOffset > 0.0f && mfTopSpeed != 0.0f) {
    // At half the top speed, an offset of 3 moves the goal 1.5 along the player matrix's third
    // row.
    const f32 lead = mfForwardOffset * (mfLeadSpeed / mfTopSpeed);
    mvGoalLookAt.x += lead * mPlayerMtx.m[2][0];
    mvGoalLookAt.y += lead * mPlayerMtx.m[2][1];
    mvGoalLookAt.z += lead * mPlayerMtx.m[2][2];
  }
  if (mpCamera == nullptr) return;
  ShakeUpdate(&mvEye, dt);
  mpCamera->cam.look = mvLookAt;
  UpdateMtx();
  if (mfBobOffset >= 0.0f) {
    mfBobTime += dt;
    mfBobOffset += mfBobVelocity * dt;
    mfBobVelocity -= kBobGravity * dt;
    // Added to the record's eye, not to mvEye, so the bob never feeds into the next easing step;
    // the matrix then has to be rebuilt.
    mpCamera->cam.eye.y += mfBobOffset;
    UpdateMtx();
  }
}
