// The debug camera flown by a recorded mouse through the platform layer, and
// the view it computed drawn by the graphics layer: a checkered ground with a
// red post on +X, a green one on +Z and a blue one at the origin.
#include <gtest/gtest.h>

#include <cmath>

#include "core/camctrl.h"
#include "core/snipsys_wii.h"
#include "host/input/pad.h"
#include "tests/render/goldenfixture.h"

namespace {

// Two idle frames, then: orbit right by 30 pixels, zoom in by 20 pixels,
// pan right by 20 pixels.
constexpr char kRecording[] =
    "- *2\n"
    "mouse=1,0 mbuttons=left *30\n"
    "mouse=0,1 mbuttons=right *20\n"
    "mouse=2,0 mbuttons=middle *10\n";

void Box(f32 x, f32 z, f32 half, f32 height) {
  const f32 x0 = x - half, x1 = x + half, z0 = z - half, z1 = z + half;
  glBegin(GX_QUADS);
  // Four sides and the top, counter-clockwise seen from outside.
  const f32 sides[4][4] = {{x0, z1, x1, z1}, {x1, z1, x1, z0}, {x1, z0, x0, z0}, {x0, z0, x0, z1}};
  for (const auto& s : sides) {
    glVertex3f(s[0], 0, s[1]);
    glVertex3f(s[2], 0, s[3]);
    glVertex3f(s[2], height, s[3]);
    glVertex3f(s[0], height, s[1]);
  }
  glVertex3f(x0, height, z1);
  glVertex3f(x1, height, z1);
  glVertex3f(x1, height, z0);
  glVertex3f(x0, height, z0);
  glEnd();
}

void DrawWorld(CamGame* cam) {
  Mtx_t proj, world, view;
  CamGame_Perspective(cam, &proj);
  CamGame_Mtx(cam, &world);
  Mtx_FastInverse(&view, &world);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(&proj.m[0][0]);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(&view.m[0][0]);
  glEnable(GL_DEPTH_TEST);
  for (int row = -5; row < 5; ++row) {
    for (int col = -5; col < 5; ++col) {
      const bool light = ((row + col) & 1) != 0;
      glColor4f(light ? 0.85f : 0.35f, light ? 0.85f : 0.4f, light ? 0.8f : 0.35f, 1);
      const f32 x0 = 2.0f * static_cast<f32>(col), z0 = 2.0f * static_cast<f32>(row);
      glBegin(GX_QUADS);
      glVertex3f(x0, 0, z0 + 2);
      glVertex3f(x0 + 2, 0, z0 + 2);
      glVertex3f(x0 + 2, 0, z0);
      glVertex3f(x0, 0, z0);
      glEnd();
    }
  }
  glColor4f(0.9f, 0.15f, 0.1f, 1);
  Box(8, 0, 0.6f, 3);
  glColor4f(0.1f, 0.8f, 0.2f, 1);
  Box(0, 8, 0.6f, 3);
  glColor4f(0.15f, 0.3f, 0.95f, 1);
  Box(0, 0, 0.8f, 1.5f);
}

TEST_F(GoldenTest, DebugCameraFlownByARecordedMouse) {
  ASSERT_TRUE(host::Pad_UseRecordedText(kRecording, "debug camera"));
  System_Init(1, 1, 0, nullptr, 1, 1);
  CamGame* cam = CamGame_New(0, 0, 0);
  ASSERT_NE(cam, nullptr);
  cam->cam.dist = 25;
  cam->cam.angleXZ = 1.0f;
  cam->cam.angleY = 0.3f;
  cam->cam.farClip = 200;
  CamCtrl* ctrl = CamCtrl_New(cam, Sys_Mouse);
  ASSERT_NE(ctrl, nullptr);
  for (int frame = 0; frame < 62; ++frame) {
    System_Update(1.0f / 60);
    CamCtrl_Update(ctrl, 1.0f / 60);
  }
  // Orbit: 30 frames of 2 x (5 x 0.15 x 1) x 0.02. Zoom: 20 frames of
  // 2 x (5 x 2 x -1) x 0.02. Pan: 10 frames of 5 x 0.02 x 3 x 0.04 x 2 x 17
  // along the camera's right axis flattened, (cos angleY, 0, -sin angleY).
  EXPECT_NEAR(cam->cam.angleY, 0.3f + 0.9f, 1e-4f);
  EXPECT_NEAR(cam->cam.dist, 17.0f, 1e-4f);
  EXPECT_NEAR(cam->cam.look.x, 4.08f * std::cos(1.2f), 1e-3f);
  EXPECT_NEAR(cam->cam.look.z, -4.08f * std::sin(1.2f), 1e-3f);
  EXPECT_EQ(cam->cam.angleXZ, 1.0f);

  DrawWorld(cam);
  EXPECT_TRUE(Frame("debug_camera"));
  CamCtrl_Delete(ctrl);
  CamGame_Delete(cam);
  System_ShutDown();
}

}  // namespace
