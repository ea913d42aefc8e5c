// The character frame's motion: turning by its rate or by the player's
// stick, zooming with its easing and back, standing still under a pause when
// it freezes, and its perspective.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/input.h"
#include "tests/ui/overlayfixture.h"
#include "ui/overlay.h"
#include "ui/characterframeelement.h"

namespace {

constexpr float kPi = 3.14159265f;

class CharacterFrameTest : public OverlayFixture {
 protected:
  void SetUp() override {
    OverlayFixture::SetUp();
    // No descriptor of the id: a frame with nothing in it, whose motion runs.
    mFrame = new CharacterFrameElement(static_cast<int>(Id("frame1")), static_cast<int>(Id("frame2")), 0.1f, 0.1f, 0.4f,
                                       0.6f, static_cast<int>(Id("bg")), 0.02f, 0.02f, 0.36f, 0.56f,
                                       static_cast<int>(Id("nobody")), 2);
  }
  void TearDown() override {
    delete mFrame;
    OverlayFixture::TearDown();
  }

  CharacterFrameElement* mFrame = nullptr;

  // The overlay started for the test, with the script function that makes
  // frames (registered once a process in the game, where the player manager
  // asks for it before the one overlay is made).
  void StartOverlayWithFrames() {
    StartOverlay();
    Overlay::RegisterDFun("addcharacterframe", "overlay_addcharacterframe", -1, CharFrameReg::DAddCharacterFrame,
                          nullptr);
  }

  V_t Position() const { return V_t{mFrame->mCharacterMtx.m[3][0], mFrame->mCharacterMtx.m[3][1], mFrame->mCharacterMtx.m[3][2]}; }
};

TEST_F(CharacterFrameTest, ItKeepsFractionsOfTheScreenAndHalfItsSize) {
  EXPECT_EQ(mFrame->mpPreview, nullptr);
  EXPECT_FLOAT_EQ(mFrame->mWidth, 0.2f);
  EXPECT_FLOAT_EQ(mFrame->mHeight, 0.3f);
  EXPECT_FLOAT_EQ(mFrame->mfViewOffsetX, 1.15f * 0.02f);
  EXPECT_FLOAT_EQ(mFrame->mfViewWidth, 0.36f - 0.3f * 0.02f);
  EXPECT_EQ(mFrame->mAlpha, 0.0f);  // scripts show it
  EXPECT_EQ(mFrame->mVisible, 0);
  Mtx_t m;
  CharacterFrameElement::SetPerspFOV(&m, kPi / 4, 0.5f, 1.0f, 1000.0f);
  EXPECT_FLOAT_EQ(m.m[0][0], 2.0f);  // cot(pi/4) / aspect: the angle is not halved
  EXPECT_FLOAT_EQ(m.m[1][1], 1.0f);
  EXPECT_FLOAT_EQ(m.m[2][2], -1.0f / 999.0f);
  EXPECT_FLOAT_EQ(m.m[2][3], -1000.0f / 999.0f);
  EXPECT_FLOAT_EQ(m.m[3][2], -1.0f);
  EXPECT_EQ(m.m[3][3], 0.0f);
}

// Without user rotation the character turns by its rate alone; with it, the
// stick times the rate turns the base rotation, which the character follows.
TEST_F(CharacterFrameTest, TheCharacterTurnsByItsRateOrByTheStick) {
  const struct {
    bool user;
    float rate;  // degrees a second
    float stick;
    float base;  // degrees
    float after;  // degrees, after one second
  } cases[] = {
      {false, 90, 1, 30, 90},  // the base rotation does not show
      {true, 90, 1, 30, 120},  // a quarter turn a second on the stick
      {true, 90, -0.5f, 0, -45},
      {true, 0, 1, 30, 30},    // no rate: the stick does nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.user) + " " + std::to_string(c.rate) + " " + std::to_string(c.stick));
    mFrame->mfRotation = 0;
    mFrame->mbUserRotation = c.user ? 1 : 0;
    mFrame->mfRotationRate = c.rate * kPi / 180;
    mFrame->mfBaseRotation = c.base * kPi / 180;
    Input in{};
    in.axes[0].cur = c.stick;
    for (int i = 0; i < 10; ++i) mFrame->Update(&in, 0.1f, 0);
    EXPECT_NEAR(mFrame->mfRotation * 180 / kPi, c.after, 1e-3f);
  }
}

// A zoom over 2 s: at time t the position has gone sin(pi t / 4) of the way
// (eased) and the zoom factor t / 2 (linear); afterwards both are there.
TEST_F(CharacterFrameTest, AZoomEasesThePositionAndBlendsTheFactor) {
  mFrame->Update(nullptr, 0.1f, 0);  // the first zoom (0.01 s) is done: at its target
  const V_t start = Position();
  const V_t target{0.5f, -1.0f, -3.0f};
  mFrame->SetZoom(target, 3.0f, 2.0f);
  float t = 0;
  for (int i = 0; i < 5; ++i, t += 0.25f) {
    mFrame->Update(nullptr, 0.25f, 0);
    SCOPED_TRACE(t);
    const float s = std::sin(kPi * t / 4);
    EXPECT_NEAR(Position().x, start.x + s * (target.x - start.x), 1e-5f);
    EXPECT_NEAR(Position().z, start.z + s * (target.z - start.z), 1e-5f);
    const float zoom = 3.0f * (t / 2) + 1.0f * (1 - t / 2);
    EXPECT_NEAR(mFrame->mProjection.m[1][1], 1.0f / std::tan(kPi / 4 / zoom), 1e-4f);
  }
  for (int i = 0; i < 8; ++i) mFrame->Update(nullptr, 0.25f, 0);
  EXPECT_NEAR(Position().z, target.z, 1e-6f);
  EXPECT_NEAR(mFrame->mProjection.m[1][1], 1.0f / std::tan(kPi / 12), 1e-4f);
  EXPECT_EQ(mFrame->mbZoomStarted, 0);
}

// setzoom reports a factor below 1 and still makes the wider view; a factor
// of 0.5 or less (a field of a half turn or more) is not made.
TEST_F(CharacterFrameTest, SetzoomWidensTheViewDownToHalfTheField) {
  StartOverlayWithFrames();
  ASSERT_TRUE(Load("function go(f) fr = overlay:addcharacterframe('f1', 'f2', 0.1, 0.1, 0.4, 0.6, 'bg', 0.02, 0.02,"
                   " 0.36, 0.56, 'nobody', 2) fr:setzoom(0, -1, -2, factor, 0) end\n"));
  const struct {
    float factor;
    float zoom;  // after the call
    bool reported;
  } cases[] = {{2.0f, 2.0f, false}, {1.0f, 1.0f, false}, {0.8f, 0.8f, true}, {0.5f, 1.0f, true}, {0.2f, 1.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    Overlay::RemoveAllElements();
    SetNumber("factor", c.factor);
    testing::internal::CaptureStderr();
    Run("go");
    const std::string log = testing::internal::GetCapturedStderr();
    auto* frame = dynamic_cast<CharacterFrameElement*>(Overlay::mpOverlay->mapLayers[2][0]);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->mfZoom, c.zoom);
    EXPECT_EQ(log.find("param 4 (zoomfactor)") != std::string::npos, c.reported) << log;
  }
}

// A character's frame may name the skin it wears, from 0 to 127; anything
// else is reported (and the skin chosen as without one) before it could
// become a skin's index.
TEST_F(CharacterFrameTest, TheSkinNamedIsCheckedBeforeItIsUsed) {
  StartOverlayWithFrames();
  ASSERT_TRUE(Load("function go() overlay:addcharacterframe('f1', 'f2', 0.1, 0.1, 0.4, 0.6, 'bg', 0.02, 0.02,"
                   " 0.36, 0.56, 'nobody', 2, skin) end\n"
                   "function gone() overlay:addcharacterframe('f1', 'f2', 0.1, 0.1, 0.4, 0.6, 'bg', 0.02, 0.02,"
                   " 0.36, 0.56, 'nobody', 2) end\n"));
  const struct {
    float skin;
    bool reported;
  } cases[] = {{0.0f, false}, {1.0f, false}, {127.0f, false}, {-1.0f, true}, {128.0f, true}, {3e9f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.skin);
    SetNumber("skin", c.skin);
    testing::internal::CaptureStderr();
    Run("go");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("param 14 'skin'") != std::string::npos, c.reported) << log;
  }
  testing::internal::CaptureStderr();
  Run("gone");
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("param 14"), std::string::npos) << "no skin: none asked";
}

// unzoom before any setzoom takes the 0.01 s of the first zoom: home at the
// second update.
TEST_F(CharacterFrameTest, UnzoomBeforeAnyZoomIsHomeAtTheSecondUpdate) {
  mFrame->mvHome = V_t{0, -0.5f, -2.0f};
  mFrame->Unzoom();
  mFrame->Update(nullptr, 1.0f / 60, 0);
  EXPECT_NE(Position().z, -2.0f);
  mFrame->Update(nullptr, 1.0f / 60, 0);
  EXPECT_EQ(Position().z, -2.0f);
}

// An element that freezes under a pause neither turns nor zooms while
// paused; one that does not freeze goes on.
TEST_F(CharacterFrameTest, APauseStopsOnlyAFreezingFrame) {
  mFrame->mfRotationRate = 1.0f;
  for (const int freeze : {1, 0}) {
    mFrame->mFreezeWhenPaused = static_cast<s8>(freeze);
    const float before = mFrame->mfRotation;
    mFrame->Update(nullptr, 0.5f, 1);
    EXPECT_EQ(mFrame->mfRotation - before, freeze ? 0.0f : 0.5f) << freeze;
  }
}

}  // namespace
