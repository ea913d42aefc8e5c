// A sequence of frames of mesh components made from archetypes, drawn headless
// and compared with the goldens: a statue fading in over a ground, both lit
// by two point lights through their light states, and the ground receiving
// the shadow of a ball cast through bin 1.
#include "render/core/scene.h"
#include "render/core/shadowmap.h"
#include "render/light.h"
#include "render/lightstate.h"
#include "tests/render/goldenfixture.h"
#include "tests/render/goldenscene.h"
#include "tests/render/meshcomponentfixture.h"
#include "tools/discwriter/meshshapes.h"

namespace {

using namespace meshtest;

const char* const kArchetypes = R"(
<archetypes>
  <archetype name="ground">
    <component name="m" type="mesh">
      <bool name="isActive" value="1"/>
      <crc32 name="MeshName" value="grid"/>
    </component>
  </archetype>
  <archetype name="statue">
    <component name="m" type="mesh">
      <bool name="isActive" value="1"/>
      <crc32 name="MeshName" value="statue"/>
      <bool name="0x6E3BE7FD" value="1"/>
      <float name="0xF465B2B5" value="1"/>
    </component>
  </archetype>
</archetypes>
)";

// A lit square grid on y = 0 facing up, fine enough for point lights to show
// on its vertices.
discwriter::MeshDescription Grid(f32 half, int cells) {
  discwriter::MeshDescription m;
  m.lighting = MESH3DDATA_LIGHTING_LIT;
  m.normals = true;
  for (int z = 0; z <= cells; ++z) {
    for (int x = 0; x <= cells; ++x) {
      discwriter::MeshVertex v;
      v.position = V_t{-half + 2 * half * x / cells, 0, -half + 2 * half * z / cells};
      v.normal = V_t{0, 1, 0};
      m.vertices.push_back(v);
    }
  }
  discwriter::MeshGroup g;
  for (int z = 0; z < cells; ++z) {
    for (int x = 0; x < cells; ++x) {
      const u16 a = static_cast<u16>(z * (cells + 1) + x), c = static_cast<u16>(a + cells + 1);
      for (u16 i : {a, c, static_cast<u16>(a + 1), static_cast<u16>(a + 1), c, static_cast<u16>(c + 1)})
        g.indices.push_back(i);
    }
  }
  m.groups = {g};
  return m;
}

Light PointLight(V_t at, f32 r, f32 g, f32 b) {
  Light l{};
  l.position[0] = at.x;
  l.position[1] = at.y;
  l.position[2] = at.z;
  l.colour[0] = r;
  l.colour[1] = g;
  l.colour[2] = b;
  l.colour[3] = 1.0f;
  l.nearRadius = 1.0f;
  l.farRadius = 9.0f;
  return l;
}

struct MeshShadowCaster {
  ShadowMap* map;
  Mesh3d* mesh;
  Mtx_t place;
};

void CastMeshShadow(void* arg) {
  const auto* c = static_cast<const MeshShadowCaster*>(arg);
  ShadowMap_CreatePreRender(c->map);
  glPushMultMatrixf(&c->place.m[0][0]);
  Mesh3d_Render(c->mesh);
  glPopMatrix();
  ShadowMap_CreatePostRender(c->map);
  ShadowMapMgr_areMapsRendered = 1;
}

class GoldenMeshComponentTest : public GoldenTest {
 protected:
  void SetUp() override {
    GoldenTest::SetUp();
    mScene = Scene_New(nullptr);
    ASSERT_NE(mScene, nullptr);
    mWorld.Start();
    MeshWorld::LoadArchetypes(kArchetypes);
    MeshWorld::Offer("grid", Grid(6.0f, 24)).loaded = true;
    MeshWorld::Offer("statue", discwriter::SphereMesh(1.2f, 12, 20)).loaded = true;
  }
  void TearDown() override {
    while (ShadowMapMgr_GetNumMaps() > 0) ShadowMap_Delete(ShadowMapMgr_GetMap(0));
    ShadowMapMgr_areMapsRendered = 0;
    mWorld.Stop();
    Scene_Delete(mScene);
    GoldenTest::TearDown();
  }

  MeshWorld mWorld;
  Scene* mScene = nullptr;
};

// The statue fades in over one second (a quarter, three quarters, whole) while
// a warm and a cold light shine on it and on the ground, which darkens under
// the ball's shadow.
TEST_F(GoldenMeshComponentTest, AStatueFadesInLitByPointLightsOverAShadowedGround) {
  const f32 ambient[3] = {0.15f, 0.15f, 0.18f};
  LightMgr::SetAmbientColor(ambient);
  Light warm = PointLight({-3.0f, 1.5f, 1.0f}, 1.0f, 0.6f, 0.3f);
  Light cold = PointLight({3.0f, 1.5f, 0.5f}, 0.3f, 0.5f, 1.0f);
  LightMgr::AddLight(&warm);
  LightMgr::AddLight(&cold);

  ComponentContainer* ground = MeshWorld::Make("ground", At(0, 0, 0));
  ComponentContainer* statue = MeshWorld::Make("statue", At(0.5f, 1.2f, -1.5f));
  ASSERT_NE(ground, nullptr);
  ASSERT_NE(statue, nullptr);
  // The first updates set the meshes up with their light states; the next
  // ones choose their lights. The statue's fade starts with its creation.
  MeshWorld::Frame(0.001f);
  MeshWorld::Frame(0.001f);
  ASSERT_NE(MeshWorld::MeshOf(ground)->mpLightState, nullptr);
  ASSERT_EQ(MeshWorld::MeshOf(ground)->mpLightState->mnApplied, 2);

  LoadedMesh ball(discwriter::SphereMesh(0.7f, 10, 16));
  ShadowMap* map = ShadowMap_New();
  ASSERT_NE(map, nullptr);
  MeshShadowCaster caster{map, ball.Mesh(), At(2.0f, 1.5f, 1.5f)};
  const V_t light{3.5f, 12.0f, 3.0f}, target{2.0f, 0.0f, 1.5f};
  ShadowMap_SetLight(map, &light, &target, 1.5f);

  const struct {
    f32 dt;
    const char* golden;
  } frames[] = {
      {0.248f, "meshcomponent_fade_quarter"},
      {0.5f, "meshcomponent_fade_three_quarters"},
      {0.5f, "meshcomponent_fade_done"},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(f.golden);
    MeshWorld::Frame(f.dt);
    StartSceneFrame(mScene, V_t{0, 6.0f, 10.0f}, V_t{0, 0.8f, 0},
                    GoldenLight{{0, 0, 0, 1}, {0, 1, 0, 0}});
    RenderObj_AddCB(RENDERBIN_SHADOW_CASTERS, 0, CastMeshShadow, &caster, nullptr);
    RenderObj_AddMtx(RENDERBIN_PERSONS, 0, ball.Mesh(), &caster.place);
    EXPECT_NE(MeshWorld::MeshOf(ground)->Render(1), 0);
    EXPECT_NE(MeshWorld::MeshOf(statue)->Render(1), 0);
    RenderMgr_Render();
    EXPECT_TRUE(Frame(f.golden));
  }
  EXPECT_EQ(MeshWorld::MeshOf(statue)->mFadeState, MESHFADE_NONE);
  LightMgr::RemoveLight(&warm);
  LightMgr::RemoveLight(&cold);
}

}  // namespace
