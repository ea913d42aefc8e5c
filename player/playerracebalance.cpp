// The spline race (9) and balance (10) modes. In the race the stick speeds
// the body up along its spline or slows it down toward its walk, and steers
// it to the sides; at rest the speed settles at the descriptor's idle speed.
// On a beam the balance value drifts away from the middle at a random speed
// and the stick pushes it back; the body loses its balance at either end.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "player/player.h"
#include "player/playerdesc.h"
#include "player/playerinput.h"
#include "player/playermgr.h"

using namespace personmath;

namespace {

constexpr f32 kRaceDeadZone = 0.1f;
constexpr f32 kBalanceStartSpread = 0.02f;
constexpr f32 kBalancePlayerPush = -5.0f;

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

void Player::UpdateModeBalance() {
  PersonSim& body = *mpBody;
  if (body.IsDead() != 0) {
    mnMode = kModeHeld;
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
