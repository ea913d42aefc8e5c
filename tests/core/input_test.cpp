// The controller record: button edges and auto-repeat, the combination mask,
// the stick as direction buttons, the acceleration histories and the gesture
// analysis.
#include "core/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/snipheap.h"

namespace {

class InputTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    in = Input_New(INPUT_TYPE_WIIMOTE, 0);
    ASSERT_NE(in, nullptr);
  }
  void TearDown() override { Input_Delete(in); }

  // One basic update with the given buttons and stick.
  void Press(u32 buttons, float dt = 0.05f, float stickX = 0.0f, float stickY = 0.0f) {
    const float axes[4] = {stickX, stickY, 0.0f, 0.0f};
    Input_Update(in, 1, dt, axes, nullptr, buttons, nullptr, 0, 0, 0, 0);
  }

  // One full update with samples of the given accelerations (newest first).
  void Feed(const std::vector<Vec>& acc, const std::vector<Vec>& nunAcc = {}) {
    std::vector<KPADStatus> samples(acc.size());
    for (size_t i = 0; i < acc.size(); ++i) {
      samples[i].acc = acc[i];
      samples[i].accVertical[1] = acc[i].y;
      samples[i].exAcc = i < nunAcc.size() ? nunAcc[i] : Vec{0.0f, -1.0f, 0.0f};
    }
    Input_Update(in, 1, 1.0f / 60, nullptr, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, samples.data(),
                 static_cast<int>(samples.size()));
  }

  Input* in = nullptr;
};

TEST_F(InputTest, HoldingAButtonRepeatsAfterTheDelayThenAtTheInterval) {
  std::vector<int> pressedAt, repeatAt;
  for (int frame = 0; frame < 16; ++frame) {
    Press(INPUT_BUTTON_A);  // 0.05 s a frame
    if (in->pressed & INPUT_BUTTON_A) pressedAt.push_back(frame);
    if (in->repeat & INPUT_BUTTON_A) repeatAt.push_back(frame);
  }
  EXPECT_EQ(pressedAt, std::vector<int>{0});
  // 0.32 s runs out in the seventh frame after the press, then every 0.16 s.
  EXPECT_EQ(repeatAt, (std::vector<int>{0, 7, 11, 15}));

  // Letting go and pressing again starts the 0.32 s over.
  Press(0);
  EXPECT_EQ(in->released, INPUT_BUTTON_A);
  repeatAt.clear();
  for (int frame = 0; frame < 8; ++frame) {
    Press(INPUT_BUTTON_A);
    if (in->repeat & INPUT_BUTTON_A) repeatAt.push_back(frame);
  }
  EXPECT_EQ(repeatAt, (std::vector<int>{0, 7}));
}

TEST_F(InputTest, ChangingTheHeldButtonsRestartsTheRepeatDelay) {
  for (int frame = 0; frame < 6; ++frame) Press(INPUT_BUTTON_A);
  Press(INPUT_BUTTON_A | INPUT_BUTTON_B);  // a second button joins
  EXPECT_EQ(in->repeat, INPUT_BUTTON_B);
  for (int frame = 0; frame < 6; ++frame) {
    Press(INPUT_BUTTON_A | INPUT_BUTTON_B);
    EXPECT_EQ(in->repeat, 0u) << frame;
  }
  Press(INPUT_BUTTON_A | INPUT_BUTTON_B);
  EXPECT_EQ(in->repeat, INPUT_BUTTON_A | INPUT_BUTTON_B);
}

TEST_F(InputTest, TheFourButtonCombinationIsHiddenFromHeldAndPressedButNotFromRaw) {
  const u32 all = INPUT_BUTTON_B | INPUT_BUTTON_A | INPUT_BUTTON_PLUS | INPUT_BUTTON_MINUS;
  Press(all | INPUT_BUTTON_1);
  EXPECT_EQ(in->held, INPUT_BUTTON_1);
  EXPECT_EQ(in->pressed, INPUT_BUTTON_1);
  EXPECT_EQ(in->repeat, INPUT_BUTTON_1);
  EXPECT_EQ(in->raw, all | INPUT_BUTTON_1);
  Press(0);
  EXPECT_EQ(in->released, all | INPUT_BUTTON_1);

  // Three of the four are ordinary buttons.
  Press(INPUT_BUTTON_B | INPUT_BUTTON_A | INPUT_BUTTON_PLUS);
  EXPECT_EQ(in->held, INPUT_BUTTON_B | INPUT_BUTTON_A | INPUT_BUTTON_PLUS);
}

TEST_F(InputTest, RecentKeepsAPressForFiveMoreUpdates) {
  Press(INPUT_BUTTON_2);
  for (int after = 1; after <= 6; ++after) {
    Press(0);
    EXPECT_EQ((in->recent & INPUT_BUTTON_2) != 0, after <= 5) << after;
  }
}

TEST_F(InputTest, StickFlagsTurnTheStickIntoDirectionsForOneUpdate) {
  struct Case {
    float x, y;
    u32 expected;
  };
  const Case cases[] = {
      {0.5f, 0.0f, 0},  {0.51f, 0.0f, INPUT_BUTTON_RIGHT}, {-0.51f, 0.0f, INPUT_BUTTON_LEFT},
      {0.0f, -0.6f, INPUT_BUTTON_UP}, {0.0f, 0.6f, INPUT_BUTTON_DOWN},
      {0.8f, 0.8f, INPUT_BUTTON_RIGHT | INPUT_BUTTON_DOWN},
  };
  for (const Case& c : cases) {
    in->flags |= INPUT_FLAG_STICK_X_DIR | INPUT_FLAG_STICK_Y_DIR;
    Press(0, 0.05f, c.x, c.y);
    EXPECT_EQ(in->held, c.expected) << c.x << "," << c.y;
    EXPECT_EQ(in->flags & (INPUT_FLAG_STICK_X_DIR | INPUT_FLAG_STICK_Y_DIR), 0u);
    Press(0, 0.05f, c.x, c.y);  // the flags are spent
    EXPECT_EQ(in->held, 0u);
  }
}

TEST_F(InputTest, AFrozenRecordIgnoresUpdates) {
  Press(INPUT_BUTTON_A);
  Input_Rumble(in, 1.0f, 0.5f);
  in->flags |= INPUT_FLAG_FROZEN;
  Press(INPUT_BUTTON_B, 0.5f, 0.9f, 0.0f);
  Feed({{1.0f, 2.0f, 3.0f}});
  EXPECT_EQ(in->held, INPUT_BUTTON_A);
  EXPECT_EQ(in->axes[0].cur, 0.0f);
  EXPECT_EQ(in->rumbleTime, 1.0f);
  EXPECT_EQ(in->accHist[1].x, 0.0f);
}

TEST_F(InputTest, RumbleTimeCountsDownToZero) {
  Input_Rumble(in, 0.12f, 1.0f);
  Press(0);
  EXPECT_NEAR(in->rumbleTime, 0.07f, 1e-6f);
  Press(0);
  Press(0);
  EXPECT_EQ(in->rumbleTime, 0.0f);
  EXPECT_EQ(in->rumbleStrength, 1.0f);
}

TEST_F(InputTest, SamplesEnterTheHistoriesNewestFirst) {
  Feed({{9.0f, 0.0f, 0.0f}});
  Feed({{3.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}});
  EXPECT_EQ(in->sampleCount, 3);
  EXPECT_EQ(in->accHist[1].x, 3.0f);
  EXPECT_EQ(in->accHist[2].x, 2.0f);
  EXPECT_EQ(in->accHist[3].x, 1.0f);
  EXPECT_EQ(in->accHist[4].x, 9.0f);  // the previous frame's newest
  EXPECT_EQ(in->accHist[0].x, 2.0f);  // mean of this frame's three
  EXPECT_EQ(in->accDelta.x, 1.0f);
  EXPECT_EQ(in->accMagHist[1], 2.0f);  // |length - 1|
  EXPECT_EQ(in->vertHist[1], 0.0f);

  // No samples: histories and means stay, the delta is taken again, the count is 0.
  Feed({});
  EXPECT_EQ(in->sampleCount, 0);
  EXPECT_EQ(in->accHist[1].x, 3.0f);
  EXPECT_EQ(in->accHist[0].x, 2.0f);
  EXPECT_EQ(in->accDelta.x, 1.0f);
}

TEST_F(InputTest, MoreSamplesThanTheHistoryKeepsTheNewest) {
  std::vector<Vec> many;
  for (int i = 0; i < 40; ++i) many.push_back({static_cast<float>(i), 0.0f, 0.0f});
  std::vector<KPADStatus> samples(many.size());
  for (size_t i = 0; i < many.size(); ++i) samples[i].acc = many[i];
  Input_Update(in, 1, 0.0f, nullptr, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, samples.data(), 40);
  EXPECT_EQ(in->accHist[1].x, 0.0f);
  EXPECT_EQ(in->accHist[32].x, 31.0f);
  EXPECT_EQ(in->accHist[0].x, 15.5f);
  EXPECT_EQ(in->vertHist[0], 0.0f);
}

TEST_F(InputTest, SmoothingOfAConstantAccelerationSettlesAtFourThirds) {
  for (int i = 0; i < 60; ++i) Feed({{0.3f, -0.9f, 0.6f}});
  EXPECT_NEAR(in->accSmooth[0].x, 0.4f, 1e-5f);
  EXPECT_NEAR(in->accSmooth[0].y, -1.2f, 1e-5f);
  EXPECT_NEAR(in->accSmooth[0].z, 0.8f, 1e-5f);
}

TEST_F(InputTest, PointerKeepsItsLastSeenPosition) {
  Input_Update(in, 1, 0.0f, nullptr, nullptr, 0, nullptr, 0, 0, 0, 0, 1, 0.25f, -0.5f, 1, 0, 0, nullptr, 0);
  EXPECT_EQ(in->pointerValid, 1);
  Input_Update(in, 1, 0.0f, nullptr, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0.9f, 0.9f, 1, 0, 0, nullptr, 0);
  EXPECT_EQ(in->pointerValid, 0);
  EXPECT_EQ(in->pointerX, 0.25f);
  EXPECT_EQ(in->pointerY, -0.5f);
}

// Accelerations turning round a circle in the plane of two axes.
Vec Circle(int frame, int axisA, int axisB, int direction, int period) {
  const double angle = 2.0 * std::numbers::pi * frame / period;
  float v[3] = {0.0f, -1.0f, 0.0f};
  v[axisA] += 1.5f * static_cast<float>(std::cos(angle));
  v[axisB] += 1.5f * static_cast<float>(direction * std::sin(angle));
  return Vec{v[0], v[1], v[2]};
}

float Component(const Vec& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

TEST_F(InputTest, CirclesGiveARateWhoseSignFollowsTheTurningDirection) {
  struct Plane {
    int a, b;      // the circle's axes
    int rate;      // the gesture component of that plane (XY 0, XZ 1, YZ 2)
  };
  const Plane planes[] = {{0, 1, 0}, {0, 2, 1}, {1, 2, 2}};
  constexpr int kPeriod = 20;  // frames a turn: half-waves of 10 updates, 6 a second
  for (const Plane& plane : planes) {
    float signs[2] = {};
    for (int d = 0; d < 2; ++d) {
      const int direction = d == 0 ? 1 : -1;
      Input_Clear(in);
      for (int frame = 0; frame < 90; ++frame) Feed({Circle(frame, plane.a, plane.b, direction, kPeriod)});
      const float rate = Component(in->gesture, plane.rate);
      // Half-waves are found from extreme to extreme of the smoothed history,
      // a little shorter than half a turn.
      EXPECT_NEAR(std::fabs(rate), 6.5f, 0.8f) << plane.a << plane.b << " direction " << direction;
      for (int other = 0; other < 3; ++other) {
        if (other != plane.rate) {
          EXPECT_EQ(Component(in->gesture, other), 0.0f) << plane.a << plane.b;
        }
      }
      EXPECT_EQ(in->nunGesture.x + in->nunGesture.y + in->nunGesture.z, 0.0f);
      signs[d] = rate;
    }
    EXPECT_LT(signs[0] * signs[1], 0.0f) << "reversing the circle flips the sign, plane " << plane.a << plane.b;
    // x towards y (and x towards z, y towards z) reads negative.
    EXPECT_LT(signs[0], 0.0f) << plane.a << plane.b;
  }
}

TEST_F(InputTest, NunchukCirclesMoveOnlyTheNunchukGesture) {
  for (int frame = 0; frame < 90; ++frame) Feed({{0.0f, -1.0f, 0.0f}}, {Circle(frame, 0, 2, -1, 16)});
  EXPECT_EQ(in->gesture.x + in->gesture.y + in->gesture.z, 0.0f);
  EXPECT_NEAR(in->nunGesture.y, 7.5f, 1.0f);  // z towards x: positive
}

TEST_F(InputTest, StillnessFindsNoHalfWaves) {
  for (int frame = 0; frame < 130; ++frame) Feed({{0.0f, -1.0f, 0.0f}});
  EXPECT_EQ(in->gesture.x, 0.0f);
  EXPECT_EQ(in->gesture.y, 0.0f);
  EXPECT_EQ(in->gesture.z, 0.0f);
  EXPECT_EQ(in->waves[0][0].firstIdx, -1);
}

TEST_F(InputTest, HalfWavesRunFromExtremeToExtremeOnceATurn) {
  for (int frame = 0; frame < 90; ++frame) Feed({Circle(frame, 0, 1, 1, 20)});
  const int found = PopulateWaveData(in, in->waves[0], 0, in->gestureHist);
  ASSERT_GE(found, 4);
  for (int i = 0; i < 4; ++i) {
    const waveData& w = in->waves[0][i];
    EXPECT_LT(w.firstIdx, w.secondIdx) << i;
    EXPECT_NEAR(w.secondIdx - w.firstIdx, 9, 1) << i;
    EXPECT_GT(std::fabs(w.first - w.second), 2.0f) << i;
    // After a half-wave the opposite one is held back: the next is a turn
    // later (the first starts at the newest entry, wherever the turn is).
    if (i > 1) {
      EXPECT_EQ(w.firstIdx - in->waves[0][i - 1].firstIdx, 20) << i;
    }
  }
}

TEST_F(InputTest, ClearLeavesARunningMotorToTheSystemLayer) {
  Input_Rumble(in, 2.0f, 1.0f);
  in->motorOn = 1;
  Feed({{1.0f, 1.0f, 1.0f}});
  Press(INPUT_BUTTON_A);
  Input_Clear(in);
  EXPECT_EQ(in->motorOn, 0);
  EXPECT_EQ(in->rumbleTime, 0.0f);
  EXPECT_EQ(in->held, 0u);
  EXPECT_EQ(in->raw, INPUT_BUTTON_A);  // kept, as released is computed from it
  EXPECT_EQ(in->accHist[1].x, 0.0f);
  EXPECT_EQ(in->waves[5][14].secondIdx, -1);
  EXPECT_EQ(in->repeatTimer, 0.32f);
}

TEST_F(InputTest, ClearEdgeDropsOnlyTheEdges) {
  Press(INPUT_BUTTON_A);
  Input_ClearEdge(in);
  EXPECT_EQ(in->pressed | in->repeat | in->recent | in->released, 0u);
  EXPECT_EQ(in->held, INPUT_BUTTON_A);
}

TEST(InputRecord, NewSetsKindFlagsAndPortAndRefusesWhenMemoryIsShort) {
  Mem_InitCoreHeaps();
  Input* mouse = Input_New(INPUT_TYPE_MOUSE, 4);
  ASSERT_NE(mouse, nullptr);
  EXPECT_EQ(mouse->connected, INPUT_TYPE_MOUSE);
  EXPECT_EQ(mouse->flags, 0x1Au);
  EXPECT_EQ(mouse->port, 4);
  EXPECT_EQ(mouse->deadZone, 0.16f);
  Input* odd = Input_New(7, 1);
  EXPECT_EQ(odd->connected, INPUT_TYPE_NONE);
  Input_Delete(odd);
  Input_Delete(mouse);

  const u32 used1 = Mem_GetHeap()->used, used2 = Mem_GetCore2Heap()->used;
  for (u32 n = 1; n <= 15; ++n) {
    Mem_FailAllocation(n);
    Input* in = Input_New(INPUT_TYPE_WIIMOTE, 0);
    Mem_FailAllocation(0);
    EXPECT_EQ(in, nullptr) << "allocation " << n;
    Input_Delete(in);
  }
  // Nothing of the refused records stays behind.
  EXPECT_EQ(Mem_GetHeap()->used, used1);
  EXPECT_EQ(Mem_GetCore2Heap()->used, used2);

  Keyboard* keyboard = Keyboard_New();
  ASSERT_NE(keyboard, nullptr);
  EXPECT_EQ(keyboard->repeatInterval, 0.16f);
  Mem_Free(keyboard);
}

}  // namespace
