// The start of a 3-D golden frame: a scene's own camera aimed from eye at
// target, the whole viewport, the scene started and light 0 shining from a
// direction.
#pragma once

#include "core/cam.h"
#include "render/core/scene.h"
#include "render/gl/gl.h"

struct GoldenLight {
  f32 colour[4];
  f32 direction[4];  // w = 0: directional
};

inline void StartSceneFrame(Scene* scene, const V_t& eye, const V_t& target, const GoldenLight& light,
                            f32 fovY = 45.0f) {
  Cam& cam = scene->ownCamera.cam;
  cam.type = CAM_EYE_TARGET;
  cam.eye = eye;
  cam.look = target;
  cam.fovY = fovY;
  Scene_SetViewport(scene, 0, 0, 640, 480);
  Scene_Render(scene);
  glLightfv(0, GL_DIFFUSE, light.colour);
  glLightfv(0, GL_POSITION, light.direction);
  glEnable(GL_LIGHT0);
}
