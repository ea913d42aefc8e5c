// The SDL2 source with a virtual game controller: its buttons and sticks
// reach the remote through the user's mapping file, and the remote's motor
// rumbles it.
#include "host/input/sdlpad.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/input/debugcammoves.h"
#include "host/input/kpad.h"
#include "host/input/pad.h"
#include "host/input/wpad.h"

namespace {

struct Rumble {
  int calls = 0;
  Uint16 low = 0, high = 0;
};
Rumble gRumble;

int OnRumble(void*, Uint16 low, Uint16 high) {
  ++gRumble.calls;
  gRumble.low = low;
  gRumble.high = high;
  return 0;
}

class SdlSource : public testing::Test {
 protected:
  void SetUp() override {
    mConfig = std::filesystem::path(testing::TempDir()) / ("sdlpad_" + std::to_string(getpid()));
    std::filesystem::create_directories(mConfig / "brisvane");
    setenv("XDG_CONFIG_HOME", mConfig.c_str(), 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  void TearDown() override {
    if (mJoystick) SDL_JoystickClose(mJoystick);
    if (mIndex >= 0) SDL_JoystickDetachVirtual(mIndex);
    host::Pad_Shutdown();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_Quit();
    std::filesystem::remove_all(mConfig);
  }

  void WriteMapping(const char* text) { std::ofstream(mConfig / "brisvane" / "input.cfg") << text; }

  // A standard controller: SDL maps its buttons and axes one to one.
  void Attach() {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test controller";
    desc.Rumble = OnRumble;
    mIndex = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(mIndex, 0) << SDL_GetError();
    mJoystick = SDL_JoystickOpen(mIndex);
    ASSERT_NE(mJoystick, nullptr);
  }

  static KPADStatus Read() {
    KPADStatus samples[KPAD_MAX_SAMPLES];
    EXPECT_EQ(KPADRead(0, samples, KPAD_MAX_SAMPLES), 1);
    return samples[0];
  }

  std::filesystem::path mConfig;
  int mIndex = -1;
  SDL_Joystick* mJoystick = nullptr;
};

TEST_F(SdlSource, AControllerPlaysTheRemoteThroughTheUsersMapping) {
  WriteMapping("a = pad:x\n1 =\nrumble = 0.5\n");
  host::Pad_UseSdl();
  KPADInit();
  EXPECT_TRUE(host::Pad_IsConnected(0)) << "the keyboard is always there";
  EXPECT_EQ(Read().hold, 0u);

  Attach();
  SDL_JoystickSetVirtualButton(mJoystick, SDL_CONTROLLER_BUTTON_X, 1);
  SDL_JoystickSetVirtualButton(mJoystick, SDL_CONTROLLER_BUTTON_A, 1);  // unbound by the file
  SDL_JoystickSetVirtualButton(mJoystick, SDL_CONTROLLER_BUTTON_START, 1);
  SDL_JoystickSetVirtualAxis(mJoystick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  SDL_JoystickSetVirtualAxis(mJoystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
  SDL_JoystickSetVirtualAxis(mJoystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  KPADStatus s = Read();
  EXPECT_EQ(s.hold, KPAD_BUTTON_A | KPAD_BUTTON_PLUS | KPAD_BUTTON_Z);
  EXPECT_EQ(s.exStick.x, 1.0f);
  EXPECT_EQ(s.exStick.y, 1.0f);  // pushed away: up
  EXPECT_EQ(s.devType, WPAD_DEV_NUNCHUK);
  EXPECT_EQ(WPADProbe(0, nullptr), WPAD_ERR_NONE);

  WPADControlMotor(0, WPAD_MOTOR_RUMBLE);
  Read();
  EXPECT_GT(gRumble.calls, 0);
  EXPECT_EQ(gRumble.low, 0x8000);
  EXPECT_EQ(gRumble.high, 0x8000);
  WPADControlMotor(0, WPAD_MOTOR_STOP);
  EXPECT_EQ(gRumble.low, 0);

  // The controller goes away: its buttons go with it.
  SDL_JoystickClose(mJoystick);
  mJoystick = nullptr;
  SDL_JoystickDetachVirtual(mIndex);
  mIndex = -1;
  EXPECT_EQ(Read().hold, 0u);
  EXPECT_TRUE(host::Pad_IsConnected(0));
}

// The debug camera's switch and moves bound to the controller: once switched
// on, its moves are the camera's and not the remote's.
TEST_F(SdlSource, TheDebugCameraTakesItsControlsOnceSwitchedOn) {
  WriteMapping("debugcam = pad:guide\ncam_zoom_in = pad:b\n");
  host::Pad_UseSdl();
  KPADInit();
  Attach();
  SDL_JoystickSetVirtualButton(mJoystick, SDL_CONTROLLER_BUTTON_B, 1);
  EXPECT_EQ(Read().hold, KPAD_BUTTON_B);
  EXPECT_EQ(host::Pad_ReadDebugCamMoves(), 0u);
  SDL_JoystickSetVirtualButton(mJoystick, SDL_CONTROLLER_BUTTON_GUIDE, 1);
  EXPECT_EQ(Read().hold, 0u) << "neither the switch (home) nor the camera's B";
  EXPECT_EQ(host::Pad_ReadDebugCamMoves(), host::kCamZoomIn);
  SDL_JoystickSetVirtualButton(mJoystick, SDL_CONTROLLER_BUTTON_GUIDE, 0);
  Read();
  SDL_JoystickSetVirtualButton(mJoystick, SDL_CONTROLLER_BUTTON_GUIDE, 1);
  EXPECT_EQ(Read().hold, KPAD_BUTTON_B) << "switched off";
  EXPECT_EQ(host::Pad_ReadDebugCamMoves(), 0u);
}

}  // namespace
