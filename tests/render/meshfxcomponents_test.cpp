// The mesh components: a trail recording and drawing its ribbon, water
// rippling on its grid, a mesh whose texture scrolls, a mesh that wobbles
// under a decaying shear and trees joining the tree manager; their
// parameters refused with what is wrong; and a picture of them at night.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "render/components/meshcomponent.h"
#include "render/components/meshshearingcomponent.h"
#include "render/components/trailcomponent.h"
#include "render/components/treecomponent.h"
#include "render/components/uvscrollcomponent.h"
#include "render/components/watercomponent.h"
#include "render/core/mesh3d.h"
#include "render/core/nimbra.h"
#include "render/textureentry.h"
#include "render/treemgr.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "tests/render/meshfxworld.h"
#include "tools/discwriter/meshshapes.h"

namespace {

using meshfxscene::Id;
using meshfxscene::MeshFxTest;
using worldfxscene::At;

// Parsed once per test in SetUp; the expected numbers in the tests are worked out from these
// values, so a change here moves them. "flag" and "shot" leave isActive out and are started by a
// message. "stream", "wild" and "huge" each hold a value out of range on purpose, to be reported
// when they are placed.
const char* const kArchetypes = R"(
<archetypes>
  <archetype name="river">
    <component name="m" type="mesh">
      <bool name="isActive" value="1"/>
      <crc32 name="MeshName" value="river"/>
    </component>
    <component name="scroll" type="uvscroll">
      <bool name="isActive" value="1"/>
      <crc32 name="0x8541406C" value="flow"/>
      <crc32 name="0xF7BE9018" value="still"/>
      <crc32 name="0xBF49DA72" value="rewind"/>
      <float name="0x2329343A" value="0.5"/>
      <float name="0xA5BD4694" value="-0.25"/>
    </component>
  </archetype>
  <archetype name="stream">
    <component name="m" type="mesh">
      <bool name="isActive" value="1"/>
      <crc32 name="MeshName" value="river"/>
    </component>
    <component name="scroll" type="uvscroll">
      <bool name="isActive" value="1"/>
      <float name="0x2329343A" value="100"/>
      <float name="0xA5BD4694" value="0.1"/>
    </component>
  </archetype>
  <archetype name="flag">
    <component name="wave" type="meshshearing">
      <float name="0x8056B5B7" value="0.1"/>
      <float name="0x440E3A6A" value="2"/>
      <float name="0x267FB813" value="10"/>
      <bool name="0x96AB2C45" value="1"/>
      <bool name="0xD10B5695" value="1"/>
      <crc32 name="0x8541406C" value="gust"/>
      <crc32 name="0xF7BE9018" value="calm"/>
    </component>
  </archetype>
  <archetype name="banner">
    <component name="wave" type="meshshearing">
      <bool name="isActive" value="1"/>
      <float name="0x8056B5B7" value="0.25"/>
      <float name="0x267FB813" value="4"/>
      <bool name="0x96AB2C45" value="1"/>
    </component>
  </archetype>
  <archetype name="wild">
    <component name="wave" type="meshshearing">
      <bool name="isActive" value="1"/>
      <float name="0x8056B5B7" value="0.1"/>
      <float name="0x440E3A6A" value="-1"/>
    </component>
  </archetype>
  <archetype name="huge">
    <component name="wave" type="meshshearing">
      <bool name="isActive" value="1"/>
      <float name="0x8056B5B7" value="50"/>
    </component>
  </archetype>
  <archetype name="shot">
    <component name="streak" type="trail">
      <crc32 name="0x8541406C" value="fire"/>
      <crc32 name="0xF7BE9018" value="land"/>
      <crc32 name="0x9A666965" value="clear"/>
      <float name="0xF6A5B4B4" value="0.3"/>
      <float name="0x438170DA" value="0.05"/>
      <int name="0xC2267172" value="1"/>
      <int name="0x1479F8C7" value="12"/>
      <int name="color" value="3182847"/>
      <texture name="texture" value="mx_trail"/>
      <float name="0xA3BF687A" value="0.5"/>
      <int name="0x95ABA708" value="4"/>
    </component>
  </archetype>
  <archetype name="pool">
    <component name="w" type="water">
      <float name="0x214C5EE1" value="3"/>
      <float name="0xCF423FCD" value="3"/>
      <float name="0x17B8B568" value="0.1"/>
      <float name="0x700F6884" value="1"/>
      <float name="0x440E3A6A" value="0.99"/>
      <float name="0x56CB94AF" value="0.3"/>
      <float name="0x99B49ABC" value="0.08"/>
      <texture name="0x31F79546" value="mx_sky"/>
      <color name="0xAB0D8C66" value="20 60 90 160"/>
    </component>
  </archetype>
  <archetype name="tree">
    <component name="t" type="tree">
      <bool name="isActive" value="1"/>
      <crc32 name="0x750F694A" value="grow"/>
      <crc32 name="0xA3911CA7" value="fell"/>
    </component>
  </archetype>
</archetypes>
)";

// A flat pane in the x-y plane facing +z: a flag or a sign, textured once
// across, its left edge on the object's origin.
discwriter::MeshDescription Pane(f32 width, f32 height, u32 texture) {
  discwriter::MeshDescription m;
  m.texCoords = true;
  // Factors scaled by width and height, so Pane(2, 1) spans x 0 to 2 and y 0 to 1, with the pole
  // side at x 0.
  const f32 corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& c : corners) {
    discwriter::MeshVertex v;
    v.position = V_t{width * c[0], height * c[1], 0};
    v.uv[0] = c[0];
    // v runs against y: the upper edge gets v 0 and the lower edge v 1.
    v.uv[1] = 1 - c[1];
    m.vertices.push_back(v);
  }
  discwriter::MeshGroup g;
  g.texture = texture;
  // The second pair repeats the first with the winding reversed (0 1 2 becomes 0 2 1), so the pane
  // still shows from behind when back faces are culled.
  g.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};  // both faces
  m.groups = {g};
  return m;
}

// A parameter block spoilt one way at a time, each refused with its reason.
template <class Params>
struct Spoilt {
  // A plain function pointer, so each case is a lambda without captures that changes the block it
  // is handed.
  void (*spoil)(Params&);
  // A piece of the expected reason; the check may say more around it.
  const char* why;
};
// The check returns nullptr for a block it accepts and the reason otherwise. The good block has to
// pass first, so that a later refusal can only come from the one field the case spoilt.
template <class Params, size_t N>
void ExpectRefused(const Params& good, const char* (*check)(const Params&), const Spoilt<Params> (&cases)[N]) {
  EXPECT_EQ(check(good), nullptr);
  for (const Spoilt<Params>& c : cases) {
    // A fresh copy for each case keeps the spoilings from adding up.
    Params p = good;
    c.spoil(p);
    const char* why = check(p);
    // Stops here on nullptr, since strstr below must not be given one.
    ASSERT_NE(why, nullptr) << c.why;
    EXPECT_NE(std::strstr(why, c.why), nullptr) << why;
  }
}

// Adds to the base world what these tests share: the textures the archetypes and meshes name, and
// the archetypes themselves. Each test then places containers, steps time and reads the
// component's fields directly.
class MeshFxComponentsTest : public MeshFxTest {
 protected:
  void SetUp() override {
    MeshFxTest::SetUp();
    // Naming each static factory makes the linker keep its object file when the components come
    // from a library; otherwise nothing here might refer to it and its archetype type would be
    // unknown. The address itself cannot be null, so the check is only there to use it.
    for (const ComponentFactory* f : {static_cast<ComponentFactory*>(&MeshComponentFactory::mFactory),
                                      static_cast<ComponentFactory*>(&UVScrollComponentFactory::mFactory),
                                      static_cast<ComponentFactory*>(&MeshShearingComponentFactory::mFactory),
                                      static_cast<ComponentFactory*>(&TrailComponentFactory::mFactory),
                                      static_cast<ComponentFactory*>(&WaterComponentFactory::mFactory),
                                      static_cast<ComponentFactory*>(&TreeComponentFactory::mFactory)})
      ASSERT_NE(f, nullptr);
    // A sky seen in the water: pale at the zenith (the middle), deep blue out.
    Texture(Id("mx_sky"), Image([](f32 u, f32 v) {
              // Distance from the middle of the image, doubled so that it is 1 at the middle of
              // each edge. The corners reach about 1.41 and are cut to 1 below; uncut, red would
              // fall to 200 - 240 = -40 there.
              const f32 r = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2.0f;
              const f32 k = r > 1.0f ? 1.0f : r;
              return Rgba{static_cast<int>(200 - 170 * k), static_cast<int>(220 - 150 * k), 255, 255};
            }),
            32, 32, GX_TF_RGBA8);
    // A ribbon: bright along its middle, clear at its edges.
    Texture(Id("mx_trail"), Image([](f32, f32 v) {
              // Alpha is full at v 0.5 and nothing at v 0 and 1; a quarter of the way across it is
              // half, 127.
              const f32 a = 1.0f - std::fabs(v - 0.5f) * 2.0f;
              return Rgba{255, 255, 255, static_cast<int>(255 * a)};
            }),
            32, 32, GX_TF_RGBA8);
    // Three stripes: a flag.
    Texture(Id("mx_flag"), Image([](f32, f32 v) {
              return v < 0.33f ? Rgba{200, 30, 40, 255} : v < 0.66f ? Rgba{240, 240, 230, 255} : Rgba{30, 60, 170, 255};
            }),
            32, 32, GX_TF_RGBA8);
    // Water running along v.
    Texture(Id("mx_river"), Image([](f32 u, f32 v) {
              // Two whole waves along v, bent by one whole sine across u, so the pattern meets
              // itself at every border and shows no seam as it scrolls. ripple stays within 0 to
              // 1, which keeps the brightest colour at 70, 130, 210.
              const f32 ripple = 0.5f + 0.5f * std::sin(6.2831853f * (2 * v + 0.3f * std::sin(6.2831853f * u)));
              return Rgba{static_cast<int>(30 + 40 * ripple), static_cast<int>(70 + 60 * ripple),
                          static_cast<int>(130 + 80 * ripple), 255};
            }),
            32, 32, GX_TF_RGBA8);
    // Puts the binding back to none, so that nothing drawn later picks up whichever texture was
    // bound last.
    glBindTexture(GL_TEXTURE_2D, 0);
    LoadArchetypes(kArchetypes);
  }
  // Fetches the component and fails the test if the container or the component is missing. It uses
  // EXPECT because ASSERT can only leave a function returning void, so the pointer is returned
  // even after a failed check.
  template <class C>
  static C* The(ComponentContainer* c) {
    EXPECT_NE(c, nullptr);
    C* component = Of<C>(c);
    EXPECT_NE(component, nullptr);
    return component;
  }
  // What the component's Init reported.
  template <class Fn>
  static std::string Reported(Fn make) {
    // gtest allows one stderr capture at a time, so calls must not nest. Whatever is to be
    // reported has to happen inside make, which is why callers place their containers in the
    // lambda and keep the pointer outside it.
    testing::internal::CaptureStderr();
    make();
    return testing::internal::GetCapturedStderr();
  }
};

// ---- UV scroll ----

TEST_F(MeshFxComponentsTest, AScrollAdvancesBothOffsetsWrapsThemAndWritesThemIntoTheSharedMeshData) {
  // The last argument leaves the entry unloaded, as if it were still streaming; the test sets
  // loaded itself further down.
  meshtest::FakeMeshEntry& river = Offer("river", discwriter::GroundMesh(2, worldfxscene::kGroundTexture), false);
  ComponentContainer* a = Place("river", At(0, 0, 0));
  ComponentContainer* b = Place("river", At(5, 0, 0));
  auto* scroll = The<UVScrollComponent>(a);
  Step(0.5f);
  EXPECT_EQ(scroll->mOffsetU, 0.0f) << "a mesh still streaming does not scroll";
  river.loaded = true;
  // The first step that counts: u is 0.5 * 0.5 = 0.25, v is -0.25 * 0.5 = -0.125 and wraps to
  // 0.875.
  Step(0.5f);
  EXPECT_FLOAT_EQ(scroll->mOffsetU, 0.25f);
  EXPECT_FLOAT_EQ(scroll->mOffsetV, 0.875f) << "below 0 gains 1";
  // u goes 0.25 + 0.875 = 1.125 and wraps to 0.125; v goes 0.875 - 0.4375 = 0.4375 and needs no
  // wrap.
  Step(1.75f);
  EXPECT_FLOAT_EQ(scroll->mOffsetU, 0.125f) << "above 1 loses 1";
  // Both containers write into this one record. Each writes its own offset over the other's and
  // does not add to it, so two scrollers give 0.125 and not twice the speed.
  const Mesh3dData* data = river.mesh.Data();
  EXPECT_FLOAT_EQ(data->scroll[0], 0.125f);
  EXPECT_FLOAT_EQ(data->scroll[1], 0.4375f);
  EXPECT_FLOAT_EQ(Of<UVScrollComponent>(b)->mOffsetU, 0.125f) << "b scrolls the same mesh data";

  a->SendMsg(Id("still"), 0);
  Step(0.5f);
  EXPECT_FLOAT_EQ(scroll->mOffsetU, 0.125f);
  // Filled with nines so that the zero read back must have been written by the save. The state is
  // a four byte word with the flag in its last byte.
  u8 saved[4] = {9, 9, 9, 9};
  EXPECT_EQ(scroll->PersistenceSize(), 4u);
  scroll->PersistenceSave(saved);
  EXPECT_EQ(saved[3], 0);
  // The rewind works while the scroll is stopped and takes effect without a step.
  a->SendMsg(Id("rewind"), 0);
  EXPECT_EQ(scroll->mOffsetU, 0.0f);
  const u8 on[4] = {0, 0, 0, 1};
  scroll->PersistenceLoad(on);
  EXPECT_EQ(scroll->mOn, 1);
}

TEST_F(MeshFxComponentsTest, AScrollFasterThanItsLimitIsReportedAndStandsStillAndOneWithoutMessagesSavesNothing) {
  Offer("river", discwriter::GroundMesh(2, worldfxscene::kGroundTexture));
  ComponentContainer* c = nullptr;
  const std::string log = Reported([&] { c = Place("stream", At(0, 0, 0)); });
  // Only the speed out of range is put to 0; the component still runs with the other one.
  EXPECT_NE(log.find("speedU 100 is not within -30..30"), std::string::npos) << log;
  auto* scroll = The<UVScrollComponent>(c);
  EXPECT_EQ(scroll->mSpeedU, 0.0f);
  EXPECT_FLOAT_EQ(scroll->mSpeedV, 0.1f) << "the other speed stands";
  // "stream" names no messages, so nothing can change its state in play and there is nothing to
  // save. With a size of 0 the load below may be given a null pointer.
  EXPECT_EQ(scroll->PersistenceSize(), 0u);
  // Cleared by hand, so that the 1 seen after the load can only have come from the load.
  scroll->mOn = 0;
  scroll->PersistenceLoad(nullptr);
  EXPECT_EQ(scroll->mOn, 1) << "loading nothing restarts from isActive";
}

TEST_F(MeshFxComponentsTest, ScriptsSetModifyAndReadTheSpeedsAndANonNumberChangesNothing) {
  Offer("river", discwriter::GroundMesh(2, worldfxscene::kGroundTexture));
  // Each function gets the container's table as c and reaches the component by its archetype name,
  // "scroll".
  const char* source =
      "function setu(c, v) c.scroll:setu(v) end\n"
      "function modv(c, v) c.scroll:modifyv(v) end\n"
      "function getu(c) return c.scroll:getu() end\n"
      "function getv(c) return c.scroll:getv() end\n";
  ASSERT_EQ(DScriptMgr::LoadScript(source, static_cast<int>(std::strlen(source)), "uvscroll.ds"), 1);
  ComponentContainer* river = Place("river", At(0, 0, 0));
  auto* scroll = The<UVScrollComponent>(river);
  // The result slot, well clear of the arguments in slots 0 and 1.
  constexpr int kResult = 40;
  // Calls a script function with the container's table in slot 0 and, if given, one argument in
  // slot 1, and passes the matching count. The result is returned by value, so a later call that
  // reuses the slot does not change it.
  auto call = [&](const char* fn, const VM::VarType* arg) {
    VM::SetTable(&VM::maFullStack[0], river->GetTalmyrTable());
    if (arg != nullptr) VM::maFullStack[1] = *arg;
    DScriptMgr::Call(Id(fn), arg != nullptr ? 2 : 1, kResult);
    return VM::maFullStack[kResult];
  };
  VM::VarType two, half, text;
  VM::SetNumber(&two, 2.0f);
  VM::SetNumber(&half, 0.5f);
  // A userdata value stands for any argument that is not a number.
  VM::SetUserdata(&text, 12);
  call("setu", &two);
  // modifyv adds where setu replaces: -0.25 + 0.5 = 0.25.
  call("modv", &half);
  call("setu", &text);
  EXPECT_EQ(scroll->mSpeedU, 2.0f);
  EXPECT_EQ(scroll->mSpeedV, 0.25f);
  const VM::VarType u = call("getu", nullptr);
  // The type is settled first, as GetNumber only means something for a number.
  ASSERT_EQ(u.type, VM::TYPE_NUMBER);
  EXPECT_EQ(u.GetNumber(), 2.0f);
  EXPECT_EQ(call("getv", nullptr).GetNumber(), 0.25f);
}

// ---- shearing ----

TEST_F(MeshFxComponentsTest, AShearDecaysAsItsEnvelopeSaysAndWritesOnlyTheSelectedRows) {
  Offer("flag", Pane(2, 1, worldfxscene::kGroundTexture));
  // The archetype "flag" has no mesh component, so the shearing component has to take its mesh
  // from the instance record's mesh entry.
  discwriter::RomInstanceWriter record(Id("flag1"), Id("flag"));
  record.Entry(ROMINSTANCE_ENTRY_MESH, MeshEntry("flag"));
  ComponentContainer* flag = PlaceInstance(record, At(1, 2, 3));
  auto* wave = The<MeshShearingComponent>(flag);
  ASSERT_NE(wave->mpMesh, nullptr) << "the mesh of the instance record";
  // Puts the component in its starting state, which for this archetype is off; the step after it
  // shows that time alone does not start the wave.
  flag->PersistenceReset();
  Step(0.1f);
  EXPECT_FALSE(wave->IsOn());
  flag->SendMsg(Id("gust"), 0);
  wave->mShearMtx.m[2][0] = 0.7f;  // a row no axis selects keeps what it held
  f32 peak = 0.0f;
  // A hundred steps of 0.01 s, one second in all. The largest swing comes near t = 0.16, where 0.1
  // * e^-0.16 * sin(1.6) is about 0.085, hence the bounds of 0.07 and 0.1 on the peak.
  for (int i = 0; i < 100; ++i) {
    Step(0.01f);
    peak = std::max(peak, std::fabs(wave->mShearMtx.m[0][1]));
  }
  EXPECT_TRUE(wave->IsOn()) << "on across frames without further messages";
  EXPECT_NEAR(wave->mTime, 1.0f, 1e-4f);
  // Uses the component's own time in the sine, so that rounding gathered over the hundred steps
  // does not count as an error. The value is about 0.1 * 0.368 * -0.544 = -0.02.
  const f32 expected = 0.1f * std::exp(-1.0f) * std::sin(10.0f * wave->mTime);
  EXPECT_NEAR(wave->mShearMtx.m[0][1], expected, 1e-5f) << "damping 2: e^-1 of the amplitude after a second";
  EXPECT_NEAR(wave->mShearMtx.m[1][2], expected, 1e-5f);
  EXPECT_EQ(wave->mShearMtx.m[2][0], 0.7f);
  EXPECT_LE(peak, 0.1f);
  EXPECT_GT(peak, 0.07f);
  // The draw matrix is the shear then the placement.
  EXPECT_NEAR(wave->mRenderMtx.m[0][1], expected, 1e-5f);
  // Row 3 holds the translation; the shear adds none, so the height given to At comes through
  // unchanged.
  EXPECT_FLOAT_EQ(wave->mRenderMtx.m[3][1], 2.0f);
  u8 word[4];
  wave->PersistenceSave(word);
  EXPECT_EQ(word[3], 1);
  // Stopping drops the shear at the next step, wherever in its swing the wave was.
  flag->SendMsg(Id("calm"), 0);
  Step(0.01f);
  EXPECT_FALSE(wave->IsOn());
  EXPECT_EQ(wave->mRenderMtx.m[0][1], 0.0f) << "at rest it stands unsheared";
}

TEST_F(MeshFxComponentsTest, AnUndampedShearSwingsBetweenItsAmplitudesForEver) {
  // Pins the type's number, by which containers look the component up.
  EXPECT_EQ(MeshShearingComponent::kType, 0xDE1BF25Bu);
  ComponentContainer* banner = Place("banner", At(0, 0, 0));
  auto* wave = The<MeshShearingComponent>(banner);
  // Both start beyond the amplitude on the wrong side, so the first sample replaces them.
  f32 low = 1, high = -1;
  for (int i = 0; i < 2000; ++i) {
    // Asks for the shear at a given time without stepping the world. Ten seconds from t = 100
    // cover about six swings at 4 radians a second, and any damping would have flattened them by
    // then. Samples are 0.02 radians apart, so the true peak is missed by far less than the
    // tolerance.
    const f32 s = wave->ShearAt(100.0f + 0.005f * static_cast<f32>(i));
    low = std::min(low, s);
    high = std::max(high, s);
  }
  EXPECT_NEAR(low, -0.25f, 1e-3f);
  EXPECT_NEAR(high, 0.25f, 1e-3f);
}

// Both archetypes ask to be active from the start, so being off after a step shows that the
// refusal outranks isActive.
TEST_F(MeshFxComponentsTest, ShearsThatCannotSettleAreRefused) {
  struct Case {
    const char* archetype;
    const char* why;
  } cases[] = {
      {"wild", "a negative damping grows the shear for ever"},
      {"huge", "an amplitude beyond 10 tears the mesh apart (amplitude 50"},
  };
  for (const Case& c : cases) {
    ComponentContainer* bad = nullptr;
    const std::string log = Reported([&] { bad = Place(c.archetype, At(0, 0, 0)); });
    EXPECT_NE(log.find(c.why), std::string::npos) << log;
    Step(0.1f);
    EXPECT_FALSE(The<MeshShearingComponent>(bad)->IsOn()) << c.why;
  }
}

// ---- trail ----

TEST_F(MeshFxComponentsTest, ATrailRecordsEveryThirtiethFollowingTheObjectUntilTheIntervalHasPassed) {
  ComponentContainer* shot = Place("shot", At(0, 1, 0));
  auto* trail = The<TrailComponent>(shot);
  Step(0.1f);
  EXPECT_EQ(trail->mSampleCount, 0) << "off: nothing recorded";
  shot->SendMsg(Id("fire"), 0);
  // Starting the trail does not wait for the first interval. The sample goes into slot 0 and the
  // write index moves on to slot 1, which holds the moving head of the ribbon.
  Step(0.01f);
  EXPECT_EQ(trail->mSampleCount, 1) << "the first update records at once";
  EXPECT_EQ(trail->mWriteIndex, 1);
  // The object is moved by setting its local matrix directly; the trail picks up the new place
  // during the next step.
  shot->mLocal = At(1, 1, 0);
  Step(0.01f);
  shot->mLocal = At(2, 1, 0);
  Step(0.01f);
  EXPECT_EQ(trail->mSampleCount, 1) << "0.02 s of 1/30";
  EXPECT_FLOAT_EQ(trail->mpSamples[1].position.x, 2.0f) << "the current slot follows the object";
  // The time since the last sample is now 0.01 + 0.01 + 0.02 = 0.04 s, past 1/30, so the head is
  // kept as the second sample.
  Step(0.02f);
  EXPECT_EQ(trail->mSampleCount, 2);
  // More steps than the 12 slots of the ring: the count stops at 12 while the write index wraps
  // round and goes on overwriting the oldest sample.
  for (int i = 0; i < 40; ++i) Step(1.0f / 30);
  EXPECT_EQ(trail->mSampleCount, 12) << "the ring is full";
  EXPECT_LT(trail->mWriteIndex, 12);
  const Mtx_t away = At(50, 1, 0);
  shot->mLocal = away;
  // Moving the matrix alone would be recorded as ordinary travel; the beam tells the components
  // that the object jumped, and the samples from the old place are dropped.
  shot->Beam(&away);
  EXPECT_EQ(trail->mSampleCount, 0) << "a beam draws no streak across the jump";
  // Both messages act at once, with no step in between; the start message brings the ribbon back
  // to full alpha.
  shot->SendMsg(TrailComponent::kAttackEndMsg, 0);
  EXPECT_EQ(trail->mAlphaScale, 0.95f);
  shot->SendMsg(TrailComponent::kAttackStartMsg, 0);
  EXPECT_EQ(trail->mAlphaScale, 1.0f);
}

TEST_F(MeshFxComponentsTest, TrailParametersThatGiveNoRibbonAreRefusedWithWhatIsWrong) {
  // The values the cases do not touch are within every limit, and zero initialisation covers the
  // fields not set here.
  TrailParams good{};
  good.numSamples = 12;
  good.subdivisions = 4;
  good.sampleFrames = 1;
  good.startWidth = 0.3f;
  good.endWidth = 0.0f;
  good.fadeStart = 0.5f;
  // 2 and 200 lie on either side of the sample range. The NaN case matters because every ordered
  // comparison with NaN is false: a check that only asks whether the width is below 0 or above 100
  // would let it through.
  const Spoilt<TrailParams> cases[] = {
      {[](TrailParams& p) { p.numSamples = 2; }, "numSamples must be 3 to 100"},
      {[](TrailParams& p) { p.numSamples = 200; }, "numSamples must be 3 to 100"},
      {[](TrailParams& p) { p.subdivisions = 0; }, "subdivisions must be 1 to 32"},
      {[](TrailParams& p) { p.startWidth = -1.0f; }, "startWidth and endWidth must be 0 to 100"},
      {[](TrailParams& p) { p.endWidth = std::nanf(""); }, "startWidth and endWidth must be 0 to 100"},
      {[](TrailParams& p) { p.fadeStart = 1.5f; }, "fadeStart must be 0 to 1"},
  };
  ExpectRefused(good, TrailComponent::CheckParams, cases);
}

// ---- water ----

TEST_F(MeshFxComponentsTest, TheWaterGridHasItsCellCountSpacingAndHiddenBorders) {
  // A size of 10 with cells of 1 gives 10 cells and 11 vertices; each edge that is not fixed adds
  // one hidden vertex, so two free edges give 13. With cells of 3 the count is rounded up to 4 and
  // the spacing shrinks to 10 / 4 = 2.5, which gives 5 vertices, or 6 with one free edge.
  struct Case {
    f32 size, cell;
    u32 fixedMinX, fixedMaxX;
    s32 numX;
    f32 step;
  } cases[] = {
      {10, 1, 1, 1, 11, 1.0f},
      {10, 1, 0, 0, 13, 1.0f},
      {10, 3, 1, 1, 5, 2.5f},
      {10, 3, 0, 1, 6, 2.5f},
  };
  for (const Case& c : cases) {
    WaterParams p{};
    p.sizeX = c.size;
    p.sizeZ = 4;
    p.cellSize = c.cell;
    p.fixedEdgeMinX = c.fixedMinX;
    p.fixedEdgeMaxX = c.fixedMaxX;
    // Both z edges are fixed, so no hidden rows appear along z and only the x side varies between
    // the cases.
    p.fixedEdgeMinZ = 1;
    p.fixedEdgeMaxZ = 1;
    p.damping = 1;
    // Built on the stack beside the pool's own water, with the container only as its owner, so
    // Init has to be called by hand.
    WaterComponent w(0, Place("pool", At(0, 0, 0)), &p);
    w.Init();
    EXPECT_EQ(w.mNumX, c.numX) << c.size << " / " << c.cell;
    EXPECT_FLOAT_EQ(w.mStepX, c.step);
    // Six indices for each visible cell. The hidden vertices are part of the simulation but not of
    // the drawing: the case with 13 columns still draws 10 cells across, 10 * 4 * 6 = 240 indices.
    EXPECT_EQ(w.mNumIndices / 6, (WaterComponent::GridCount(c.size, c.cell) - 1) * (w.mNumZ - 1));
    // Every drawn triangle lies inside the water's own extent.
    for (s32 k = 0; k < w.mNumIndices; ++k) {
      const f32 x = w.mpPositions[w.mpIndices[k].get()].x;
      // A hidden column lies a whole step outside the extent, so a triangle that used one would
      // fail here.
      EXPECT_GE(x, -c.size / 2 - 1e-4f);
      EXPECT_LE(x, c.size / 2 + 1e-4f);
    }
  }
}

TEST_F(MeshFxComponentsTest, WaterParametersThatGiveNoGridOrAnUnboundedWaveAreRefused) {
  WaterParams good{};
  good.sizeX = 4;
  good.sizeZ = 4;
  good.cellSize = 0.5f;
  good.waveSpeed = 2;
  good.damping = 0.99f;
  good.dropInterval = 0.5f;
  good.dropHeight = 0.2f;
  // With both x edges fixed, one cell of 4 across a size of 4 leaves only 2 vertices. A size of
  // 300 with cells of 1 gives 301 a side and 303 with the free edges, 91809 in all. The cell of 5
  // is refused for being larger than the water.
  const Spoilt<WaterParams> cases[] = {
      {[](WaterParams& p) { p.cellSize = 0; }, "cellSize must be at least 0.01"},
      {[](WaterParams& p) { p.cellSize = 5; }, "cellSize must be at least 0.01"},
      {[](WaterParams& p) { p.sizeZ = -2; }, "sizeX and sizeZ must be above 0"},
      {[](WaterParams& p) {
         p.cellSize = 4;
         p.fixedEdgeMinX = p.fixedEdgeMaxX = 1;
       },
       "the grid needs 3 vertices a side"},
      {[](WaterParams& p) {
         p.sizeX = p.sizeZ = 300;
         p.cellSize = 1;
       },
       "more than 65536 vertices"},
      {[](WaterParams& p) { p.damping = 1.5f; }, "damping must be 0 to 1"},
      {[](WaterParams& p) { p.dropHeight = 3; }, "dropHeight must be -1 to 1"},
  };
  ExpectRefused(good, WaterComponent::CheckParams, cases);
  ComponentContainer* owner = Place("pool", At(0, 0, 0));
  WaterParams bad = good;
  bad.cellSize = 0;
  // The constructor accepts the bad block; the check and its report come from Init, and a
  // component refused there stays usable but draws nothing.
  WaterComponent w(Id("w"), owner, &bad);
  const std::string log = Reported([&] { w.Init(); });
  EXPECT_NE(log.find("cellSize must be at least 0.01 and at most each size (size 4 x 4, cell 0"), std::string::npos) << log;
  EXPECT_EQ(w.Render(1), 0) << "no water";
}

TEST_F(MeshFxComponentsTest, TheWaveStaysWithinItsLimitsDropsLandInsideAndAnUnstableStepIsSkipped) {
  ComponentContainer* pool = Place("pool", At(0, 0, 0));
  auto* water = The<WaterComponent>(pool);
  f32 lowest = 0, highest = 0;
  for (int frame = 0; frame < 200; ++frame) {
    Step(1.0f / 30);
    for (s32 j = 0; j < water->mNumZ; ++j)
      for (s32 i = 0; i < water->mNumX; ++i) {
        const f32 h = water->Height(i, j);
        lowest = std::min(lowest, h);
        highest = std::max(highest, h);
        // The outermost vertices on all four sides. They hold the height 0 that the waves run up
        // against, and the test leaves at the first one that moves.
        const bool ring = i == 0 || j == 0 || i == water->mNumX - 1 || j == water->mNumZ - 1;
        if (ring) {
          ASSERT_EQ(h, 0.0f) << "the fixed ring never moves";
        }
      }
  }
  EXPECT_GT(highest, 0.01f) << "the drops make waves";
  // Heights are held within -1 to 1, the same range dropHeight is checked against.
  EXPECT_GE(lowest, -1.0f);
  EXPECT_LE(highest, 1.0f);

  // Speed 10 over cells of 0.1 breaks 0.02 <= 0.1 / (10 sqrt 2): every step is lost.
  WaterParams fast = water->mParams;
  // Only the speed differs from the working pool. The limit comes to about 0.0071, well below the
  // step of 0.02.
  fast.waveSpeed = 10;
  WaterComponent still(0, pool, &fast);
  still.Init();
  // This water is not in the container's list, so stepping the world would not reach it.
  for (int frame = 0; frame < 30; ++frame) still.Update(1.0f / 30);
  f32 most = 0;
  for (s32 v = 0; v < still.mNumX * still.mNumZ; ++v) most = std::max(most, std::fabs(still.mpHeights[v]));
  EXPECT_EQ(most, 0.0f);
  // Skipped steps are taken off the timer like any other, so they do not pile up and run in a
  // burst later.
  EXPECT_LT(still.mStepTimer, WaterComponent::kStep) << "the time is used up all the same";
}

TEST_F(MeshFxComponentsTest, StillWaterSeenFromStraightAboveReflectsLeastAndGrazingViewsMost) {
  ComponentContainer* pool = Place("pool", At(0, 0, 0));
  auto* water = The<WaterComponent>(pool);
  water->mParams.dropInterval = 1e9f;  // no drops: a still surface
  // Vertices are stored row by row along x, so this is the middle row's middle vertex. Each has
  // four colour bytes, the alpha being the fourth.
  const s32 mid = (water->mNumZ / 2) * water->mNumX + water->mNumX / 2;
  // The tiny z keeps the view direction from being parallel to the up axis, for which no camera
  // orientation is defined.
  Aim(V_t{0, 10, 0.0001f}, V_t{0, 0, 0});
  Step(0.001f);
  // 51 of 255 is a fifth, the least the surface reflects; the texture coordinate below is the
  // middle of the sky image.
  EXPECT_NEAR(water->mpColors[4 * mid + 3], 51, 1);
  EXPECT_NEAR(water->mpTexCoords[mid].s.get(), 0.5f, 1e-3f);
  // The eye is 0.01 above the water and 40 away, so it looks almost along the surface and the
  // alpha comes close to full.
  Aim(V_t{0, 0.01f, 40}, V_t{0, 0, 0});
  Step(0.001f);
  EXPECT_GT(water->mpColors[4 * mid + 3], 240);
}

// The reflection map follows the eye, over the whole grid: while the water
// is out of view it is left alone, and made again as the water is next
// queued in view, before it is drawn.
TEST_F(MeshFxComponentsTest, WaterOutOfViewKeepsItsReflectionMapUntilItIsSeenAgain) {
  ComponentContainer* pool = Place("pool", At(0, 0, 0));
  auto* water = The<WaterComponent>(pool);
  water->mParams.dropInterval = 1e9f;
  const s32 mid = (water->mNumZ / 2) * water->mNumX + water->mNumX / 2;
  Aim(V_t{0, 10, 0.0001f}, V_t{0, 0, 0});
  Step(0.001f);
  ASSERT_NEAR(water->mpColors[4 * mid + 3], 51, 1);
  // Had the map been made again from this eye, the alpha would be above 240, so a value still at
  // 51 proves that it was left alone.
  Aim(V_t{0, 0.01f, 40}, V_t{0, 0.01f, 80});  // a grazing eye, turned away
  EXPECT_EQ(water->Render(1), 0);
  RenderMgr_Render();
  Step(0.001f);
  EXPECT_NEAR(water->mpColors[4 * mid + 3], 51, 1) << "not made again out of view";
  Aim(V_t{0, 0.01f, 40}, V_t{0, 0, 0});
  // No step lies between the turn and this call, so the new map can only have been made inside
  // Render.
  EXPECT_NE(water->Render(1), 0);
  EXPECT_GT(water->mpColors[4 * mid + 3], 240) << "made again as it is queued in view";
  RenderMgr_Render();
}

// ---- trees ----

TEST_F(MeshFxComponentsTest, ATreeJoinsTheManagerOnlyWithAParticleSetOnceAndIsCulledEveryUpdate) {
  // The manager must stand before a tree component tries to join it, and this test makes and
  // destroys its own.
  TreeMgr::Create();
  // A header of 16 bytes, then 16 bytes for each particle; numbers are big-endian, so a small
  // count sits in byte 3.
  std::vector<u8> set(16 + 2 * 16, 0);
  set[3] = 2;                                                // count 2
  const u32 texture = Id("fx_glow");
  // The texture id goes into bytes 4 to 7, highest byte first.
  for (int k = 0; k < 4; ++k) set[4 + k] = static_cast<u8>(texture >> (24 - 8 * k));
  for (int p = 0; p < 2; ++p) {
    u8* particle = &set[16 + 16 * p];
    // Heights count 16 to the unit here, so 16 and 32 stand for 1 and 2.
    particle[3] = static_cast<u8>(16 * (p + 1));            // y: 1 and 2 units up
    particle[6] = 0x10;                                     // half width 1
    particle[14] = 0x10;                                    // half height 1
  }
  discwriter::RomInstanceWriter withSet(Id("oak"), Id("tree"));
  withSet.Entry(ROMINSTANCE_ENTRY_TREE_PARTICLES, set);
  discwriter::RomInstanceWriter without(Id("stump"), Id("tree"));
  ComponentContainer* oak = PlaceInstance(withSet, At(0, 0, -5));
  ComponentContainer* stump = PlaceInstance(without, At(3, 0, -5));
  auto* tree = The<TreeComponent>(oak);
  oak->PersistenceReset();
  stump->PersistenceReset();
  // The stump has no particle set, so even an explicit message gives it no tree. The oak is
  // already active by its archetype, which makes its message a second request that must not add a
  // second tree.
  stump->SendMsg(Id("grow"), 0);
  oak->SendMsg(Id("grow"), 0);
  EXPECT_EQ(TreeMgr::GetNumTrees(), 1u) << "once, and never for a record without a set";
  EXPECT_EQ(The<TreeComponent>(stump)->mpTree, nullptr);

  Aim(V_t{0, 1, 5}, V_t{0, 1, 0});
  Step();
  EXPECT_TRUE(tree->mpTree->IsVisible());
  // The eye stays where it was and looks the other way, leaving the tree behind it; the turn back
  // afterwards shows that visibility is worked out afresh and not lost for good.
  Aim(V_t{0, 1, 5}, V_t{0, 1, 10});
  Step();
  EXPECT_FALSE(tree->mpTree->IsVisible()) << "behind the camera";
  Aim(V_t{0, 1, 5}, V_t{0, 1, 0});
  Step();
  EXPECT_TRUE(tree->mpTree->IsVisible());

  oak->SendMsg(Id("fell"), 0);
  // The second message finds no tree to remove and has to be harmless.
  oak->SendMsg(Id("fell"), 0);
  EXPECT_EQ(TreeMgr::GetNumTrees(), 0u);
  u8 word[4] = {0, 0, 0, 1};
  // With isActive off, only the saved word can bring the tree back.
  tree->mParams.isActive = 0;
  tree->PersistenceLoad(word);
  EXPECT_EQ(TreeMgr::GetNumTrees(), 1u) << "a saved tree comes back whatever isActive says";
  tree->PersistenceSave(word);
  EXPECT_EQ(word[3], 1);

  // A count the entry cannot hold is refused.
  set[3] = 200;
  // 200 particles would need 16 + 200 * 16 = 3216 bytes, while the entry has 48.
  discwriter::RomInstanceWriter lying(Id("liar"), Id("tree"));
  lying.Entry(ROMINSTANCE_ENTRY_TREE_PARTICLES, set);
  const std::string log = Reported([&] { PlaceInstance(lying, At(0, 0, 0))->PersistenceReset(); });
  EXPECT_NE(log.find("too few for its particles"), std::string::npos) << log;
  EXPECT_EQ(TreeMgr::GetNumTrees(), 1u);
  // The containers go first, so that their trees leave the manager while it still exists. The
  // container manager is then made again for the fixture's own teardown.
  ComponentContainerMgr::Destroy();
  ComponentContainerMgr::Create();
  TreeMgr::Destroy();
}

// Textures that only a tree set or a water names stream in on the
// component's own reference: taken when the tree stands or the water is
// made, given back when they go, and the reflection pass waits for its
// texture.
TEST_F(MeshFxComponentsTest, TreesAndWaterHoldTheTextureEntriesTheyDrawWith) {
  // Static because the operations below are plain function pointers and cannot capture locals.
  // They keep their contents if the test is run again in one process, hence the clearing.
  static std::vector<u32> acquired, released;
  static bool ready = false;
  acquired.clear();
  released.clear();
  ready = false;
  // The texture id itself, cast to a pointer, serves as the entry, so a release shows which
  // texture was given back. Null stands for a texture no file holds.
  static const TextureEntryOps kEntries = {
      [](u32 id) -> void* {
        acquired.push_back(id);
        return id == Id("nowhere") ? nullptr : reinterpret_cast<void*>(static_cast<uintptr_t>(id));
      },
      [](void* entry) { released.push_back(static_cast<u32>(reinterpret_cast<uintptr_t>(entry))); },
      [](const void*) { return ready; },
  };
  TextureEntry_Install(&kEntries);
  // Takes the fake operations out however the test is left. It is declared before the waters on
  // the stack, so they are destroyed and give back their entries first.
  struct Uninstall {
    ~Uninstall() { TextureEntry_Install(nullptr); }
  } uninstall;

  {
    ComponentContainer* pool = Place("pool", At(0, 0, 0));
    WaterComponent water(0, pool, &The<WaterComponent>(pool)->mParams);
    // The pool's own water has already asked for the same texture; clearing here leaves only what
    // this second water asks for in Init.
    acquired.clear();
    water.Init();
    EXPECT_EQ(acquired, std::vector<u32>{Id("mx_sky")});
    // The water is put in view, so that the texture is all that can hold the reflection pass back.
    Aim(V_t{0, 10, 0.0001f}, V_t{0, 0, 0});
    EXPECT_FALSE(water.ReflectionReady()) << "not streamed in yet: no reflection pass";
    ready = true;
    EXPECT_TRUE(water.ReflectionReady());
  }
  // One release and not two: the pool's own water still stands and keeps its reference.
  EXPECT_EQ(released, std::vector<u32>{Id("mx_sky")}) << "the water gives its reference back";
  {
    // A reflection map no file holds: no pass, and the log names it.
    ComponentContainer* pool = Place("pool", At(0, 0, 0));
    WaterParams params = The<WaterComponent>(pool)->mParams;
    params.reflectTexture = Id("nowhere");
    WaterComponent water(0, pool, &params);
    const std::string log = Reported([&] { water.Init(); });
    char line[160];
    std::snprintf(line, sizeof line,
                  "TextureEntry: no file holds the texture %08X of the water's reflection of container %u", Id("nowhere"),
                  pool->mvId);
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // ready is still true from the block above, so the pass is withheld for want of an entry and
    // not for waiting.
    EXPECT_FALSE(water.ReflectionReady());
  }

  TreeMgr::Create();
  std::vector<u8> set(16 + 16, 0);
  set[3] = 1;
  const u32 leaves = Id("fx_glow");
  for (int k = 0; k < 4; ++k) set[4 + k] = static_cast<u8>(leaves >> (24 - 8 * k));
  discwriter::RomInstanceWriter record(Id("elm"), Id("tree"));
  record.Entry(ROMINSTANCE_ENTRY_TREE_PARTICLES, set);
  // The pools placed above have filled the lists, so they are emptied before the tree is counted.
  acquired.clear();
  released.clear();
  ComponentContainer* elm = PlaceInstance(record, At(0, 0, -5));
  elm->PersistenceReset();
  elm->SendMsg(Id("grow"), 0);
  EXPECT_EQ(acquired, std::vector<u32>{leaves}) << "once for a standing tree";
  elm->SendMsg(Id("fell"), 0);
  elm->SendMsg(Id("fell"), 0);
  // The second message must not give back a reference the tree no longer holds.
  EXPECT_EQ(released, std::vector<u32>{leaves});

  // Leaves no file holds: the tree stands, and the log names its texture.
  const u32 nowhere = Id("nowhere");
  for (int k = 0; k < 4; ++k) set[4 + k] = static_cast<u8>(nowhere >> (24 - 8 * k));
  discwriter::RomInstanceWriter bare(Id("ash"), Id("tree"));
  bare.Entry(ROMINSTANCE_ENTRY_TREE_PARTICLES, set);
  // Kept outside the lambda because the expected line needs the container's id afterwards.
  ComponentContainer* ash = nullptr;
  const std::string log = Reported([&] {
    ash = PlaceInstance(bare, At(0, 0, -5));
    ash->PersistenceReset();
    ash->SendMsg(Id("grow"), 0);
  });
  char line[160];
  std::snprintf(line, sizeof line, "TextureEntry: no file holds the texture %08X of the tree's leaves of container %u",
                nowhere, ash->mvId);
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // Done while the fake operations are still installed, since the pools placed above give their
  // textures back as they are destroyed.
  ComponentContainerMgr::Destroy();
  ComponentContainerMgr::Create();
  TreeMgr::Destroy();
}

// ---- the picture ----

// A pool rippling under drops beside a scrolling river strip, a flag
// wobbling on its pole and the red streak of a shot curving across.
TEST_F(MeshFxComponentsTest, WaterATrailAScrollingRiverAndAWavingFlagAtNight) {
  // The river: an unlit strip lying on the ground.
  discwriter::MeshDescription river = Pane(1.0f, 1.0f, Id("mx_river"));
  // Lays the upright pane flat and centres it: corner (0, 0) goes to x -0.5, z 0.5 and corner (1,
  // 1) to x 0.5, z -0.5, so the front face looks up.
  for (discwriter::MeshVertex& v : river.vertices) v.position = V_t{v.position.x - 0.5f, 0, 0.5f - v.position.y};
  Offer("river", river);
  Offer("flag", Pane(1.6f, 1.0f, Id("mx_flag")));
  // Set slightly above the ground so that the two surfaces do not share a plane and flicker. The
  // diagonal entries below stretch the unit strip to 1.2 wide and 5 long.
  Mtx_t strip = At(2.5f, 0.02f, 0.5f);
  strip.m[0][0] = 1.2f;
  strip.m[2][2] = 5.0f;
  Place("river", strip)->PersistenceReset();
  Place("pool", At(-2.2f, 0.05f, 0.5f));
  // "banner" is used and not "flag" because its wave is active from the start and has no damping,
  // so it is still swinging when the picture is taken.
  discwriter::RomInstanceWriter record(Id("banner1"), Id("banner"));
  record.Entry(ROMINSTANCE_ENTRY_MESH, MeshEntry("flag"));
  PlaceInstance(record, At(-0.6f, 1.4f, -1.5f));
  ComponentContainer* shot = Place("shot", At(-3, 0.8f, 2));
  shot->SendMsg(Id("fire"), 0);
  Aim(V_t{0, 2.5f, 7}, V_t{0, 0.8f, 0});
  // One second of flight, more than the 12 samples of the ring can hold, so the streak shows only
  // the last part of the arc.
  for (int i = 0; i < 30; ++i) {
    // The shot flies along an arc, its side axis upright.
    const f32 t = static_cast<f32>(i) / 30.0f;
    Mtx_t at;
    Mtx_EulerZ(&at, 1.5707963f);
    // The height follows a parabola from 0.8 up to 1.6 at the middle of the flight and back, while
    // x and z run straight.
    at.m[3][0] = -3.0f + 5.0f * t;
    at.m[3][1] = 0.8f + 1.6f * t * (1.0f - t) * 2.0f;
    at.m[3][2] = 2.0f - 1.5f * t;
    shot->mLocal = at;
    Step(1.0f / 30);
  }
  StartFrame(V_t{0, 2.5f, 7}, V_t{0, 0.8f, 0});
  Step(1.0f / 60);
  // The containers queue what they draw, then the render manager draws the queue, so the order of
  // these two calls matters.
  ComponentContainerMgr::Render();
  RenderMgr_Render();
  EXPECT_TRUE(Frame("meshfx_water_trail_scroll_flag"));
}

}  // namespace
