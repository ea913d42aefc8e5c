/*
 * Holds the camera record, adds shake to it, computes its camera-to-world matrix and tests whether
 * the player can be seen. A derived camera changes the record, then calls ShakeUpdate and last
 * UpdateMtx, because the matrix shows a change only once it is recomputed. The record may be null,
 * so the methods that use it check first.
 */
#include "player/basecamera.h"

#include "core/vecops.h"
#include "physics/havokphysics.h"
#include "player/cameradescs.h"

namespace {

// The shake's offsets: -1 to 1 in steps of 0.02, from a generator of the
// cameras' own so that a recorded play shakes the same way every time.
u32 sShakeSeed = 12345u;

// The unsigned seed wraps on overflow by design, and its upper bits are used because the low ones
// repeat sooner. The remainder is 0 to 100: 0 gives -1, 50 gives 0 and 75 gives 0.5.
f32 ShakeOffset() {
  sShakeSeed = sShakeSeed * 1103515245u + 12345u;
  const int r = static_cast<int>((sShakeSeed >> 16) % 101u);
  return 0.02f * static_cast<f32>(r - 50);
}

}  // namespace

BaseCamera::BaseCamera(const Mtx_t& start) : mPlayerMtx(start), mpBaseDesc(BaseCamDesc_Find()) {
  mpCamera = CamGame_New(start.m[3][0], start.m[3][1], start.m[3][2]);
  if (mpCamera == nullptr) return;
  mpCamera->proj = Mtx_t{};
  for (int i = 0; i < 4; ++i) mpCamera->proj.m[i][i] = 1.0f;
  mpCamera->cam.nearClip = mpBaseDesc->near;
  mpCamera->cam.fovY = mpBaseDesc->fov / mpCamera->cam.aspect;
  UpdateMtx();
}

BaseCamera::~BaseCamera() {
  if (mpCamera != nullptr) CamGame_Delete(mpCamera);
}

void BaseCamera::UpdateMtx() {
  if (mpCamera != nullptr) CamGame_Mtx(mpCamera, &mpCamera->proj);
}

const Mtx_t* BaseCamera::GetCamToWorldMtx() const { return mpCamera != nullptr ? &mpCamera->proj : nullptr; }

void BaseCamera::ShakeUpdate(const V_t* eye, float dt) {
  if (mpCamera == nullptr) return;
  Cam& cam = mpCamera->cam;
  if (mfShakeTime > 0.0f) {
    if (cam.type == CAM_EYE_TARGET && eye != nullptr) {
      const f32 x = ShakeOffset(), y = ShakeOffset(), z = ShakeOffset();
      cam.eye = {eye->x + mfShakeMagnitude * x, eye->y + mfShakeMagnitude * y, eye->z + mfShakeMagnitude * z};
    } else if (cam.type == CAM_OFFSET_EYE) {
      // Angles are shaken on top of their present values, while the eye above is rebuilt from its
      // unshaken place. A camera that does not set its angles anew each frame will drift.
      cam.angleXZ += 0.1f * mfShakeMagnitude * ShakeOffset();
      cam.angleY += 0.1f * mfShakeMagnitude * ShakeOffset();
    }
    mfShakeTime -= dt;
  } else if (cam.type == CAM_EYE_TARGET && eye != nullptr) {
    cam.eye = *eye;
  }
}

// Both lines must be clear; one blocked line is enough to fail. The heights are measured along the
// player's own up axis, which is taken to have unit length.
bool BaseCamera::SeesPlayer(const V_t& eye) const {
  const V_t feet = vecops::MtxRow(mPlayerMtx, 3);
  const V_t up = vecops::MtxRow(mPlayerMtx, 1);
  for (const f32 height : {kChestHeight, kHeadHeight}) {
    const V_t point = vecops::Add(feet, vecops::Scale(up, height));
    f32 fraction = 1.0f;
    if (HavokPhysics::DoRayCastFixed(&point, &eye, kSightFilter, &fraction, nullptr) != 0) return false;
  }
  return true;
}
