// The SDL2 source with a virtual game controller: its buttons and sticks
// reach the remote through the user's mapping file, and the remote's motor
// rumbles it.
#include "host/input/sdlpad.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/input/debugcammoves.h"
#include "host/input/kpad.h"
#include "host/input/pad.h"
#include "host/input/presslatch.h"
#include "host/input/wpad.h"

namespace {

struct Rumble {
  int calls = 0;
  Uint16 low = 0, high = 0;
};
Rumble gRumble;        // the first controller's
Rumble gSecondRumble;  // the second's

int OnRumble(void* which, Uint16 low, Uint16 high) {
  Rumble& r = *static_cast<Rumble*>(which);
  ++r.calls;
  r.low = low;
  r.high = high;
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
    DetachSecond();
    if (mJoystick) SDL_JoystickClose(mJoystick);
    if (mIndex >= 0) SDL_JoystickDetachVirtual(mIndex);
    host::Pad_Shutdown();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_Quit();
    std::filesystem::remove_all(mConfig);
  }

  void WriteMapping(const char* text) { std::ofstream(mConfig / "brisvane" / "input.cfg") << text; }

  // A standard controller: SDL maps its buttons and axes one to one.
  void Attach() { ASSERT_NO_FATAL_FAILURE(AttachVirtual(&gRumble, &mIndex, &mJoystick)); }
  void AttachSecond() { ASSERT_NO_FATAL_FAILURE(AttachVirtual(&gSecondRumble, &mSecondIndex, &mSecond)); }
  void DetachSecond() {
    if (mSecond) SDL_JoystickClose(mSecond);
    if (mSecondIndex >= 0) SDL_JoystickDetachVirtual(mSecondIndex);
    mSecond = nullptr;
    mSecondIndex = -1;
  }

  static void AttachVirtual(Rumble* rumble, int* index, SDL_Joystick** joystick) {
    *rumble = Rumble{};
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test controller";
    desc.Rumble = OnRumble;
    desc.userdata = rumble;
    *index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(*index, 0) << SDL_GetError();
    *joystick = SDL_JoystickOpen(*index);
    ASSERT_NE(*joystick, nullptr);
  }

  static KPADStatus Read() {
    KPADStatus samples[KPAD_MAX_SAMPLES];
    EXPECT_EQ(KPADRead(0, samples, KPAD_MAX_SAMPLES), 1);
    return samples[0];
  }

  std::filesystem::path mConfig;
  int mIndex = -1;
  SDL_Joystick* mJoystick = nullptr;
  int mSecondIndex = -1;
  SDL_Joystick* mSecond = nullptr;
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

// The controller opened second plays the second remote, through the same
// mapping, with its own presses and its own rumble; the first remote keeps the
// first controller. The second remote is there while its controller is.
TEST_F(SdlSource, ASecondControllerPlaysTheSecondRemote) {
  WriteMapping("a = pad:a\n");
  host::Pad_UseSdl();
  KPADInit();
  KPADStatus samples[KPAD_MAX_SAMPLES];
  Attach();
  Read();
  EXPECT_FALSE(host::Pad_IsConnected(1));
  EXPECT_EQ(KPADRead(1, samples, KPAD_MAX_SAMPLES), 0);

  AttachSecond();
  Read();
  EXPECT_TRUE(host::Pad_IsConnected(1));
  SDL_JoystickSetVirtualButton(mSecond, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualAxis(mSecond, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  SDL_JoystickSetVirtualButton(mJoystick, SDL_CONTROLLER_BUTTON_START, 1);
  const KPADStatus first = Read();
  EXPECT_EQ(first.hold, KPAD_BUTTON_PLUS) << "the second controller's A is not the first remote's";
  EXPECT_EQ(first.exStick.x, 0.0f);
  ASSERT_EQ(KPADRead(1, samples, KPAD_MAX_SAMPLES), 1);
  EXPECT_EQ(samples[0].hold, KPAD_BUTTON_A);
  EXPECT_EQ(samples[0].exStick.x, -1.0f);
  EXPECT_EQ(samples[0].dpdValid, 0) << "no pointer without the right stick";
  EXPECT_EQ(WPADProbe(1, nullptr), WPAD_ERR_NONE);

  // A tap between two reads counts on the second remote alone.
  SDL_JoystickSetVirtualButton(mSecond, SDL_CONTROLLER_BUTTON_A, 0);
  SDL_JoystickUpdate();
  SDL_JoystickSetVirtualButton(mSecond, SDL_CONTROLLER_BUTTON_B, 1);
  SDL_JoystickUpdate();
  SDL_JoystickSetVirtualButton(mSecond, SDL_CONTROLLER_BUTTON_B, 0);
  SDL_JoystickUpdate();
  EXPECT_EQ(Read().hold, KPAD_BUTTON_PLUS);
  ASSERT_EQ(KPADRead(1, samples, KPAD_MAX_SAMPLES), 1);
  EXPECT_EQ(samples[0].hold, KPAD_BUTTON_B);

  WPADControlMotor(1, WPAD_MOTOR_RUMBLE);
  Read();
  EXPECT_GT(gSecondRumble.low, 0);
  EXPECT_EQ(gRumble.low, 0) << "the first remote's motor is off";
  WPADControlMotor(1, WPAD_MOTOR_STOP);
  EXPECT_EQ(gSecondRumble.low, 0);

  // The game drops the second remote: it stays dropped while its controller
  // is there, and comes back when a controller comes again.
  WPADDisconnect(1);
  Read();
  EXPECT_FALSE(host::Pad_IsConnected(1));
  EXPECT_EQ(KPADRead(1, samples, KPAD_MAX_SAMPLES), 0);
  DetachSecond();
  Read();
  EXPECT_FALSE(host::Pad_IsConnected(1));
  AttachSecond();
  Read();
  EXPECT_TRUE(host::Pad_IsConnected(1));
  DetachSecond();
  Read();
  EXPECT_FALSE(host::Pad_IsConnected(1)) << "gone with its controller";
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

// Frames of one control: the presses that came since the last read and
// whether the state shows it held at the read, and what the reader sees.
TEST(PressLatch, EveryPressShowsOnceHoweverQuick) {
  struct Frame {
    int presses;
    bool held;
    bool shown;
  };
  struct Case {
    const char* what;
    std::vector<Frame> frames;
  } const cases[] = {
      {"a press held over frames", {{1, true, true}, {0, true, true}, {0, false, false}}},
      {"a tap within a frame", {{1, false, true}, {0, false, false}, {0, false, false}}},
      {"two taps within a frame", {{2, false, true}, {0, false, false}, {0, false, true}, {0, false, false}}},
      {"let go and pressed again within a frame",
       {{1, true, true}, {1, true, false}, {0, true, true}, {0, false, false}}},
      {"held with no press seen (held at start)", {{0, true, true}, {0, false, false}}},
      {"let go and tapped within a frame",
       {{1, true, true}, {0, true, true}, {1, false, false}, {0, false, true}, {0, false, false}}},
  };
  for (const Case& c : cases) {
    host::PressLatch latch(2);
    for (size_t f = 0; f < c.frames.size(); ++f) {
      for (int p = 0; p < c.frames[f].presses; ++p) latch.Press(1);
      bool held[2] = {false, c.frames[f].held};
      latch.Apply(0, held, 2);
      EXPECT_EQ(held[1], c.frames[f].shown) << c.what << ", frame " << f;
      EXPECT_FALSE(held[0]) << "another control is not touched";
    }
  }
  // A long burst is cut short, not played back for seconds.
  host::PressLatch latch(1);
  for (int p = 0; p < 100; ++p) latch.Press(0);
  int shown = 0;
  for (int frame = 0; frame < 100; ++frame) {
    bool held = false;
    latch.Apply(0, &held, 1);
    shown += held;
  }
  EXPECT_EQ(shown, host::PressLatch::kMaxOwed);
}

// Key events SDL sends between two reads: eleven taps of Escape, each down
// and up again before the next read, are eleven presses of home.
TEST_F(SdlSource, KeyTapsWithinAFrameEachCountOnce) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  host::Pad_UseSdl();
  KPADInit();
  EXPECT_EQ(Read().hold, 0u);
  auto send = [](Uint32 type) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    event.key.keysym.sym = SDLK_ESCAPE;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  };
  int presses = 0;
  u32 before = 0;
  for (int frame = 0; frame < 40; ++frame) {
    // Taps as fast as a hand goes: two in the first frames, one in others.
    const int taps = frame < 4 ? 2 : frame < 7 ? 1 : 0;
    for (int t = 0; t < taps; ++t) {
      send(SDL_KEYDOWN);
      send(SDL_KEYUP);
    }
    const u32 hold = Read().hold;
    if ((hold & KPAD_BUTTON_HOME) && !(before & KPAD_BUTTON_HOME)) ++presses;
    before = hold;
  }
  EXPECT_EQ(presses, 11);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  unsetenv("SDL_VIDEODRIVER");
}

// While an on-screen keyboard wants text, the keys type: SDL's text input
// and Backspace, Return and Escape reach it, and Space no longer presses A,
// while the arrow keys still move its cursor.
TEST_F(SdlSource, TextEntryTakesTheKeysButTheArrows) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  host::Pad_UseSdl();
  KPADInit();
  Read();
  auto key = [](SDL_Scancode code, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = code;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  };
  auto text = [](const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "%s", utf8);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  };
  u32 typed[host::kMaxTypedPerFrame];
  key(SDL_SCANCODE_SPACE, true);
  text("x");
  EXPECT_TRUE(Read().hold & KPAD_BUTTON_A) << "Space is A while nothing wants text";
  EXPECT_EQ(host::Pad_ReadTypedText(typed, host::kMaxTypedPerFrame), 0) << "and nothing is typed";
  key(SDL_SCANCODE_SPACE, false);
  Read();

  host::Pad_SetTextEntry(true);
  key(SDL_SCANCODE_SPACE, true);
  text(" \xE3\x81\x95");
  key(SDL_SCANCODE_BACKSPACE, true);
  key(SDL_SCANCODE_RETURN, true);
  key(SDL_SCANCODE_UP, true);
  const u32 hold = Read().hold;
  EXPECT_FALSE(hold & KPAD_BUTTON_A);
  EXPECT_FALSE(hold & KPAD_BUTTON_PLUS) << "Return accepts, it is not plus";
  EXPECT_TRUE(hold & KPAD_BUTTON_UP);
  ASSERT_EQ(host::Pad_ReadTypedText(typed, host::kMaxTypedPerFrame), 4);
  EXPECT_EQ(typed[0], u32{' '});
  EXPECT_EQ(typed[1], 0x3055u);
  EXPECT_EQ(typed[2], host::kTypedBackspace);
  EXPECT_EQ(typed[3], host::kTypedReturn);
  host::Pad_SetTextEntry(false);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  unsetenv("SDL_VIDEODRIVER");
}

// A controller's button pressed and let go between two reads of the remote
// (the driver saw both in one update) still counts as one press.
TEST_F(SdlSource, ControllerTapsWithinAFrameEachCountOnce) {
  WriteMapping("a = pad:a\n");
  host::Pad_UseSdl();
  KPADInit();
  Attach();
  EXPECT_EQ(Read().hold, 0u);
  u32 before = 0;
  int presses = 0;
  for (int frame = 0; frame < 10; ++frame) {
    if (frame < 3) {
      SDL_JoystickSetVirtualButton(mJoystick, SDL_CONTROLLER_BUTTON_A, 1);
      SDL_JoystickUpdate();
      SDL_JoystickSetVirtualButton(mJoystick, SDL_CONTROLLER_BUTTON_A, 0);
      SDL_JoystickUpdate();
    }
    const u32 hold = Read().hold;
    if ((hold & KPAD_BUTTON_A) && !(before & KPAD_BUTTON_A)) ++presses;
    before = hold;
  }
  EXPECT_EQ(presses, 3);
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONDOWN), 0)
      << "the presses do not pile up in the queue";
}

}  // namespace
