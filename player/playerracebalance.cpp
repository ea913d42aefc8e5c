// The spline race (9) and balance (10) modes. In the race the stick speeds
// the body up along its spline or slows it down toward its walk, and steers
// it to the sides; at rest the speed settles at the descriptor's idle speed.
// On a beam the balance value drifts away from the middle at a random speed
// and the stick pushes it back; the body loses its balance at either end.
// A beam is left past either end of its spline, with the stick across it or
// with a jump.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "character/havoksplinelocomotion.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "character/splinepath.h"
#include "player/player.h"
#include "player/playerdesc.h"
#include "player/playerinput.h"
#include "player/playermath.h"
#include "player/playermgr.h"

using namespace personmath;

namespace {

constexpr f32 kRaceDeadZone = 0.1f;
constexpr f32 kBalanceStartSpread = 0.02f;
constexpr f32 kBalancePlayerPush = -5.0f;

// Farther than this beyond the spline's end point, the body has walked off
// the beam's end.
constexpr f32 kBeamEndMargin = 0.05f;
// The stick counts as across the beam when pushed this far (the move
// request's length grows with the stick's square) within 60 degrees of the
// beam's side.
constexpr f32 kAcrossStick = 0.5f;
constexpr f32 kAcrossAlong = 0.5f;

f32 Random01() { return 0.0001f * static_cast<f32>(std::rand() % 10001); }

}  // namespace

void Player::UpdateModeSplineRace() {
  PersonSim& body = *mpBody;
  if (body.IsDead() != 0) {
    mnMode = kModeHeld;
    return;
  }
  // Unlike on foot, a jump in the race ignores locks and interactions.
  if (mpInput != nullptr && mpInput->mbJumpPressed != 0 && HasAbility(kAbilityJump) &&
      (body.mnState != kPsJump || HasAbility(kAbilityDoubleJump)) && body.DoJump() != 0) {
    PlayerMgr::CameraAction(1);
  }
  const f32 stickX = mpInput != nullptr ? mpInput->mfStickX : 0.0f;
  const f32 stickY = mpInput != nullptr ? mpInput->mfStickY : 0.0f;
  const f32 c = stickY * stickY * stickY;  // the stick's y grows downward: forward is negative
  const f32 accel = mpDesc->Acceleration;
  const f32 maxSpeed = body.mpDesc->speedMax;
  if (c < -kRaceDeadZone) {
    mfRaceSpeed = std::min(mfRaceSpeed - mfDt * c * accel, maxSpeed);
  } else if (c > kRaceDeadZone) {
    mfRaceSpeed = std::max(mfRaceSpeed - mfDt * c * accel, static_cast<f32>(body.mpDesc->speedWalk));
  } else {
    mfRaceSpeed += mfDt * accel * (mpDesc->IdleSpeed > mfRaceSpeed ? 1.0f : -1.0f);
    mfRaceSpeed = std::max(mfRaceSpeed, 0.0f);
  }

  V_t move{0, 0, 0};
  AdjustMovementToCameraView(move);
  const V_t forward = Row(body.mMtx, 2);
  const V_t right = Row(body.mMtx, 0);
  V_t out = Add(forward, Scale(right, Dot(move, right)));
  // A descriptor without a run speed leaves the body standing.
  const f32 length = maxSpeed > 0.0f ? mfRaceSpeed / maxSpeed : 0.0f;
  V_SetLength(&out, &out, length);
  body.SetMoveDirection(&out);
  mfFacingAngle = out.x == 0.0f && out.z == 0.0f ? body.mfAngle : std::atan2(out.z, out.x);
  if (std::fabs(stickX * stickX * stickX) > kRaceDeadZone || std::fabs(c) > kRaceDeadZone) {
    body.mnFlags |= kPsfStickInput;
  } else {
    body.mnFlags &= ~kPsfStickInput;
  }
  body.SetAngle(mfFacingAngle, 1);
}

void Player::LeaveBalance() {
  PersonSim* body = mpBody;
  mnMode = kModeNormal;
  if (body != nullptr) {
    body->StopBalance();
    if (body->mnState != kPsStunned) body->mnFlags |= kPsfUseAltFacing;
    body->mnFlags |= kPsfSmoothTurn;
  }
  mnState = 0;
  mfBalanceValue = 0.0f;
}

bool Player::LeaveBalanceOnCue() {
  PersonSim& body = *mpBody;
  if (body.mnState != kPsBalance || body.mpSavedLocoMotion == nullptr) return false;
  auto* loco = dynamic_cast<HavokSplineLocoMotion*>(body.mpLocoMotion);
  SplinePath* spline = loco != nullptr ? loco->GetSpline() : nullptr;
  if (spline == nullptr) return false;
  const bool jump = mpInput != nullptr && mpInput->mbJumpPressed != 0 && HasAbility(kAbilityJump);
  V_t along = *loco->GetDirection();
  along.y = 0.0f;
  // Until the locomotion's first step the beam's direction is not known; a
  // jump (pressed as the beam takes the player) needs none.
  if (!jump && Dot(along, along) < 1e-6f) return false;
  bool off = jump;
  if (!off) {
    V_Norm(&along);
    // The spline's nearest point is its end point once the body is past it:
    // the body lies beyond it along the beam (to the side is only the pull
    // toward the line still to come).
    V_t nearest = body.mvPos;
    u16 key = 0;
    spline->GetSplinePosition(&nearest, key);
    off = std::fabs(Dot(Sub(body.mvPos, nearest), along)) > kBeamEndMargin;
  }
  if (!off && mbBalanceLocked != 0) {
    V_t move{0, 0, 0};
    AdjustMovementToCameraView(move);
    move.y = 0.0f;
    const f32 length = playermath::Length(move);
    off = length > kAcrossStick && std::fabs(Dot(move, along)) < kAcrossAlong * length;
  }
  if (!off) return false;
  LeaveBalance();
  // The balance ends at once (its own locomotion back under the feet) so
  // that the jump or the step off starts this frame.
  body.SwitchState(kPsIdle);
  if (jump && body.DoJump() != 0) PlayerMgr::CameraAction(1);
  return true;
}

void Player::UpdateModeBalance() {
  PersonSim& body = *mpBody;
  if (body.IsDead() != 0) {
    mnMode = kModeHeld;
    return;
  }
  // A body that has left its balance (knocked out of it, or given back idle
  // by whatever borrowed it) is let go of: the mode has nothing to hold.
  if (body.mnState != kPsBalance) {
    LeaveBalance();
    mfFacingAngle = body.mfAngle;
    UpdateSteering();
    return;
  }
  if (!body.IsBalanceFinished() && LeaveBalanceOnCue()) {
    UpdateSteering();
    return;
  }
  if (!body.IsBalanceFinished()) {
    if (mbBalanceLocked == 0) {
      if (mfBalanceValue == 0.0f) {
        mfBalanceValue = kBalanceStartSpread * (Random01() - 0.5f);
      } else {
        const f32 away = mfBalanceValue >= 0.0f ? 1.0f : -1.0f;
        const f32 stickX = mpInput != nullptr ? mpInput->mfStickX : 0.0f;
        mfBalanceValue += mfDt * mpDesc->balancerandomspeed * (0.5f + 0.5f * Random01()) * away +
                          mfDt * kBalancePlayerPush * mpDesc->balanceplayerspeed * stickX;
        mfBalanceValue = std::clamp(mfBalanceValue, -1.0f, 1.0f);
      }
    }
    body.SetCurrentBalancePos(mfBalanceValue);
    body.SetAngle(mfFacingAngle, 1);
    UpdateSteering();
  }
  body.UpdateShadowMap();
}
