/*
 * Runs an aiming view over the shoulder that turns the body along with it. Update first lets
 * UpdateYaw settle body and view, then integrates and clamps the pitch, takes a frame from
 * FrameOfView, pulls the camera in front of obstacles and averages its recent places. Body and
 * view differ in yaw by a fixed angle for each shoulder, so either one can be derived from the
 * other. Reset and SetBoneIndex mark the history stale, which makes the next place take effect at
 * once.
 */
#include "player/cameraaim.h"

#include <cmath>

#include "character/character.h"
#include "character/personsim.h"
#include "host/mtxvec.h"
#include "physics/havokphysics.h"
#include "player/cameradescs.h"
#include "player/playerinput.h"
#include "player/playermath.h"

namespace {

using namespace playermath;

constexpr f32 kHalfPi = 1.5707963f;
// The view's yaw sits this much beyond the related angle.
constexpr f32 kYawBias = 0.1137f;
constexpr f32 kStickThreshold = 0.1f;
constexpr unsigned kObstacleFilter = 7;
constexpr f32 kObstacleMargin = 0.08f;
constexpr f32 kHeadOnWall = -0.95f;
constexpr f32 kDefaultMinPitch = 1.0472f;
constexpr f32 kDefaultMaxPitch = 2.26893f;

f32 Wrap(f32 x) { return CameraAim::WrapOnce(x); }

f32 PositiveAngle(f32 a) { return a < 0.0f ? a + kTwoPi : a; }

// Weights the frame's axes by x, y and z and leaves out its position, so the result is an offset
// to add to a point.
V_t Along(const Mtx_t& m, f32 x, f32 y, f32 z) {
  return V_t{m.m[0][0] * x + m.m[1][0] * y + m.m[2][0] * z, m.m[0][1] * x + m.m[1][1] * y + m.m[2][1] * z,
             m.m[0][2] * x + m.m[1][2] * y + m.m[2][2] * z};
}

}  // namespace

// Corrects by one turn at most: 4 becomes about -2.28, but 10 becomes about 3.72, still beyond pi.
// Sums of angles are therefore wrapped in parts.
f32 CameraAim::WrapOnce(f32 x) {
  if (x > kPi) return x - kTwoPi;
  if (x < -kPi) return x + kTwoPi;
  return x;
}

// The body must not be null, since the history is seeded from its position here.
CameraAim::CameraAim(const Mtx_t& start, PersonSim* body) : BaseCamera(start), mpBody(body) {
  mnTypeId = kTypeId;
  mpDesc = CamAimDesc_Find();
  mfPitch = kHalfPi;
  if (mpCamera != nullptr) {
    mpCamera->cam.type = CAM_OFFSET_EYE;
    mpCamera->cam.angleXZ = kHalfPi;
  }
  for (V_t& h : mavHistory) h = body->mvPos;
  mbHistoryStale = 1;
}

bool CameraAim::IsTalmyrType(int id) { return static_cast<u32>(id) == kTypeId || BaseCamera::IsTalmyrType(id); }

// The body's present facing becomes the centre of the yaw limits; the limits themselves stay as
// they were.
void CameraAim::Reset(int) {
  mnBoneType = 0;
  mnBoneIndex = 0;
  mfPitch = kHalfPi;
  mnTurnDirection = 0;
  mnShoulderSide = 1;
  mfBaseYaw = PositiveAngle(mpBody->mfAngle);
  mfYawOffset = 0;
  mbHistoryStale = 1;
}

// Type 0 selects the player matrix instead of a bone. The index is looked up here once because
// FrameOfView needs it each frame to turn the bone.
void CameraAim::SetBoneIndex(int boneType) {
  mnBoneType = boneType;
  if (const Character* character = mpBody->mpCharacter; character != nullptr && boneType != 0) {
    if (const int index = character->FindBoneIndexByType(boneType); index >= 0) mnBoneIndex = index;
  }
  mnTurnDirection = 0;
  mnShoulderSide = 1;
  mbHistoryStale = 1;
}

// Two pitch limits of 0 switch the limits off and restore the defaults. Otherwise the yaw range is
// centred on the body's present facing, and yawNegative is a positive size: 0.5 allows half a
// radian to that side.
void CameraAim::SetCameraAimLimits(float minPitch, float maxPitch, float yawNegative, float yawPositive) {
  if (minPitch == 0.0f && maxPitch == 0.0f) {
    mpDesc->minpitch = kDefaultMinPitch;
    mpDesc->maxpitch = kDefaultMaxPitch;
    mfYawLimitNegative = 0;
    mfYawLimitPositive = 0;
    mfYawOffset = 0;
    mbLimitsOn = 0;
    return;
  }
  mfBaseYaw = PositiveAngle(mpBody->mfAngle);
  mpDesc->minpitch = minPitch;
  mpDesc->maxpitch = maxPitch;
  mfYawLimitNegative = yawNegative;
  mfYawLimitPositive = yawPositive;
  mfYawOffset = 0;
  mbLimitsOn = 1;
}

void CameraAim::UpdateYaw(PlayerInput* input, float dt) {
  Cam& cam = mpCamera->cam;
  const f32 related = mpDesc->relatedangle * static_cast<f32>(mnShoulderSide);
  if (input == nullptr) {
    // The body follows the view, which the lock-on may have turned.
    mpBody->SetAngle(cam.angleY - related - kYawBias, 1);
    return;
  }
  // Cubing keeps the sign and softens small deflections. A stick at 0.4 gives 0.064 and stays in
  // the dead zone, while 0.5 gives 0.125 and turns.
  const f32 s = input->mfStickX * input->mfStickX * input->mfStickX;
  if (std::fabs(s) <= kStickThreshold) {
    // With the stick at rest the body leads, so a turn made elsewhere carries the view along.
    cam.angleY = mpBody->mfAngle + related + kYawBias;
    return;
  }
  const f32 facing = Wrap(mpBody->mfAngle);
  const f32 turn = dt * s * mpDesc->turnspeed;
  f32 next;
  if (mbLimitsOn != 0) {
    // The offset sums the stick's turns since the limits were set. With base 1.0, a positive limit
    // of 0.5 and an offset of 0.45, a turn of 0.1 is cut to 0.5 and the body faces 1.5.
    mfYawOffset += turn;
    if (mfYawOffset > mfYawLimitPositive) {
      next = Wrap(mfYawLimitPositive + mfBaseYaw);
      mfYawOffset = mfYawLimitPositive;
    } else if (mfYawOffset < -mfYawLimitNegative) {
      next = Wrap(mfBaseYaw - mfYawLimitNegative);
      mfYawOffset = -mfYawLimitNegative;
    } else {
      next = Wrap(facing + Wrap(turn));
    }
  } else {
    next = facing + Wrap(turn);
  }
  mpBody->SetAngle(next, 1);
  cam.angleY = next + Wrap(related + kYawBias);
  // Kept while the stick rests, so the obstacle probe remembers the last turn.
  mnTurnDirection = s >= 0.0f ? 1 : -1;
}

// The bone's frame in the world (the bone turned to the pitch first), or the
// player matrix without a bone.
void CameraAim::FrameOfView(Mtx_t* m) {
  Character* character = mpBody->mpCharacter;
  if (mnBoneType != 0 && character != nullptr) {
    V_t axis{1, 0, 0};
    // A pitch of half pi leaves the bone unturned; a pitch of 1.37 turns it by about 0.2.
    character->SetBoneRotation(static_cast<unsigned>(mnBoneIndex), 0, &axis, kHalfPi - mfPitch, 0.0f);
    if (const Mtx_t* bone = character->GetBoneByType(mnBoneType); bone != nullptr) {
      PSMTX44Concat(bone->m, mpBody->mMtx.m, m->m);
      return;
    }
  }
  *m = mPlayerMtx;
}

void CameraAim::Update(PlayerInput* input, float dt) {
  if (mpCamera == nullptr || mpBody == nullptr) return;
  if (mbLocked != 0 && mbForcedUpdate == 0) return;
  if (dt == 0.0f) return;
  Cam& cam = mpCamera->cam;
  UpdateYaw(input, dt);

  if (input != nullptr) mfPitch += dt * mpDesc->pitchspeed * input->mfStickY * input->mfStickY * input->mfStickY;
  mfPitch = Wrap(mfPitch);
  cam.angleXZ = mfPitch;
  if (mfPitch > mpDesc->maxpitch) mfPitch = cam.angleXZ = mpDesc->maxpitch;
  if (mfPitch < mpDesc->minpitch) mfPitch = cam.angleXZ = mpDesc->minpitch;

  Mtx_t m;
  FrameOfView(&m);
  const f32 k = static_cast<f32>(mnShoulderSide);
  const V_t t = Row(m, 3);
  // The shoulder side flips the second component, which mirrors the focus and the camera to the
  // other shoulder.
  const V_t fo = Along(m, mpDesc->focuspos[0], mpDesc->focuspos[1] * k, mpDesc->focuspos[2]);
  const V_t focus{t.x + fo.x, t.y + fo.y, t.z + fo.z};
  const V_t offset = Along(m, mpDesc->campos[0], mpDesc->campos[1] * k, mpDesc->campos[2]);
  const V_t side = Row(m, 1);
  // The lean moves only the end of the probe, by the sign of the last turn; the camera's own place
  // is computed without it.
  const f32 lean = 0.2f * static_cast<f32>(mnTurnDirection);
  const V_t end{focus.x + offset.x + side.x * lean, focus.y + offset.y + side.y * lean,
                focus.z + offset.z + side.z * lean};

  f32 fraction = 0;
  V_t normal{0, 0, 0};
  V_t placed{focus.x + offset.x, focus.y + offset.y, focus.z + offset.z};
  if (HavokPhysics::DoRayCast(&focus, &end, kObstacleFilter, &fraction, &normal, nullptr) != 0 && fraction > 0.0f) {
    // The margin is a share of the ray, not a distance: a hit at 0.5 puts the camera at 0.42 of
    // its offset.
    const f32 f = fraction - kObstacleMargin;
    placed = {focus.x + offset.x * f, focus.y + offset.y * f, focus.z + offset.z * f};
    if (fraction < mpDesc->switchratio) {
      V_t v{end.x - focus.x, 0.0f, end.z - focus.z};
      const f32 length = std::sqrt(v.x * v.x + v.z * v.z);
      // The cosine is below -0.95 when the ray meets the wall within about 18 degrees of head-on.
      // With the side at 1 and the last turn -1, the side becomes -1, which then matches the turn
      // and stops a switch back in the next frame.
      if (length > 0.0f && (normal.x * v.x + normal.z * v.z) / length < kHeadOnWall &&
          mnShoulderSide != mnTurnDirection) {
        mnShoulderSide = -mnShoulderSide;
      }
    }
  }

  // The first place after the camera takes the view (or is reset) fills the
  // smoothing: its view starts over the shoulder, not down at the feet or
  // where the last aim left it, flying in.
  if (mbHistoryStale != 0) {
    mbHistoryStale = 0;
    for (V_t& h : mavHistory) h = placed;
  }
  // Shifted from the back, so that no place is overwritten before it is copied.
  for (int i = kHistory - 1; i > 0; --i) mavHistory[i] = mavHistory[i - 1];
  mavHistory[0] = placed;
  V_t mean{0, 0, 0};
  for (const V_t& h : mavHistory) mean = {mean.x + h.x, mean.y + h.y, mean.z + h.z};
  cam.look = {mean.x / kHistory, mean.y / kHistory, mean.z / kHistory};
  // The shake comes after pitch and yaw are settled and before the matrix is computed, so it shows
  // in this frame; mfPitch itself stays unshaken.
  ShakeUpdate(nullptr, dt);
  UpdateMtx();
}
