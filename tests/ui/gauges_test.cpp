// The bar, slider, check-box, counter and circular gauge elements through
// the overlay's adding functions and their script methods: clamped scales,
// the bar's flash, the check box's state, the counter's arithmetic, and the
// ring's strip and fill.
#include <cmath>

#include "tests/ui/overlayfixture.h"
#include "ui/barelement.h"
#include "ui/circularelement.h"

namespace {

using GaugeTest = OverlayFixture;

TEST_F(GaugeTest, ScriptsBuildAndSteerBarsSlidersCheckBoxesAndCounters) {
  StartOverlay();
  Overlay* o = Overlay::mpOverlay;
  ASSERT_TRUE(Load(
      "function go()\n"
      "  bar = overlay:addbar('bg', 0.1, 0.1, 0.05, 0.25, 1, 'fill', 0.5, 'grow_left', 0.01, 0.01, 0.2, 0.03, 1, true)\n"
      "  bar:setscale(1.5) a = bar:getscale() bar:addscale(-2) b = bar:getscale() bar:setscale(0.5) bar:setscale('x')\n"
      "  bar:setflash(true, 1) bar:settexturemode('mirror')\n"
      "  s = overlay:addslider('track', 0.1, 0.5, 0.02, 0.5, 2, 'knob', 0.25, 6, 1, true)\n"
      "  s:addscale(0.5) c = s:getscale() s:addscale(1)\n"
      "  k = overlay:addcheckbox('box', 0.5, 0.5, 0.05, 0.05, 2, 'tick', false, 1, true)\n"
      "  k:toggle() on1 = k:ison() k:toggle() on2 = k:ison() k:set(1) k:set(true)\n"
      "  n = overlay:addcountersimple(3, 'gem', 0.8, 0.9, 0.05, 0.05, 'count', 0.06, 0, 'align_left')\n"
      "  n:incrcounter(1) n:incrcounter(1) n:incrcounter(1) n:setcounter('ten') d = n:getcounter()\n"
      "end\n"));
  Run("go");
  ASSERT_EQ(o->mnPending, 1);  // the bar waits for its textures on the pending list
  auto* bar = static_cast<BarElement*>(o->mapPending[0]);
  EXPECT_EQ(Number("a"), 1.0f);
  EXPECT_EQ(Number("b"), 0.0f);
  EXPECT_EQ(bar->mScale, 0.5f);
  EXPECT_EQ(bar->mDirection, BarElement::GROW_LEFT);
  EXPECT_EQ(bar->mHeight, 24.0f);
  EXPECT_EQ(bar->mWidth, 160.0f);
  EXPECT_EQ(bar->mBarWidth, 128.0f);
  EXPECT_EQ(bar->mbFlashOn, 1);
  EXPECT_EQ(bar->mFlashRed, 1.0f);
  EXPECT_EQ(bar->mFlashGreen, 0.0f);
  EXPECT_EQ(bar->mMode, 6);

  auto* slider = static_cast<SliderElement*>(o->mapLayers[2][0]);
  EXPECT_EQ(Number("c"), 0.75f);
  EXPECT_EQ(slider->mValue, 1.0f);
  EXPECT_EQ(slider->mThickness, 6.0f);  // not scaled

  auto* box = static_cast<CheckBoxElement*>(o->mapLayers[2][1]);
  EXPECT_TRUE(True("on1"));
  EXPECT_FALSE(True("on2"));
  EXPECT_EQ(VM::GetVar(Id("on2"))->type, VM::TYPE_BOOLEAN);
  EXPECT_EQ(box->mbOn, 1);  // set refuses 1, takes true
  EXPECT_EQ(box->mHeight, 24.0f);
  EXPECT_EQ(box->mWidth, 32.0f);

  auto* counter = static_cast<CounterElement*>(o->mapLayers[3][0]);
  EXPECT_EQ(Number("d"), 3.0f);
  EXPECT_EQ(counter->mVisible, 0);  // simple counters start hidden and transparent
  EXPECT_EQ(counter->mAlpha, 0.0f);
  EXPECT_EQ(counter->mAlign, 1);
  EXPECT_TRUE(counter->IsTalmyrType(static_cast<int>(0x6DC06127u))) << "a counter by its own type";
  EXPECT_FALSE(bar->IsTalmyrType(static_cast<int>(0x6DC06127u)));
}

TEST_F(GaugeTest, BarFlashPulsesAndEffectsDoNotRunOnABar) {
  const Halvoran::Crc32 bg("bg"), fill("fill");
  BarElement bar(&bg, 0, 0, 10, 100, 0, &fill, 0, 0, 100, 10, 1, Id("grow_up"), 1, 1, nullptr);
  EXPECT_TRUE(bar.IsReady());  // no stream file holds these: nothing to wait for
  float low = 1, high = 0;
  for (int i = 0; i < 200; ++i) {
    bar.Update(nullptr, 0.05f, 0);
    low = std::fmin(low, bar.mFlashPhase);
    high = std::fmax(high, bar.mFlashPhase);
  }
  EXPECT_NEAR(low, 0.0f, 0.05f);
  EXPECT_NEAR(high, 0.5f, 0.05f);
  EXPECT_LE(high, 0.5f + 0.0375f + 1e-4f);
  bar.AddFadeEffect(1, kFadeModeOut, 0);
  bar.Update(nullptr, 0.5f, 0);
  EXPECT_EQ(bar.mAlpha, 1.0f);
}

// A long frame (a loading hitch) overshoots a bound: the flash goes on
// pulsing between 0 and 0.5 afterwards, whichever way it was going.
TEST_F(GaugeTest, TheBarFlashPulsesOnAfterALongFrame) {
  const Halvoran::Crc32 bg("bg"), fill("fill");
  for (const float hitch : {0.7f, 0.9f, 3.1f}) {
    SCOPED_TRACE(hitch);
    BarElement bar(&bg, 0, 0, 10, 100, 0, &fill, 0, 0, 100, 10, 1, Id("grow_up"), 1, 1, nullptr);
    for (int i = 0; i < 25; ++i) bar.Update(nullptr, 1.0f / 60, 0);  // near the top, rising
    bar.Update(nullptr, hitch, 0);
    float low = 1, high = -1;
    for (int i = 0; i < 120; ++i) {
      bar.Update(nullptr, 1.0f / 60, 0);
      low = std::fmin(low, bar.mFlashPhase);
      high = std::fmax(high, bar.mFlashPhase);
    }
    EXPECT_GE(low, 0.0f);
    EXPECT_LE(high, 0.5f);
    EXPECT_LT(low, 0.02f);
    EXPECT_GT(high, 0.48f);
  }
}

TEST_F(GaugeTest, CircularGaugeFillsWholeSegmentsOfTheRing) {
  StartOverlay();
  ASSERT_TRUE(Load("function go() g = overlay:addcircularelement('frame', 'in', 'back', 0.5, 0.5, 0.1, 0.2, 90, 450, 1, 1, true) end\n"
                   "function set(m, c) g:setmaxvalue(m) if c then g:setcurrentvalue(c) end end\n"));
  Run("go");
  auto* g = static_cast<CircularElement*>(Overlay::mpOverlay->mapLayers[1][0]);
  // Starting at 90 degrees: the first inner vertex straight above the centre.
  EXPECT_NEAR(g->maPositions[0].x, 320.0f, 1e-3);
  EXPECT_NEAR(g->maPositions[0].y, 240.0f + 48.0f, 1e-3);
  EXPECT_NEAR(g->maPositions[1].y, 240.0f + 96.0f, 1e-3);
  EXPECT_EQ(g->maTexCoords[65].x, 1.0f);
  EXPECT_EQ(g->FillVertices(), 66);  // fraction 1 at construction

  struct Case {
    float maximum, current;  // current < -1000: not set
    int vertices;
  } const cases[] = {
      {100, -2000, 66}, {100, 50, 34}, {100, -5, 0}, {100, 4, 0}, {100, 5, 4}, {100, 300, 66}, {0, -2000, 0},
  };
  for (const Case& c : cases) {
    g->SetMaximum(c.maximum);
    if (c.current > -1000) g->SetCurrent(c.current);
    EXPECT_EQ(g->FillVertices(), c.vertices) << c.maximum << " " << c.current;
  }
}

}  // namespace
