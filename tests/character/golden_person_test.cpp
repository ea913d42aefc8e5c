// A person made from descriptors walking through the person test level,
// drawn headless on Mesa's software rasteriser against a strip of goldens:
// standing, walking, running up the ramp, and on the plateau above it. The
// camera follows from the side.
#include <cmath>

#include "character/character.h"
#include "render/core/nimbra.h"
#include "render/core/scene.h"
#include "tests/character/personworld_fixture.h"
#include "tests/render/goldenfixture.h"

namespace {

using namespace persontest;

class GoldenPersonTest : public GoldenTest, public PersonWorld {
 protected:
  void SetUp() override {
    GoldenTest::SetUp();
    StartWorld();
    mScene = Scene_New(nullptr);
    ASSERT_NE(mScene, nullptr);
    ASSERT_NE(Nimbra_Open(153600), nullptr);
  }
  void TearDown() override {
    Scene_Delete(mScene);
    StopWorld();
    GoldenTest::TearDown();
  }

  // The level's quads, lit by hand from one direction.
  static void DrawLevel() {
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    const V_t light{0.3f, 0.85f, 0.43f};
    for (const personlevel::Quad& q : personlevel::Quads()) {
      const V_t e1{q[1].x - q[0].x, q[1].y - q[0].y, q[1].z - q[0].z};
      const V_t e2{q[2].x - q[0].x, q[2].y - q[0].y, q[2].z - q[0].z};
      V_t n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
      const f32 len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      const f32 lit = 0.45f + 0.55f * std::fmax(0.0f, (n.x * light.x + n.y * light.y + n.z * light.z) / len);
      // A checker of the cells, so that motion shows.
      const f32 cell = std::fabs(q[2].x - q[0].x);
      const int i = static_cast<int>(std::floor(q[0].x / cell)) + static_cast<int>(std::floor(q[0].z / 2.0f));
      const bool dark = (i & 1) != 0;
      const f32 base = dark ? 0.45f : 0.6f;
      glColor4f(base * lit, base * lit * 0.95f, base * lit * 0.85f, 1.0f);
      glBegin(GX_QUADS);
      for (const V_t& v : q) glVertex3f(v.x, v.y, v.z);
      glEnd();
    }
  }

  testing::AssertionResult Draw(const char* name) {
    glClear(0);
    const V_t at = mPerson->mvPos;
    Cam& cam = mScene->ownCamera.cam;
    cam.type = CAM_EYE_TARGET;
    cam.eye = V_t{at.x - 1.5f, at.y + 2.2f, at.z + 6.0f};  // +x to the right
    cam.look = V_t{at.x + 0.5f, at.y + 0.8f, at.z};
    cam.fovY = 45.0f;
    Scene_SetViewport(mScene, 0, 0, 640, 480);
    Scene_Render(mScene);
    DrawLevel();
    glEnable(GL_CULL_FACE);
    const f32 colour[4] = {0.9f, 0.85f, 0.8f, 1.0f};
    const f32 direction[4] = {0.5f, 0.7f, 0.6f, 0.0f};
    glLightfv(0, GL_DIFFUSE, colour);
    glLightfv(0, GL_POSITION, direction);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    mPerson->mpCharacter->Render(&mPerson->mRenderMtx);
    return GoldenTest::Frame(name);
  }

  // Steers until the feet pass x (at most frames updates).
  void SteerTo(const V_t& stick, f32 x, int frames) {
    for (int i = 0; i < frames && mPerson->mvPos.x < x; ++i) Step(stick, 0.0f);
  }

  Scene* mScene = nullptr;
};

TEST_F(GoldenPersonTest, APersonWalksAndRunsUpTheRamp) {
  MakePerson({-3, 0, 1});
  ASSERT_NE(mPerson->mpCharacter->GetMesh(0), nullptr);
  // The skinned mesh learns its mesh from a first draw.
  mPerson->mpCharacter->Render(&mPerson->mRenderMtx);

  Steer({0, 0, 0}, 0.0f, 20);
  ASSERT_EQ(mPerson->mnState, kPsIdle);
  EXPECT_TRUE(Draw("person_0_standing"));

  Steer({0.4f, 0, 0}, 0.0f, 40);
  ASSERT_EQ(mPerson->mnAnimMove, 5);  // walkfwd
  EXPECT_TRUE(Draw("person_1_walking"));

  SteerTo({1, 0, 0}, 4.5f, 200);
  ASSERT_EQ(mPerson->mnAnimMove, 9);  // runfwd
  ASSERT_GT(mPerson->mvPos.y, 0.7f);
  EXPECT_TRUE(Draw("person_2_up_the_ramp"));

  SteerTo({1, 0, 0}, 9.5f, 200);
  ASSERT_NEAR(mPerson->mfGroundY, personlevel::kPlateauY, 0.01f);
  EXPECT_TRUE(Draw("person_3_on_the_plateau"));
}

}  // namespace
