// The calls that steer a person from outside: the wanted move and facing,
// jumps, ground data from the AI, the zones it stands in, and the body and
// render matrices built from its position and facing.
#include <cmath>

#include "character/locomotion.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "character/splinepath.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "host/os.h"

using namespace personmath;

namespace {

constexpr f32 kMinMoveLength = 0.3f;  // shorter digital moves stand still
constexpr f32 kSplineSnap = 0.3f;     // projections beyond this pick a way along the spline

// States in which the body takes no move: the move is cleared and refused.
bool RefusesMove(int state) {
  switch (state) {
    case kPsSpawn:
    case kPsInteract:
    case kPsBeingHit:
    case kPsPushback:
    case kPsDead:
    case kPsAlert:
    case kPsDizzy:
    case kPsLedge:
    case kPsFirstPerson:
    case kPsCutscene:
      return true;
    default:
      return false;
  }
}

}  // namespace

int PersonSim::SetMoveDirection(const V_t* dir) {
  const PersonSimDesc& d = *mpDesc;
  const f32 speedMax = d.speedMax;
  if (RefusesMove(mnState)) {
    mvMoveDir = V_t{0, 0, 0};
    mfLeanTarget = 0.0f;
    mnFlags &= ~kPsfRunSpeed;
    return 0;
  }
  if (mnState == kPsAir || mnState == kPsJump) {
    mvMoveDir = Scale(*dir, speedMax);
    mfLeanTarget = 0.0f;
    mnFlags &= ~kPsfRunSpeed;
    return 1;
  }
  if (mnState == kPsThrow || mnState == kPsAttack) {
    mvMoveDir = *dir;  // an aim direction, not a speed
    mfLeanTarget = 0.0f;
    mnFlags &= ~kPsfRunSpeed;
    return 1;
  }

  V_t wish = *dir;
  if ((mnFlags & kPsfTurnToAngle) != 0 && static_cast<f32>(d.SplineWidth) <= 0.0f && mpLocoMotion != nullptr) {
    const V_t along = *mpLocoMotion->GetDirection();
    f32 k = Dot(*dir, along);
    if (k > kSplineSnap) {
      mnMoveMode = 0;
      k = 1.0f;
    } else if (k < -kSplineSnap) {
      mnMoveMode = 1;
      k = -1.0f;
    }
    wish = Scale(along, k * std::sqrt(LenSq(*dir)));
  } else {
    // The classification reads the move stored by the previous call.
    mnMoveMode = (mnFlags & kPsfStrafe) != 0 ? GetMovementDir(d.strafeangle) : 0;
  }

  const f32 f = Dot(wish, Row(mMtx, 2));
  const f32 s = Dot(wish, Row(mMtx, 0));
  const f32 u = Dot(wish, Row(mMtx, 1));
  const f32 b = f < 0.0f ? static_cast<f32>(d.bwdfactor) : 1.0f;
  f32 m = std::sqrt(b * f * f + static_cast<f32>(d.strafefactor) * s * s + u * u);
  V_SetLength(&mvMoveDir, &wish, m * speedMax);

  if (d.analogmovespd == 0) {
    const f32 len = std::sqrt(LenSq(mvMoveDir));
    if (len < kMinMoveLength) {
      mvMoveDir = V_t{0, 0, 0};
    } else if (len < static_cast<f32>(d.runfwdthreshold) * speedMax) {
      const V_t v = mvMoveDir;
      V_SetLength(&mvMoveDir, &v, d.speedWalk);
      m = d.runfwdthreshold;
    } else {
      const V_t v = mvMoveDir;
      V_SetLength(&mvMoveDir, &v, speedMax);
      m = 1.0f;
    }
  }

  const bool strafing = mnMoveMode == 2 || mnMoveMode == 3;
  f32 threshold = d.runfwdthreshold;
  if (strafing) {
    threshold = d.runstrafethreshold;
  } else if (f < 0.0f) {
    threshold = d.runbwdthreshold;
  }
  if (m > threshold) {
    mnFlags |= kPsfRunSpeed;
  } else {
    mnFlags &= ~kPsfRunSpeed;
  }

  if (strafing || mnState == kPsPushBoxStep || LenSq(mvMoveDir) == 0.0f) {
    mfLeanTarget = 0.0f;
  } else {
    const f32 side = Dot(Unit(mvMoveDir), Row(mMtx, 0));
    mfLeanTarget = f < 0.0f ? side : -side;
  }
  return 1;
}

int PersonSim::GetMovementDir(float cosLimit) const {
  const V_t facing{std::cos(mfAngle), 0.0f, std::sin(mfAngle)};
  const V_t side{-std::sin(mfAngle), 0.0f, std::cos(mfAngle)};
  const V_t u = Unit(mvMoveDir);
  const f32 along = Dot(facing, u);
  if (along >= cosLimit) return 0;
  if (along <= -cosLimit) return 1;
  return Dot(side, u) <= 0.0f ? 2 : 3;
}

void PersonSim::SetAngle(float angle, int snapToSpline) {
  if ((mnFlags & kPsfAngleLocked) != 0) return;
  mfAltAngle = angle;
  if ((mnFlags & kPsfTurnToAngle) != 0 && snapToSpline != 0 && mpLocoMotion != nullptr) {
    const V_t* d = mpLocoMotion->GetDirection();
    const f32 along = std::atan2(d->z, d->x);
    const f32 diff = Shortest(along - angle);
    angle = std::fabs(diff) < kPi / 2.0f ? along : WrapPi(along - kPi);
  }
  switch (mnState) {
    case kPsIdle:
    case kPsFirstPerson:
      mfTurnFromAngle = mfAngle;
      mfAngle = angle;
      break;
    case kPsSpawn:
    case kPsInteract:
    case kPsBeingHit:
    case kPsPushback:
    case kPsUserAnim:
    case kPsDizzy:
    case kPsPushBoxStep:
    case kPsLedge:
    case kPsStunned:
      break;  // these states keep their own facing
    default:
      mfAngle = angle;
      break;
  }
}

void PersonSim::CalcPlayerMtx() {
  if ((mnFlags & kPsfExternalMtx) == 0) {
    const f32 a = mfAngle;
    SetRow(&mMtx, 0, {std::sin(a), 0.0f, -std::cos(a)}, 0.0f);
    SetRow(&mMtx, 1, {0.0f, 1.0f, 0.0f}, 0.0f);
    SetRow(&mMtx, 2, {std::cos(a), 0.0f, std::sin(a)}, 0.0f);
  }
  SetRow(&mMtx, 3, mvPos, 1.0f);

  if ((mnFlags & kPsfExternalMtx) != 0) {
    mRenderMtx = mMtx;
  } else if ((mnFlags & kPsfTurnToAngle) != 0) {
    V_t d{std::cos(mfFacing), 0.0f, std::sin(mfFacing)};
    if (mnState == kPsBalance && mpLocoMotion != nullptr) d = *mpLocoMotion->GetDirection();
    SetRow(&mRenderMtx, 0, {d.z, 0.0f, -d.x}, 0.0f);
    SetRow(&mRenderMtx, 1, {0.0f, 1.0f, 0.0f}, 0.0f);
    SetRow(&mRenderMtx, 2, d, 0.0f);
    SetRow(&mRenderMtx, 3, mvPos, 1.0f);
  } else {
    // The model turns by the lean in its own plane and is drawn a little
    // below the feet.
    const f32 s = mfLean;
    const f32 c = std::sqrt(std::fmax(0.0f, 1.0f - s * s));
    Mtx_t lean{};
    SetRow(&lean, 0, {c, 0.0f, s}, 0.0f);
    SetRow(&lean, 1, {0.0f, 1.0f, 0.0f}, 0.0f);
    SetRow(&lean, 2, {-s, 0.0f, c}, 0.0f);
    SetRow(&lean, 3, {0.0f, -0.01f, 0.0f}, 1.0f);
    mRenderMtx = Mul(lean, mMtx);
  }
  mfStartAngle = mfAngle;
}

int PersonSim::DoJump() {
  if (mnState == kPsIdle || mnState == kPsRun || mnState == kPsUserAnim) {
    mnJumpKind = 0;
    SwitchState(kPsJump);
    return 1;
  }
  if (mnState == kPsJump) {
    mbDoubleJumpRequest = 1;
    return 1;
  }
  return 0;
}

int PersonSim::DoJumpToDest(const V_t* dest, float height, int splineId) {
  // The spline-constrained locomotion lands on the spline given, searched
  // from its start, and makes no correction toward it during the flight (the
  // jump's end turns the correction on again).
  if (splineId != 0 && (mnFlags & kPsfTurnToAngle) != 0 && mpLocoMotion != nullptr) {
    if (SplinePath* spline = SplinePath::OfContainer(ComponentContainerMgr::FindContainer(static_cast<u32>(splineId)))) {
      mpLocoMotion->SetLedgeSpline(spline, true);
    } else {
      OSReport("PersonSim::DoJumpToDest: 0x%08X is no spline path; person 0x%08X keeps its spline\n",
               static_cast<u32>(splineId), mnName);
    }
    mpLocoMotion->SetSplineCorrection(0);
  }
  // Without a pull down the flight would never end (its time has no value).
  const f32 g = kJumpToDestGravity - static_cast<f32>(mpDesc->airExtraGravity);
  if (!(g > 0.0f) || !std::isfinite(height)) {
    OSReport("PersonSim::DoJumpToDest: person 0x%08X refuses a jump with height %g under gravity %g\n", mnName,
             static_cast<double>(height), static_cast<double>(g));
    return 0;
  }
  mnJumpKind = 1;
  mvJumpDest = *dest;
  mfJumpHeight = std::fmax(height, 0.0f);
  SwitchState(kPsJump);
  return 1;
}

void PersonSim::SetGroundNormal(const V_t* normal, float height) {
  if ((mnFlags & kPsfExternalGround) == 0) return;
  mvGroundNormal = *normal;
  mfGroundY = height;
  mfPelvisGroundY = height;
  mvGroundVel = V_t{0, 0, 0};
  mnFlags &= ~kPsfGroundSurfaceFlag;
}

int PersonSim::IsInAir() {
  if ((mnFlags & (kPsfAirSafety | kPsfAttached)) != 0) return 0;
  return mpLocoMotion != nullptr ? mpLocoMotion->IsInAir(0.2f, 0.25f) : 0;
}

float PersonSim::GetBallRadius() const { return mpDesc->proxyradius; }
