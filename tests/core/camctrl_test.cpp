#include "core/camctrl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/debugcamkeys.h"
#include "core/snipheap.h"
#include "core/snipsys_wii.h"
#include "host/input/debugcammoves.h"
#include "host/input/pad.h"
#include "tests/core/mathtest.h"

namespace {

using mathtest::VNear;
using namespace host;

constexpr f32 kLevel = 1.5707964f;

// A level orbit camera 10 from the origin, its eye on +Z: right is +X and
// backward +Z.
class DebugCamera : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    CamGame_Init(&mCam, 0, 0, 0);
    mCam.cam.dist = 10;
    mCam.cam.angleXZ = 1.5707964f;
    mIn = Input{};
    mCtrl = CamCtrl_New(&mCam, &mIn);
    ASSERT_NE(mCtrl, nullptr);
  }
  void TearDown() override { CamCtrl_Delete(mCtrl); }

  void Mouse(u32 held, f32 dx, f32 dy, f32 dt = 1.0f / 60) {
    mIn.held = held;
    mIn.axes[0].delta = dx;
    mIn.axes[1].delta = dy;
    CamCtrl_Update(mCtrl, dt);
  }

  CamGame mCam;
  Input mIn;
  CamCtrl* mCtrl = nullptr;
};

TEST_F(DebugCamera, MouseGesturesTakeTheFirstMatchingButtons) {
  struct Case {
    const char* what;
    u32 held;
    f32 dx, dy, dt;
    V_t look;
    f32 dist, angleY, angleXZ;
  };
  const f32 level = 1.5707964f;
  const Case cases[] = {
      {"orbit", CAMCTRL_BUTTON_ORBIT, 10, 4, 1.0f / 60, {0, 0, 0}, 10, 0.3f, level - 0.12f},
      {"orbit wins over pan", CAMCTRL_BUTTON_ORBIT | CAMCTRL_BUTTON_PAN, 10, 4, 1.0f / 60, {0, 0, 0}, 10, 0.3f,
       level - 0.12f},
      {"a short frame counts as 0.02 s", CAMCTRL_BUTTON_ORBIT, 10, 4, 0.001f, {0, 0, 0}, 10, 0.3f, level - 0.12f},
      {"a long frame", CAMCTRL_BUTTON_ORBIT, 10, 0, 0.1f, {0, 0, 0}, 10, 1.5f, level},
      {"zoom", CAMCTRL_BUTTON_ZOOM, 3, -5, 1.0f / 60, {0, 0, 0}, 12, 0, level},
      {"pan in the ground plane", CAMCTRL_BUTTON_PAN, 10, 5, 1.0f / 60, {1.2f, 0, -0.6f}, 10, 0, level},
      {"pan and zoom: up and down only", CAMCTRL_BUTTON_PAN | CAMCTRL_BUTTON_ZOOM, 10, 5, 1.0f / 60, {0, 0.6f, 0},
       10, 0, level},
      {"no button", 0, 10, 5, 1.0f / 60, {0, 0, 0}, 10, 0, level},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    mCam.cam.type = CAM_EYE_TARGET_FIXED;
    mCam.cam.eye = V_t{0, 0, 10};
    Mouse(c.held, c.dx, c.dy, c.dt);
    EXPECT_EQ(mCam.cam.type, CAM_ORBIT);
    EXPECT_TRUE(VNear(mCam.cam.look, c.look));
    EXPECT_NEAR(mCam.cam.dist, c.dist, 1e-5f);
    EXPECT_NEAR(mCam.cam.angleY, c.angleY, 1e-5f);
    EXPECT_NEAR(mCam.cam.angleXZ, c.angleXZ, 1e-5f);
    TearDown();
  }
}

// A second of orbiting either way from any tilt ends within the limits: the
// eye stays over the target's level and short of straight above it. A tilt
// the game set beyond a limit is not snapped to it.
TEST_F(DebugCamera, OrbitingStopsAtTheTiltLimits) {
  struct Case {
    f32 from;
    f32 dy;  // mouse movement a frame: down (positive) lifts the eye
    f32 to;
  } const cases[] = {
      {1.0f, -20, CAMCTRL_ORBIT_MAX_XZ},    // down to level
      {kLevel, -20, CAMCTRL_ORBIT_MAX_XZ},  // at level, down: stays
      {1.0f, 20, CAMCTRL_ORBIT_MIN_XZ},     // up to just short of the top
      {0.01f, 20, 0.01f},                   // beyond the top limit already: stays
      {2.0f, -20, 2.0f},                    // below level already: no lower
      {2.0f, 1, 2.0f - 60 * 2 * 5 * 0.15f * 0.02f},  // and back up freely
  };
  for (const Case& c : cases) {
    SetUp();
    mCam.cam.angleXZ = c.from;
    for (int frame = 0; frame < 60; ++frame) Mouse(CAMCTRL_BUTTON_ORBIT, 0, c.dy);
    EXPECT_NEAR(mCam.cam.angleXZ, c.to, 1e-4f) << "from " << c.from << ", " << c.dy << " a frame";
    if (c.from > CAMCTRL_ORBIT_MIN_XZ && c.from <= kLevel) {
      Cam_CalcEye(&mCam.cam);
      EXPECT_GE(mCam.cam.eye.y, mCam.cam.look.y - 1e-4f);
    }
    TearDown();
  }
}

TEST_F(DebugCamera, MouseModeWrapsTheAzimuthOnceEvenAtRest) {
  struct Case {
    f32 before, after;
  };
  for (const Case& c : {Case{-0.1f, 6.1831855f}, Case{7.0f, 0.7168145f}, Case{13.0f, 6.7168145f}, Case{1, 1}}) {
    mCam.cam.angleY = c.before;
    Mouse(0, 0, 0);
    EXPECT_NEAR(mCam.cam.angleY, c.after, 1e-5f) << "from " << c.before;
  }
}

TEST_F(DebugCamera, FirstPersonMovesAlongTheCameraAndTurnsWithoutWrapping) {
  CamCtrl_SetType(mCtrl, CAMCTRL_TYPE_FPS);
  mCam.cam.angleY = 0.1f;
  const f32 axes[4] = {1, 0, 0.5f, -0.25f};
  for (int i = 0; i < 4; ++i) mIn.axes[i].cur = axes[i];
  CamCtrl_Update(mCtrl, 0.5f);
  // right is turned by angleY 0.1 about Y: (cos 0.1, 0, -sin 0.1).
  EXPECT_TRUE(VNear(mCam.cam.look, {0.05f * 0.99500417f, 0, -0.05f * 0.09983342f}));
  EXPECT_EQ(mCam.cam.dist, 0.1f);
  EXPECT_NEAR(mCam.cam.angleY, -0.4f, 1e-6f);
  EXPECT_NEAR(mCam.cam.angleXZ, 1.5707964f + 0.25f, 1e-6f);
  mCam.cam.dist = 50;
  CamCtrl_Update(mCtrl, 0.001f);
  EXPECT_EQ(mCam.cam.dist, 0.1f);
}

// The host's mouse reaches Sys_Mouse: its position as axes 0 and 1, its
// buttons as the controller's bits; it starts without movement.
TEST(SystemMouse, RecordedMouseBecomesAxesAndButtons) {
  ASSERT_TRUE(host::Pad_UseRecordedText("mouse=100,50\nmouse=3,-2 mbuttons=left+right\nmbuttons=middle\n", "test"));
  System_Init(1, 1, 0, nullptr, 1, 1);
  ASSERT_NE(Sys_Mouse, nullptr);
  struct Frame {
    f32 x, y, dx, dy;
    u32 held;
  };
  const Frame frames[] = {
      {100, 50, 0, 0, 0},
      {103, 48, 3, -2, CAMCTRL_BUTTON_ORBIT | CAMCTRL_BUTTON_ZOOM},
      {103, 48, 0, 0, CAMCTRL_BUTTON_PAN},
  };
  for (const Frame& f : frames) {
    System_Update(1.0f / 60);
    EXPECT_EQ(Sys_Mouse->axes[0].cur, f.x);
    EXPECT_EQ(Sys_Mouse->axes[1].cur, f.y);
    EXPECT_EQ(Sys_Mouse->axes[0].delta, f.dx);
    EXPECT_EQ(Sys_Mouse->axes[1].delta, f.dy);
    EXPECT_EQ(Sys_Mouse->held, f.held);
  }
  System_ShutDown();
}

// While a menu has the pointer, the mouse's buttons are the menu's: a drag
// moves the mouse's axes but holds no camera button.
TEST(SystemMouse, AMenuTakesTheMouseButtonsFromTheCamera) {
  ASSERT_TRUE(host::Pad_UseRecordedText("mouse=100,50 mbuttons=left\nmouse=3,0 mbuttons=left\n", "test"));
  System_Init(1, 1, 0, nullptr, 1, 1);
  System_SetMouseButtonsForMenus(1);
  System_Update(1.0f / 60);
  System_Update(1.0f / 60);
  EXPECT_EQ(Sys_Mouse->held, 0u);
  EXPECT_EQ(Sys_Mouse->axes[0].delta, 3.0f);
  System_SetMouseButtonsForMenus(0);
  System_ShutDown();
}

// The debug camera's keys, one second of frames dt long each, from a camera
// 40 from the target.
TEST_F(DebugCamera, EachKeyMovesTheCameraItsWayAsFarAtAnyFrameRate) {
  struct Case {
    const char* what;
    u32 moves;
    V_t look;
    f32 dist, angleY, angleXZ;
  };
  const f32 diagonal = 30.0f * 0.70710678f;
  const Case cases[] = {
      {"forward", kCamForward, {0, 0, -30}, 40, 0, kLevel},
      {"back", kCamBack, {0, 0, 30}, 40, 0, kLevel},
      {"left", kCamLeft, {-30, 0, 0}, 40, 0, kLevel},
      {"right", kCamRight, {30, 0, 0}, 40, 0, kLevel},
      {"forward and right: no faster", kCamForward | kCamRight, {diagonal, 0, -diagonal}, 40, 0, kLevel},
      {"up", kCamUp, {0, 20, 0}, 40, 0, kLevel},
      {"down", kCamDown, {0, -20, 0}, 40, 0, kLevel},
      {"orbit right", kCamOrbitRight, {0, 0, 0}, 40, 1.5f, kLevel},
      {"orbit left wraps", kCamOrbitLeft, {0, 0, 0}, 40, 6.2831855f - 1.5f, kLevel},
      {"orbit up", kCamOrbitUp, {0, 0, 0}, 40, 0, kLevel - 1.0f},
      {"orbit down: no lower than level", kCamOrbitDown, {0, 0, 0}, 40, 0, kLevel},
      {"zoom in", kCamZoomIn, {0, 0, 0}, 25, 0, kLevel},
      {"zoom out", kCamZoomOut, {0, 0, 0}, 55, 0, kLevel},
      {"up wins over panning", kCamUp | kCamForward, {0, 20, 0}, 40, 0, kLevel},
      {"orbiting wins over zooming", kCamOrbitRight | kCamZoomIn, {0, 0, 0}, 40, 1.5f, kLevel},
      {"zooming wins over panning", kCamZoomOut | kCamLeft, {0, 0, 0}, 55, 0, kLevel},
      {"opposites cancel", kCamForward | kCamBack | kCamUp | kCamDown, {0, 0, 0}, 40, 0, kLevel},
      {"nothing held", 0, {0, 0, 0}, 40, 0, kLevel},
  };
  for (const Case& c : cases) {
    for (f32 dt : {1.0f / 30, 1.0f / 60, 1.0f / 144, 0.1f}) {
      SCOPED_TRACE(testing::Message() << c.what << ", frames of " << dt << " s");
      SetUp();
      mCam.cam.dist = 40;
      for (int i = 0; i < static_cast<int>(std::lround(1.0f / dt)); ++i) {
        const DebugCamKeyInput keys = DebugCamKeys_Input(c.moves, dt);
        Mouse(keys.held, keys.dx, keys.dy, dt);
      }
      EXPECT_TRUE(VNear(mCam.cam.look, c.look, 1e-3f)) << mCam.cam.look.x << " " << mCam.cam.look.y << " "
                                                         << mCam.cam.look.z;
      EXPECT_NEAR(mCam.cam.dist, c.dist, 1e-3f);
      EXPECT_NEAR(mCam.cam.angleY, c.angleY, 1e-4f);
      EXPECT_NEAR(mCam.cam.angleXZ, c.angleXZ, 1e-4f);
      TearDown();
    }
  }
}

// Recorded keys reach Sys_Mouse as the controller's buttons and movement; a
// held mouse button wins, and the mouse takes over without a jump.
TEST(SystemMouse, TheDebugCameraKeysDriveTheMouseRecordWhileNoButtonIsHeld) {
  ASSERT_TRUE(Pad_UseRecordedText("debugcam=forward\n"
                                  "mouse=5,0 mbuttons=left debugcam=forward\n"
                                  "debugcam=orbit_right\n"
                                  "-\n"
                                  "mouse=2,0 mbuttons=left\n",
                                  "test"));
  System_Init(1, 1, 0, nullptr, 1, 1);
  ASSERT_NE(Sys_Mouse, nullptr);
  // At 60 frames a second the controller counts each frame as 0.02 s.
  const f32 share = (1.0f / 60) / 0.02f;
  struct Frame {
    const char* what;
    u32 held;
    f32 dx, dy;
  };
  const Frame frames[] = {
      {"pan forward", CAMCTRL_BUTTON_PAN, 0, DEBUGCAMKEYS_PAN_SPEED / 0.6f * share},
      {"the mouse's button wins, from where it is", CAMCTRL_BUTTON_ORBIT, 0, 0},
      {"orbit right", CAMCTRL_BUTTON_ORBIT, DEBUGCAMKEYS_ORBIT_SPEED / 1.5f * share, 0},
      {"nothing held: the mouse's place again", 0, 0, 0},
      {"the mouse moves", CAMCTRL_BUTTON_ORBIT, 2, 0},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    System_Update(1.0f / 60);
    EXPECT_EQ(Sys_Mouse->held, f.held);
    EXPECT_NEAR(Sys_Mouse->axes[0].delta, f.dx, 1e-5f);
    EXPECT_NEAR(Sys_Mouse->axes[1].delta, f.dy, 1e-5f);
  }
  System_ShutDown();
}

}  // namespace
