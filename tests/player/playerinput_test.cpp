// The player's commands from a remote played from a recording: the d-pad
// over the stick, the button roles, the short tap, shakes, swipes, circling
// the stick, and the fields it adds to the script input table.
#include "player/playerinput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "character/personmath.h"
#include "core/descmgr.h"
#include "core/input.h"
#include "core/snipsys_wii.h"
#include "host/input/pad.h"
#include "player/inputmgr.h"
#include "player/playerinputmgr.h"
#include "script/vm.h"
#include "tests/player/inputframe.h"

namespace {

using inputframe::kFrame;

using personmath::kPi;

class PlayerInputTest : public testing::Test {
 protected:
  void SetUp() override { Mem_InitCoreHeaps(); }
  void TearDown() override {
    PlayerInputMgr::Destroy();
    InputMgr::DestroyTalmyrClass();
    if (VM::IsCreated()) VM::Destroy();
    if (DescMgr::mpMgr != nullptr) DescMgr::Destroy();
    host::Pad_Shutdown();
  }

  // The remote plays the recording; the manager binds its record to it.
  PlayerInput& Boot(const std::string& recording) {
    EXPECT_TRUE(host::Pad_UseRecordedText(recording.c_str(), "test"));
    System_Init(1, 1, 0, nullptr, 1, 1);
    PlayerInputMgr::Create();
    PlayerInput* in = PlayerInputMgr::GetPlayerInput(Sys_Inputs);
    EXPECT_NE(in, nullptr);
    return *in;
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) PlayerInputMgr::Update(kFrame);
  }
};

TEST_F(PlayerInputTest, TheDpadOverridesTheStick) {
  const struct {
    const char* buttons;
    float angle;
  } cases[] = {{"right+up", kPi / 4},        {"right+down", 7 * kPi / 4}, {"right", 0},
               {"up+left", 3 * kPi / 4},     {"up", kPi / 2},            {"left+down", 5 * kPi / 4},
               {"left", kPi},                {"down", 3 * kPi / 2}};
  std::string recording;
  for (const auto& c : cases) recording += std::string(c.buttons) + " stick=-0.5,-0.5\n";
  PlayerInput& in = Boot(recording);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buttons);
    Frames(1);
    EXPECT_NEAR(in.mfStickAngle, c.angle, 1e-5f);
    EXPECT_EQ(in.mfStickMagnitude, 1.0f);
  }
}

TEST_F(PlayerInputTest, TheStickGivesItsAngleAndTheRawAxes) {
  PlayerInput& in = Boot("- stick=0,1\n- stick=-1,0\n-\n");
  Frames(1);
  EXPECT_NEAR(in.mfStickAngle, kPi / 2, 1e-4f);  // up
  EXPECT_GT(in.mfStickMagnitude, 0.9f);
  EXPECT_LT(in.mfStickY, -0.9f);  // axis 1 is down positive
  EXPECT_EQ(in.mbNoInput, 0);
  Frames(1);
  EXPECT_NEAR(std::fabs(in.mfStickAngle), kPi, 1e-4f);  // left
  EXPECT_LT(in.mfStickX, -0.9f);
  Frames(1);
  EXPECT_EQ(in.mbNoInput, 1);
  // The dead zone follows the aim option: 0.3 of the default 0.4.
  EXPECT_NEAR(Sys_Inputs->deadZone, 0.12f, 1e-6f);
}

TEST_F(PlayerInputTest, ButtonsTakeTheirRoles) {
  PlayerInput& in = Boot("a\nb\nc\nz\nminus\n-\n");
  struct Roles {
    int jump, use, item, action, equip;
  };
  const Roles expected[] = {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1},
                            {0, 0, 0, 0, 0}};
  for (int frame = 0; frame < 6; ++frame) {
    SCOPED_TRACE(frame);
    Frames(1);
    const Roles got{in.mbJumpPressed, in.mbUsePressed, in.mbItemPressed, in.mbActionPressed, in.mbEquipPressed};
    EXPECT_EQ(got.jump, expected[frame].jump);
    EXPECT_EQ(got.use, expected[frame].use);
    EXPECT_EQ(got.item, expected[frame].item);
    EXPECT_EQ(got.action, expected[frame].action);
    EXPECT_EQ(got.equip, expected[frame].equip);
  }
}

TEST_F(PlayerInputTest, HeldButtonsAreTheirBitsAndPressesLastOneFrame) {
  PlayerInput& in = Boot("b+z *3\n");
  Frames(1);
  EXPECT_EQ(in.mnUseHeld, INPUT_BUTTON_B);
  EXPECT_EQ(in.mnActionHeld, INPUT_BUTTON_Z);
  EXPECT_EQ(in.mbUsePressed, 1);
  Frames(1);
  EXPECT_EQ(in.mnUseHeld, INPUT_BUTTON_B);
  EXPECT_EQ(in.mbUsePressed, 0);
}

// Plus let go after 0.1 s is a tap, for one frame; held for 0.3 s it is not.
TEST_F(PlayerInputTest, AShortPlusPressIsACameraTap) {
  PlayerInput& in = Boot("plus *6\n- *2\nplus *18\n- *2\n");
  int taps = 0;
  for (int frame = 0; frame < 8; ++frame) {
    Frames(1);
    taps += in.mbCameraTap;
    if (frame == 6) {
      EXPECT_EQ(in.mbCameraTap, 1) << "the frame plus is let go";
    }
  }
  EXPECT_EQ(taps, 1);
  for (int frame = 0; frame < 20; ++frame) {
    Frames(1);
    EXPECT_EQ(in.mbCameraTap, 0) << frame;
  }
}

TEST_F(PlayerInputTest, AHeldShakeStartsOnceAndEndsWithTheShake) {
  VM::Create();
  PlayerInput& in = Boot("- *2\n- shake=remote *20\n- *20\n");
  Frames(2);
  EXPECT_EQ(in.mnRemoteShake, 0);
  int started = 0;
  int shaking = 0;
  for (int i = 0; i < 20; ++i) {
    Frames(1);
    started += (in.mnRemoteShake & PlayerInput::kShakeStarted) != 0;
    shaking += (in.mnRemoteShake & PlayerInput::kShaking) != 0;
    if (i == 0) {
      // The script sees the start too.
      const VM::VarType* v = VM::GetTableVar(InputMgr::GetScriptInput(Sys_Inputs), 0x946CB0CAu);
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->type, VM::TYPE_BOOLEAN);
    }
  }
  EXPECT_GE(started, 1);
  EXPECT_LT(started, shaking) << "started on the first frame of a shaking spell only";
  EXPECT_EQ(in.mnNunchukShake, 0);
  Frames(20);
  EXPECT_EQ(in.mnRemoteShake, 0);
}

// Full deflection circled counter-clockwise, a twelfth of a turn a frame:
// no rate until the stick has gone round once, then a negative one.
TEST_F(PlayerInputTest, CirclingTheStickGivesARateAfterOneTurn) {
  std::string recording;
  for (int i = 0; i < 40; ++i) {
    const float a = static_cast<float>(i) * kPi / 6;
    recording += "- stick=" + std::to_string(std::cos(a)) + "," + std::to_string(std::sin(a)) + "\n";
  }
  PlayerInput& in = Boot(recording);
  int firstRate = -1;
  for (int i = 0; i < 40; ++i) {
    Frames(1);
    if (in.mafRotationRate[0] != 0.0f && firstRate < 0) {
      firstRate = i;
      EXPECT_NEAR(in.mafRotationRate[0], -180.0f * (kPi / 6) / kPi / kFrame, 1.0f);
    }
  }
  // Three steps to settle the direction, then twelve for the turn.
  EXPECT_GT(firstRate, 12);
  EXPECT_LT(firstRate, 20);
  EXPECT_GT(std::fabs(in.mafRotation[0]), 2 * kPi);
}

// The newest half-wave of the remote's x axis decides a swipe: a short one
// while z rises is one way or the other by which extreme came last.
TEST_F(PlayerInputTest, SwipesComeFromTheNewestWaveOfTheRemote) {
  PlayerInput& in = Boot("- *3\n");
  Frames(1);
  Input& pad = *Sys_Inputs;
  const struct {
    waveData x, z;
    float gestureY;
    u16 swipe;
  } cases[] = {
      {{1.5f, -0.5f, 2, 8}, {0.5f, 0.5f, 2, 8}, 0, PlayerInput::kSwipeOneWay},
      {{-1.5f, 0.5f, 2, 8}, {0.5f, 0.5f, 2, 8}, 0, PlayerInput::kSwipeOtherWay},
      {{1.5f, -0.5f, 5, 8}, {0.5f, 0.5f, 2, 8}, 0, 0},     // too old
      {{1.5f, -0.5f, 2, 20}, {0.5f, 0.5f, 2, 8}, 0, 0},    // too long
      {{0.5f, -0.4f, 2, 8}, {0.5f, 0.5f, 2, 8}, 0, 0},     // too small
      {{1.5f, -0.5f, 2, 8}, {-0.5f, -0.5f, 0, 8}, 1, PlayerInput::kSwipeThird},
      {{1.5f, -0.5f, 2, 8}, {-0.5f, -0.5f, 0, 8}, -1, 0},
  };
  for (const auto& c : cases) {
    pad.waves[0][0] = c.x;
    pad.waves[2][0] = c.z;
    pad.gesture.y = c.gestureY;
    in.Update(kFrame);
    EXPECT_EQ(in.mnSwipe, c.swipe) << c.x.first << " " << c.x.firstIdx << " " << c.x.secondIdx;
  }
}

// Each shake has its own threshold, in g away from 1 g.
TEST_F(PlayerInputTest, TheThresholdsComeFromThePlayerInputDescriptor) {
  DescMgr::Create(DescMgr::kGameHeapSize);
  ASSERT_TRUE(PlayerInputDesc_Register());
  const std::string text =
      "<descriptors>\n<playerinput name=\"playerinput\"><wiimote wiimote_min_accel=\"0.5\"/>"
      "<nunchuk nunchuk_min_accel=\"0.3\"/></playerinput>\n</descriptors>\n";
  ASSERT_EQ(DescMgr::AddXML(text.data(), static_cast<int>(text.size()), 0, "input.ddf"), 1);
  PlayerInput& in = Boot("- acc=0,-1.4,0 nacc=0,-1.4,0\n- acc=0,-1.6,0 nacc=0,-1,0\n");
  EXPECT_FLOAT_EQ(in.mpDesc->scale_factor, 3.0f);
  Frames(1);
  EXPECT_EQ(in.mnRemoteShake, 0);
  EXPECT_EQ(in.mnNunchukShake, PlayerInput::kShakeStarted | PlayerInput::kShaking);
  Frames(1);
  EXPECT_EQ(in.mnRemoteShake, PlayerInput::kShakeStarted | PlayerInput::kShaking);
  EXPECT_EQ(in.mnNunchukShake, 0);
}

}  // namespace
