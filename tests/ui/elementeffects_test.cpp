// The element effects: each kind's motion against its formulas (tables of
// times and expected corners or alphas), their ends and callbacks, the
// blocking of the expand effect, and the methods of the three effect kinds
// that scripts steer.
#include <cmath>
#include <cstdlib>

#include "tests/ui/overlayfixture.h"

namespace {

using EffectsTest = OverlayFixture;

void Corner(OverlayElement& e, int corner, float* x, float* y) { e.GetPostEffectPos(corner, x, y); }

TEST_F(EffectsTest, TimerBlinksItsCountOfCyclesOrForEver) {
  struct Case {
    int count;
    int cycles;  // cycles seen before the end; -1 never ends
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{3, 3}, Case{-1, -1}}) {
    TestElement e(1, 0, 0, 10, 10, 0);
    e.mAlpha = 1;
    e.mDieWhenDone = 1;
    e.AddEffect(new TimerEffect(10, 10, &e.mAlpha, 0.5f, 0.25f, c.count));
    EXPECT_EQ(e.mAlpha, 0.0f);  // starts transparent
    // One cycle at dt 0.25: in (2 steps), hold (1 step), out (2 steps).
    int peaks = 0;
    bool wasOpaque = false;
    for (int step = 0; step < 100 && e.GetEffectCount() > 0; ++step) {
      e.Update(nullptr, 0.25f, 0);
      if (e.mAlpha == 1.0f && !wasOpaque) ++peaks;
      wasOpaque = e.mAlpha == 1.0f;
    }
    if (c.cycles < 0) {
      EXPECT_EQ(e.GetEffectCount(), 1);
      EXPECT_FALSE(e.IsReadyToDie());
      EXPECT_GT(peaks, 10);
    } else {
      EXPECT_EQ(peaks, c.cycles) << c.count;
      EXPECT_EQ(e.mAlpha, 0.0f);
      EXPECT_TRUE(e.IsReadyToDie());
    }
  }
}

TEST_F(EffectsTest, ElasticPopsOutOfTheCentreSettlesAndFollowsSetWidth) {
  TestElement e(1, 100, 100, 80, 40, 0);
  e.AddEffect(new ElasticEffect(&e, 80, 40, 10, 10, 0.01f));
  float x, y;
  Corner(e, 3, &x, &y);  // all corners start at the centre
  EXPECT_EQ(x, 140.0f);
  EXPECT_EQ(y, 120.0f);
  // One step by hand: dt is capped at 0.04.
  e.Update(nullptr, 1.0f, 0);
  const float vx = 0.04f * (-10 * 40.0f) / 0.01f, ix = 40 + vx * 0.04f;
  Corner(e, 0, &x, &y);
  EXPECT_NEAR(x, 100 + ix, 1e-3);
  Corner(e, 1, &x, &y);
  EXPECT_NEAR(x, 100 + 80 - ix, 1e-3);
  for (int i = 0; i < 2000 && e.GetEffectCount() > 0; ++i) e.Update(nullptr, 0.02f, 0);
  EXPECT_EQ(e.GetEffectCount(), 0);  // settled and removed

  // Resized through the script method: the spring swings about the new size.
  StartOverlay();
  auto* w = new TestElement(1, 0, 0, 100, 100, 0);
  VM::VarType v;
  VM::SetTable(&v, Overlay::AddElement(w));
  VM::SetVar(Id("elem"), &v);
  ASSERT_TRUE(Load("function go() elem:addelasticeffect(300, 300, 1) elem:setwidth(0.5) end\n"));
  Run("go");
  for (int i = 0; i < 2000 && w->GetEffectCount() > 0; ++i) {
    w->Update(nullptr, 0.02f, 0);
    if (w->GetEffectCount() > 0) {
      float cx, cy, dx, dy;
      Corner(*w, 0, &cx, &cy);
      Corner(*w, 1, &dx, &dy);
      EXPECT_NEAR(cx + dx, 320.0f, 1e-2);  // symmetric about the new centre
    }
  }
}

TEST_F(EffectsTest, WobbleStaysWithinItsMagnitudeAndAveragesWithOthers) {
  std::srand(7);
  TestElement e(1, 0, 0, 100, 50, 0);
  e.AddEffect(new WobbleEffect(&e, 10, 40));
  for (int i = 0; i < 200; ++i) {
    e.Update(nullptr, 0.05f, 0);
    for (int corner = 0; corner < 4; ++corner) {
      float x, y, px, py;
      Corner(e, corner, &x, &y);
      ElementEffects_PlainVert(100, 50, corner, &px, &py);
      EXPECT_LE(std::fabs(x - px), 10.0f + 1e-4f);  // magnitude x 0.02 x 50
      EXPECT_LE(std::fabs(y - py), 10.0f + 1e-4f);
    }
  }
  // Magnitude 0 and speed 0 leave the plain rectangle (no division by zero).
  TestElement still(1, 5, 5, 10, 10, 0);
  still.AddEffect(new WobbleEffect(&still, 0, 0));
  still.Update(nullptr, 0.5f, 0);
  float x, y;
  Corner(still, 3, &x, &y);
  EXPECT_EQ(x, 15.0f);
  EXPECT_EQ(y, 15.0f);
}

TEST_F(EffectsTest, AnimationMovesTheElementAndCallsBackOnce) {
  StartOverlay();
  ASSERT_TRUE(Load("function arrive() arrived = arrived + 1 end\n"));
  struct Case {
    int mode;
    float destX, destY, time;
    float endX, endY;
  };
  for (const Case c : {Case{0, 64, 0, 1, 74, 20}, Case{1, 64, 0, 1, 64, 0}, Case{0, 30, 30, 0, 40, 50}}) {
    TestElement e(1, 10, 20, 10, 10, 0);
    SetNumber("arrived", 0);
    e.AddEffect(new AnimationEffect(&e, c.mode, c.destX, c.destY, c.time, Id("arrive")));
    if (c.time > 0) {
      e.Update(nullptr, 0.5f, 0);
      EXPECT_NEAR(e.mX, 10 + (c.endX - 10) / 2, 1e-4) << c.mode;
    }
    for (int i = 0; i < 4; ++i) e.Update(nullptr, 0.5f, 0);
    EXPECT_EQ(e.mX, c.endX) << c.mode;
    EXPECT_EQ(e.mY, c.endY) << c.mode;
    EXPECT_EQ(e.GetEffectCount(), 0);
    EXPECT_EQ(Number("arrived"), 1.0f) << c.mode;
  }
}

TEST_F(EffectsTest, ExpandGrowsAndShrinksOnCommandAndHoldsBackLowerEffects) {
  StartOverlay();
  ASSERT_TRUE(Load("function g() grown = grown + 1 end\nfunction s() shrunk = shrunk + 1 end\n"));
  SetNumber("grown", 0);
  SetNumber("shrunk", 0);
  TestElement e(1, 0, 0, 100, 50, 0);
  auto* expand = new ExpandEffect(&e, 2, 1, 0.5f, Id("g"), Id("s"));
  e.AddEffect(expand);
  auto* rotation = new RotationEffect(&e, 0, 1, 0, 0, 0);
  e.AddEffect(rotation);
  e.AddFadeEffect(1, kFadeModeOut, 0);
  float x, y;
  e.Update(nullptr, 0.5f, 0);  // idle: the normal size
  Corner(e, 3, &x, &y);        // rotation by 0 and expand averaged
  EXPECT_EQ(x, 100.0f);
  EXPECT_EQ(e.mAlpha, 1.0f);  // the fade waits behind the expand
  EXPECT_EQ(rotation->mProgress, 0.5f);  // the rotation sits before it and runs

  expand->Grow();
  e.Update(nullptr, 0.5f, 0);
  e.Update(nullptr, 0.5f, 0);  // t reaches time1
  float gx, gy;
  expand->GetVert(1, &gx, &gy);
  EXPECT_NEAR(gx, 150.0f, 1e-3);  // twice the width about the centre
  EXPECT_NEAR(gy, -25.0f, 1e-3);
  e.Update(nullptr, 0.5f, 0);  // grown: callback once, t = time2
  EXPECT_EQ(expand->GetState(), ExpandEffect::GROWN);
  EXPECT_EQ(Number("grown"), 1.0f);
  expand->GetVert(1, &gx, &gy);
  EXPECT_NEAR(gx, 150.0f, 1e-3);
  expand->Shrink();
  e.Update(nullptr, 0.25f, 0);
  e.Update(nullptr, 0.25f, 0);
  e.Update(nullptr, 0.25f, 0);
  EXPECT_EQ(expand->GetState(), ExpandEffect::IDLE);
  EXPECT_EQ(Number("shrunk"), 1.0f);
  expand->GetVert(1, &gx, &gy);
  EXPECT_EQ(gx, 100.0f);

  // time2 0: the normal size once grown, and shrink ends at the next update.
  TestElement f(1, 0, 0, 100, 50, 0);
  auto* quick = new ExpandEffect(&f, 3, 0, 0, 0, Id("s"));
  f.AddEffect(quick);
  quick->Grow();
  f.Update(nullptr, 0.1f, 0);
  EXPECT_EQ(quick->GetState(), ExpandEffect::GROWN);
  quick->GetVert(3, &gx, &gy);
  EXPECT_EQ(gx, 100.0f);
  quick->Shrink();
  f.Update(nullptr, 0.1f, 0);
  EXPECT_EQ(quick->GetState(), ExpandEffect::IDLE);
  EXPECT_EQ(Number("shrunk"), 2.0f);
}

TEST_F(EffectsTest, RotationTurnsClockwiseEasesInAndCallsBackAnUpdateLater) {
  StartOverlay();
  ASSERT_TRUE(Load("function t() turned = turned + 1 end\n"));
  SetNumber("turned", 0);
  TestElement e(1, 10, 10, 40, 40, 0);
  auto* r = new RotationEffect(&e, 90, 2, 0, 0, Id("t"));
  e.AddEffect(r);
  struct Step {
    float dt;
    float x1, y1;  // bottom-right corner, relative to the element
    float turned;
  };
  // The bottom-right corner (40, 0) about the centre (20, 20): half way at
  // 45 degrees, at the bottom-left (0, 0) at 90.
  const Step steps[] = {{0.25f, 20, 20 - 20 * std::sqrt(2.0f), 0}, {0.25f, 0, 0, 0}, {0.25f, 0, 0, 1}, {0.25f, 0, 0, 1}};
  for (const Step& s : steps) {
    e.Update(nullptr, s.dt, 0);
    float x, y;
    r->GetVert(1, &x, &y);
    EXPECT_NEAR(x, s.x1, 1e-3);
    EXPECT_NEAR(y, s.y1, 1e-3);
    EXPECT_EQ(Number("turned"), s.turned);
  }
}

TEST_F(EffectsTest, ScriptsSteerTheirEffectsThroughGetEffect) {
  StartOverlay();
  auto* e = new TestElement(1, 0, 0, 40, 20, 0);
  VM::VarType v;
  VM::SetTable(&v, Overlay::AddElement(e));
  VM::SetVar(Id("elem"), &v);
  ASSERT_TRUE(Load("function rot() elem:addrotationeffect(90, 100, 0, 0) r = elem:geteffect(1) end\n"
                   "function turn() r:setangle(180) r:setpivotx(5) r:setpivoty(nil) end\n"
                   "function anim() elem:cleareffects() elem:addanimationeffect(0, 0.5, 0, 1) a = elem:geteffect(1) "
                   "a:stop() end\n"
                   "function exp() elem:cleareffects() elem:addexpandeffect(2, 1, 1) x = elem:geteffect(1) x:grow() end\n"
                   "function bare() elem:cleareffects() elem:addfadeeffect(1, 0x5FEC8E4E) f = elem:geteffect(1) end\n"));
  Run("rot");
  e->Update(nullptr, 0.1f, 0);
  Run("turn");
  auto* r = static_cast<RotationEffect*>(e->GetEffect(0));
  EXPECT_EQ(r->mAngle, 180.0f);
  EXPECT_EQ(r->mPivotX, 25.0f);
  EXPECT_EQ(r->mPivotY, 20.0f);  // not a number: the full height
  float x, y;
  r->GetVert(0, &x, &y);  // turned at once to the new angle about the new pivot
  EXPECT_NEAR(x, 50.0f, 1e-3);
  EXPECT_NEAR(y, 40.0f, 1e-3);

  Run("anim");
  e->Update(nullptr, 0.1f, 0);
  EXPECT_EQ(e->GetEffectCount(), 0);
  EXPECT_EQ(e->mX, 0.0f);  // stopped before it moved

  Run("exp");
  EXPECT_EQ(static_cast<ExpandEffect*>(e->GetEffect(0))->GetState(), ExpandEffect::GROWING);

  Run("bare");  // a fade has no methods: a bare table
  const VM::VarType* f = VM::GetVar(Id("f"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->type, VM::TYPE_TABLE);
}

// A script called by an effect may remove the effect's element, every
// element, or clear the element's effects: the element and its effects live
// until the pass is done, then go (or stay, for effects added after a clear).
TEST_F(EffectsTest, AnEffectsCallbackMayRemoveItsElementOrClearItsEffects) {
  struct Case {
    const char* effect;    // adds the effect with callback 'done'
    const char* callback;  // the body of done()
    int live;              // test elements left once the callback has run
    int effects;           // effects the element keeps (when it lives)
  } const cases[] = {
      {"elem:addanimationeffect(0, 0.1, 0, 0.05, 'done')", "elem:remove()", 0, 0},
      {"elem:addanimationeffect(0, 0.1, 0, 0.05, 'done')", "overlay:removeallelement()", 0, 0},
      {"elem:addrotationeffect(90, 100, 0, 0, 'done')", "elem:remove()", 0, 0},
      {"elem:addexpandeffect(2, 0.05, 1, 'done') elem:geteffect(1):grow()", "elem:remove()", 0, 0},
      {"elem:addanimationeffect(0, 0.1, 0, 0.05, 'done') elem:addrotationeffect(90, 1, 0, 0)",
       "elem:cleareffects() elem:addrotationeffect(45, 1, 0, 0)", 1, 1},
  };
  StartOverlay();
  for (const Case& c : cases) {
    auto* e = new TestElement(1, 0, 0, 40, 20, 2);
    VM::VarType v;
    VM::SetTable(&v, Overlay::AddElement(e));
    VM::SetVar(Id("elem"), &v);
    SetNumber("calls", 0);
    const std::string source = std::string("function go() ") + c.effect + " end\nfunction done() calls = calls + 1 " +
                               c.callback + " end\n";
    ASSERT_TRUE(Load(source.c_str()));
    Run("go");
    for (int frame = 0; frame < 10; ++frame) Overlay::Update(nullptr, nullptr, 0.1f);
    EXPECT_EQ(Number("calls"), 1.0f) << c.effect << " / " << c.callback;
    EXPECT_EQ(TestElement::sLive, c.live) << c.effect << " / " << c.callback;
    EXPECT_EQ(Overlay::mpOverlay->manLayerCount[2], c.live) << c.effect << " / " << c.callback;
    if (c.live == 1) {
      // The effects cleared went; the one added after the clear stays.
      ASSERT_EQ(e->GetEffectCount(), c.effects) << c.callback;
      EXPECT_EQ(static_cast<RotationEffect*>(e->GetEffect(0))->mAngle, 45.0f);
    }
    Overlay::RemoveAllElements();
  }
}

}  // namespace
