// The light manager and light states: pairing through the broadphase, the
// sorted light lists and the lights drawn, the lights and ambient loaded into
// the drawing layer, ambient colours and ambient textures with their fades,
// and full tables.
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "render/core/mesh3d.h"
#include "render/core/texrom.h"
#include "render/light.h"
#include "render/lightmgr.h"
#include "render/lightstate.h"
#include "tests/render/glfixture.h"

namespace {

Light MakeLight(V_t at, f32 farRadius, f32 nearRadius = 0.0f, bool dynamic = false) {
  Light l{};
  l.flags = dynamic ? LIGHT_FLAG_DYNAMIC : 0u;
  l.position[0] = at.x;
  l.position[1] = at.y;
  l.position[2] = at.z;
  for (int i = 0; i < 4; ++i) l.colour[i] = 1.0f;
  l.nearRadius = nearRadius;
  l.farRadius = farRadius;
  return l;
}

class LightMgrTest : public GLLayerTest {
 protected:
  void SetUp() override {
    GLLayerTest::SetUp();
    ASSERT_NE(LightMgr::Create(), nullptr);
    const f32 black[3] = {0, 0, 0};
    LightMgr::SetAmbientColor(black);
  }
  void TearDown() override {
    LightMgr::Destroy();
    GLLayerTest::TearDown();
  }

  // A light kept at a stable address for the manager.
  Light* Add(V_t at, f32 farRadius, bool dynamic = false) {
    Light* l = &mLights.emplace_back(MakeLight(at, farRadius, 0.0f, dynamic));
    LightMgr::AddLight(l);
    return l;
  }
  static LightState* Receiver(V_t at, f32 radius = 1.0f, int dynamic = 0) {
    return LightMgr::NewLightState(dynamic, &at, radius, nullptr);
  }
  static std::vector<const Light*> Applied(const LightState* s) {
    return std::vector<const Light*>(s->mapApplied, s->mapApplied + s->mnApplied);
  }
  static std::vector<const Light*> Statics(const LightState* s) {
    return std::vector<const Light*>(s->mapStatic, s->mapStatic + s->mnStatic);
  }

  std::deque<Light> mLights;
};

// Eight statics around a receiver: the six nearest are drawn; two dynamic
// lights join them, the candidates are sorted together and the farthest of
// the eight drops out, leaving seven.
TEST_F(LightMgrTest, EightStaticsDrawSixAndDynamicsMergeToSeven) {
  LightState* s = Receiver({0, 0, 0});
  ASSERT_NE(s, nullptr);
  std::vector<Light*> statics;
  for (int i = 0; i < 8; ++i) statics.push_back(Add({1.0f + i, 0, 0}, 20.0f));
  s->Update(&s->mvPosition, 1.0f / 60);
  EXPECT_EQ(s->mnStatic, 8);
  EXPECT_EQ(Applied(s), std::vector<const Light*>(statics.begin(), statics.begin() + 6));

  Light* nearDynamic = Add({0, 1.5f, 0}, 20.0f, true);
  Light* farDynamic = Add({0, 0, 6.5f}, 20.0f, true);
  s->Update(&s->mvPosition, 1.0f / 60);
  EXPECT_EQ(s->mnDynamic, 2);
  // The far dynamic light is the farthest candidate and stays out.
  const std::vector<const Light*> expected = {statics[0], nearDynamic, statics[1], statics[2],
                                              statics[3], statics[4], statics[5]};
  EXPECT_EQ(Applied(s), expected);
  EXPECT_EQ(s->mapDynamic[1], farDynamic);

  s->EnableLightsForRendering();
  EXPECT_EQ(__gl.lightMask, 0x7Fu);
  EXPECT_EQ(__gl.lightingEnabled, 1);
}

// The lists are ordered by distance minus range: a strong far light goes
// before a weak near one; a full list takes a nearer light and drops its last,
// and ignores one beyond all it holds.
TEST_F(LightMgrTest, StaticListsSortByDistanceLessRangeAndKeepFifteen) {
  LightState* s = Receiver({0, 0, 0}, 0.5f);
  Light* weakNear = Add({2, 0, 0}, 3.0f);    // key 2 - 3 = -1
  Light* strongFar = Add({10, 0, 0}, 30.0f);  // key 10 - 30 = -20
  EXPECT_EQ(Statics(s), (std::vector<const Light*>{strongFar, weakNear}));
  LightMgr::RemoveLight(weakNear);
  LightMgr::RemoveLight(strongFar);
  EXPECT_EQ(s->mnStatic, 0);

  std::vector<Light*> lights;
  for (int i = 0; i < 15; ++i) lights.push_back(Add({2.0f + i, 0, 0}, 40.0f));
  ASSERT_EQ(s->mnStatic, 15);
  Add({30, 0, 0}, 40.0f);  // farther than all fifteen
  EXPECT_EQ(s->mnStatic, 15);
  EXPECT_EQ(s->mapStatic[14], lights[14]);
  Light* nearest = Add({1, 0, 0}, 40.0f);
  EXPECT_EQ(s->mnStatic, 15);
  EXPECT_EQ(s->mapStatic[0], nearest);
  EXPECT_EQ(s->mapStatic[14], lights[13]);
  EXPECT_EQ(s->mapStatic[15], lights[14]);  // the spare slot took the one pushed out
  EXPECT_EQ(s->maStaticDist[0], 256);
  Light* beyond = Add({400, 0, 0}, 1000.0f);  // reaches the receiver from beyond 255 units
  EXPECT_EQ(s->mapStatic[0], beyond);
  EXPECT_EQ(s->maStaticDist[0], LIGHTSTATE_FAR_DISTANCE);
}

// A dynamic receiver puts even static lights in its dynamic list, and a light
// that enters again moves to its new place instead of being listed twice.
TEST_F(LightMgrTest, DynamicListsTakeEveryLightOfADynamicReceiverOnce) {
  LightState* s = Receiver({0, 0, 0}, 1.0f, 1);
  Light* a = Add({3, 0, 0}, 10.0f);
  Light* b = Add({5, 0, 0}, 10.0f);
  EXPECT_EQ(s->mnStatic, 0);
  ASSERT_EQ(s->mnDynamic, 2);
  EXPECT_EQ(s->mapDynamic[0], a);
  s->mvPosition = V_t{10, 0, 0};  // a is now the farther
  s->AddDynamicLight(a);
  EXPECT_EQ(s->mnDynamic, 2);
  EXPECT_EQ(s->mapDynamic[0], b);
  EXPECT_EQ(s->mapDynamic[1], a);
  // Without statics every dynamic light up to seven is drawn.
  s->Update(&s->mvPosition, 0.1f);
  EXPECT_EQ(s->mnApplied, 2);
}

// Lights and receivers meet and part as their boxes move; removing either
// side takes the light out of the lists at once.
TEST_F(LightMgrTest, PairsFollowMovesAndRemovals) {
  LightState* s = Receiver({0, 0, 0});
  LightState* other = Receiver({50, 0, 0});
  Light* l = Add({5, 0, 0}, 3.0f);
  EXPECT_EQ(s->mnStatic, 0);  // 5 - 3 = 2 is beyond the receiver's box
  const V_t nearer{2.5f, 0, 0};
  s->Update(&nearer, 0.1f);
  LightMgr::Update(0.1f);
  EXPECT_EQ(Statics(s), std::vector<const Light*>{l});
  const V_t away{49, 0, 0};
  LightMgr::UpdateLight(l, &away);
  LightMgr::Update(0.1f);
  EXPECT_EQ(s->mnStatic, 0);
  EXPECT_EQ(Statics(other), std::vector<const Light*>{l});
  LightMgr::Update(0.0f);  // no time: nothing pairs or parts
  LightMgr::DeleteLightState(s);
  EXPECT_EQ(LightMgr::snListeners, 1);
  EXPECT_EQ(LightMgr::sapListeners[0], other);
  EXPECT_EQ(other->mSlot, 0);

  // Removing a light moves the last trigger into its slot and its flags follow.
  Light* second = Add({60, 0, 0}, 20.0f);
  EXPECT_EQ(other->mnStatic, 2);
  LightMgr::RemoveLight(l);
  EXPECT_EQ(Statics(other), std::vector<const Light*>{second});
  EXPECT_EQ(second->flags & LIGHT_TRIGGER_SLOT_MASK, 0u);
  EXPECT_EQ(LightMgr::snTriggers, 1);
  EXPECT_EQ(LightMgr::snBroadPhaseObjects, 2);
  EXPECT_NE(second->flags & LIGHT_FLAG_REGISTERED, 0u);
  EXPECT_EQ(second->position[3], 1.0f);
}

// Full tables refuse the next state or light instead of writing past them.
TEST_F(LightMgrTest, FullTablesRefuseStatesAndLights) {
  for (int i = 0; i < LIGHTMGR_MAX_LISTENERS; ++i) ASSERT_NE(Receiver({i * 10.0f, 0, 0}), nullptr);
  EXPECT_EQ(Receiver({0, 0, 0}), nullptr);
  for (int i = 0; i < LIGHTMGR_MAX_TRIGGERS; ++i) Add({i * 10.0f, 0, 0}, 1.0f);
  EXPECT_EQ(LightMgr::snTriggers, LIGHTMGR_MAX_TRIGGERS);
  EXPECT_EQ(LightMgr::snBroadPhaseObjects, LIGHTMGR_MAX_HANDLES);
  Light* refused = Add({0, 0, 0}, 1.0f);
  EXPECT_EQ(LightMgr::snTriggers, LIGHTMGR_MAX_TRIGGERS);
  EXPECT_EQ(refused->flags & LIGHT_FLAG_REGISTERED, 0u);
  LightMgr::RemoveLight(refused);  // never registered: nothing to give back
  EXPECT_EQ(LightMgr::snTriggers, LIGHTMGR_MAX_TRIGGERS);
}

// Records that hold no numbers (a broken instance) light nothing and break
// nothing: their distances count as far.
TEST_F(LightMgrTest, LightsAndReceiversAtNoNumberAreHarmless) {
  const f32 nan = std::nanf("");
  LightState* s = Receiver({0, 0, 0}, 2.0f);
  LightState* lost = Receiver({nan, 0, 0}, 2.0f);
  Light* l = Add({nan, 0, 0}, 5.0f);
  Light* ok = Add({1, 0, 0}, 5.0f);
  ok->farRadius = nan;
  s->AddStaticsLight(l);
  s->Update(&s->mvPosition, 0.1f);
  lost->Update(&lost->mvPosition, 0.1f);
  LightMgr::Update(0.1f);
  s->EnableLightsForRendering();
  lost->EnableLightsForRendering();
  EXPECT_LE(s->mnStatic, 2);
  EXPECT_EQ(s->maStaticDist[0], LIGHTSTATE_FAR_DISTANCE);
}

// No time changes nothing, not even the position; the matrix form places a
// state with mesh data at the data's centre and one without at the matrix.
TEST_F(LightMgrTest, UpdatesNeedTimeAndPlaceByMeshDataOrMatrix) {
  LightState* person = Receiver({0, 0, 0});
  Mtx_t m;
  Mtx_EulerY(&m, 0.0f);
  m.m[3][0] = 4;
  m.m[3][2] = -2;
  person->Update(&m, 0.0f);
  EXPECT_EQ(person->mvPosition.x, 0.0f);
  person->Update(&m, 0.1f);
  EXPECT_EQ(person->mvPosition.x, 4.0f);
  EXPECT_EQ(person->mvPosition.z, -2.0f);

  Mesh3dData data{};
  data.centre[0] = 1;
  data.centre[1] = 2;
  const V_t origin{0, 0, 0};
  LightState* mesh = LightMgr::NewLightState(0, &origin, 1.0f, &data);
  mesh->Update(&m, 0.1f);
  EXPECT_EQ(mesh->mvPosition.x, 5.0f);
  EXPECT_EQ(mesh->mvPosition.y, 2.0f);
  EXPECT_EQ(mesh->mvPosition.z, -2.0f);
}

// Each drawn light is attenuated so that it is at full strength within its
// near radius of the receiver's surface and fades out at its far radius;
// unused light slots are switched off with no colour.
TEST_F(LightMgrTest, DrawnLightsCarryTheirAttenuation) {
  LightState* s = Receiver({0, 0, 0}, 1.0f);
  Light* l = &mLights.emplace_back(MakeLight({6, 0, 0}, 11.0f, 1.0f));
  LightMgr::AddLight(l);
  s->Update(&s->mvPosition, 0.1f);
  rec.Clear();
  s->EnableLightsForRendering();
  // e = 6 - 1 = 5, f = (11 - 5) / (11 - 1) = 0.6: numerator 3, terms (0, 1, 0).
  EXPECT_EQ(rec.Calls("GXInitLightAttn")[0], "GXInitLightAttn(3, 0, 0, 0, 1, 0)");
  EXPECT_EQ(__gl.lightMask, 1u);

  LightMgr::RemoveLight(l);
  s->Update(&s->mvPosition, 0.1f);
  s->EnableLightsForRendering();
  EXPECT_EQ(__gl.lightMask, 0u);
  EXPECT_EQ(__gl.lightingEnabled, 0);
}

// ---- ambient colours ----

class Zone : public LightAmbientZone {
 public:
  void GetAABBMinMax(V_t& min, V_t& max) override {
    min = V_t{0, 0, 0};
    max = V_t{10, 5, 10};
  }
};

// A 4 x 2 ambient texture: palette indices 0 1 2 30 on the row at max z, and
// 3 3 3 3 on the row at min z; palette entries 0 to 3 are red, green, blue
// and white.
std::vector<u8> AmbientTexture() {
  std::vector<u8> bytes(sizeof(TexRom) + 8, 0);
  auto* t = reinterpret_cast<TexRom*>(bytes.data());
  t->format = TEXROM_FORMAT_C8;
  t->width = 4;
  t->height = 2;
  const u8 palette[4][3] = {{128, 0, 0}, {0, 128, 0}, {0, 0, 128}, {255, 255, 255}};
  std::memcpy(bytes.data() + LIGHTSTATE_AMBIENT_PALETTE_OFFSET, palette, sizeof palette);
  const u8 texels[8] = {0, 1, 2, 30, 3, 3, 3, 3};
  std::memcpy(bytes.data() + sizeof(TexRom), texels, sizeof texels);
  return bytes;
}

void ExpectAmbient(const LightState* s, f32 r, f32 g, f32 b) {
  f32 c[3];
  s->GetAmbientColour(c);
  EXPECT_NEAR(c[0], r, 1e-5f);
  EXPECT_NEAR(c[1], g, 1e-5f);
  EXPECT_NEAR(c[2], b, 1e-5f);
}

// A zone colour fades in from the global ambient over the fade time, and
// fades back out when the zone lets go, after which the record is gone.
TEST_F(LightMgrTest, ZoneColoursFadeInAndOut) {
  const f32 grey[3] = {0.2f, 0.2f, 0.2f};
  LightMgr::SetAmbientColor(grey);
  LightState* s = Receiver({1, 0, 1});
  Zone zone;
  s->SetupAmbientTextureParams(V_t{0.6f, 0.4f, 1.0f}, 0.5f, &zone);
  ExpectAmbient(s, 0.2f, 0.2f, 0.2f);
  s->EnableLightsForRendering();  // the fade starts
  s->Update(&s->mvPosition, 0.25f);
  ExpectAmbient(s, 0.4f, 0.3f, 0.6f);
  s->Update(&s->mvPosition, 0.5f);
  ExpectAmbient(s, 0.6f, 0.4f, 1.0f);
  s->EnableLightsForRendering();
  EXPECT_EQ(rec.Last("GXSetChanAmbColor"), "GXSetChanAmbColor(4, 153, 102, 255, 255)");

  s->MarkAmbientTextureForDeletion();
  s->Update(&s->mvPosition, 0.25f);
  ExpectAmbient(s, 0.4f, 0.3f, 0.6f);
  ASSERT_NE(s->mpAmbient, nullptr);
  s->Update(&s->mvPosition, 0.25f);
  EXPECT_EQ(s->mpAmbient, nullptr);
  ExpectAmbient(s, 0.2f, 0.2f, 0.2f);
}

// A zone colour that matches the target in one component starts no fade;
// a fade time of 0 changes the colour at once.
TEST_F(LightMgrTest, ZoneColourFadesNeedEveryComponentToDifferAndZeroTimeIsInstant) {
  LightState* s = Receiver({1, 0, 1});
  Zone zone;
  s->SetupAmbientTextureParams(V_t{0.0f, 0.5f, 0.5f}, 0.5f, &zone);
  s->EnableLightsForRendering();
  s->Update(&s->mvPosition, 1.0f);
  ExpectAmbient(s, 0, 0, 0);

  s->SetupAmbientTextureParams(V_t{0.3f, 0.5f, 0.5f}, 0.0f, &zone);
  s->EnableLightsForRendering();
  ExpectAmbient(s, 0.3f, 0.5f, 0.5f);
}

// The texel under the receiver picks the palette colour, faded in; outside
// the zone's box the nearest edge texel counts; an index past the palette
// keeps the colour there is.
TEST_F(LightMgrTest, AmbientTexturesSampleTheTexelUnderTheReceiver) {
  const std::vector<u8> bytes = AmbientTexture();
  const auto* texture = reinterpret_cast<const TexRom*>(bytes.data());
  Zone zone;
  struct Case {
    V_t at;
    s16 index;
    f32 r, g, b;
  };
  const Case cases[] = {
      {{0, 0, 10}, 0, 0.5f, 0, 0},         // column 0 of the row at max z
      {{4, 0, 10}, 1, 0, 0.5f, 0},         // u = 0.4: column 1
      {{-5, 0, 20}, 0, 0.5f, 0, 0},        // outside: the corner texel
      {{7, 0, -3}, 3, 255 / 256.0f, 255 / 256.0f, 255 / 256.0f},  // below min z: the last row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    LightState* s = Receiver(c.at);
    s->SetupAmbientTextureParams(V_t{0, 0, 0}, 0.5f, &zone);
    s->SetupAmbientTexture(texture, static_cast<u32>(bytes.size()));
    s->EnableLightsForRendering();
    EXPECT_EQ(s->mpAmbient->paletteIndex, c.index);
    s->Update(&c.at, 0.5f);
    ExpectAmbient(s, c.r, c.g, c.b);
    LightMgr::DeleteLightState(s);
  }

  LightState* s = Receiver({8, 0, 10});
  s->SetupAmbientTextureParams(V_t{0, 0, 0}, 0.5f, &zone);
  s->SetupAmbientTexture(texture, static_cast<u32>(bytes.size()));
  s->mvPosition = V_t{8, 0, 10};
  s->EnableLightsForRendering();
  EXPECT_EQ(s->mpAmbient->paletteIndex, 2);
  s->Update(&s->mvPosition, 0.5f);
  s->mvPosition = V_t{10, 0, 10};  // index 30: no such colour
  s->EnableLightsForRendering();
  s->Update(&s->mvPosition, 0.5f);
  ExpectAmbient(s, 0, 0, 0.5f);

  // A texture of fewer than 8 bits a texel is no ambient texture: not sampled.
  std::vector<u8> narrow = AmbientTexture();
  reinterpret_cast<TexRom*>(narrow.data())->format = 0x00400000;
  LightState* other = Receiver({0, 0, 10});
  other->SetupAmbientTextureParams(V_t{0, 0, 0}, 0.5f, &zone);
  other->SetupAmbientTexture(reinterpret_cast<const TexRom*>(narrow.data()), static_cast<u32>(narrow.size()));
  other->EnableLightsForRendering();
  EXPECT_EQ(other->mpAmbient->paletteIndex, -1);

  // A resident record of only its header: level 0 is not there to sample.
  std::vector<u8> header = AmbientTexture();
  header.resize(sizeof(TexRom));
  reinterpret_cast<TexRom*>(header.data())->flags = TEXROM_FLAG_RESIDENT;
  reinterpret_cast<TexRom*>(header.data())->width = 64;
  ASSERT_EQ(TexRom_Check(reinterpret_cast<const TexRom*>(header.data()), static_cast<u32>(header.size())), nullptr);
  other->SetupAmbientTexture(reinterpret_cast<const TexRom*>(header.data()), static_cast<u32>(header.size()));
  other->EnableLightsForRendering();
  EXPECT_EQ(other->mpAmbient->paletteIndex, -1);
}

}  // namespace
