// The mesh component in containers made from archetypes: the factory's
// parked and active lists, fades and their messages, the bins it queues in,
// shadow receiving, drawing now with its lights, and persistence.
#include <algorithm>
#include <cstring>

#include "render/core/shadowmap.h"
#include "render/light.h"
#include "render/lightstate.h"
#include "render/renderobjbin.h"
#include "tests/render/glfixture.h"
#include "tests/render/meshcomponentfixture.h"
#include "tools/discwriter/meshshapes.h"

namespace {

using namespace meshtest;

// Field keys known only by their ids, and the messages of the tests.
const char* const kArchetypes = R"(
<archetypes>
  <archetype name="rock">
    <component name="m" type="mesh">
      <bool name="isActive" value="1"/>
      <crc32 name="MeshName" value="rock"/>
    </component>
  </archetype>
  <archetype name="lamp">
    <component name="m" type="mesh">
      <bool name="isActive" value="1"/>
      <crc32 name="MeshName" value="ball"/>
    </component>
  </archetype>
  <archetype name="ghost">
    <component name="m" type="mesh">
      <bool name="isActive" value="1"/>
      <crc32 name="MeshName" value="rock"/>
      <crc32 name="0x750F694A" value="show"/>
      <crc32 name="0xA3911CA7" value="hide"/>
      <crc32 name="0x0597DE41" value="fade_out"/>
      <crc32 name="0x3FE4F6D6" value="faded_out"/>
      <float name="0x5E0393BD" value="2"/>
      <crc32 name="0xCE2C3D39" value="fade_in"/>
      <crc32 name="0xE5B40266" value="faded_in"/>
      <float name="0xF465B2B5" value="1"/>
    </component>
    <component name="log" type="msglog"/>
  </archetype>
  <archetype name="veil" parent="ghost">
    <component name="m" type="mesh">
      <float name="0xE43374CD" value="0.3"/>
      <bool name="0x6E3BE7FD" value="1"/>
    </component>
  </archetype>
  <archetype name="blink">
    <component name="m" type="mesh">
      <bool name="isActive" value="1"/>
      <crc32 name="MeshName" value="rock"/>
      <crc32 name="0x0597DE41" value="fade_out"/>
      <float name="0x5E0393BD" value="0"/>
      <crc32 name="0xCE2C3D39" value="fade_in"/>
      <float name="0xF465B2B5" value="0"/>
    </component>
  </archetype>
  <archetype name="unseen">
    <component name="m" type="mesh">
      <crc32 name="MeshName" value="rock"/>
      <crc32 name="0x750F694A" value="show"/>
    </component>
  </archetype>
  <archetype name="lost">
    <component name="m" type="mesh">
      <bool name="isActive" value="1"/>
      <crc32 name="MeshName" value="nowhere"/>
    </component>
  </archetype>
</archetypes>
)";

// An unlit box (no normals: no light state).
discwriter::MeshDescription Rock() {
  discwriter::MeshDescription m = QuadMesh();
  m.normals = false;
  m.groups = {QuadGroup()};
  return m;
}

bool Holds(Component* head, Component* c) {
  for (Component* p = head->mpNext; p != nullptr; p = p->mpNext)
    if (p == c) return true;
  return false;
}

class MeshComponentTest : public GLLayerTest {
 protected:
  void SetUp() override {
    GLLayerTest::SetUp();
    mWorld.Start();
    MeshWorld::LoadArchetypes(kArchetypes);
    mRock = &MeshWorld::Offer("rock", Rock());
    mBall = &MeshWorld::Offer("ball", discwriter::SphereMesh(1.0f, 6, 8));
    // A camera at z = 10 looking down -z at the origin.
    Nimbra_CamEye = V_t{0, 0, 10};
    Mtx_t cam = At(0, 0, 10);
    Frustum_Init(&Nimbra_ScreenFrustum, &cam, 300.0f, 200.0f, 150.0f);
  }
  void TearDown() override {
    while (ShadowMapMgr_GetNumMaps() > 0) ShadowMap_Delete(ShadowMapMgr_GetMap(0));
    mWorld.Stop();
    GLLayerTest::TearDown();
  }

  static void LoadAll() {
    for (auto& [name, entry] : Entries()) entry.loaded = true;
  }
  static u32 Queued(u32 bin) { return RenderMgr_Get()->bins[bin]->count; }
  static const RenderObj* QueuedObj(u32 bin, u32 i) { return RenderMgr_Get()->bins[bin]->objs[i]; }
  static void Flush() {
    for (ObjBin* b : RenderMgr_Get()->bins) ObjBin_Flush(b);
    RenderMgr_Get()->poolUsed = 0;
  }

  MeshWorld mWorld;
  FakeMeshEntry* mRock = nullptr;
  FakeMeshEntry* mBall = nullptr;
};

// A component stays in its factory's depth list, updated, until its mesh
// loads; then a static one without light state or fades is parked, and one
// with a light state, fade settings or a movable owner is active.
TEST_F(MeshComponentTest, LoadedMeshesAreParkedOrActiveByWhatTheyNeed) {
  ComponentContainer* rock = MeshWorld::Make("rock", At(0, 0, 0));
  ComponentContainer* moving = MeshWorld::Make("rock", At(2, 0, 0));
  moving->EnableMovable();
  ComponentContainer* lamp = MeshWorld::Make("lamp", At(-2, 0, 0));
  ComponentContainer* ghost = MeshWorld::Make("ghost", At(0, 2, 0));
  ComponentContainer* lost = MeshWorld::Make("lost", At(0, -2, 0));
  MeshComponentFactory& f = *MeshComponentFactory::mpFactory;
  const int depth = 0;
  MeshWorld::Frame();
  for (ComponentContainer* c : {rock, moving, lamp, ghost, lost})
    EXPECT_TRUE(Holds(f.GetListHead(depth), MeshWorld::MeshOf(c)));
  EXPECT_EQ(MeshWorld::MeshOf(lost)->mpMesh, nullptr);

  LoadAll();
  MeshWorld::Frame();
  EXPECT_TRUE(Holds(f.GetParkedHead(depth), MeshWorld::MeshOf(rock)));
  for (ComponentContainer* c : {moving, lamp, ghost}) EXPECT_TRUE(Holds(f.GetActiveHead(depth), MeshWorld::MeshOf(c)));
  EXPECT_TRUE(Holds(f.GetListHead(depth), MeshWorld::MeshOf(lost)));
  EXPECT_NE(MeshWorld::MeshOf(lamp)->mpLightState, nullptr);  // the sphere has normals
  EXPECT_EQ(MeshWorld::MeshOf(rock)->mpLightState, nullptr);

  // A parked component is not updated again: a fade started by hand stays.
  MeshComponent* parked = MeshWorld::MeshOf(rock);
  parked->mFadeState = MESHFADE_IN;
  parked->mFadeTimer = 1.0f;
  MeshWorld::Frame();
  EXPECT_EQ(parked->mFadeTimer, 1.0f);
  parked->mFadeState = MESHFADE_NONE;

  // Deleting a container unlinks its component and gives back the entry and
  // the light state.
  const int states = LightMgr::snListeners;
  delete lamp;
  EXPECT_EQ(LightMgr::snListeners, states - 1);
  EXPECT_EQ(mBall->refs, 0);
  MeshWorld::Frame();
  (void)rock;
}

// Fades: a fade-out halfway through a fade-in starts from the alpha reached;
// the done messages go to the owner; with a held alpha the mesh stays drawn
// (state 3, not dead), without one it is hidden and dead.
TEST_F(MeshComponentTest, FadesReverseHoldAndHide) {
  LoadAll();
  ComponentContainer* ghost = MeshWorld::Make("ghost", At(0, 0, 0), 7);
  MeshComponent* m = MeshWorld::MeshOf(ghost);
  MeshWorld::Frame();
  ghost->SendMsg(Id("fade_in"), 0);
  EXPECT_EQ(m->mFadeState, MESHFADE_IN);
  MeshWorld::Frame(0.25f);
  EXPECT_FLOAT_EQ(m->FadeAlpha(), 0.25f);
  ghost->SendMsg(Id("fade_out"), 0);
  EXPECT_EQ(m->mFadeState, MESHFADE_OUT);
  EXPECT_FLOAT_EQ(m->mFadeTimer, 0.5f);  // 2 s x (1 - 0.75 / 1)
  EXPECT_FLOAT_EQ(m->FadeAlpha(), 0.25f);
  ghost->SendMsg(Id("fade_out"), 0);  // already fading out: it goes on
  EXPECT_FLOAT_EQ(m->mFadeTimer, 0.5f);
  MeshWorld::Frame(0.5f);
  EXPECT_EQ(m->mFadeState, MESHFADE_NONE);
  EXPECT_EQ(m->IsDead(), 1);
  char expected[32];
  std::snprintf(expected, sizeof expected, "7 %08x", Id("faded_out"));
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back(), expected);
  EXPECT_EQ(std::count(Messages().begin(), Messages().end(), expected), 1);

  // A held alpha: every show fades in from 0.3; a fade-out ends held.
  ComponentContainer* veil = MeshWorld::Make("ghost|veil", At(0, 0, 0), 8);
  MeshComponent* v = MeshWorld::MeshOf(veil);
  EXPECT_EQ(v->mFadeState, MESHFADE_IN);  // the reset showed it
  EXPECT_FLOAT_EQ(v->FadeAlpha(), 0.3f);
  MeshWorld::Frame(1.0f);
  EXPECT_EQ(v->mFadeState, MESHFADE_NONE);
  veil->SendMsg(Id("fade_out"), 0);
  MeshWorld::Frame(2.0f);
  EXPECT_EQ(v->mFadeState, MESHFADE_HELD);
  EXPECT_EQ(v->IsDead(), 0);
  Flush();
  EXPECT_EQ(v->Render(1), 1);
  EXPECT_EQ(Queued(RENDERBIN_TRANSLUCENT), 1u);
  EXPECT_FLOAT_EQ(v->FadeAlpha(), 0.3f);

  // Show and hide.
  veil->SendMsg(Id("hide"), 0);
  EXPECT_EQ(v->IsDead(), 1);
  veil->SendMsg(Id("show"), 0);
  EXPECT_EQ(v->IsDead(), 0);
  EXPECT_EQ(v->mFadeState, MESHFADE_IN);
}

// Fade times of 0 fade at once, dividing by nothing.
TEST_F(MeshComponentTest, ZeroFadeTimesFadeAtOnce) {
  LoadAll();
  ComponentContainer* c = MeshWorld::Make("blink", At(0, 0, 0));
  MeshComponent* m = MeshWorld::MeshOf(c);
  MeshWorld::Frame();
  c->SendMsg(Id("fade_out"), 0);
  EXPECT_EQ(m->FadeAlpha(), 0.0f);
  MeshWorld::Frame();
  EXPECT_EQ(m->IsDead(), 1);
  c->SendMsg(Id("fade_in"), 0);
  EXPECT_EQ(m->FadeAlpha(), 1.0f);
  MeshWorld::Frame();
  EXPECT_EQ(m->mFadeState, MESHFADE_NONE);
}

// renderBinName picks the bin and its flags; a mesh with a light state draws
// through a callback, without one as a mesh entry; outside the view nothing
// is queued.
TEST_F(MeshComponentTest, BinsFollowTheRenderBinName) {
  LoadAll();
  struct Case {
    u32 binName;
    const char* archetype;
    u32 bin;
    u16 flags;
    u8 kind;
  };
  const Case cases[] = {
      {0, "rock", RENDERBIN_OPAQUE, 0, RENDEROBJ_MESH},
      {Id("ground"), "rock", RENDERBIN_GROUND, 0, RENDEROBJ_MESH},
      {Id("alpha"), "rock", RENDERBIN_TRANSLUCENT, 0, RENDEROBJ_MESH},
      {0x30CF19B2, "rock", 3, 0, RENDEROBJ_MESH},
      {0x491864D6, "rock", RENDERBIN_OPAQUE, RENDEROBJ_FLAG_FINISH_MOVE_ONLY, RENDEROBJ_MESH},
      {0xF265D3CF, "lamp", RENDERBIN_OPAQUE, RENDEROBJ_FLAG_DEATH_SEQUENCE, RENDEROBJ_CALLBACK},
      {0, "lamp", RENDERBIN_OPAQUE, 0, RENDEROBJ_CALLBACK},
      {0x12345678, "rock", RENDERBIN_OPAQUE, 0, RENDEROBJ_MESH},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.binName);
    ComponentContainer* c = MeshWorld::Make(k.archetype, At(0, 0, 0));
    MeshComponent* m = MeshWorld::MeshOf(c);
    m->mParams.renderBinName = k.binName;
    m->Init();
    MeshWorld::Frame();
    Flush();
    EXPECT_EQ(m->Render(1), 1);
    ASSERT_EQ(Queued(k.bin), 1u);
    EXPECT_EQ(QueuedObj(k.bin, 0)->kind, k.kind);
    EXPECT_EQ(QueuedObj(k.bin, 0)->flags, k.flags | 1);  // inside without crossing: flag 1
    delete c;
  }
  ComponentContainer* far = MeshWorld::Make("rock", At(0, 0, 500));
  MeshWorld::Frame();
  Flush();
  EXPECT_EQ(MeshWorld::MeshOf(far)->Render(1), 0);
  EXPECT_EQ(Queued(RENDERBIN_OPAQUE), 0u);
}

// A mesh inside an active shadow map's frustum is queued once as a receiver
// (bin 10), unless it fades, asks for no shadow, or is translucent outside
// the ground bin.
TEST_F(MeshComponentTest, MeshesInAShadowMapReceiveTheShadowOnce) {
  LoadAll();
  ShadowMap* a = ShadowMap_New();
  ShadowMap* b = ShadowMap_New();
  const V_t light{0, 10, 0}, target{0, 0, 0}, elsewhere{100, 0, 0};
  ShadowMap_SetLight(a, &light, &target, 2.0f);
  ShadowMap_SetLight(b, &light, &target, 2.0f);
  ComponentContainer* c = MeshWorld::Make("ghost", At(0, 0, 0));
  MeshComponent* m = MeshWorld::MeshOf(c);
  MeshWorld::Frame();
  Flush();
  m->Render(1);
  EXPECT_EQ(Queued(RENDERBIN_SHADOW_RECEIVERS), 1u);

  c->SendMsg(Id("fade_in"), 0);
  Flush();
  m->Render(1);
  EXPECT_EQ(Queued(RENDERBIN_SHADOW_RECEIVERS), 0u);
  MeshWorld::Frame(1.0f);

  m->mParams.noShadow = 1;
  Flush();
  m->Render(1);
  EXPECT_EQ(Queued(RENDERBIN_SHADOW_RECEIVERS), 0u);
  m->mParams.noShadow = 0;

  mRock->mesh.Data()->flags = mRock->mesh.Data()->flags | MESH3DDATA_FLAG_TRANSLUCENT;
  Flush();
  m->Render(1);
  EXPECT_EQ(Queued(RENDERBIN_SHADOW_RECEIVERS), 0u);
  EXPECT_EQ(Queued(RENDERBIN_TRANSLUCENT), 1u);  // the entry moved it out of bin 6
  m->mRenderBin = RENDERBIN_GROUND;
  Flush();
  m->Render(1);
  EXPECT_EQ(Queued(RENDERBIN_SHADOW_RECEIVERS), 1u);

  ShadowMap_SetLight(a, &light, &elsewhere, 2.0f);
  ShadowMap_SetLight(b, &light, &elsewhere, 2.0f);
  Flush();
  m->Render(1);
  EXPECT_EQ(Queued(RENDERBIN_SHADOW_RECEIVERS), 0u);
}

// Drawn now, a lit mesh loads its lights and switches lighting off after;
// while the interface holds the game it draws without them.
TEST_F(MeshComponentTest, DrawingNowUsesTheLightsUnlessTheGameIsLocked) {
  LoadAll();
  Light point{};
  point.position[1] = 2.0f;
  point.colour[0] = 1.0f;
  point.farRadius = 10.0f;
  LightMgr::AddLight(&point);
  ComponentContainer* c = MeshWorld::Make("lamp", At(0, 0, 0));
  MeshComponent* m = MeshWorld::MeshOf(c);
  MeshWorld::Frame();
  ASSERT_NE(m->mpLightState, nullptr);
  EXPECT_EQ(m->mpLightState->mnApplied, 1);
  rec.Clear();
  EXPECT_EQ(m->Render(0), 1);
  EXPECT_EQ(mBall->drawnNow, 1);
  EXPECT_EQ(rec.Count("GXInitLightAttn"), 7);  // the light, then the six unused slots
  EXPECT_EQ(__gl.lightingEnabled, 0);

  MeshComponent::spIsGameLocked = [] { return 1; };
  rec.Clear();
  m->Render(0);
  MeshComponent::spIsGameLocked = nullptr;
  EXPECT_EQ(rec.Count("GXInitLightAttn"), 0);
  EXPECT_EQ(mBall->drawnNow, 2);
  LightMgr::RemoveLight(&point);
}

// Persistence: one word when the mesh has a show, hide or fade-out message; a
// mesh saved while fading out of sight comes back hidden; a visible one comes
// back with its automatic fade.
TEST_F(MeshComponentTest, PersistenceKeepsWhetherTheMeshIsShown) {
  LoadAll();
  MeshComponent* rock = MeshWorld::MeshOf(MeshWorld::Make("rock", At(0, 0, 0)));
  EXPECT_EQ(rock->PersistenceSize(), 0u);
  u8 word[4] = {1, 2, 3, 4};
  EXPECT_EQ(rock->PersistenceLoad(word), word);  // consumes nothing: a reset
  EXPECT_EQ(rock->IsDead(), 0);

  ComponentContainer* ghostC = MeshWorld::Make("ghost", At(0, 0, 0));
  MeshComponent* ghost = MeshWorld::MeshOf(ghostC);
  ASSERT_EQ(ghost->PersistenceSize(), 4u);
  ghostC->SendMsg(Id("fade_out"), 0);
  EXPECT_EQ(ghost->PersistenceSave(word), word + 4);
  EXPECT_EQ(std::memcmp(word, "\0\0\0\0", 4), 0);
  ghost->PersistenceLoad(word);
  EXPECT_EQ(ghost->IsDead(), 1);

  MeshComponent* veil = MeshWorld::MeshOf(MeshWorld::Make("ghost|veil", At(0, 0, 0)));
  const u8 shown[4] = {0, 0, 0, 1};
  veil->PersistenceLoad(shown);
  EXPECT_EQ(veil->IsDead(), 0);
  EXPECT_EQ(veil->mFadeState, MESHFADE_IN);

  MeshComponent* unseen = MeshWorld::MeshOf(MeshWorld::Make("unseen", At(0, 0, 0)));
  unseen->PersistenceReset();
  EXPECT_EQ(unseen->IsDead(), 1);
}

}  // namespace
