#include "player/camerafixed.h"

#include <cmath>

#include "core/vecops.h"
#include "host/physics/rigidbody.h"
#include "physics/havokphysics.h"
#include "player/cameradescs.h"
#include "player/playerinput.h"

namespace {

using vecops::Add;
using vecops::Cross;
using vecops::Dot;
using vecops::LenSq;
using vecops::MtxRow;
using vecops::Scale;
using vecops::SetMtxRow;
using vecops::Sub;

constexpr f32 kNoBearing = 1e-4f;   // squared horizontal length below which a direction has no bearing
constexpr f32 kAtRestSpeed = 0.1f;  // metres a second below which the player stands still
// The fastest the view swings round a player at rest, in radians a second:
// half round him in about a second and a half, slow enough to follow.
constexpr f32 kSettleTurnRate = 2.0f;
// The line of sight is cast from this height on the player's upright line
// (his chest) to the viewpoint, against the world's fixed bodies, on the
// camera's collision layer; the viewpoint keeps this far short of what it
// meets, so that the near plane stays on the player's side of it.
constexpr f32 kSightHeight = 1.2f;
constexpr unsigned kSightFilter = 44;  // layer_camera, no group
constexpr f32 kSightClearance = 0.6f;
constexpr int kSightHits = 4;
// Below this many metres a pull-in that has eased off is over.
constexpr f32 kPullInOver = 1e-3f;

// v with its part along the unit axis taken away.
V_t Across(const V_t& v, const V_t& axis) { return Add(v, Scale(axis, -Dot(v, axis))); }

// v turned about the unit axis by the angle whose cosine and sine are given.
V_t Turned(const V_t& v, const V_t& axis, f32 c, f32 s) {
  return Add(Add(Scale(v, c), Scale(Cross(axis, v), s)), Scale(axis, Dot(axis, v) * (1.0f - c)));
}

// v turned about the unit axis by the angle a.
V_t TurnedBy(const V_t& v, const V_t& axis, f32 a) { return Turned(v, axis, std::cos(a), std::sin(a)); }

V_t Offset(const Mtx_t& m, f32 left, f32 up, f32 forward) {
  V_t p{m.m[3][0], m.m[3][1], m.m[3][2]};
  p.x += m.m[2][0] * forward + m.m[1][0] * up + m.m[0][0] * left;
  p.y += m.m[2][1] * forward + m.m[1][1] * up + m.m[0][1] * left;
  p.z += m.m[2][2] * forward + m.m[1][2] * up + m.m[0][2] * left;
  return p;
}

}  // namespace

CameraFixed::CameraFixed(const Mtx_t& start) : BaseCamera(start) {
  mnTypeId = kTypeId;
  const FixedCameraDesc* desc = FixedCamDesc_Find();
  mfEyeLeft = desc->camleftoffset;
  mfEyeUp = desc->camupoffset;
  mfEyeForward = desc->camfwdoffset;
  mfLookAtLeft = desc->lookatleftoffset;
  mfLookAtUp = desc->lookatupoffset;
  mfLookAtForward = desc->lookatfwdoffset;
  mfLagTime = desc->LagTime;
  if (mpCamera != nullptr) mpCamera->cam.type = CAM_EYE_TARGET;
  SetCameraPosAndEye(nullptr);
}

bool CameraFixed::IsTalmyrType(int id) {
  return static_cast<u32>(id) == kTypeId || BaseCamera::IsTalmyrType(id);
}

V_t CameraFixed::EyeGoal() const { return Offset(mPlayerMtx, mfEyeLeft, mfEyeUp, mfEyeForward); }
V_t CameraFixed::LookAtGoal() const { return Offset(mPlayerMtx, mfLookAtLeft, mfLookAtUp, mfLookAtForward); }

// The player's frame turned about its up axis until the viewpoint's offset
// points from the player toward where the viewpoint is now. Without a
// bearing (the viewpoint's offset or the view straight above the player)
// the player's own frame.
Mtx_t CameraFixed::TrailingFrame(const V_t& eye) const {
  f32 c = 1.0f, s = 0.0f;
  if (!BearingOf(eye, &c, &s)) return mPlayerMtx;
  return TurnedFrame(c, s);
}

// The cosine and sine of the angle about the player's up axis from the
// viewpoint's offset to the direction of eye; false without a bearing.
bool CameraFixed::BearingOf(const V_t& eye, f32* c, f32* s) const {
  const V_t up = MtxRow(mPlayerMtx, 1);
  const V_t at = MtxRow(mPlayerMtx, 3);
  const V_t offset = Across(Add(Scale(MtxRow(mPlayerMtx, 2), mfEyeForward), Scale(MtxRow(mPlayerMtx, 0), mfEyeLeft)), up);
  const V_t toEye = Across(Sub(eye, at), up);
  const f32 offsetLength = LenSq(offset);
  const f32 toEyeLength = LenSq(toEye);
  if (offsetLength < kNoBearing || toEyeLength < kNoBearing) return false;
  const f32 norm = 1.0f / std::sqrt(offsetLength * toEyeLength);
  *c = Dot(offset, toEye) * norm;
  *s = Dot(Cross(offset, toEye), up) * norm;
  return true;
}

Mtx_t CameraFixed::TurnedFrame(f32 c, f32 s) const {
  Mtx_t frame = mPlayerMtx;
  const V_t up = MtxRow(mPlayerMtx, 1);
  for (int r = 0; r < 3; ++r) SetMtxRow(&frame, r, Turned(MtxRow(mPlayerMtx, r), up, c, s), frame.m[r][3]);
  return frame;
}

// The frame for a player at rest: the trailing frame turned toward the
// player's own by a step of at most kSettleTurnRate x dt (a lagging share of
// what is left below that), and the viewpoint and the point looked at are
// carried round the player's upright line by the same step. The view
// swings round him at its distance and height instead of cutting across
// (over his head, when he faces it).
Mtx_t CameraFixed::SettleFrame(f32 k, f32 dt) {
  f32 c = 1.0f, s = 0.0f;
  if (!BearingOf(mvEye, &c, &s)) return mPlayerMtx;
  const f32 left = std::atan2(s, c);
  f32 step = left * (k < 1.0f ? k : 1.0f);
  const f32 most = kSettleTurnRate * dt;
  if (step > most) step = most;
  if (step < -most) step = -most;
  const V_t up = MtxRow(mPlayerMtx, 1);
  const V_t at = MtxRow(mPlayerMtx, 3);
  mvEye = Add(at, TurnedBy(Sub(mvEye, at), up, -step));
  Cam& cam = mpCamera->cam;
  cam.look = Add(at, TurnedBy(Sub(cam.look, at), up, -step));
  const f32 angle = left - step;
  return TurnedFrame(std::cos(angle), std::sin(angle));
}

// The record's eye: the viewpoint, or, where the line of sight from the
// player's chest to it (and a clearance beyond) meets a fixed body, that far
// short of the body. A view pulled in cuts in at once and eases back out
// with the lag k (at once when rigid).
void CameraFixed::PlaceEye(f32 k) {
  Cam& cam = mpCamera->cam;
  const V_t from = Add(MtxRow(mPlayerMtx, 3), Scale(MtxRow(mPlayerMtx, 1), kSightHeight));
  const V_t sight = Sub(mvEye, from);
  const f32 length = std::sqrt(LenSq(sight));
  f32 needed = 0.0f;
  if (length > 0.0f) {
    const V_t dir = Scale(sight, 1.0f / length);
    const f32 reach = length + kSightClearance;
    const V_t to = Add(from, Scale(dir, reach));
    HavokPhysics::RayCastHitObject hits[kSightHits];
    const int n = HavokPhysics::DoRayCastList(&from, &to, kSightFilter, hits, kSightHits);
    // The hits come nearest first: the first of a fixed body counts.
    for (int i = 0; i < n; ++i) {
      if (hits[i].body == nullptr || hits[i].body->getMotionType() != hkpMotion::MOTION_FIXED) continue;
      const f32 free = hits[i].fraction * reach - kSightClearance;
      needed = length - (free > 0.0f ? free : 0.0f);
      break;
    }
    if (needed >= mfPulledIn || k >= 1.0f) {
      mfPulledIn = needed;
    } else {
      mfPulledIn += k * (needed - mfPulledIn);
      if (mfPulledIn < kPullInOver) mfPulledIn = 0.0f;
    }
    if (mfPulledIn > length) mfPulledIn = length;
    if (mfPulledIn > 0.0f) {
      cam.eye = Add(from, Scale(dir, length - mfPulledIn));
      return;
    }
  }
  mfPulledIn = 0.0f;
  cam.eye = mvEye;
}

void CameraFixed::SetCameraPosAndEye(const CamGame* view) {
  if (mpCamera == nullptr) return;
  if (view != nullptr) {
    mpCamera->cam.look = view->cam.look;
    mpCamera->cam.eye = view->cam.eye;
  } else {
    mpCamera->cam.look = LookAtGoal();
    mpCamera->cam.eye = EyeGoal();
  }
  mvEye = mpCamera->cam.eye;
  mfPulledIn = 0.0f;
  UpdateMtx();
}

void CameraFixed::Update(PlayerInput* input, float dt) {
  if (mbLocked != 0 || mpCamera == nullptr) return;
  Cam& cam = mpCamera->cam;
  if (mfLagTime > 0.0f) {
    // A lagging view follows where the player goes, not where the player
    // faces: its goals are taken in the frame that keeps the viewpoint's
    // bearing, so it comes round behind the player only as the player walks
    // away from it. Held in the player's own frame it would swing round
    // behind a player who turns, and the stick, read relative to the view,
    // would turn with it: a player steering sideways would spin on the spot
    // and one steering back would turn to face the camera and never walk.
    // A player at rest, the stick let go, has the view swing round behind
    // it.
    const f32 k = dt / mfLagTime;
    const bool atRest = input != nullptr && input->mfStickMagnitude == 0.0f && mfPlayerSpeed < kAtRestSpeed;
    const Mtx_t frame = atRest ? SettleFrame(k, dt) : TrailingFrame(mvEye);
    const V_t look = Offset(frame, mfLookAtLeft, mfLookAtUp, mfLookAtForward);
    const V_t eye = Offset(frame, mfEyeLeft, mfEyeUp, mfEyeForward);
    cam.look = {cam.look.x + k * (look.x - cam.look.x), cam.look.y + k * (look.y - cam.look.y),
                cam.look.z + k * (look.z - cam.look.z)};
    mvEye = {mvEye.x + k * (eye.x - mvEye.x), mvEye.y + k * (eye.y - mvEye.y), mvEye.z + k * (eye.z - mvEye.z)};
    PlaceEye(k);
  } else {
    cam.look = LookAtGoal();
    mvEye = EyeGoal();
    PlaceEye(1.0f);
  }
  UpdateMtx();
}
