/*
 * Turns a camera description into a world matrix and a projection matrix, and copies descriptions
 * between kinds. Cam_Mtx first lets Cam_CalcEye place the eye, then builds the matrix from the eye
 * and rotation or through Cam_LookAt, so asking for a matrix can write to the camera. The CamGame
 * functions wrap the same steps and carry a projection alongside.
 */
#include "core/cam.h"

#include <cmath>

#include "core/snipheap.h"
#include "core/vecops.h"

namespace {

void IdentityMtx(Mtx_t* m) { PSMTX44Identity(m->m); }

using vecops::Cross;
using vecops::Dot;

}  // namespace

int Cam_Init(Cam* cam, f32 x, f32 y, f32 z) {
  cam->type = CAM_ORBIT;
  cam->look = V_t{x, y, z};
  cam->eye = V_t{0.0f, 0.0f, 0.0f};
  cam->rot = Q_t{0.0f, 0.0f, 0.0f, 0.0f};
  cam->roll = 0.0f;
  cam->dist = 1000.0f;
  cam->angleY = 0.0f;
  cam->angleXZ = 0.0f;
  cam->nearClip = 1.0f;
  cam->farClip = 4000.0f;
  cam->fovY = 34.516f;
  cam->aspect = 1.333333f;
  // With both angles 0 the sine of angleXZ is 0 and its cosine 1, so the eye lands at (x, y +
  // 1000, z).
  const int result = Cam_CalcEye(cam);
  for (u32& word : cam->spare) word = 0;
  return result;
}

int Cam_CalcEye(Cam* cam) {
  const f32 sXZ = std::sin(cam->angleXZ), cXZ = std::cos(cam->angleXZ);
  const f32 sY = std::sin(cam->angleY), cY = std::cos(cam->angleY);
  switch (cam->type) {
    case CAM_ORBIT:
      cam->eye = V_t{cam->look.x + cam->dist * (sXZ * sY), cam->look.y + cam->dist * cXZ,
                     cam->look.z + cam->dist * (sXZ * cY)};
      return 0;
    case CAM_OFFSET_EYE:
      // cos angleY pairs with x here, the other way round from the orbit.
      cam->eye = V_t{cam->look.x - 0.2f * (sXZ * cY), cam->look.y - 0.2f * cXZ, cam->look.z - 0.2f * (sXZ * sY)};
      return 0;
    // The eye stays as given; the 1 makes Cam_Mtx build from rot, so look and roll play no part.
    case CAM_EYE_ROTATION:
      return 1;
    default:
      return 0;
  }
}

void Cam_LookAt(Cam* cam, Mtx_t* out) {
  V_t z{cam->eye.x - cam->look.x, cam->eye.y - cam->look.y, cam->eye.z - cam->look.z};
  const f32 len = V_Norm(&z);  // an eye on the target gives (1, 0, 0)

  // Straight up or down, the world Y axis cannot serve as the reference up.
  const V_t u0 = std::fabs(z.y) > 0.99f ? V_t{0.0f, 0.0f, 1.0f} : V_t{0.0f, 1.0f, 0.0f};
  // Rodrigues: u0 turned about z by the roll.
  const f32 c = std::cos(cam->roll), s = std::sin(cam->roll);
  const f32 along = (1.0f - c) * Dot(z, u0);
  const V_t zu = Cross(z, u0);
  V_t u{u0.x * c + z.x * along + zu.x * s, u0.y * c + z.y * along + zu.y * s, u0.z * c + z.z * along + zu.z * s};
  V_Norm(&u);

  // u need not be perpendicular to z, so the right axis comes from both and the up axis is then
  // rebuilt from z and right. Using u itself as the up row would skew the matrix.
  V_t x = Cross(u, z);
  V_Norm(&x);
  V_t y = Cross(z, x);
  V_Norm(&y);

  const V_t rows[4] = {x, y, z, cam->eye};
  for (int r = 0; r < 4; ++r) {
    out->m[r][0] = rows[r].x;
    out->m[r][1] = rows[r].y;
    out->m[r][2] = rows[r].z;
    out->m[r][3] = r == 3 ? 1.0f : 0.0f;
  }

  if (cam->type == CAM_EYE_TARGET) {
    cam->dist = len;
    cam->angleY = std::atan2(-z.x, -z.z);
    cam->angleXZ = std::atan2(0.5f * (y.x + y.z), y.y);
  }
}

void Cam_Mtx(Cam* cam, Mtx_t* out) {
  if (Cam_CalcEye(cam) == 1) {
    Mtx_QV(out, &cam->rot, &cam->eye);
  } else {
    Cam_LookAt(cam, out);
  }
}

void Cam_Perspective(const Cam* cam, Mtx_t* out) {
  // The factor turns degrees into radians: 34.516 degrees gives a half angle near 0.3012 and a
  // cotangent near 3.22, or 2.41 once divided by an aspect of 4:3. fovY and aspect must not be 0,
  // and near and far must differ.
  const f32 a = 0.5f * cam->fovY * 0.017453292f;
  const f32 cot = std::cos(a) / std::sin(a);
  const f32 n = cam->nearClip, f = cam->farClip;
  for (auto& row : out->m)
    for (f32& e : row) e = 0.0f;
  out->m[0][0] = cot / cam->aspect;
  out->m[1][1] = cot;
  out->m[2][2] = -n / (f - n);
  out->m[2][3] = -(f * n) / (f - n);
  out->m[3][2] = -1.0f;
}

void Cam_CopyWithConvert(Cam* dst, const Cam* src) {
  if (src->type == dst->type) {
    *dst = *src;
    return;
  }
  if (src->type == CAM_EYE_TARGET_FIXED) {
    *dst = *src;
    // This kind becomes CAM_EYE_TARGET whatever dst was; the other paths leave dst's type as it
    // was.
    dst->type = CAM_EYE_TARGET;
    return;
  }
  // Built on a copy: src stays as it is, refreshes included.
  Cam from = *src;
  Mtx_t m;
  Cam_Mtx(&from, &m);
  dst->eye = V_t{m.m[3][0], m.m[3][1], m.m[3][2]};
  dst->look = V_t{dst->eye.x - m.m[2][0], dst->eye.y - m.m[2][1], dst->eye.z - m.m[2][2]};
  dst->rot = Q_t{0.0f, 0.0f, 0.0f, 0.0f};
  dst->roll = src->roll;
  dst->dist = src->dist;
  dst->angleY = src->angleY;
  dst->angleXZ = src->angleXZ;
  dst->nearClip = src->nearClip;
  dst->farClip = src->farClip;
  dst->fovY = src->fovY;
  // Cam_Perspective divides by the aspect, so zero or a negative value becomes a small positive
  // one.
  dst->aspect = src->aspect > 0.0f ? src->aspect : 0.0001f;
}

CamGame* CamGame_New(f32 x, f32 y, f32 z) {
  auto* cam = static_cast<CamGame*>(_Mem_AllocAlign(sizeof(CamGame), ALIGN_128));
  if (cam != nullptr) CamGame_Init(cam, x, y, z);
  return cam;
}

void CamGame_Delete(CamGame* cam) { Mem_Free(cam); }

void CamGame_Init(CamGame* cam, f32 x, f32 y, f32 z) {
  Cam_Init(&cam->cam, x, y, z);
  IdentityMtx(&cam->proj);
}

void CamGame_Copy(CamGame* dst, const CamGame* src) { *dst = *src; }

void CamGame_Copy(CamGame* dst, const Cam* src) {
  dst->cam = *src;
  IdentityMtx(&dst->proj);
}

void CamGame_CopyWithConvert(CamGame* dst, const CamGame* src) {
  Cam_CopyWithConvert(&dst->cam, &src->cam);
  dst->proj = src->proj;
}

void CamGame_Mtx(CamGame* cam, Mtx_t* out) { Cam_Mtx(&cam->cam, out); }

// Writes to out alone; cam->proj changes only if the caller passes its address.
void CamGame_Perspective(CamGame* cam, Mtx_t* out) { Cam_Perspective(&cam->cam, out); }
