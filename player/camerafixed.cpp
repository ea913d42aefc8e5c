#include "player/camerafixed.h"

#include "player/cameradescs.h"

namespace {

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

void CameraFixed::Update(PlayerInput*, float dt) {
  if (mbLocked != 0 || mpCamera == nullptr) return;
  Cam& cam = mpCamera->cam;
  const V_t look = LookAtGoal();
  const V_t eye = EyeGoal();
  if (mfLagTime > 0.0f) {
    const f32 k = dt / mfLagTime;
    cam.look = {cam.look.x + k * (look.x - cam.look.x), cam.look.y + k * (look.y - cam.look.y),
                cam.look.z + k * (look.z - cam.look.z)};
    cam.eye = {cam.eye.x + k * (eye.x - cam.eye.x), cam.eye.y + k * (eye.y - cam.eye.y),
               cam.eye.z + k * (eye.z - cam.eye.z)};
  } else {
    cam.look = look;
    cam.eye = eye;
  }
  UpdateMtx();
}
