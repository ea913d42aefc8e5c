// The light-bound and screen-bound effect components: halos fading with
// their messages, blob shadows from the ground ray, billboards, hint icons
// that bob and fade, lens flares, decals and projected light spots; and a
// picture of them over the ground at night.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/components/billboardcomponent.h"
#include "render/components/decalcomponent.h"
#include "render/components/halocomponent.h"
#include "render/components/hinticoncomponent.h"
#include "render/components/lensflarecomponent.h"
#include "render/components/shadowcomponent.h"
#include "render/core/nimbra.h"
#include "render/halodesc.h"
#include "render/halomgr.h"
#include "tests/render/effectworld.h"

namespace {

using effectscene::EffectWorldTest;
using effectscene::Id;
using worldfxscene::At;

// The lamp archetype's halo picks this descriptor through its type parameter, and the halo test
// looks the group up as Id("lamp"), so the names have to change together.
const char* const kHaloText =
    "<descriptors>\n"
    "<halodesc name=\"lamp\">\n"
    "<settings texture=\"fx_glow\" reflectiontexture=\"fx_glow\" view_angle=\"0.4\" light_angle=\"1\"\n"
    "          fade_max=\"40\" fade_min=\"1\" fade_size=\"0.6\" color=\"255 204 102\" radius=\"0.6\"/>\n"
    "</halodesc>\n"
    "</descriptors>\n";

// The tests' expected numbers hang on these values. The lever's 0.2 and 2 come back as the height
// and rate of the bob and its yoffset as the 1.5 in the lift, while each fadetime divides the
// elapsed seconds in the fade checks. Words such as show, hide and fade_out are the messages the
// tests send through Id(), so renaming one here means renaming it there.
const char* const kEffectArchetypes = R"(
<archetypes>
  <archetype name="lamp">
    <component name="glow" type="halo">
      <vector name="position" pos="0 2 0" quat="0 0 0 1"/>
      <crc32 name="type" value="lamp"/>
      <crc32 name="0x8541406C" value="on"/>
      <crc32 name="0xF7BE9018" value="off"/>
    </component>
  </archetype>
  <archetype name="ball">
    <component name="blob" type="shadow">
      <bool name="isActive" value="1"/>
      <float name="0x772E3CEA" value="2"/>
      <texture name="0xA6FA4154" value="fx_spot"/>
    </component>
  </archetype>
  <archetype name="sign">
    <component name="face" type="billboard">
      <bool name="0x61DD1C13" value="1"/>
    </component>
  </archetype>
  <archetype name="lever">
    <component name="hint" type="hinticon">
      <float name="yoffset" value="1.5"/>
      <float name="0x19FCBD54" value="0.8"/>
      <float name="fadetime" value="1"/>
      <texture name="texture" value="fx_ring"/>
      <crc32 name="0x750F694A" value="show"/>
      <crc32 name="0xA3911CA7" value="hide"/>
      <crc32 name="0xE5057A82" value="fade_out"/>
      <crc32 name="0xDB26239F" value="fade_in"/>
      <float name="0x2BD7CDB1" value="0.2"/>
      <float name="0x2BAFE8C1" value="2"/>
      <float name="0x9D8DB70A" value="0.1"/>
      <float name="0x7F51F6B3" value="5"/>
    </component>
  </archetype>
  <archetype name="sun">
    <component name="flare" type="lensflare">
      <bool name="isActive" value="1"/>
      <bool name="0xC2329090" value="1"/>
      <bool name="0xC55F5489" value="1"/>
      <float name="0x6E74D0EC" value="0.02"/>
      <texture name="0x4A52A93C" value="fx_glow"/>
      <texture name="0x3D5599AA" value="fx_glow"/>
      <texture name="0xA45CC810" value="fx_glow"/>
    </component>
  </archetype>
  <archetype name="scorch">
    <component name="mark" type="decal">
      <bool name="0x80953DE2" value="1"/>
      <texture name="texture" value="fx_ring"/>
      <color name="0xB68B310F" value="255 255 255 255"/>
      <crc32 name="0x750F694A" value="show"/>
      <crc32 name="0xA3911CA7" value="hide"/>
      <crc32 name="0xE5057A82" value="fade_out"/>
      <float name="fadetime" value="2"/>
      <float name="0x8C3D8164" value="1.5"/>
    </component>
  </archetype>
  <archetype name="torch">
    <component name="spot" type="projecteddecal">
      <bool name="0x134561F5" value="1"/>
      <texture name="texture" value="fx_glow"/>
      <color name="0xB68B310F" value="255 220 150 255"/>
      <crc32 name="0x750F694A" value="show"/>
      <float name="fadetime" value="1"/>
      <float name="0x8C3D8164" value="3"/>
      <float name="range" value="10"/>
      <int name="0x39931633" value="5"/>
      <bool name="0xF861EF15" value="1"/>
    </component>
  </archetype>
</archetypes>
)";

// Adds the halo manager and the descriptors and archetypes above to the world with physics, and
// numbers the containers the tests place.
class EffectComponentsTest : public EffectWorldTest {
 protected:
  void SetUp() override {
    EffectWorldTest::SetUp();
    // The factories are linked in by these references.
    for (const ComponentFactory* f : {static_cast<ComponentFactory*>(&HaloComponentFactory::mFactory),
                                      static_cast<ComponentFactory*>(&ShadowComponentFactory::mFactory),
                                      static_cast<ComponentFactory*>(&BillboardComponentFactory::mFactory),
                                      static_cast<ComponentFactory*>(&HintIconComponentFactory::mFactory),
                                      static_cast<ComponentFactory*>(&LensFlareComponentFactory::mFactory),
                                      static_cast<ComponentFactory*>(&DecalComponentFactory::mFactory),
                                      static_cast<ComponentFactory*>(&ProjectedDecalComponentFactory::mFactory)})
      ASSERT_NE(f, nullptr);
    // Descriptors, halo manager and archetypes are all in place before a test makes its first
    // container, since a halo joins its descriptor's group as soon as its container exists. The
    // archetype text also needs the manager that the base SetUp created.
    LoadDescriptors(HaloDesc_Register, kHaloText);
    HaloMgr::Create();
    LoadArchetypes(kEffectArchetypes);
  }
  void TearDown() override {
    // The base class destroys the containers, so the halos go while the manager whose groups they
    // joined still exists. Swapping these two calls would leave them without it.
    EffectWorldTest::TearDown();
    HaloMgr::Destroy();
  }
  // The counter is raised before use, so ids run from 1 and the containers of one test differ; 0
  // is what Make passes when no id is given.
  ComponentContainer* Place(const char* archetype, const Mtx_t& at) { return Make(archetype, at, ++mIds); }
  u32 mIds = 0;
};

TEST_F(EffectComponentsTest, AHaloFadesInAndOutOverHalfASecondAndTheRenderMessagesSetItAtOnce) {
  ComponentContainer* lamp = Place("lamp", At(1, 0, 0));
  auto* halo = Of<HaloComponent>(lamp);
  ASSERT_NE(halo, nullptr);
  EXPECT_NE(HaloMgr::FindGroup(Id("lamp")), nullptr) << "the halo joined its descriptor's group";
  // The container stands at height 0 and the archetype puts the halo 2 above it; row 3 of a matrix
  // holds the position.
  EXPECT_FLOAT_EQ(halo->mHaloMtx.m[3][1], 2.0f);
  lamp->SendMsg(Id("on"), 0);
  // A full fade takes half a second, a rate of 2 per second, so 0.25 s gives 0.5. The next step
  // would reach 0.5 + 0.5 * 2 = 1.5 and is held at 1.
  Step(0.25f);
  EXPECT_NEAR(halo->Intensity(), 0.5f, 1e-4f);
  Step(0.5f);
  EXPECT_FLOAT_EQ(halo->Intensity(), 1.0f) << "and stops there";
  lamp->SendMsg(HaloComponent::kRenderOffMsg, 0);
  // A step this short moves an ordinary fade by only 0.02, so reaching 0 here, and 1 after the
  // next message, shows that the render messages skip the fade.
  Step(0.01f);
  EXPECT_FLOAT_EQ(halo->Intensity(), 0.0f);
  lamp->SendMsg(HaloComponent::kRenderOnMsg, 0);
  Step(0.01f);
  EXPECT_FLOAT_EQ(halo->Intensity(), 1.0f);
  lamp->SendMsg(Id("off"), 0);
  // Fading from 1: 1 - 0.1 * 2 = 0.8.
  Step(0.1f);
  EXPECT_NEAR(halo->Intensity(), 0.8f, 1e-4f);
  // The lamp is already off, so the fade must carry on from 0.8 and lose another 0.4 * 2, ending
  // at 0. Had the message counted, the intensity would have jumped back to 1.
  lamp->SendMsg(HaloComponent::kRenderOnMsg, 0);
  Step(0.4f);
  EXPECT_NEAR(halo->Intensity(), 0.0f, 1e-4f) << "the render messages do nothing while it is off";
}

TEST_F(EffectComponentsTest, ABlobShadowShrinksAndFadesWithHeightAndKeepsItsPlaceOverNoGround) {
  AddGround(0.0f);
  // The ball hangs 2.5 above a slab whose top is at 0. The alphas expected in this test fit 1 -
  // height / 5: 0.5 here and 0.8 at height 1. The size shrinks by the same factor, from the
  // archetype's 2 to 1.
  ComponentContainer* ball = Place("ball", At(2, 2.5f, 0));
  ball->PersistenceReset();
  auto* shadow = Of<ShadowComponent>(ball);
  ball->EnableMovable();
  Step();
  EXPECT_NEAR(shadow->mAlpha, 0.5f, 0.01f);
  EXPECT_NEAR(shadow->mSize, 1.0f, 0.02f) << "half its size 2.5 units up";
  EXPECT_NEAR(shadow->mShadowPos.y, 0.07f, 0.01f) << "just above the ground";
  // Out over the edge of the ground: the ray finds nothing and the shadow stays.
  const Mtx_t away = At(30, 2.5f, 0);
  ball->mLocal = away;
  ball->Beam(&away);
  Step();
  EXPECT_NEAR(shadow->mShadowPos.x, 2.0f, 1e-4f);
  const Mtx_t low = At(-3, 1.0f, 0);
  ball->mLocal = low;
  ball->Beam(&low);
  Step();
  EXPECT_NEAR(shadow->mShadowPos.x, -3.0f, 1e-4f) << "the first hit after a miss";
  EXPECT_NEAR(shadow->mAlpha, 0.8f, 0.01f);
  ball->SendMsg(0, 0);
  EXPECT_EQ(shadow->Render(1), 2);
}

TEST_F(EffectComponentsTest, AnUprightBillboardTurnsOnlyTowardsTheCamerasPlaceKeepingItsUpAxis) {
  // The camera is 10 up and 10 back. A billboard facing it squarely would pitch its forward axis
  // to about (0, 0.71, 0.71); an upright one must ignore the height and keep (0, 0, 1), which is
  // what the row 2 checks tell apart.
  Aim(V_t{0, 10, 10}, V_t{0, 0, 0});
  ComponentContainer* sign = Place("sign", At(0, 0, 0));
  // Tilted: its up axis leans towards +x.
  Mtx_t tilted;
  // Turning by -0.3 about Z takes the up axis, row 1, to (sin 0.3, cos 0.3, 0), so its x should
  // still be about 0.296 once the billboard has rewritten the world matrix.
  Mtx_EulerZ(&tilted, -0.3f);
  sign->mLocal = tilted;
  Step();
  const Mtx_t& m = sign->mWorld;
  EXPECT_NEAR(m.m[1][0], std::sin(0.3f), 1e-4f) << "the up axis is the object's";
  EXPECT_NEAR(m.m[2][0], 0.0f, 1e-4f);
  EXPECT_NEAR(m.m[2][1], 0.0f, 1e-4f) << "forward stays level...";
  EXPECT_NEAR(m.m[2][2], 1.0f, 1e-4f) << "...towards the camera's ground position";
}

TEST_F(EffectComponentsTest, AHintIconBobsAboutItsHeightAndFadesOnlyWhileShown) {
  Aim(V_t{0, 2, 8}, V_t{0, 1, 0});
  ComponentContainer* lever = Place("lever", At(0, 0, 0));
  auto* hint = Of<HintIconComponent>(lever);
  Step();
  lever->SendMsg(Id("fade_out"), 0);
  Step(0.1f);
  EXPECT_FALSE(hint->mVisible) << "a fade-out of a hidden icon leaves it hidden";
  lever->SendMsg(Id("hide"), 0);
  lever->SendMsg(Id("fade_in"), 0);
  EXPECT_TRUE(hint->mVisible);
  EXPECT_FLOAT_EQ(hint->GetFadeAlphaValue(), 0.0f) << "a fade-in starts from nothing";
  // Both start far outside the bob's range, so the first sample replaces them.
  f32 low = 100, high = -100;
  // 400 steps of 0.01 s make 4 s. At rate 2 one whole swing takes about 3.14 s, so both extremes
  // are met, and the 1 s fade-in is long finished when its alpha is checked.
  for (int i = 0; i < 400; ++i) {
    Step(0.01f);
    low = std::min(low, hint->mBob);
    high = std::max(high, hint->mBob);
    // One sample in mid-loop ties the bob to its sine. It reads the component's own clock, so time
    // counted before the loop does not upset the check.
    if (i == 156) {
      EXPECT_NEAR(hint->mBob, 0.2f * std::sin(2.0f * hint->mTime), 1e-5f);
    }
  }
  EXPECT_NEAR(low, -0.2f, 0.002f);
  EXPECT_NEAR(high, 0.2f, 0.002f);
  const f32 lift = 1.5f + hint->mBob;  // along the icon's up axis
  // The icon may lean towards the camera, so only the upright share of its up axis, m[1][1], turns
  // the lift into height. The lever stands at height 0 and adds nothing.
  EXPECT_NEAR(hint->mIconMtx.m[3][1], lift * hint->mIconMtx.m[1][1], 1e-4f);
  EXPECT_FLOAT_EQ(hint->GetFadeAlphaValue(), 1.0f);
  lever->SendMsg(Id("fade_out"), 0);
  u8 word[4];
  // Saved before any step, while the icon is still fully opaque, so the zero comes from the fade
  // having begun and not from the alpha.
  hint->PersistenceSave(word);
  EXPECT_EQ(word[3], 0) << "an icon fading out is saved as gone";
  Step(0.5f);
  EXPECT_NEAR(hint->GetFadeAlphaValue(), 0.5f, 1e-4f);
  // 0.5 + 0.6 s passes the fade time of 1 s, and the end of the fade hides the icon.
  Step(0.6f);
  EXPECT_FALSE(hint->mVisible);
}

TEST_F(EffectComponentsTest, ALensFlareCountsToItsLastElementAndShowsOnlyInView) {
  // The camera looks along -Z from z 10, so the sun at z -50 is ahead of it and the later place at
  // z 60 is behind.
  Aim(V_t{0, 1, 10}, V_t{0, 1, 0});
  ComponentContainer* sun = Place("sun", At(0, 1, -50));
  auto* flare = Of<LensFlareComponent>(sun);
  EXPECT_EQ(flare->mElementCount, 3u) << "elements 1 and 3: three drawn, element 2 with its own texture";
  Step();
  EXPECT_EQ(flare->mInView, 1u);
  EXPECT_EQ(flare->Render(1), 1);
  const Mtx_t behind = At(0, 1, 60);
  sun->mLocal = behind;
  Step();
  EXPECT_EQ(flare->mInView, 0u) << "a light behind the camera";
  EXPECT_EQ(flare->Render(1), 0);
  // The sun goes back into view first, so that the 0 from Render can only be due to the stop
  // message.
  sun->mLocal = At(0, 1, -50);
  sun->SendMsg(LensFlareComponent::kStopMsg, 0);
  Step();
  EXPECT_EQ(flare->Render(1), 0);
}

TEST_F(EffectComponentsTest, ADecalCreatedAgainWhileFadingRestartsFromTheMirroredPointAndSavesAsGone) {
  ComponentContainer* scorch = Place("scorch", At(0, 0, 0));
  auto* decal = Of<DecalComponent>(scorch);
  scorch->PersistenceReset();  // hidden at the start: no fade is pending
  scorch->SendMsg(Id("show"), 0);
  EXPECT_TRUE(decal->mShow.visible);
  Step(1.0f);
  // Halfway through the 2 s fade the mirrored point is 2 - 1 = 1 s, and the second show continues
  // from there instead of starting a full 2 s again.
  scorch->SendMsg(Id("show"), 0);
  EXPECT_FLOAT_EQ(decal->mShow.fade.timer, 1.0f) << "1 s left of 2";
  // Filled with 9 so that a 0 in the last byte must have been written by the save.
  u8 word[4] = {9, 9, 9, 9};
  decal->PersistenceSave(word);
  EXPECT_EQ(word[3], 0);
  // The timer drops from 1 to 0.5, and 0.5 / 2 gives alpha 0.25. The 0.6 s after that runs it out,
  // which hides the decal and makes it dead.
  Step(0.5f);
  EXPECT_NEAR(decal->GetFadeAlphaValue(), 0.25f, 1e-4f);
  Step(0.6f);
  EXPECT_FALSE(decal->mShow.visible);
  EXPECT_EQ(decal->IsDead(), 1);
}

TEST_F(EffectComponentsTest, AProjectedSpotFollowsTheSurfaceItsRayHitsAndHasAFrameAlongANormal) {
  // A ray straight into the surface has no side of its own: the fallbacks give one.
  Mtx_t frame;
  // Normal and ray lie on one line, so their cross product is zero and cannot be scaled to a unit
  // side axis. The length check below would catch a zero or NaN side.
  ProjectedDecalComponent::SurfaceFrame(&frame, V_t{0, 0, 0}, V_t{0, 1, 0}, V_t{0, -1, 0});
  const V_t side{frame.m[0][0], frame.m[0][1], frame.m[0][2]};
  EXPECT_NEAR(side.x * side.x + side.y * side.y + side.z * side.z, 1.0f, 1e-5f);
  EXPECT_NEAR(frame.m[3][1], 0.075f, 1e-6f) << "lifted off the surface";

  AddGround(0.0f);
  Mtx_t down;
  Mtx_EulerX(&down, 1.5707963f);  // its Z axis points down
  down.m[3][0] = 1.0f;
  // From height 4 the ground is well within the archetype's range of 10.
  down.m[3][1] = 4.0f;
  ComponentContainer* torch = Place("torch", down);
  torch->PersistenceReset();
  torch->EnableMovable();
  auto* spot = Of<ProjectedDecalComponent>(torch);
  Step();
  ASSERT_EQ(spot->mHit, 1u);
  EXPECT_NEAR(spot->mDecalMtx.m[3][0], 1.0f, 1e-3f);
  EXPECT_NEAR(spot->mDecalMtx.m[3][1], 0.075f, 0.03f);
  Mtx_t moved = down;
  moved.m[3][0] = -2.0f;
  torch->mLocal = moved;
  Step();
  EXPECT_NEAR(spot->mDecalMtx.m[3][0], -2.0f, 1e-3f) << "the ray is cast again every update";
  // x 40 is beyond the slab's edge at 20, so the ray misses. Unlike the blob shadow, which keeps
  // its last place, the spot then draws nothing.
  moved.m[3][0] = 40.0f;
  torch->mLocal = moved;
  Step();
  EXPECT_EQ(spot->mHit, 0u);
  EXPECT_EQ(spot->Render(1), 0);
}

// A lamp's halo over its blob-shadowed ball, a scorch mark, a projected
// spot, a hint icon over a lever and a flare from a low sun.
TEST_F(EffectComponentsTest, HalosShadowsDecalsHintsAndAFlareAtNight) {
  AddGround(0.0f);
  ComponentContainer* lamp = Place("lamp", At(-2, 0.5f, -1));
  lamp->SendMsg(Id("on"), 0);
  ComponentContainer* ball = Place("ball", At(-2, 0.8f, 1));
  ball->PersistenceReset();
  ComponentContainer* scorch = Place("scorch", At(0.5f, 0.02f, 1));
  Mtx_t flat;
  // A turn of -90 degrees about X points the Z axis up, laying the mark flat on the ground; the
  // torch below uses the opposite turn to shine down.
  Mtx_EulerX(&flat, -1.5707963f);
  flat.m[3][0] = 0.5f;
  flat.m[3][1] = 0.02f;
  flat.m[3][2] = 1.5f;
  scorch->mLocal = flat;
  scorch->Beam(&flat);
  scorch->SendMsg(Id("show"), 0);
  Mtx_t down;
  Mtx_EulerX(&down, 1.5707963f);
  down.m[3][0] = 2.5f;
  down.m[3][1] = 3.0f;
  down.m[3][2] = -1.0f;
  Place("torch", down)->PersistenceReset();
  ComponentContainer* lever = Place("lever", At(2.5f, 0, 1.5f));
  lever->SendMsg(Id("show"), 0);
  Place("sun", At(-9, 6, -30));
  Aim(V_t{0, 2.5f, 7}, V_t{0, 1, 0});
  // 40 steps are about 0.67 s: enough for the halo's half-second fade to finish, while the scorch
  // mark's 2 s fade still has most of its time left.
  for (int i = 0; i < 40; ++i) Step(1.0f / 60);
  StartFrame(V_t{0, 2.5f, 7}, V_t{0, 1, 0});
  Step(1.0f / 60);
  // DrawFrame has no place for the halo manager, so the frame is spelled out here. Halos and
  // containers are handed over first, because RenderMgr_Render draws what has been queued by then.
  HaloMgr::Update(1.0f / 60);
  HaloMgr::Render();
  ComponentContainerMgr::Render();
  RenderMgr_Render();
  EXPECT_TRUE(Frame("effects_halo_shadow_decal_hint_flare"));
}

}  // namespace
