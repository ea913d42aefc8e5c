// Steering: the stick becomes a move on the ground relative to the camera the
// player looks through, and the facing turns toward it before the body
// moves. After a camera cut the old camera basis is held, so that a stick
// held through the cut keeps walking the same way until it is moved on or
// let go.
#include <algorithm>
#include <cmath>

#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "core/cam.h"
#include "player/player.h"
#include "player/playerdesc.h"
#include "player/playerhooks.h"
#include "player/playerinput.h"
#include "player/playermath.h"
#include "player/playermgr.h"
#include "render/core/nimbra.h"

namespace {

using namespace playermath;

constexpr f32 kLookingDown = 0.99f;     // y of the camera's z axis above which it looks straight down
constexpr f32 kCutDot = 0.8f;           // forward axes closer than this are a cut
constexpr f32 kHoldReleaseAngle = kPi / 4.0f;
constexpr f32 kHoldReleaseStick = 0.1f;  // squared magnitude
constexpr f32 kStickMoves = 0.005f;      // squared magnitude above which the stick moves
constexpr f32 kFacingHoldRelease = 0.1f;
constexpr f32 kMovingTurnRate = 10.0f;   // per second, while moving
constexpr f32 kWalkMargin = 0.01f;

f32 WrapAngle(f32 a) {
  if (a > kPi) return a - 2.0f * kPi;
  if (a < -kPi) return a + 2.0f * kPi;
  return a;
}

f32 ShortestTurn(f32 d) {
  if (std::fabs(d) <= kPi) return d;
  const f32 s = d >= 0.0f ? 1.0f : -1.0f;
  return s * (std::fabs(d) - 2.0f * kPi);
}

}  // namespace

void Player::GetSteeringCamera(Mtx_t* out) {
  if (!Player_CutscenePlaying()) {
    if (CamGame* cam = PlayerMgr::GetNimbraCamera()) {
      CamGame_Mtx(cam, out);
      return;
    }
  }
  *out = Nimbra_CamToWorldMtx;
}

void Player::AdjustMovementToCameraView(V_t& move) {
  Mtx_t c;
  GetSteeringCamera(&c);
  V_t f = Row(c, 2);
  if (f.y > kLookingDown) f = Scale(Row(c, 1), -1.0f);
  const f32 d = Dot(f, mvPrevCameraForward);
  mvPrevCameraForward = f;
  const f32 stickAngle = mpInput != nullptr ? mpInput->mfStickAngle : 0.0f;
  const f32 magnitude = mpInput != nullptr ? mpInput->mfStickMagnitude : 0.0f;
  if (mnCameraBasisHold == 0 && d < kCutDot) {
    mnCameraBasisHold = 1;
    mfHeldStickAngle = stickAngle;
  }
  if (mnCameraBasisHold == 0 && !(f.x == 0.0f && f.y == 0.0f && f.z == -1.0f)) {
    mvHeldCameraForward = f;
    mvHeldCameraRight = Row(c, 0);
  }
  mfStickAngle = stickAngle;
  const f32 delta = ShortestTurn(mfHeldStickAngle - stickAngle);
  f32 m = magnitude * magnitude;
  if (mnCameraBasisHold != 0 && (std::fabs(delta) > kHoldReleaseAngle || m < kHoldReleaseStick)) {
    mnCameraBasisHold = 0;
  }
  if (mpBody != nullptr) {
    const f32 t = mpBody->mpDesc->runfwdthreshold;
    if ((!HasAbility(kAbilityRun) && m > t) || mpBody->IsWalkOnly() != 0) m = t - kWalkMargin;
  }
  V_t out = Add(Scale(mvHeldCameraForward, m * -std::sin(stickAngle)),
                Scale(mvHeldCameraRight, m * std::cos(stickAngle)));
  const V_t u = mpBody != nullptr ? Row(mpBody->mMtx, 1) : V_t{0, 1, 0};
  const f32 length = Length(out);
  const V_t onGround = Cross(u, Cross(out, u));
  const f32 groundLength = Length(onGround);
  move = groundLength > 0.0f ? Scale(onGround, length / groundLength) : V_t{0, 0, 0};
}

void Player::UpdateAngle(const V_t& move, V_t& out) {
  out = {0, 0, 0};
  const f32 magnitude = mpInput != nullptr ? mpInput->mfStickMagnitude : 0.0f;
  const f32 k = magnitude * magnitude;
  const f32 dt = mfDt;
  if (mpBody == nullptr) return;
  if (mpBody->mnState == kPsInteract || mbMovementLocked != 0 || mnFacingHold != 0) {
    mfFacingAngle = mpBody->mfAngle;
    if (k < kFacingHoldRelease) mnFacingHold = 0;
    return;
  }
  const f32 target = std::atan2(move.z, move.x);
  const f32 turnSpeed = mpDesc->turnspeed;
  auto turnToAim = [&] {
    mfFacingAngle = WrapAngle(mfFacingAngle);
    mfFacingAngle += turnSpeed * ShortestTurn(mfAimAngle - mfFacingAngle) * dt;
  };
  if (mpBody->mnState == kPsAttack) {
    if (mbAutoAimTurning != 0) turnToAim();
    return;
  }
  if (mbMoving != 0) {
    if (k > kStickMoves) {
      mfFacingAngle = WrapAngle(mfFacingAngle);
      mfFacingAngle += kMovingTurnRate * ShortestTurn(target - mfFacingAngle) * dt;
      mfSpeedFactor = std::clamp(mfSpeedFactor + static_cast<f32>(mpDesc->acc) * dt, 0.0f, 1.0f);
      out = Scale(move, mfSpeedFactor);
      mvLastMove = out;
    } else {
      mfSpeedFactor = std::clamp(mfSpeedFactor - static_cast<f32>(mpDesc->dec) * dt, 0.0f, 1.0f);
      out = Scale(mvLastMove, mfSpeedFactor);
      if (mfSpeedFactor <= 0.0f) {
        mbMoving = 0;
        mvLastMove = {0, 0, 0};
      }
    }
    return;
  }
  if (k > kStickMoves) {
    mfFacingAngle = WrapAngle(mfFacingAngle);
    const f32 delta = ShortestTurn(target - mfFacingAngle);
    mfFacingAngle += turnSpeed * delta * dt;
    if (mbStrafe != 0 || std::fabs(delta) < static_cast<f32>(mpDesc->anglethreshold)) mbMoving = 1;
  } else if (mbAutoAimTurning != 0) {
    turnToAim();
  }
}
