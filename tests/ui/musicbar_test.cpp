// The music bar: prompts queued at their offsets, scrolled towards the hit
// marker, and judged against it (perfect, good, missed) as the script's
// callback hears; holds, a wrong button, prompts nobody plays, an empty bar
// and a paused one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/input.h"
#include "script/dscriptmgr.h"
#include "tests/render/glfixture.h"
#include "tests/ui/overlayfixture.h"
#include "ui/musicbarelement.h"

namespace {

// A bar at (0, 0), 500 wide and 50 high: prompts of S = 20 units, the hit x
// at 55, the start line at 400, scrolling 100 units a second.
constexpr float kW = 500, kH = 50, kSpeed = 100, kS = 20, kHitX = 55;

class MusicBarTest : public OverlayFixture {
 protected:
  void SetUp() override {
    OverlayFixture::SetUp();
    // Each report v appends the digit v + 1 to the number `heard`.
    ASSERT_TRUE(Load("function cb(v) heard = heard * 10 + v + 1 end\n"));
    SetNumber("heard", 0);
    MakeBar();
  }
  void TearDown() override {
    delete mBar;
    OverlayFixture::TearDown();
  }

  // A new bar: its timeline starts now.
  void MakeBar() {
    delete mBar;
    const Halvoran::Crc32 bg("bg"), frame("frame"), bar("bar"), hold("hold"), flash("flash");
    mBar = new MusicBarElement(&bg, &frame, 0, 0, kW, kH, &bar, &hold, &flash, kSpeed, 1.0f, 1, 1.0f, 1,
                               VM::GetFunction(VM::GetVar(Id("cb"))), nullptr);
    mBar->AddValidButton(MUSICBAR_A, Id("prompt_a"), Id("sound_a"));
    mBar->AddValidButton(MUSICBAR_B, Id("prompt_b"), Id("sound_b"));
    Step(nullptr, 0);  // the textures are in (no stream file holds them): running
    ASSERT_EQ(mBar->mnState, 1);
  }

  void Step(Input* in, float dt) {
    mBar->Update(in, dt, 0);
    DScriptMgr::ExecuteDelayedCalls();
  }
  // Scrolls the first prompt's centre (or its tail's end) to where its
  // distance from the hit x, as judged, is d, approaching from the right.
  void ScrollTo(float d, bool tail = false) {
    const scrollableButton* p = mBar->FirstPrompt();
    const float target = std::sqrt(kHitX * kHitX + d * d) - (tail ? p->mHoldLength : 0.0f);
    Step(nullptr, (p->mCentre - target) / kSpeed);
  }
  void Press(u32 bit) {
    Input in{};
    in.pressed = in.held = bit;
    mLast = mBar->CheckButtonPressed(&in, 0.001f);
    DScriptMgr::ExecuteDelayedCalls();
  }
  void Release(u32 bit) {
    Input in{};
    in.released = bit;
    mLast = mBar->CheckButtonPressed(&in, 0.001f);
    DScriptMgr::ExecuteDelayedCalls();
  }
  float Heard() { return Number("heard"); }
  void Forget() { SetNumber("heard", 0); }

  MusicBarElement* mBar = nullptr;
  int mLast = -1;
};

TEST_F(MusicBarTest, PromptsAreQueuedAtTheEndOfTheOnesBefore) {
  mBar->QueuePrompt(1, MUSICBAR_A, 0);
  mBar->QueuePrompt(1, MUSICBAR_B, 0.5f);
  mBar->QueuePrompt(0.75f, MUSICBAR_A, 0);
  const scrollableButton* p = mBar->FirstPrompt();
  EXPECT_FLOAT_EQ(p->mOffset, kW);
  EXPECT_FLOAT_EQ(p->mpNext->mOffset, 2 * kW);
  EXPECT_FLOAT_EQ(p->mpNext->mHoldLength, 0.5f * kW);
  EXPECT_EQ(p->mpNext->mTexture, Id("prompt_b"));
  EXPECT_FLOAT_EQ(p->mpNext->mpNext->mOffset, kW * (2.5f + 0.75f));
}

// A tap against the distance of its prompt from the marker: within S
// perfect, within 2.5 S good, else missed but still playable; a button of
// the bar that is not the prompt's fails it; one the bar does not use is
// nothing.
TEST_F(MusicBarTest, ATapIsJudgedByItsDistanceFromTheMarker) {
  const struct {
    float d;
    u32 bit;
    int result;
    float heard;
    bool judged;
  } cases[] = {
      {0.5f * kS, INPUT_BUTTON_A, MusicBarElement::PERFECT, 3, true},
      {2.0f * kS, INPUT_BUTTON_A, MusicBarElement::GOOD, 2, true},
      {2.8f * kS, INPUT_BUTTON_A, MusicBarElement::MISS, 1, false},
      {2.0f * kS, INPUT_BUTTON_B, MusicBarElement::MISS, 1, true},
      {2.8f * kS, INPUT_BUTTON_B, MusicBarElement::MISS, 1, false},
      {0.5f * kS, INPUT_BUTTON_C, MusicBarElement::NOTHING, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.d / kS) + " S, button " + std::to_string(c.bit));
    MakeBar();
    mBar->QueuePrompt(0, MUSICBAR_A, 0);
    Step(nullptr, 0.001f);
    ScrollTo(c.d);
    Forget();
    Press(c.bit);
    EXPECT_EQ(mLast, c.result);
    EXPECT_EQ(Heard(), c.heard);
    EXPECT_EQ(mBar->FirstPrompt()->IsJudged(), c.judged);
  }
}

// A missed press leaves the prompt playable: a later press hits it.
TEST_F(MusicBarTest, AnEarlyMissCanBeFollowedByAHit) {
  mBar->QueuePrompt(0, MUSICBAR_A, 0);
  Step(nullptr, 0.001f);
  ScrollTo(2.8f * kS);
  Press(INPUT_BUTTON_A);
  ScrollTo(0.2f * kS);
  Press(INPUT_BUTTON_A);
  EXPECT_EQ(mLast, MusicBarElement::PERFECT);
  EXPECT_EQ(Heard(), 13);  // 0 then 2
  // A judged tap pops and shrinks back within a third of a second, then goes.
  for (int i = 0; i < 40 && mBar->FirstPrompt() != nullptr; ++i) Step(nullptr, 0.01f);
  EXPECT_EQ(mBar->FirstPrompt(), nullptr);
  EXPECT_EQ(Heard(), 134);  // the empty bar reports 3
}

// A prompt nobody presses is reported missed once it is well past the
// marker, and not again when it leaves; with nothing queued the callback
// hears 3 on every update.
TEST_F(MusicBarTest, APromptNobodyPlaysIsMissedOnceAndAnEmptyBarSaysSo) {
  mBar->QueuePrompt(0, MUSICBAR_A, 0);
  for (int i = 0; i < 60 && mBar->FirstPrompt() != nullptr; ++i) Step(nullptr, 0.1f);
  ASSERT_EQ(mBar->FirstPrompt(), nullptr);
  EXPECT_EQ(Heard(), 14);  // 0 once past the marker, 3 once the bar is empty
  Forget();
  Step(nullptr, 0.01f);
  Step(nullptr, 0.01f);
  EXPECT_EQ(Heard(), 44);
}

// setcb(nil) stops the reports (an empty bar reports 3 every update); a
// function set again starts them.
TEST_F(MusicBarTest, SetcbWithNilStopsTheReports) {
  VM::VarType table;
  VM::SetTable(&table, mBar->GetTalmyrTable());
  VM::SetVar(Id("mb"), &table);
  ASSERT_TRUE(Load("function quiet() mb:setcb(nil) end\nfunction loud() mb:setcb(cb) end\n"));
  Run("quiet");
  Step(nullptr, 0.01f);
  EXPECT_EQ(Heard(), 0);
  Run("loud");
  Step(nullptr, 0.01f);
  EXPECT_EQ(Heard(), 4);
}

// A hold starts in the window and is judged by where its tail's end is when
// let go; only the start plays the button's sound.
TEST_F(MusicBarTest, AHoldIsJudgedAtItsRelease) {
  const struct {
    float tailD;
    int result;
    float heard;
  } cases[] = {
      {0.5f * kS, MusicBarElement::PERFECT, 3},
      {2.0f * kS, MusicBarElement::GOOD, 2},
      {2.8f * kS, MusicBarElement::MISS, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tailD / kS);
    MakeBar();
    mBar->QueuePrompt(0, MUSICBAR_A, 0.5f);
    Step(nullptr, 0.001f);
    ScrollTo(0.5f * kS);
    Forget();
    Press(INPUT_BUTTON_A);
    ASSERT_EQ(mLast, MusicBarElement::HOLD_STARTED);
    EXPECT_EQ(mBar->mbHolding, 1);
    ScrollTo(c.tailD, true);
    Release(INPUT_BUTTON_A);
    EXPECT_EQ(mLast, c.result);
    EXPECT_EQ(Heard(), c.heard);
    EXPECT_TRUE(mBar->FirstPrompt()->IsJudged());
    EXPECT_EQ(mBar->mbHolding, 0);  // the judged release's sound is not played again
  }
}

// The marker pulses while a hold is held; a long frame (a loading hitch)
// does not leave the pulse below its low bound, standing still.
TEST_F(MusicBarTest, TheMarkerPulsesOnAfterALongFrame) {
  mBar->QueuePrompt(0, MUSICBAR_A, 3.0f);
  Step(nullptr, 0.001f);
  ScrollTo(0.5f * kS);
  Press(INPUT_BUTTON_A);
  ASSERT_EQ(mLast, MusicBarElement::HOLD_STARTED);
  const float low = mBar->mfPulseLow, high = mBar->mfPulseHigh;
  ASSERT_LT(low, high);
  Step(nullptr, 0.5f);
  float lowest = high, highest = low;
  for (int i = 0; i < 60; ++i) {
    Step(nullptr, 1.0f / 60);
    ASSERT_EQ(mBar->mbPulse, 1);
    lowest = std::fmin(lowest, mBar->mfPulse);
    highest = std::fmax(highest, mBar->mfPulse);
  }
  EXPECT_GE(lowest, low);
  EXPECT_LE(highest, high);
  EXPECT_LT(lowest, low + 0.01f);
  EXPECT_GT(highest, high - 0.01f);
}

TEST_F(MusicBarTest, APausedBarNeitherScrollsNorJudges) {
  mBar->QueuePrompt(0, MUSICBAR_A, 0);
  Step(nullptr, 0.001f);
  ScrollTo(0.5f * kS);
  const float centre = mBar->FirstPrompt()->mCentre;
  Input in{};
  in.pressed = INPUT_BUTTON_A;
  mBar->Update(&in, 1.0f, 1);
  EXPECT_EQ(mBar->FirstPrompt()->mCentre, centre);
  EXPECT_FALSE(mBar->FirstPrompt()->IsJudged());
}

// The hold tail, like every quad of a prompt, is textured from u 0 to the
// prompt's scale: a popped prompt's tail repeats its texture as its head does.
TEST_F(GLLayerTest, AHoldTailIsTexturedToThePromptsScale) {
  constexpr u32 kPrompt = 0x5001, kHold = 0x5002;
  for (const float scale : {1.0f, 0.5f, 2.0f}) {
    SCOPED_TRACE(scale);
    scrollableButton prompt(200, 0, 20, kPrompt, kHold, 0, 100, scale, 0, MUSICBAR_A, 100, nullptr);
    prompt.Update(0, 0);
    rec.Clear();
    prompt.Render(0, 0, kW, kH);
    ASSERT_FALSE(rec.Draws().empty());
    const gx::DrawBatch& tail = rec.Draws()[0].batch;  // drawn first, under the heads
    ASSERT_EQ(tail.Count(), 4u);
    EXPECT_EQ(tail.At(0).pos[0], 200.0f);
    EXPECT_EQ(tail.At(1).pos[0], 300.0f);
    EXPECT_EQ(tail.At(0).tex[0][0], 0.0f);
    EXPECT_EQ(tail.At(1).tex[0][0], scale);
    EXPECT_EQ(tail.At(3).tex[0][0], scale);
  }
  const u32 names[] = {kPrompt, kHold};
  glDeleteTextures(2, names);
}

}  // namespace
