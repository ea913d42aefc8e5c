#include "player/camerafixed.h"

#include <cmath>

#include "core/vecops.h"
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

// v with its part along the unit axis taken away.
V_t Across(const V_t& v, const V_t& axis) { return Add(v, Scale(axis, -Dot(v, axis))); }

// v turned about the unit axis by the angle whose cosine and sine are given.
V_t Turned(const V_t& v, const V_t& axis, f32 c, f32 s) {
  return Add(Add(Scale(v, c), Scale(Cross(axis, v), s)), Scale(axis, Dot(axis, v) * (1.0f - c)));
}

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
  Mtx_t frame = mPlayerMtx;
  const V_t up = MtxRow(mPlayerMtx, 1);
  const V_t at = MtxRow(mPlayerMtx, 3);
  const V_t offset = Across(Add(Scale(MtxRow(mPlayerMtx, 2), mfEyeForward), Scale(MtxRow(mPlayerMtx, 0), mfEyeLeft)), up);
  const V_t toEye = Across(Sub(eye, at), up);
  const f32 offsetLength = LenSq(offset);
  const f32 toEyeLength = LenSq(toEye);
  if (offsetLength < kNoBearing || toEyeLength < kNoBearing) return frame;
  const f32 norm = 1.0f / std::sqrt(offsetLength * toEyeLength);
  const f32 c = Dot(offset, toEye) * norm;
  const f32 s = Dot(Cross(offset, toEye), up) * norm;
  for (int r = 0; r < 3; ++r) SetMtxRow(&frame, r, Turned(MtxRow(mPlayerMtx, r), up, c, s), frame.m[r][3]);
  return frame;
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
    // A player at rest, the stick let go, has the view settle behind it.
    const bool atRest = input != nullptr && input->mfStickMagnitude == 0.0f && mfPlayerSpeed < kAtRestSpeed;
    const Mtx_t frame = atRest ? mPlayerMtx : TrailingFrame(cam.eye);
    const V_t look = Offset(frame, mfLookAtLeft, mfLookAtUp, mfLookAtForward);
    const V_t eye = Offset(frame, mfEyeLeft, mfEyeUp, mfEyeForward);
    const f32 k = dt / mfLagTime;
    cam.look = {cam.look.x + k * (look.x - cam.look.x), cam.look.y + k * (look.y - cam.look.y),
                cam.look.z + k * (look.z - cam.look.z)};
    cam.eye = {cam.eye.x + k * (eye.x - cam.eye.x), cam.eye.y + k * (eye.y - cam.eye.y),
               cam.eye.z + k * (eye.z - cam.eye.z)};
  } else {
    cam.look = LookAtGoal();
    cam.eye = EyeGoal();
  }
  UpdateMtx();
}
