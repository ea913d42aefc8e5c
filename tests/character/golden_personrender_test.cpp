// A person drawn through the render bins, headless on Mesa's software
// rasteriser, against goldens: its blob shadow on the ground, its copy in a
// mirror zone, and its own shadow map laid over a ground receiver. Also what
// Render queues and how it culls.
#include <cmath>
#include <vector>

#include "character/character.h"
#include "character/personsimdesc.h"
#include "render/core/nimbra.h"
#include "render/core/scene.h"
#include "render/core/shadowmap.h"
#include "render/rendermgr.h"
#include "tests/character/personworld_fixture.h"
#include "tests/render/goldenfixture.h"
#include "tests/render/goldenscene.h"
#include "tests/render/meshfixture.h"
#include "tools/discwriter/meshshapes.h"

namespace {

using namespace persontest;

constexpr u32 kGroundTexture = 0x6A0D0001;

// A mirror standing across x = -1.5, facing +x.
bool MirrorAtXMinus1_5(Component*, V_t* normal, V_t* point) {
  *normal = {1, 0, 0};
  *point = {-1.5f, 0, 0};
  return true;
}

class GoldenPersonRenderTest : public GoldenTest, public PersonWorld {
 protected:
  void SetUp() override {
    GoldenTest::SetUp();
    StartWorld();
    mScene = Scene_New(nullptr);
    ASSERT_NE(mScene, nullptr);
    ASSERT_NE(Nimbra_Open(153600), nullptr);
    ASSERT_NE(RenderMgr_New(), nullptr);
    // A grey ground and a round blob: dark in the middle, clear at the rim.
    Texture(kGroundTexture, std::vector<u8>(16 * 16 * 4, 170), 16, 16, GX_TF_RGBA8);
    std::vector<u8> blob(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const f32 r = std::sqrt((x - 15.5f) * (x - 15.5f) + (y - 15.5f) * (y - 15.5f)) / 15.5f;
        u8* t = &blob[(y * 32 + x) * 4];
        t[0] = t[1] = t[2] = 0;
        t[3] = static_cast<u8>(r >= 1.0f ? 0 : 200.0f * (1.0f - r * r));
      }
    Texture(static_cast<u32>(mPersonDesc.shadowTexture), blob, 32, 32, GX_TF_RGBA8);
    glBindTexture(GL_TEXTURE_2D, 0);
    mGround.Load(discwriter::GroundMesh(8.0f, kGroundTexture));
    mGroundPlace = animtest::IdentityMtx();
    mGroundPlace.m[3][0] = -3.0f;

    MakePerson({-3, 0, 1}, 0);
    // The skinned mesh learns its mesh from a first draw.
    mPerson->mpCharacter->Render(&mPerson->mRenderMtx);
    Steer({0, 0, 0}, 0.0f, 20);
    ASSERT_EQ(mPerson->mnState, kPsIdle);
  }
  void TearDown() override {
    PersonSim_SetMirrorPlaneSource(nullptr);
    if (mPerson != nullptr && mPerson->mbActive != 0) mPerson->SetShadowType(1);
    RenderMgr_Delete();
    while (ShadowMapMgr_GetNumMaps() > 0) ShadowMap_Delete(ShadowMapMgr_GetMap(0));
    ShadowMapMgr_areMapsRendered = 0;
    Scene_Delete(mScene);
    StopWorld();
    GoldenTest::TearDown();
  }

  // The scene from the side, the ground, then what the person queued.
  testing::AssertionResult Draw(const char* name, bool receiver = false) {
    glClear(0);
    StartSceneFrame(mScene, V_t{-1.5f, 3.2f, 7.0f}, V_t{-1.5f, 0.6f, 0.0f},
                    GoldenLight{{0.85f, 0.85f, 0.8f, 1.0f}, {0.4f, 0.8f, 0.5f, 0.0f}});
    glEnable(GL_LIGHTING);
    glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
    RenderObj_AddMtx(RENDERBIN_OPAQUE, 0, mGround.Mesh(), &mGroundPlace);
    if (receiver) RenderObj_AddMtx(RENDERBIN_SHADOW_RECEIVERS, 0, mGround.Mesh(), &mGroundPlace);
    mPerson->Render();
    RenderMgr_Render();
    return GoldenTest::Frame(name);
  }

  static u32 Queued(u32 bin) { return RenderMgr_Get()->bins[bin]->count; }

  Scene* mScene = nullptr;
  LoadedMesh mGround;
  Mtx_t mGroundPlace{};
};

// Standing: the blob at full size and strength under the feet.
TEST_F(GoldenPersonRenderTest, BlobShadowUnderTheFeet) {
  EXPECT_TRUE(Draw("person_blob_shadow"));
}

// A mirror across x = -1.5: the copy stands at x = 0, facing the person.
TEST_F(GoldenPersonRenderTest, MirrorCopyInAMirrorZone) {
  PersonSim_SetMirrorPlaneSource(MirrorAtXMinus1_5);
  mPersonDesc.mirrorcharacter = 1;
  Component* zone = reinterpret_cast<Component*>(&mGround);  // only tested against null
  mPerson->SetMirror(zone);
  EXPECT_TRUE(Draw("person_mirror_copy"));
  mPerson->SetMirror(nullptr);
}

// Its own shadow map, lit from 10 above the light point: cast in bin 1 and
// laid over the ground receiver in bin 10; no blob.
TEST_F(GoldenPersonRenderTest, OwnShadowMapOnTheGround) {
  mPerson->SetShadowType(2);
  ShadowMap* map = mPerson->mpShadowMap;
  ASSERT_NE(map, nullptr);
  mPerson->SetShadowType(2);
  EXPECT_EQ(mPerson->mpShadowMap, map) << "2 -> 2 keeps the map";
  mPerson->UpdateShadowMap();
  EXPECT_TRUE(Draw("person_own_shadow_map", true));
  EXPECT_NE(ShadowMap_IsRendered(map), 0u);
}

// The positions and matrices other code reads off the body.
TEST_F(GoldenPersonRenderTest, HeadBodyAlphaAndMarkers) {
  V_t head{}, body{};
  mPerson->GetHeadPosition(&head);
  mPerson->GetBodyPosition(&body);
  EXPECT_GT(head.y, body.y);
  EXPECT_GT(body.y, mPerson->mvPos.y);
  EXPECT_NEAR(head.x, mPerson->mvPos.x, 0.5f);
  mPerson->SetAlpha(0.25f);
  EXPECT_FLOAT_EQ(mPerson->GetAlpha(), 0.25f);
  EXPECT_EQ(mPerson->GetMarkerMtx(0x7777), nullptr) << "no such marker";
}

// What Render queues, and its culling by the view its frame is drawn with.
TEST_F(GoldenPersonRenderTest, QueuesByShadowTypeMirrorAndCulling) {
  PersonSim_SetMirrorPlaneSource(MirrorAtXMinus1_5);
  mPersonDesc.mirrorcharacter = 1;
  mPerson->SetMirror(reinterpret_cast<Component*>(&mGround));
  mPerson->SetShadowType(2);
  StartSceneFrame(mScene, V_t{-1.5f, 3.2f, 7.0f}, V_t{-1.5f, 0.6f, 0.0f},
                  GoldenLight{{1, 1, 1, 1}, {0, 1, 0, 0}});
  mPerson->Render();
  EXPECT_EQ(Queued(RENDERBIN_PERSONS), 1u);
  EXPECT_EQ(Queued(RENDERBIN_GROUND), 1u);
  EXPECT_EQ(Queued(RENDERBIN_SHADOW_CASTERS), 2u) << "a visible body queues its caster twice";
  EXPECT_EQ(mPerson->mnFlags & kPsfCulled, 0u);
  RenderMgr_Render();

  // Behind the camera: culled in that very frame, which queues only the
  // caster; cut back to a view of it, it is drawn in the cut's first frame;
  // a cutscene body is never culled.
  StartSceneFrame(mScene, V_t{-3.0f, 1.0f, 10.0f}, V_t{-3.0f, 1.0f, 20.0f}, GoldenLight{{1, 1, 1, 1}, {0, 1, 0, 0}});
  mPerson->Render();
  EXPECT_NE(mPerson->mnFlags & kPsfCulled, 0u);
  EXPECT_EQ(Queued(RENDERBIN_PERSONS), 0u) << "drawn in a frame whose view does not hold it";
  EXPECT_EQ(Queued(RENDERBIN_SHADOW_CASTERS), 1u);
  RenderMgr_Render();
  StartSceneFrame(mScene, V_t{-1.5f, 3.2f, 7.0f}, V_t{-1.5f, 0.6f, 0.0f}, GoldenLight{{1, 1, 1, 1}, {0, 1, 0, 0}});
  mPerson->Render();
  EXPECT_EQ(Queued(RENDERBIN_PERSONS), 1u) << "not drawn in the first frame of a cut to a view of it";
  RenderMgr_Render();
  StartSceneFrame(mScene, V_t{-3.0f, 1.0f, 10.0f}, V_t{-3.0f, 1.0f, 20.0f}, GoldenLight{{1, 1, 1, 1}, {0, 1, 0, 0}});
  mPerson->mnFlags |= kPsfCutscene;
  mPerson->Render();
  EXPECT_EQ(mPerson->mnFlags & kPsfCulled, 0u);
  RenderMgr_Render();

  // Hidden: nothing queued, the culling still decided.
  mPerson->mnFlags &= ~kPsfCutscene;
  mPerson->SetDontRender(1);
  mPerson->Render();
  EXPECT_EQ(Queued(RENDERBIN_PERSONS) + Queued(RENDERBIN_SHADOW_CASTERS), 0u);
  EXPECT_NE(mPerson->mnFlags & kPsfCulled, 0u);
  RenderMgr_Render();
  mPerson->SetMirror(nullptr);
}

}  // namespace
