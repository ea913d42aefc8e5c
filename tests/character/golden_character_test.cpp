// The written walker cross-fading idle -> walk -> run, drawn headless on
// Mesa's software rasteriser at five moments against a strip of goldens:
// idling, half-way from the idle into the walk, walking, half-way from the
// walk into the run, running.
#include <memory>
#include <string>

#include "character/animtreetransition.h"
#include "character/character.h"
#include "render/core/nimbra.h"
#include "render/core/scene.h"
#include "tests/character/walker_fixture.h"
#include "tests/render/goldenfixture.h"

namespace {

using namespace animtest;

class GoldenCharacterTest : public GoldenTest, public WalkerWorld {
 protected:
  void SetUp() override {
    GoldenTest::SetUp();
    Load();
    mScene = Scene_New(nullptr);
    ASSERT_NE(mScene, nullptr);
    ASSERT_NE(Nimbra_Open(153600), nullptr);
  }
  void TearDown() override {
    Scene_Delete(mScene);
    Unload();
    GoldenTest::TearDown();
  }

  // The walker at the origin seen from the front and to its left.
  testing::AssertionResult Draw(Character* walker, const char* name) {
    glClear(0);
    Cam& cam = mScene->ownCamera.cam;
    cam.type = CAM_EYE_TARGET;
    cam.eye = V_t{2.6f, 1.5f, 2.4f};
    cam.look = V_t{0, 0.95f, 0};
    cam.fovY = 45.0f;
    Scene_SetViewport(mScene, 0, 0, 640, 480);
    Scene_Render(mScene);
    const f32 colour[4] = {0.9f, 0.85f, 0.8f, 1.0f};
    const f32 direction[4] = {0.5f, 0.7f, 0.6f, 0.0f};
    glLightfv(0, GL_DIFFUSE, colour);
    glLightfv(0, GL_POSITION, direction);
    glEnable(GL_LIGHT0);
    const Mtx_t world = IdentityMtx();
    walker->Render(&world);
    return Frame(name);
  }

  Scene* mScene = nullptr;
};

TEST_F(GoldenCharacterTest, TheWalkerCrossFadesFromIdleToWalkToRun) {
  Character* walker = Make(0);
  ASSERT_NE(walker->GetMesh(0), nullptr);
  constexpr f32 kDt = 1.0f / 30.0f;
  // The skinned mesh learns its mesh from a first draw.
  const Mtx_t world = IdentityMtx();
  walker->Render(&world);

  ASSERT_EQ(walker->PlayAnim(Move("idle"), 0, 0.0f, nullptr, nullptr, nullptr, nullptr), 1);
  Frames(walker, 15, kDt);
  EXPECT_TRUE(Draw(walker, "walker_0_idle"));

  ASSERT_EQ(walker->PlayAnim(Move("walkfwd"), 0, 0.0f, nullptr, nullptr, nullptr, nullptr), 1);
  Frames(walker, 3, kDt, 1.4f);  // 0.1 s into the 0.2 s fade
  ASSERT_TRUE(walker->Transition()->IsRunning());
  EXPECT_TRUE(Draw(walker, "walker_1_idle_to_walk"));

  Frames(walker, 10, kDt, 1.4f);
  ASSERT_FALSE(walker->Transition()->IsRunning());
  EXPECT_TRUE(Draw(walker, "walker_2_walk"));

  ASSERT_EQ(walker->PlayAnim(Move("runfwd"), 0, 0.0f, nullptr, nullptr, nullptr, nullptr), 1);
  Frames(walker, 3, kDt, 3.5f);
  ASSERT_TRUE(walker->Transition()->IsRunning());
  EXPECT_TRUE(Draw(walker, "walker_3_walk_to_run"));

  Frames(walker, 8, kDt, 3.5f);
  ASSERT_FALSE(walker->Transition()->IsRunning());
  EXPECT_TRUE(Draw(walker, "walker_4_run"));
}

}  // namespace
