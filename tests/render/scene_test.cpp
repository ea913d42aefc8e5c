// The scene, its camera globals and the start of a 3-D frame, and the
// renderer core's small extensions of the layer.
#include <cmath>
#include <cstring>

#include "core/cam.h"
#include "render/core/nimbra.h"
#include "render/core/scene.h"
#include "tests/core/mathtest.h"
#include "tests/render/glfixture.h"

namespace {

using mathtest::Row;
using mathtest::VNear;

// Plane by plane, within a tolerance.
testing::AssertionResult SameFrustum(const Frustum& got, const Frustum& want) {
  // Normals are unit-sized and get the tighter tolerance. Plane distances and points grow with the
  // scene, here to hundreds of units, so they are allowed 1e-2. The first plane that differs ends
  // the comparison and is named by its index.
  for (int p = 0; p < 5; ++p) {
    const FrustumPlane &a = got.planes[p], &b = want.planes[p];
    if (!VNear(a.plane.n, b.plane.n, 1e-4f) || std::fabs(a.plane.d - b.plane.d) > 1e-2f ||
        !VNear(a.point, b.point, 1e-2f))
      return testing::AssertionFailure() << "plane " << p << " differs";
  }
  return testing::AssertionSuccess();
}

// Gives each test a new scene that has been handed no camera. The scene is made after the layer is
// set up and deleted before the layer is torn down, so it lives wholly within the layer's life.
class SceneTest : public GLLayerTest {
 protected:
  void SetUp() override {
    GLLayerTest::SetUp();
    mScene = Scene_New(nullptr);
    ASSERT_NE(mScene, nullptr);
  }
  void TearDown() override {
    Scene_Delete(mScene);
    GLLayerTest::TearDown();
  }
  Scene* mScene = nullptr;
};

TEST_F(SceneTest, WithoutACameraTheSceneLooksThroughItsOwnAtDistance100FromTheOrigin) {
  // Nothing has been rendered or updated yet, so making the scene must itself have filled the
  // camera globals.
  EXPECT_NEAR(std::sqrt(Nimbra_CamEye.x * Nimbra_CamEye.x + Nimbra_CamEye.y * Nimbra_CamEye.y +
                        Nimbra_CamEye.z * Nimbra_CamEye.z),
              100.0f, 1e-3f);
  EXPECT_GT(Nimbra_CamEye.y, 0.0f) << "above, looking down at pi/4";
  EXPECT_TRUE(VNear(Nimbra_CamLook, V_t{0, 0, 0}));
  // An Mtx_t keeps its translation in row 3, so that row of the camera-to-world matrix is the eye.
  EXPECT_TRUE(VNear(Row(Nimbra_CamToWorldMtx, 3), Nimbra_CamEye, 1e-3f));
  V_t eyeInView;
  Mtx_MulV(&Nimbra_WorldToCamMtx, &Nimbra_CamEye, &eyeInView);
  EXPECT_TRUE(VNear(eyeInView, V_t{0, 0, 0}, 1e-3f)) << "the view matrix is the inverse";
  V_t originInView;
  const V_t origin{0, 0, 0};
  Mtx_MulV(&Nimbra_WorldToCamMtx, &origin, &originInView);
  // The view looks along negative z, so a point 100 ahead has z = -100.
  EXPECT_TRUE(VNear(originInView, V_t{0, 0, -100}, 1e-3f)) << "the origin straight ahead";
  EXPECT_FLOAT_EQ(Nimbra_CamFovY, 34.516f);
  // The horizontal angle is the vertical one times 4/3, about 46.02 degrees; the angle itself is
  // scaled, not its tangent.
  EXPECT_FLOAT_EQ(Nimbra_CamFovX, 34.516f * 1.333333f);
  Mtx_t perspective;
  CamGame_Perspective(&mScene->ownCamera, &perspective);
  EXPECT_EQ(std::memcmp(&perspective, &Nimbra_PerspMtx, sizeof perspective), 0);
}

TEST_F(SceneTest, AnOutsideCameraGivesTheMatrixItCarriesAndItsEye) {
  CamGame* camera = CamGame_New(5, 6, 7);
  ASSERT_NE(camera, nullptr);
  camera->cam.fovY = 60.0f;
  camera->cam.eye = V_t{1, 2, 3};
  Mtx_EulerY(&camera->proj, 0.5f);  // the camera-to-world transform it keeps
  // This translation differs from the eye's x of 1 on purpose: the checks below then show that
  // matrix and eye are each taken as carried, neither worked out from the other.
  camera->proj.m[3][0] = 10.0f;
  Scene_SetCamera(mScene, camera);
  EXPECT_EQ(std::memcmp(&Nimbra_CamToWorldMtx, &camera->proj, sizeof(Mtx_t)), 0);
  EXPECT_TRUE(VNear(Nimbra_CamEye, V_t{1, 2, 3}));
  EXPECT_TRUE(VNear(Nimbra_CamLook, V_t{5, 6, 7}));
  EXPECT_FLOAT_EQ(Nimbra_CamFovY, 60.0f);

  // The scene goes back to its own camera before this one is deleted, since TearDown still has to
  // use the scene.
  Scene_SetCamera(mScene, nullptr);
  EXPECT_FLOAT_EQ(Nimbra_CamFovY, 34.516f) << "back to its own";
  CamGame_Delete(camera);
}

TEST_F(SceneTest, TheClipFrustumIsTheScreenFrustumWidenedBy1632PixelsOverTheViewport) {
  const f32 d = 300.0f;
  // Half the width at depth d: 300 * tan(23.01 degrees) is about 127.4, and the half height below
  // about 93.2. The constant turns degrees into radians.
  const f32 hw = d * std::tan(0.5f * Nimbra_CamFovX * 0.017453292f);
  const f32 hh = d * std::tan(0.5f * Nimbra_CamFovY * 0.017453292f);
  const struct {
    s32 w, h;
    f32 across, up;
  } cases[] = {{640, 480, 2.55f, 3.4f}, {320, 240, 5.1f, 6.8f}};
  // The factors are 1632 over the viewport's size: 1632 / 640 = 2.55 and 1632 / 480 = 3.4. Halving
  // the viewport doubles them, while the screen frustum stays the same.
  for (const auto& c : cases) {
    Scene_SetViewport(mScene, 0, 0, c.w, c.h);
    Scene_Update(mScene, 0.0f);
    Frustum screen, clip;
    Frustum_Init(&screen, &Nimbra_CamToWorldMtx, d, hw, hh);
    Frustum_Init(&clip, &Nimbra_CamToWorldMtx, d, hw * c.across, hh * c.up);
    EXPECT_TRUE(SameFrustum(Nimbra_ScreenFrustum, screen)) << c.w << " x " << c.h;
    EXPECT_TRUE(SameFrustum(Nimbra_ClipFrustum, clip)) << c.w << " x " << c.h;
  }
  s32 viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // Index 2 is the width, here that of the last case.
  EXPECT_EQ(viewport[2], 320) << "the viewport is applied";
}

TEST_F(SceneTest, RenderStartsTheFrameFromTheCamera) {
  // These four states are set opposite to what the frame must start with, so the checks below
  // cannot pass on leftovers.
  glEnable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glDepthMask(0);
  glEnable(GL_LIGHTING);
  Scene_Render(mScene);
  f32 projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  EXPECT_EQ(std::memcmp(projection, &Nimbra_PerspMtx, sizeof projection), 0);
  // The view: the origin, which the own camera looks at, 100 ahead.
  glBegin(GX_POINTS);
  glVertex3f(0, 0, 0);
  glEnd();
  ASSERT_EQ(rec.Draws().size(), 1u);
  // The recorded matrix has its translation in the fourth column, not in row 3 as an Mtx_t does.
  const auto& view = rec.Draws()[0].state.posMtx[0];
  EXPECT_NEAR(view[0][3], 0.0f, 1e-3f);
  EXPECT_NEAR(view[1][3], 0.0f, 1e-3f);
  EXPECT_NEAR(view[2][3], -100.0f, 1e-3f);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(__gl.depthWrites, 1);
  EXPECT_EQ(__gl.depthFunc, u32{GX_LEQUAL});
  EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_EQ(__gl.alphaFunc, u32{GX_GREATER});
  EXPECT_FALSE(glIsEnabled(GL_FOG)) << "scene fog is off";
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  // 0.2 * 255 = 51.
  EXPECT_EQ(__gl.ambient[0], 51) << "ambient 0.2";
  EXPECT_EQ(rec.Draws().size(), 1u) << "no tint, only the point";
}

TEST_F(SceneTest, SceneFogAndTintFollowTheirFlags) {
  mScene->flags |= SCENE_FLAG_FOG;
  Scene_Render(mScene);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  EXPECT_NEAR(__gl.fogColor[1], 210, 1);
  EXPECT_EQ(__gl.fogStart, 20.0f);
  EXPECT_EQ(__gl.fogEnd, 300.0f);

  // The fog flag stays set, so the second render has both fog and tint.
  mScene->flags |= SCENE_FLAG_TINT;
  mScene->tint[0] = 1.0f;
  mScene->tint[3] = 0.5f;
  Scene_Render(mScene);
  // The fog-only render drew nothing, so the one draw is the tint's: a strip of four vertices,
  // which is one quad.
  ASSERT_EQ(rec.Draws().size(), 1u);
  const auto& tint = rec.Draws()[0];
  EXPECT_EQ(tint.batch.primitive, u32{GX_TRIANGLESTRIP});
  EXPECT_EQ(tint.batch.Count(), 4u);
  EXPECT_EQ(tint.batch.At(0).clr[0][0], 255);
  // 0.5 * 255 = 127.5, cut down to 127.
  EXPECT_EQ(tint.batch.At(0).clr[0][3], 127);
  EXPECT_EQ(tint.state.zEnable, 0) << "over everything";
  EXPECT_EQ(tint.state.blendType, u32{GX_BM_BLEND});
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << "afterwards";
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_FOG)) << "the tint leaves fog off";
}

TEST_F(GLLayerTest, OrthoBracketsDrawInScreenSpaceAndPutFogBackOnlyUnnested) {
  glEnable(GL_FOG);
  GL_PushOrtho();
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  f32 projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  // One pixel is 2 / 640 of the clip range, which runs from -1 to 1, so the screen space is 640 x
  // 480 units.
  EXPECT_FLOAT_EQ(projection[0], 2.0f / 640.0f);
  EXPECT_FLOAT_EQ(projection[5], 2.0f / 480.0f);
  GL_PopOrtho();
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

  // The inner push remembers fog as the outer one left it: off.
  GL_PushOrtho();
  GL_PushOrtho();
  GL_PopOrtho();
  GL_PopOrtho();
  // Fog was on before the outer push, yet the outer pop leaves it off, so a caller that nests
  // brackets must turn fog on again itself.
  EXPECT_FALSE(glIsEnabled(GL_FOG));
}

TEST_F(GLLayerTest, TheCombinedVertexCallSetsColourAndCoordinatesFirst) {
  glBeginEx(GX_POINTS, 7, 9);
  // In immediate mode the position completes the vertex, so colour and coordinates have to be set
  // before it to belong to this vertex and not the next.
  glVertex_V3f_C3f_T2f(1, 2, 3, 1.0f, 0.0f, 0.0f, 0.25f, 0.75f);
  glEndEx();
  ASSERT_EQ(rec.Draws().size(), 1u);
  const gx::Vertex& v = rec.Draws()[0].batch.At(0);
  EXPECT_EQ(v.pos[2], 3.0f);
  EXPECT_EQ(v.clr[0][0], 255);
  EXPECT_EQ(v.clr[0][1], 0);
  EXPECT_EQ(v.tex[0][1], 0.75f);
  glForceDepthWriteEXT(1);
  EXPECT_EQ(doForceDepthWriteEXT(), 1);
  glForceDepthWriteEXT(0);
  EXPECT_EQ(doForceDepthWriteEXT(), 0);
}

}  // namespace
