// The shadow-map manager: its limit of 30, creation order and deletion, the
// light camera's matrices and culling frustum, and the depth copy, light view
// and depth range each map gives the layer's passes.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/snipgeom.h"
#include "render/core/shadowmap.h"
#include "render/gl/texobj.h"
#include "tests/render/glfixture.h"

namespace {

class ShadowMapTest : public GLLayerTest {
 protected:
  static const TextureObject_t* DepthTexture() { return _glTextureManager_Find(GL_TEXTURE_SHADOW_DEPTH); }
  void TearDown() override {
    while (ShadowMapMgr_GetNumMaps() > 0) ShadowMap_Delete(ShadowMapMgr_GetMap(0));
    GLLayerTest::TearDown();
  }
};

TEST_F(ShadowMapTest, AtMostThirtyMapsAndOutOfRangeGivesNull) {
  std::vector<ShadowMap*> maps;
  for (int i = 0; i < SHADOWMAPMGR_MAX_MAPS; ++i) {
    maps.push_back(ShadowMap_New());
    ASSERT_NE(maps.back(), nullptr) << i;
    EXPECT_EQ(ShadowMap_IsRendered(maps.back()), 1u);
  }
  EXPECT_EQ(ShadowMap_New(), nullptr);
  EXPECT_EQ(ShadowMapMgr_GetNumMaps(), 30);
  EXPECT_EQ(ShadowMapMgr_GetMap(29), maps[29]);
  EXPECT_EQ(ShadowMapMgr_GetMap(30), nullptr);
  EXPECT_EQ(ShadowMapMgr_GetMap(-1), nullptr);
  EXPECT_NE(maps[0]->texture, maps[1]->texture);
}

TEST_F(ShadowMapTest, DeletingMap0MakesTheNextOldestTheOneReceiversProject) {
  ShadowMap* a = ShadowMap_New();
  ShadowMap* b = ShadowMap_New();
  ShadowMap* c = ShadowMap_New();
  ShadowMap_Delete(a);
  EXPECT_EQ(ShadowMapMgr_GetNumMaps(), 2);
  EXPECT_EQ(ShadowMapMgr_GetMap(0), b);
  EXPECT_EQ(ShadowMapMgr_GetMap(1), c);
  EXPECT_EQ(ShadowMapMgr_GetMap(2), nullptr);
  ShadowMap_Delete(c);
  EXPECT_EQ(ShadowMapMgr_GetMap(0), b);
  EXPECT_EQ(ShadowMapMgr_GetNumMaps(), 1);
}

TEST_F(ShadowMapTest, TheLightCameraLooksFromTheLightAtTheTarget) {
  ShadowMap* map = ShadowMap_New();
  const V_t light{3, 20, 4}, target{3, 0, 4};
  ShadowMap_SetLight(map, &light, &target, 2.5f);
  EXPECT_EQ(ShadowMap_IsRendered(map), 1u);
  EXPECT_FLOAT_EQ(map->size, 2.5f);
  V_t eye, aim;
  Mtx_MulV(&map->viewMtx, &light, &eye);
  Mtx_MulV(&map->viewMtx, &target, &aim);
  EXPECT_NEAR(eye.x, 0.0f, 1e-4f);
  EXPECT_NEAR(eye.z, 0.0f, 1e-4f);
  EXPECT_NEAR(aim.x, 0.0f, 1e-4f);
  EXPECT_NEAR(aim.y, 0.0f, 1e-4f);
  EXPECT_NEAR(aim.z, -20.0f, 1e-4f);
  // Near 0.9 and far 40 (twice the distance) in the projection (for column
  // vectors: z/w is -1 at the near plane, 0 at the far one) and the ramp.
  const Mtx_t& p = map->projMtx;
  EXPECT_NEAR((p.m[2][2] * -0.9f + p.m[2][3]) / (p.m[3][2] * -0.9f), -1.0f, 1e-5f);
  EXPECT_NEAR((p.m[2][2] * -40.0f + p.m[2][3]) / (p.m[3][2] * -40.0f), 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(__gl.depthRamp[0][2], 40.0f / (40.0f - 0.9f));
  EXPECT_FLOAT_EQ(map->projMtxT.m[2][3], map->projMtx.m[3][2]);
  // The culling frustum holds the target and what stands on it, not what is
  // far beside it.
  const Sphere onTarget{V_t{3, 1, 4}, 1.0f};
  const Sphere aside{V_t{200, 0, 4}, 1.0f};
  EXPECT_NE(Frustum6_x_Sphere(ShadowMap_GetFrustum6(map), &onTarget), FRUSTUM_OUTSIDE);
  EXPECT_EQ(Frustum6_x_Sphere(ShadowMap_GetFrustum6(map), &aside), FRUSTUM_OUTSIDE);
}

TEST_F(ShadowMapTest, ALightAtTheOriginKeepsTheMatricesAndMarksTheMapWithoutLight) {
  ShadowMap* map = ShadowMap_New();
  const V_t light{0, 10, 0}, target{0, 0, 0}, origin{0, 0, 0};
  ShadowMap_SetLight(map, &light, &target, 1.0f);
  const Mtx_t view = map->viewMtx, projection = *ShadowMap_GetProjectionMtx(map);
  ShadowMap_SetLight(map, &origin, &target, 7.0f);
  EXPECT_EQ(ShadowMap_IsRendered(map), 0u);
  EXPECT_EQ(std::memcmp(&view, &map->viewMtx, sizeof view), 0);
  EXPECT_EQ(std::memcmp(&projection, ShadowMap_GetProjectionMtx(map), sizeof projection), 0);
  EXPECT_FLOAT_EQ(map->size, 1.0f);
}

TEST_F(ShadowMapTest, EachCasterPassTakesTheDepthRangeOfItsOwnMap) {
  ShadowMap* low = ShadowMap_New();
  ShadowMap* high = ShadowMap_New();
  const V_t lowLight{0, 10, 0}, highLight{5, 50, 0}, ground{0, 0, 0}, ground2{5, 0, 0};
  ShadowMap_SetLight(low, &lowLight, &ground, 1.0f);
  ShadowMap_SetLight(high, &highLight, &ground2, 1.0f);  // the layer's range is now the high map's
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  ShadowMap_CreatePreRender(low);
  EXPECT_FLOAT_EQ(__gl.depthRamp[0][2], 20.0f / (20.0f - 0.9f));
  ASSERT_NE(low->depthImage, nullptr);
  EXPECT_EQ(DepthTexture()->image, low->depthImage) << "the copy goes to the map's own image";
  EXPECT_NE(__gl.frameFlags & GL_FRAME_SHADOW_CASTER, 0u);
  EXPECT_EQ(__gl.modelView->top, 1);
  EXPECT_NEAR(__gl.shadowLightView[2][3], -10.0f, 1e-4f) << "the light view is the map's";
  ShadowMap_CreatePostRender(low);
  EXPECT_EQ(__gl.frameFlags & GL_FRAME_SHADOW_CASTER, 0u);
  EXPECT_EQ(__gl.modelView->top, 0);
  EXPECT_EQ(__gl.projection->top, 0);
  EXPECT_EQ(rec.Count("GXCopyTex"), 1);

  // Laying the low map after the high one was set up takes the low map's
  // depth copy, light view and range again.
  ShadowMap_UseForProjection(high);
  EXPECT_EQ(DepthTexture()->image, high->depthImage);
  ShadowMap_UseForProjection(low);
  EXPECT_EQ(DepthTexture()->image, low->depthImage);
  EXPECT_NEAR(__gl.shadowLightView[2][3], -10.0f, 1e-4f);
  EXPECT_FLOAT_EQ(__gl.depthRamp[0][2], 20.0f / (20.0f - 0.9f));
  ShadowMap_Delete(low);
  EXPECT_EQ(DepthTexture()->image, __gl.shadowDepth) << "no texture left on freed memory";
}

}  // namespace
