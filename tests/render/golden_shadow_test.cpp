// Projected shadows drawn headless and compared with the goldens: a mesh
// casting through render bin 1 and laid over a ground receiver by bin 10, and
// two shadow maps whose lights stand at different heights in one frame.
#include <cstring>
#include <vector>

#include "render/core/mesh3d.h"
#include "render/core/nimbra.h"
#include "render/core/scene.h"
#include "render/core/shadowmap.h"
#include "render/rendermgr.h"
#include "render/shadowbins.h"
#include "tests/render/goldenfixture.h"
#include "tests/render/goldenscene.h"
#include "tests/render/meshfixture.h"
#include "tools/discwriter/meshshapes.h"

namespace {

using discwriter::MeshDescription;
using discwriter::MeshGroup;
using discwriter::MeshVertex;

constexpr u32 kGroundTexture = 0x5AD0C0DE;

MeshDescription Ground(f32 half) { return discwriter::GroundMesh(half, kGroundTexture); }

// A lit upright box of half extents (x, y, z) standing on y = 0.
MeshDescription Pillar(f32 hx, f32 hy, f32 hz) {
  MeshDescription m;
  m.lighting = MESH3DDATA_LIGHTING_LIT;
  m.normals = true;
  MeshGroup g;
  const V_t axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const f32 half[3] = {hx, hy, hz};
  for (int a = 0; a < 3; ++a) {
    for (f32 sign : {1.0f, -1.0f}) {
      const int u = (a + 1) % 3, w = (a + 2) % 3;
      const u16 base = static_cast<u16>(m.vertices.size());
      const f32 corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (const auto& c : corners) {
        f32 p[3];
        p[a] = sign * half[a];
        p[u] = c[0] * half[u] * sign;
        p[w] = c[1] * half[w];
        MeshVertex v;
        v.position = V_t{p[0], p[1] + hy, p[2]};
        v.normal = V_t{axes[a].x * sign, axes[a].y * sign, axes[a].z * sign};
        m.vertices.push_back(v);
      }
      for (u16 i : {0, 1, 2, 0, 2, 3}) g.indices.push_back(static_cast<u16>(base + i));
    }
  }
  m.groups = {g};
  return m;
}

Mtx_t At(f32 x, f32 y, f32 z, f32 turnY = 0.0f) {
  Mtx_t m;
  Mtx_EulerY(&m, turnY);
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// What a shadow-casting person hands to its bin-1 callback.
struct Caster {
  ShadowMap* map;
  Mesh3d* mesh;
  Mtx_t place;
};

void CastShadow(const Caster& c) {
  ShadowMap_CreatePreRender(c.map);
  glPushMultMatrixf(&c.place.m[0][0]);
  Mesh3d_Render(c.mesh);
  glPopMatrix();
  ShadowMap_CreatePostRender(c.map);
}

void CasterCallback(void* arg) {
  const auto* c = static_cast<const Caster*>(arg);
  CastShadow(*c);
  if (c->map == ShadowMapMgr_GetMap(0)) ShadowMapMgr_areMapsRendered = 1;
}

class GoldenShadowTest : public GoldenTest {
 protected:
  void SetUp() override {
    GoldenTest::SetUp();
    mScene = Scene_New(nullptr);
    ASSERT_NE(mScene, nullptr);
    ASSERT_NE(RenderMgr_New(), nullptr);
    // A sandy checker for the ground.
    std::vector<u8> rgba(32 * 32 * 4);
    for (u32 y = 0; y < 32; ++y)
      for (u32 x = 0; x < 32; ++x) {
        const bool dark = ((x / 4 + y / 4) & 1) != 0;
        const u8 c[4] = {static_cast<u8>(dark ? 190 : 225), static_cast<u8>(dark ? 170 : 205),
                         static_cast<u8>(dark ? 120 : 150), 255};
        std::memcpy(&rgba[(y * 32 + x) * 4], c, 4);
      }
    Texture(kGroundTexture, rgba, 32, 32, GX_TF_RGBA8);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  void TearDown() override {
    RenderMgr_Delete();
    while (ShadowMapMgr_GetNumMaps() > 0) ShadowMap_Delete(ShadowMapMgr_GetMap(0));
    ShadowMapMgr_areMapsRendered = 0;
    Scene_Delete(mScene);
    GoldenTest::TearDown();
  }

  // The scene's camera from eye to target and a light from the upper left.
  void StartFrame(const V_t& eye, const V_t& target) {
    StartSceneFrame(mScene, eye, target, GoldenLight{{0.8f, 0.8f, 0.75f, 1.0f}, {-0.4f, 0.8f, 0.5f, 0.0f}});
  }

  Scene* mScene = nullptr;
};

// A person-like caster renders its map in bin 1; the ground is drawn in the
// opaque bin and again as a receiver in bin 10, which darkens it where it
// lies behind the caster as the light sees it.
TEST_F(GoldenShadowTest, AMeshCastsThroughBin1OntoAGroundReceiverInBin10) {
  LoadedMesh ground(Ground(6.0f));
  LoadedMesh sphere(discwriter::SphereMesh(1.0f, 12, 20));
  ShadowMap* map = ShadowMap_New();
  ASSERT_NE(map, nullptr);
  Caster caster{map, sphere.Mesh(), At(0.3f, 1.8f, 0.0f)};
  // The light above and to the side, aimed at the ground below the sphere.
  const V_t light{3.0f, 12.0f, 2.0f}, target{0.3f, 0.0f, 0.0f};
  ShadowMap_SetLight(map, &light, &target, 2.0f);

  StartFrame(V_t{0, 6.5f, 11.0f}, V_t{0, 0.6f, 0});
  const Mtx_t groundPlace = At(0, 0, 0);
  RenderObj_AddCB(RENDERBIN_SHADOW_CASTERS, 0, CasterCallback, &caster, nullptr);
  RenderObj_AddMtx(RENDERBIN_OPAQUE, 0, ground.Mesh(), &groundPlace);
  RenderObj_AddMtx(RENDERBIN_PERSONS, 0, sphere.Mesh(), &caster.place);
  RenderObj_AddMtx(RENDERBIN_SHADOW_RECEIVERS, 0, ground.Mesh(), &groundPlace);
  RenderMgr_Render();
  EXPECT_TRUE(Frame("shadow_bins_cast_and_receive"));
}

// Two maps in one frame, their lights set first as the casters' updates do:
// a sphere lit from 10 units above (map 0) and a pillar from 30 units above
// (map 1), cast in that order in bin 1. Bin 10 lays map 0 over the ground
// receiver and a callback queued there lays map 1: each with its own depth
// copy, light view and depth range, so both shadows fall where their lights
// put them.
struct SecondMap {
  ShadowMap* map;
  Mesh3d* receiver;
  Mtx_t place;
};

void LaySecondMap(void* arg) {
  const auto* s = static_cast<const SecondMap*>(arg);
  ShadowMap_UseForProjection(s->map);
  Mesh3d_RenderProjectiveTexture(s->receiver, ShadowMap_GetProjectionMtx(s->map), &s->place);
}

TEST_F(GoldenShadowTest, TwoShadowMapsAtOnce) {
  LoadedMesh ground(Ground(6.0f));
  LoadedMesh sphere(discwriter::SphereMesh(0.8f, 12, 20));
  LoadedMesh pillar(Pillar(0.3f, 1.3f, 0.3f));
  ShadowMap* low = ShadowMap_New();
  ShadowMap* high = ShadowMap_New();
  ASSERT_NE(low, nullptr);
  ASSERT_NE(high, nullptr);
  Caster ball{low, sphere.Mesh(), At(-2.0f, 1.2f, 0.5f)};
  Caster post{high, pillar.Mesh(), At(2.0f, 0.0f, -0.5f, 0.5f)};
  const V_t lowLight{-1.0f, 10.0f, 1.2f}, lowTarget{-2.0f, 0.0f, 0.5f};
  const V_t highLight{-6.0f, 30.0f, 4.0f}, highTarget{2.0f, 0.0f, -0.5f};
  ShadowMap_SetLight(low, &lowLight, &lowTarget, 1.5f);
  ShadowMap_SetLight(high, &highLight, &highTarget, 1.5f);

  StartFrame(V_t{0, 6.5f, 11.0f}, V_t{0, 0.6f, 0});
  const Mtx_t groundPlace = At(0, 0, 0);
  SecondMap second{high, ground.Mesh(), groundPlace};
  RenderObj_AddCB(RENDERBIN_SHADOW_CASTERS, 0, CasterCallback, &ball, nullptr);
  RenderObj_AddCB(RENDERBIN_SHADOW_CASTERS, 0, CasterCallback, &post, nullptr);
  RenderObj_AddMtx(RENDERBIN_OPAQUE, 0, ground.Mesh(), &groundPlace);
  RenderObj_AddMtx(RENDERBIN_PERSONS, 0, sphere.Mesh(), &ball.place);
  RenderObj_AddMtx(RENDERBIN_PERSONS, 0, pillar.Mesh(), &post.place);
  RenderObj_AddMtx(RENDERBIN_SHADOW_RECEIVERS, 0, ground.Mesh(), &groundPlace);
  RenderObj_AddCB(RENDERBIN_SHADOW_RECEIVERS, 0, LaySecondMap, &second, nullptr);
  RenderMgr_Render();
  EXPECT_TRUE(Frame("shadow_two_maps"));
}

}  // namespace
