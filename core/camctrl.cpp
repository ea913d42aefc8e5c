/*
 * Steers a CamGame from an Input, by mouse gestures or in first-person style. Both modes take the
 * camera's axes from its current matrix, then move the target and change the angles and distance
 * of what is from then on an orbit camera. The eye is not recomputed after the move, so it catches
 * up when the matrix is next built.
 */
#include "core/camctrl.h"

#include <algorithm>

#include "core/snipheap.h"

namespace {

// The camera's right and backward axes (rows 0 and 2 of its world matrix);
// with flatten, projected on the ground plane. Both normalised.
void CameraAxes(CamGame* cam, bool flatten, V_t* right, V_t* back) {
  Mtx_t m;
  CamGame_Mtx(cam, &m);
  *right = V_t{m.m[0][0], flatten ? 0.0f : m.m[0][1], m.m[0][2]};
  *back = V_t{m.m[2][0], flatten ? 0.0f : m.m[2][1], m.m[2][2]};
  V_Norm(right);
  V_Norm(back);
}

V_t Combine(f32 ka, const V_t& a, f32 kb, const V_t& b) {
  return V_t{ka * a.x + kb * b.x, ka * a.y + kb * b.y, ka * a.z + kb * b.z};
}

}  // namespace

CamCtrl* CamCtrl_New(CamGame* cam, Input* input) {
  auto* ctrl = static_cast<CamCtrl*>(_Mem_Alloc(sizeof(CamCtrl)));
  if (ctrl == nullptr) return nullptr;
  ctrl->type = CAMCTRL_TYPE_MOUSE;
  ctrl->cam = cam;
  ctrl->input = input;
  return ctrl;
}

void CamCtrl_Delete(CamCtrl* ctrl) { Mem_Free(ctrl); }

void CamCtrl_SetType(CamCtrl* ctrl, unsigned int type) { ctrl->type = type; }

void CamCtrl_Update(CamCtrl* ctrl, float dt) {
  if (ctrl->type == CAMCTRL_TYPE_FPS) {
    CamCtrl_Update_Fps(ctrl, dt);
  } else {
    CamCtrl_Update_Mouse(ctrl, dt);
  }
}

void CamCtrl_Update_Mouse(CamCtrl* ctrl, float dt) {
  Cam& cam = ctrl->cam->cam;
  const Input& in = *ctrl->input;
  V_t right, back;
  // Has to come before dist is read: building the matrix refreshes dist for a CAM_EYE_TARGET
  // camera, and panning scales by it.
  CameraAxes(ctrl->cam, true, &right, &back);
  const f32 t = std::max(dt, CAMCTRL_MOUSE_MIN_DT);
  const f32 dx = in.axes[0].delta, dy = in.axes[1].delta;
  const u32 held = in.held;

  // At most one gesture a frame, the first that matches.
  V_t move{0.0f, 0.0f, 0.0f};
  f32 dY = 0.0f, dXZ = 0.0f, dDist = 0.0f;
  // Tested first, since the zoom branch below would otherwise take the pair.
  if ((held & CAMCTRL_BUTTON_PAN) && (held & CAMCTRL_BUTTON_ZOOM)) {
    move.y = 3.0f * (0.04f * dy) * cam.dist;
  } else if (held & CAMCTRL_BUTTON_ORBIT) {
    dY = 5.0f * (0.15f * dx);
    dXZ = 5.0f * (0.15f * -dy);
  } else if (held & CAMCTRL_BUTTON_ZOOM) {
    dDist = 5.0f * (2.0f * -dy);
  } else if (held & CAMCTRL_BUTTON_PAN) {
    move = Combine(3.0f * (0.04f * dx) * cam.dist, right, 3.0f * (0.04f * -dy) * cam.dist, back);
  }

  cam.type = CAM_ORBIT;
  // At dist 1000 and t 0.02, a horizontal pan delta of 1 moves the target 0.12 * 1000 * 5 * 0.02 =
  // 12 units.
  cam.look = Combine(1.0f, cam.look, t * 5.0f, move);
  cam.angleY += 2.0f * dY * t;
  cam.dist += 2.0f * dDist * t;
  // Orbiting stops at the tilt limits; a camera the game left beyond them
  // only moves back toward them.
  const f32 angleXZ = cam.angleXZ + 2.0f * dXZ * t;
  if (dXZ > 0.0f) {
    // From 1.56 a step of 0.03 stops at 1.5707964; from 2.0 the same step leaves 2.0.
    cam.angleXZ = std::max(cam.angleXZ, std::min(angleXZ, CAMCTRL_ORBIT_MAX_XZ));
  } else if (dXZ < 0.0f) {
    cam.angleXZ = std::min(cam.angleXZ, std::max(angleXZ, CAMCTRL_ORBIT_MIN_XZ));
  }
  constexpr f32 kTwoPi = 6.2831855f;
  // One turn is added or taken, enough while a frame turns less than a full circle: -0.03 becomes
  // about 6.2532.
  if (cam.angleY < 0.0f) {
    cam.angleY += kTwoPi;
  } else if (cam.angleY > kTwoPi) {
    cam.angleY -= kTwoPi;
  }
}

void CamCtrl_Update_Fps(CamCtrl* ctrl, float dt) {
  Cam& cam = ctrl->cam->cam;
  const Input& in = *ctrl->input;
  V_t right, back;
  CameraAxes(ctrl->cam, false, &right, &back);
  const V_t move = Combine(0.1f * in.axes[0].cur, right, 0.1f * in.axes[1].cur, back);
  cam.type = CAM_ORBIT;
  cam.dist = 0.1f;  // the eye hovers just off the target
  cam.look = Combine(1.0f, cam.look, dt, move);
  cam.angleY += 2.0f * -in.axes[2].cur * dt;
  // With angleXZ between 0 and pi, a positive axis 3 lifts the eye over the target and tips the
  // view down.
  cam.angleXZ += 2.0f * -in.axes[3].cur * dt;
}
