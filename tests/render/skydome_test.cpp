// The sky dome: it holds its streamed mesh while it lives, queues itself in
// the sky bin, and draws the mesh centred on the eye with depth and fog off,
// leaving them as it found them.
#include "render/skydome.h"

#include <vector>

#include "render/components/meshentry.h"
#include "render/core/nimbra.h"
#include "render/rendermgr.h"
#include "tests/render/glfixture.h"

namespace {

// The dome's mesh entry as the stream would hold it, and what its drawing saw.
struct SkyEntry {
  int refs = 0;
  int drawn = 0;
  f32 translation[3] = {1, 1, 1};
  bool depthTest = true;
  bool fog = true;
} gSky;

constexpr u32 kSkyId = 0x5C7;

// The translation of the layer's model-view matrix (rows of x, y and z, each
// ending in its translation).
std::vector<f32> Translation(const f32* modelview) { return {modelview[3], modelview[7], modelview[11]}; }

const MeshEntryOps kSkyOps = {
    [](u32 id) -> Mesh3dStr* {
      if (id != kSkyId) return nullptr;
      ++gSky.refs;
      return reinterpret_cast<Mesh3dStr*>(&gSky);
    },
    [](Mesh3dStr*) { --gSky.refs; },
    [](const Mesh3dStr*) { return true; },
    [](const Mesh3dStr*) -> Mesh3d* { return nullptr; },
    [](const Mesh3dStr*, const Mtx_t*) { return 1; },
    [](const Mesh3dStr*, const Mtx_t*, const Frustum6*) { return 1; },
    [](Mesh3dStr*, const Mtx_t*, u32, u32) {},
    [](Mesh3dStr*, const Mtx_t* m) {
      ++gSky.drawn;
      EXPECT_EQ(m, nullptr) << "drawn under the layer's matrix";
      f32 modelview[16];
      glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
      for (int i = 0; i < 3; ++i) gSky.translation[i] = Translation(modelview)[i];
      gSky.depthTest = glIsEnabled(GL_DEPTH_TEST) != 0;
      gSky.fog = glIsEnabled(GL_FOG) != 0;
    },
    [](const RomInstance*) -> u32 { return 0; },
    nullptr,  // no texture is forced
};

class SkydomeTest : public GLLayerTest {
 protected:
  void SetUp() override {
    GLLayerTest::SetUp();
    gSky = SkyEntry{};
    MeshEntry_Install(&kSkyOps);
    ASSERT_NE(RenderMgr_New(), nullptr);
  }
  void TearDown() override {
    RenderMgr_Delete();
    MeshEntry_Install(nullptr);
    GLLayerTest::TearDown();
  }
};

TEST_F(SkydomeTest, TheDomeIsDrawnRoundTheEyeBehindEverythingAndHoldsItsMeshWhileItLives) {
  // A view from far off the origin, turned about y.
  Mtx_t camera;
  Mtx_EulerY(&camera, 0.7f);
  camera.m[3][0] = 300;
  camera.m[3][1] = 40;
  camera.m[3][2] = -120;
  Mtx_Inverse(&Nimbra_WorldToCamMtx, &camera);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(&Nimbra_WorldToCamMtx.m[0][0]);
  glEnable(GL_FOG);
  glEnable(GL_DEPTH_TEST);
  f32 modelview[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  const std::vector<f32> view = Translation(modelview);
  ASSERT_NE(view, (std::vector<f32>{0, 0, 0}));

  auto* dome = new Skydome(kSkyId);
  EXPECT_EQ(gSky.refs, 1);
  Skydome::RenderCB(dome);
  ASSERT_EQ(gSky.drawn, 1);
  EXPECT_EQ((std::vector<f32>{gSky.translation[0], gSky.translation[1], gSky.translation[2]}),
            (std::vector<f32>{0, 0, 0}))
      << "the eye stays at the dome's centre";
  EXPECT_FALSE(gSky.depthTest);
  EXPECT_FALSE(gSky.fog);
  // The world drawn after it keeps its own state.
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  EXPECT_EQ(Translation(modelview), view);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_FOG));

  // Queued, it is drawn with the sky bin.
  dome->Render();
  EXPECT_EQ(RenderMgr_Get()->bins[RENDERBIN_SKY]->count, 1u);
  RenderMgr_Render();
  EXPECT_EQ(gSky.drawn, 2);
  delete dome;
  EXPECT_EQ(gSky.refs, 0);

  // A model no stream file holds draws nothing.
  Skydome missing(kSkyId + 1);
  EXPECT_FALSE(missing.HasMesh());
  Skydome::RenderCB(&missing);
  EXPECT_EQ(gSky.drawn, 2);
}

}  // namespace
