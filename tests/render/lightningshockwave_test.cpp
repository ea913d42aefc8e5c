// Lightning bolts (firing, growth, the hit message, fading from the base),
// shockwaves (their duration, damage band, rings and trigger), the mesh
// effect components (flip-books, blinking and rotating meshes), and a
// picture of a storm and a wave.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "physics/triggercomponent.h"
#include "render/components/lightningcomponent.h"
#include "render/components/mesheffectcomponents.h"
#include "render/components/shockwavecomponent.h"
#include "tests/render/effectworld.h"

namespace {

using effectscene::EffectWorldTest;
using effectscene::Id;
using worldfxscene::At;

// Drives lightning, shockwave and mesh effect components with messages and stepped time, then
// checks their state, the messages their owners get and a drawn picture. The text below is loaded
// in SetUp; a test places an instance of an archetype, sends it the words that archetype listens
// for (go, halt, boom, calm, play, blink, still) and steps the world. Expected times, radii and
// counts in the tests follow from the values here, so changing one means working those out again.
// An archetype holds at most one component of a type, and tests fetch it by type through Of.
const char* const kLightningArchetypes = R"(
<archetypes>
  <archetype name="storm">
    <component name="bolts" type="lightning">
      <crc32 name="Start" value="go"/>
      <crc32 name="stop" value="halt"/>
      <crc32 name="hit" value="struck"/>
      <float name="0x899683FB" value="0.05"/>
      <float name="0xB59BBCA2" value="0.15"/>
      <float name="0x4FF338FC" value="2"/>
      <float name="0xA1FD59D0" value="0.3"/>
      <float name="0x64DE6B3F" value="5"/>
      <float name="0x7DC55A7E" value="9"/>
      <float name="0x3A711907" value="0.4"/>
      <float name="0x4D762991" value="0.4"/>
      <float name="0xB4E21A18" value="120"/>
      <float name="0x6B99DAD0" value="60"/>
      <float name="0x0B4EC19E" value="0.2"/>
      <float name="0x381A08B2" value="3"/>
      <int name="0xE8559F37" value="6"/>
      <texture name="0xDEFB4F2B" value="fx_glow"/>
      <color name="color" value="255 200 255 180"/>
      <bool name="disc" value="1"/>
      <int name="0xDAABB271" value="3"/>
      <float name="0x52E2DAD1" value="30"/>
      <float name="0x9DF6936A" value="0.5"/>
    </component>
    <component name="log" type="msglog"/>
  </archetype>
  <archetype name="flicker">
    <component name="bolts" type="lightning">
      <crc32 name="Start" value="go"/>
      <crc32 name="stop" value="halt"/>
      <float name="0xB59BBCA2" value="0.1"/>
      <float name="0xB4E21A18" value="100"/>
      <float name="0x381A08B2" value="2"/>
      <int name="0xE8559F37" value="4"/>
      <bool name="SPHERE" value="1"/>
      <int name="0xDAABB271" value="2"/>
      <float name="0x52E2DAD1" value="20"/>
      <bool name="0xC806A61B" value="1"/>
    </component>
  </archetype>
  <archetype name="blast">
    <component name="zone" type="trigger">
      <float name="range" value="0.1"/>
    </component>
    <component name="wave" type="shockwave">
      <crc32 name="0x8541406C" value="boom"/>
      <crc32 name="0xF7BE9018" value="calm"/>
      <int name="0xCEBCBE02" value="6"/>
      <int name="0xE9F8A50E" value="24"/>
      <float name="0x6BAD9811" value="1"/>
      <float name="0x700F6884" value="3"/>
      <float name="0x0B1D7850" value="1"/>
      <float name="damage" value="10"/>
      <float name="0xF11B4790" value="1"/>
      <float name="0xE060A616" value="7"/>
      <texture name="0xDC8182FF" value="fx_glow"/>
    </component>
  </archetype>
  <archetype name="pulse">
    <component name="zone" type="trigger">
      <float name="range" value="0.1"/>
    </component>
    <component name="wave" type="meshshockwave">
      <crc32 name="0x8541406C" value="boom"/>
      <float name="0x700F6884" value="3"/>
      <float name="0xF11B4790" value="1"/>
      <float name="0xE060A616" value="7"/>
      <float name="fadetime" value="0.5"/>
      <float name="innerradius" value="1"/>
      <float name="height" value="2"/>
    </component>
  </archetype>
  <archetype name="sign">
    <component name="blink" type="meshblinking">
      <crc32 name="0xFEBBB42D" value="blink"/>
      <crc32 name="0x772C6422" value="still"/>
      <float name="0x957FD4B0" value="0.25"/>
    </component>
    <component name="spin" type="meshrotate">
      <bool name="isActive" value="1"/>
      <float name="0xD53154E5" value="90"/>
    </component>
    <component name="flip" type="meshanim">
      <crc32 name="0x8541406C" value="play"/>
      <float name="0xD4538CAC" value="0.1"/>
      <list name="0xB63A6DA6"><item value="a"/><item value="b"/><item value="c"/></list>
    </component>
  </archetype>
  <archetype name="spinner">
    <component name="flip" type="meshanim">
      <crc32 name="0x8541406C" value="play"/>
      <float name="0xD4538CAC" value="0.1"/>
      <list name="0xB63A6DA6"><item value="a"/><item value="b"/><item value="c"/></list>
      <bool name="0xC806A61B" value="1"/>
    </component>
  </archetype>
</archetypes>
)";

// GoogleTest builds a new fixture object for each test, so the ids restart and the archetypes are
// loaded again each time.
class StormTest : public EffectWorldTest {
 protected:
  void SetUp() override {
    EffectWorldTest::SetUp();
    // The factories are linked in by these references.
    for (const ComponentFactory* f : {static_cast<ComponentFactory*>(&LightningComponentFactory::mFactory),
                                      static_cast<ComponentFactory*>(&ShockwaveComponentFactory::mFactory),
                                      static_cast<ComponentFactory*>(&MeshShockwaveComponentFactory::mFactory),
                                      static_cast<ComponentFactory*>(&MeshAnimComponentFactory::mFactory),
                                      static_cast<ComponentFactory*>(&MeshBlinkingComponentFactory::mFactory),
                                      static_cast<ComponentFactory*>(&MeshRotateComponentFactory::mFactory),
                                      static_cast<ComponentFactory*>(&TriggerComponentFactory::mFactory)})
      ASSERT_NE(f, nullptr);
    LoadArchetypes(kLightningArchetypes);
    // A fixed seed gives anything that draws on std::rand the same sequence in each test, whatever
    // ran before it.
    std::srand(3);
  }
  // The id is incremented before use: the first instance in a test gets 1, and two instances never
  // share one.
  ComponentContainer* Place(const char* archetype, const Mtx_t& at) { return Make(archetype, at, ++mIds); }
  // Walks the pool only up to mBoltCount, so a component that made no pool counts 0 without
  // mpBolts being read.
  static int Active(const LightningComponent* c) {
    int n = 0;
    for (u32 i = 0; i < c->mBoltCount; ++i) n += c->mpBolts[i]->IsActive() ? 1 : 0;
    return n;
  }
  u32 mIds = 0;
};

TEST_F(StormTest, ABoltPoolFiresOncePerSwitchOnAndTellsItsOwnerOfTheFirstFullBolt) {
  ComponentContainer* storm = Place("storm", At(0, 1, 0));
  auto* fx = Of<LightningComponent>(storm);
  ASSERT_EQ(fx->mBoltCount, 3u);
  storm->SendMsg(Id("go"), 0);
  // Twelve steps make 0.12 s. At one bolt each 1/30 s three are out by 0.1 s, and the 0.2 s hold
  // keeps the first from having ended.
  for (int i = 0; i < 12; ++i) Step(0.01f);
  EXPECT_EQ(Active(fx), 3) << "three bolts at 30 a second";
  EXPECT_NE(fx->mLightningState & LightningComponent::kAllFired, 0);
  storm->SendMsg(Id("go"), 0);  // already on: nothing
  // The component stays switched on for this whole second, yet the pool ends empty: having fired
  // once, it waits for a stop and a new start.
  for (int i = 0; i < 100; ++i) Step(0.01f);
  EXPECT_EQ(Active(fx), 0) << "held 0.2 s, then faded";
  storm->SendMsg(Id("halt"), 0);
  storm->SendMsg(Id("go"), 0);
  // One step of 0.1 s spans three firing intervals. The check asks for just one bolt, so it does
  // not depend on how many a single update fires.
  Step(0.1f);
  EXPECT_GE(Active(fx), 1) << "off and on again fires the pool anew";
}

// The msglog component in the storm archetype records what its owner is sent. The 0.6 s stepped
// here is time for all three bolts to fire, so a count of 1 also shows that the later bolts stay
// silent.
TEST_F(StormTest, TheHitMessageComesOnceWhenTheFirstBoltReachesFullLength) {
  ComponentContainer* storm = Place("storm", At(0, 1, 0));
  storm->SendMsg(Id("go"), 0);
  char struck[32];
  // Builds the line in the log's own form: the receiver's id in decimal, a space, then the message
  // as eight hex digits. Matching the whole line leaves out other messages and other receivers.
  std::snprintf(struck, sizeof struck, "%u %08x", storm->mvId, Id("struck"));
  int count = 0;
  for (int i = 0; i < 60; ++i) Step(0.01f);
  for (const std::string& m : testmsglog::Messages()) count += m == struck ? 1 : 0;
  EXPECT_EQ(count, 1);
}

TEST_F(StormTest, ABoltFadesFromItsBaseOutwardsAndADiscFiresRadially) {
  ComponentContainer* storm = Place("storm", At(0, 1, 0));
  auto* fx = Of<LightningComponent>(storm);
  storm->SendMsg(Id("go"), 0);
  // A bolt is due each 1/30 s, about 0.033 s, so 0.04 s is enough for the first.
  Step(0.04f);
  Lightning* bolt = fx->mpBolts[0];
  ASSERT_TRUE(bolt->IsActive());
  // Disc: the bolt starts half a unit from the owner and points away from it in the X-Y plane.
  const Mtx_t& f = bolt->mBoltMtx;
  // The owner stands at (0, 1, 0), so taking 1 from y turns the bolt's world position into an
  // offset from the disc's centre.
  const V_t start{f.m[3][0], f.m[3][1] - 1.0f, f.m[3][2]};
  EXPECT_NEAR(std::sqrt(start.x * start.x + start.y * start.y), 0.5f, 1e-4f);
  EXPECT_NEAR(start.z, 0.0f, 1e-5f);
  // Row 2 of the matrix is the bolt's direction. With a direction of length 1, its dot product
  // with the 0.5 long offset is 0.5 only when both point the same way; a bolt aimed inwards would
  // give -0.5.
  EXPECT_NEAR(f.m[2][0] * start.x + f.m[2][1] * start.y, 0.5f, 1e-4f) << "pointing outwards";
  while (!bolt->IsFull()) Step(0.01f);
  // Red sits in the top byte of the packed colour, so the shift leaves it alone.
  const u8 red = static_cast<u8>(fx->mParams.color.get() >> 24);
  EXPECT_EQ(bolt->PairColour(1)[0], 0) << "the base pair stays dark";
  EXPECT_EQ(bolt->PairColour(2)[0], red);
  EXPECT_EQ(bolt->PairColour(7)[3], 0) << "the tip tapers";
  // Two separate steps: the first carries the bolt past its 0.2 s hold, so that the second is
  // spent on fading.
  Step(0.21f);   // the hold runs out
  Step(0.035f);  // two fade steps: the base pair, then the first coloured one
  // Pair 1 was dark already, so the first fade step shows no change and the second clears pair 2.
  // Pair 3 still at full red proves the order.
  EXPECT_EQ(bolt->PairColour(2)[0], 0) << "the bolt goes from its base outwards";
  EXPECT_EQ(bolt->PairColour(3)[0], red);
}

TEST_F(StormTest, WithoutAHoldTimeStartAndStopShowAndHideAtOnce) {
  ComponentContainer* flicker = Place("flicker", At(0, 0, 0));
  auto* fx = Of<LightningComponent>(flicker);
  flicker->SendMsg(Id("go"), 0);
  EXPECT_NE(fx->mLightningState & LightningComponent::kVisible, 0);
  for (int i = 0; i < 30; ++i) Step(0.01f);
  // After 0.3 s both bolts of the pool are still out, longer than the 0.2 s a storm's bolt is
  // held.
  EXPECT_EQ(Active(fx), 2);
  flicker->SendMsg(Id("halt"), 0);
  // No step lies between the message and these checks, so handling the message must itself clear
  // kVisible, and Render then returns 0 at once.
  EXPECT_EQ(fx->mLightningState & LightningComponent::kVisible, 0);
  EXPECT_EQ(fx->Render(1), 0);
}

TEST_F(StormTest, ARingWaveLastsItsRangeOverItsSpeedAndHitsOnlyWhileItsFrontRises) {
  ComponentContainer* blast = Place("blast", At(0, 0, 0));
  auto* wave = Of<ShockwaveComponent>(blast);
  auto* trigger = Of<TriggerComponent>(blast);
  ASSERT_NE(trigger, nullptr);
  // The archetype gives this trigger nothing but a range, so the shockwave bit is set by code, and
  // it is there before any message starts the wave.
  EXPECT_NE(trigger->mvActiveFilter & TriggerMgr::ParseCollisionFilterStr("shockwave"), 0u);
  blast->SendMsg(Id("boom"), 0);
  // The front runs from radius 1 to 7 at 3 units a second: (7 - 1) / 3 = 2 s. Its radius after t
  // seconds is 1 + 3t, which the steps below rely on.
  EXPECT_FLOAT_EQ(wave->mDuration, 2.0f);
  EXPECT_FLOAT_EQ(wave->RingHeight(0), 1.0f) << "ring 0 starts at full height";
  EXPECT_LT(wave->RingHeight(1), 1.0f) << "later rings start later";
  EXPECT_FLOAT_EQ(wave->RingHeight(3), 0.0f);
  const V_t point{4, 0, 0};
  Step(0.9f);  // radius 3.7
  EXPECT_EQ(wave->InDamageRegion(&point), 0) << "the front has not reached it";
  Step(0.1f);  // radius 4: still not beyond
  Step(0.05f);  // radius 4.15, below a third of the range past 2? cos(3pi/2 x 4.15/6) < 0
  EXPECT_EQ(wave->InDamageRegion(&point), 0) << "the height curve has fallen";
  // The trigger grows with the front: 0.9 + 0.1 + 0.05 = 1.05 s gives 1 + 3 x 1.05 = 4.15.
  EXPECT_NEAR(trigger->mvRadius, 4.15f, 1e-4f);
  Step(1.0f);
  EXPECT_EQ(wave->mOn, 0u) << "over after 2 s";
  EXPECT_EQ(trigger->mnOn, 0);
  EXPECT_FLOAT_EQ(trigger->mvRadius, 0.0f);

  // A close point is hit while the front is young.
  blast->SendMsg(Id("boom"), 0);
  // A finished wave starts over from radius 1, so 0.2 s gives 1 + 0.6. The height curve is
  // cos(3pi/2 x 1.6/6), about 0.31 and so still above 0, and the front has passed 1.3: the point
  // is hit.
  Step(0.2f);  // radius 1.6
  const V_t near{1.3f, 0, 0};
  EXPECT_EQ(wave->InDamageRegion(&near), 1);
  // As far out along the ground as the point that was hit, so its height of 2 alone keeps it out.
  const V_t above{1.3f, 2, 0};
  EXPECT_EQ(wave->InDamageRegion(&above), 0);
  blast->SendMsg(Id("calm"), 0);
  EXPECT_EQ(trigger->mnOn, 0) << "a cancel turns the trigger off at once";
  EXPECT_FLOAT_EQ(trigger->mvRadius, 0.0f);
  EXPECT_EQ(wave->InDamageRegion(&near), 0);
}

// The front moves as the ring wave's does, 1 + 3t, and also lasts 2 s. The last 0.5 s are the
// fade, so alpha is 1 until 1.5 s.
TEST_F(StormTest, AMeshWaveStaysOpaqueUntilItsLastFadeTimeAndHitsOnlyItsBand) {
  ComponentContainer* pulse = Place("pulse", At(0, 0, 0));
  auto* wave = Of<MeshShockwaveComponent>(pulse);
  pulse->SendMsg(Id("boom"), 0);
  Step(1.4f);
  EXPECT_FLOAT_EQ(wave->Alpha(), 1.0f);
  // At 1.4 s the front is at 1 + 4.2 = 5.2 and the band reaches back to 4.2: 4.8 lies inside it,
  // 3.0 has been passed.
  const V_t inBand{4.8f, 0, 0}, behind{3.0f, 0, 0};
  EXPECT_EQ(wave->InDamageRegion(&inBand), 1) << "radius 5.2, band 1";
  EXPECT_EQ(wave->InDamageRegion(&behind), 0);
  Step(0.35f);
  // At 1.4 + 0.35 = 1.75 s, 0.25 s of the 0.5 s fade remain, hence 0.5. The next step reaches 2.05
  // s, past the end.
  EXPECT_NEAR(wave->Alpha(), 0.5f, 1e-3f);
  Step(0.3f);
  EXPECT_EQ(wave->mOn, 0u);
}

TEST_F(StormTest, FlipBooksBlinkingAndSpinningMeshesFollowTheirMessages) {
  ComponentContainer* sign = Place("sign", At(0, 0, 0));
  sign->PersistenceReset();
  auto* flip = Of<MeshAnimComponent>(sign);
  // One-shot: three frames of 0.1 s, then dead.
  sign->SendMsg(Id("play"), 0);
  Step(0.05f);
  EXPECT_TRUE(flip->IsOn());
  for (int i = 0; i < 3; ++i) Step(0.1f);
  EXPECT_EQ(flip->mFrame, 2u) << "each frame once";
  Step(0.1f);
  EXPECT_EQ(flip->IsDead(), 1);
  // Play also revives a dead flip-book. The 0.15 s is longer than one 0.1 s frame, and frame 0 is
  // checked with no step after the second play, so handling the message does the restart.
  sign->SendMsg(Id("play"), 0);
  Step(0.15f);
  sign->SendMsg(Id("play"), 0);
  EXPECT_EQ(flip->mFrame, 0u) << "a running one-shot restarts";

  ComponentContainer* spinner = Place("spinner", At(3, 0, 0));
  auto* loop = Of<MeshAnimComponent>(spinner);
  spinner->SendMsg(Id("play"), 0);
  // Five steps of 0.1 s are longer than the three frames take, so the loop has gone round before
  // play comes again.
  for (int i = 0; i < 5; ++i) Step(0.1f);
  const u32 frame = loop->mFrame;
  spinner->SendMsg(Id("play"), 0);
  EXPECT_EQ(loop->mFrame, frame) << "a running loop is not restarted";

  auto* blink = Of<MeshBlinkingComponent>(sign);
  // The state is read instead of assumed, since the blinking interval is 0.25 s and each 0.3 s
  // step below crosses one change: hidden or shown flips once, then flips back.
  const s16 shown = blink->mVisible;
  sign->SendMsg(Id("blink"), 0);
  Step(0.3f);
  EXPECT_NE(blink->mVisible, shown);
  Step(0.3f);
  EXPECT_EQ(blink->mVisible, shown);
  sign->SendMsg(Id("still"), 0);
  EXPECT_EQ(blink->mVisible, 0) << "stopped with visibleAfterBlink 0: hidden";

  auto* spin = Of<MeshRotateComponent>(sign);
  // The spin is active from the start, so the steps above have already turned it; only the
  // difference from this angle is checked.
  const f32 before = spin->mAngle;
  Step(1.0f);
  const f32 reached = spin->mAngle;
  EXPECT_NEAR(reached - before, 3.14159265f / 2, 1e-4f) << "90 degrees a second, though its owner is static";
  Mtx_t held;
  Mtx_EulerY(&held, 0.0f);
  // The component keeps the pointer and not a copy, as the check on mpVisualMtx shows. The matrix
  // is a local here, so it must outlive its use, and passing nullptr hands control back to the
  // spin.
  spin->SetVisualMtx(&held);
  Step(0.5f);
  EXPECT_EQ(spin->mAngle, reached) << "a matrix from outside stops the spin";
  EXPECT_EQ(spin->mpVisualMtx, &held);
  spin->SetVisualMtx(nullptr);
  Step(0.5f);
  // 90 degrees a second for 0.5 s is pi/4. The half second under the outside matrix is not made up
  // for.
  EXPECT_NEAR(spin->mAngle, reached + 3.14159265f / 4, 1e-4f) << "and it goes on from the angle reached";
}

// Numbers from disc that would hang the game or overflow the bolts' counters
// are refused when the pool is made; the storm's own values pass.
TEST_F(StormTest, HostileNumbersInABoltsDataAreRefusedAtInit) {
  ComponentContainer* storm = Place("storm", At(0, 1, 0));
  // A copy of values known to pass is the base for the cases, so a refusal can be put down to the
  // one field changed.
  const LightningComponentParams good = Of<LightningComponent>(storm)->mParams;
  ASSERT_EQ(Lightning_CheckParams(good), nullptr);
  const f32 inf = std::numeric_limits<f32>::infinity(), nan = std::numeric_limits<f32>::quiet_NaN();
  struct Case {
    const char* what;
    // A pointer to member lets one loop overwrite a different parameter in each row.
    be_f32 LightningComponentParams::*field;
    f32 value;
    bool good;
  };
  // The rows marked true sit at or within a limit, and a negative growth rate is no reason to
  // refuse. Comparisons with NaN are false, so the NaN rows need a check that accepts what is in
  // range; one that only looks for values too large would let them through.
  const Case cases[] = {
      {"growth at the largest rate", &LightningComponentParams::growRate, 10000.0f, true},
      {"growth beyond it", &LightningComponentParams::growRate, 1.0e12f, false},
      {"growth not a number", &LightningComponentParams::growRate, nan, false},
      {"a slow negative growth", &LightningComponentParams::growRate, -5.0f, true},
      {"fade steps beyond the rate", &LightningComponentParams::fadeStepRate, 2.0e9f, false},
      {"fire rate infinite", &LightningComponentParams::fireRate, inf, false},
      {"an hour's hold", &LightningComponentParams::holdTime, 3600.0f, true},
      {"a longer fade", &LightningComponentParams::fadeTime, 1.0e7f, false},
      {"bolt length infinite", &LightningComponentParams::boltLength, -inf, false},
      {"a wave not a number", &LightningComponentParams::wave2Freq, nan, false},
      {"jitter beyond the magnitude", &LightningComponentParams::jitterWidth, 1.0e6f, false},
  };
  for (const Case& c : cases) {
    LightningComponentParams p = good;
    p.*c.field = c.value;
    // Lightning_CheckParams returns nullptr for data it accepts, so the comparison turns its
    // result into the bool of the table.
    EXPECT_EQ(Lightning_CheckParams(p) == nullptr, c.good) << c.what;
  }
  // A refused component makes no pool and never fires.
  LightningComponentParams hostile = good;
  hostile.growRate = 1.0e12f;
  // Built by hand outside the container, with the storm as its owner, so Init is called here
  // directly. The calls after it must then cope with an empty pool.
  LightningComponent refused(0, storm, &hostile);
  refused.Init();
  refused.SwitchOn();
  refused.Update(0.1f);
  EXPECT_EQ(refused.mBoltCount, 0u);
  EXPECT_EQ(refused.Render(1), 0);
}

// A bolt's loops end whatever the rates its parameters hold: growth stops at
// the last point, and fade steps that can change no colour are spent at once.
TEST_F(StormTest, ABoltsGrowthAndFadeEndWhateverTheirRates) {
  ComponentContainer* storm = Place("storm", At(0, 1, 0));
  // The bolt below reads its parameters through the pointer it is given: flags changed after it
  // was fired still take effect. p is therefore declared first and outlives it.
  LightningComponentParams p = Of<LightningComponent>(storm)->mParams;
  // Making a Lightning directly goes round the component's Init, which would refuse such rates, so
  // the bolt's own loops have to bound them.
  p.growRate = 1.0e30f;
  p.fadeStepRate = 1.0e30f;
  p.fadeTime = 3000.0f;  // a step of 0 bytes in a frame
  p.flags = p.flags | LIGHTNING_FADE;
  Lightning bolt(&p, 0);
  ASSERT_TRUE(bolt.IsUsable());
  Mtx_t frame;
  Mtx_EulerY(&frame, 0.0f);
  bolt.Fire(&frame);
  // 1e30 points a second for 1/60 s is about 1.7e28 points, more than a 64-bit counter holds, so
  // growth has to be cut off at the last point.
  bolt.Update(1.0f / 60);
  EXPECT_TRUE(bolt.IsFull()) << "the whole bolt in one update";
  bolt.Update(0.25f);  // the hold runs out
  bolt.Update(1.0f);   // fading, but 255 bytes in 3000 s is no whole byte a step
  EXPECT_TRUE(bolt.IsActive());
  // With the fade flag cleared a step blanks a pair outright instead of taking bytes off it, so
  // the same huge step rate now finishes the bolt.
  p.flags = p.flags & ~LIGHTNING_FADE;  // blanking a pair a step: gone in one update
  bolt.Update(1.0f / 60);
  EXPECT_FALSE(bolt.IsActive());
}

// A flip-book whose frame time is tiny, or whose update is long, moves on by
// what its timer holds without counting every frame.
TEST_F(StormTest, AFlipBookWithATinyFrameTimeKeepsToItsFrames) {
  ComponentContainer* spinner = Place("spinner", At(3, 0, 0));
  auto* loop = Of<MeshAnimComponent>(spinner);
  struct Case {
    f32 frameTime;
    f32 dt;
  };
  // 1/60 s holds about 167 million frames of 1e-10 s, and 1e6 s holds ten million of 0.1 s. Taking
  // frames off the timer one by one could even hang: near 1/60 neighbouring f32 values lie about
  // 1.9e-9 apart, so subtracting 1e-10 changes nothing.
  for (const Case& c : {Case{1.0e-10f, 1.0f / 60}, Case{1.0e-6f, 1.0f / 60}, Case{0.1f, 1.0e6f}}) {
    loop->mParams.frameTime = c.frameTime;
    // Play starts the loop in the first round. Later rounds find it running and do not restart it,
    // so frame and timer carry over into the new frame time.
    spinner->SendMsg(Id("play"), 0);
    // Update is called on the component itself, so the extreme time step does not reach the rest
    // of the world.
    for (int i = 0; i < 3; ++i) loop->Update(c.dt);
    EXPECT_TRUE(loop->IsOn()) << c.frameTime;
    EXPECT_LT(loop->mFrame, loop->mFrameCount) << c.frameTime;
    EXPECT_LE(loop->mFrameTimer, c.frameTime + c.dt) << c.frameTime;
  }
}

// Bolts from a disc round a pole and a ring wave on the ground.
TEST_F(StormTest, AStormAndAWaveOverTheGround) {
  ComponentContainer* storm = Place("storm", At(-1.0f, 1.5f, 0));
  Mtx_t flatDisc;
  // A quarter turn about X lays the disc's X-Y plane flat, so the bolts leave horizontally round
  // the pole.
  Mtx_EulerX(&flatDisc, 1.5707963f);
  flatDisc.m[3][0] = -1.0f;
  flatDisc.m[3][1] = 2.0f;
  // This matrix replaces the one given to Place, so the disc's centre is at (-1, 2, 0) and not at
  // height 1.5.
  storm->mLocal = flatDisc;
  storm->Beam(&flatDisc);
  storm->SendMsg(Id("go"), 0);
  ComponentContainer* blast = Place("blast", At(2, 0.01f, -1));
  blast->SendMsg(Id("boom"), 0);
  // Aim and DrawFrame are given the same eye and target; change them together.
  Aim(V_t{0, 3, 7}, V_t{0, 1, 0});
  // Six steps make 0.1 s, inside the 0.2 s hold of the first bolt, and bring the wave's front to 1
  // + 3 x 0.1 = 1.3.
  for (int i = 0; i < 6; ++i) Step(1.0f / 60);
  DrawFrame(V_t{0, 3, 7}, V_t{0, 1, 0});
  EXPECT_TRUE(Frame("effects_lightning_shockwave"));
}

}  // namespace
