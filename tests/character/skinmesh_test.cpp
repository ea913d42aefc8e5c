// The skinned mesh over the recording GX back end: when it skins, what it
// skins with, where the skinned positions and normals go, and what it draws.
#include "character/vu1skinmesh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/gx/backend.h"
#include "host/gx/recorder.h"
#include "host/ostime.h"
#include "render/gl/gl.h"
#include "tests/character/skinmesh_fixture.h"
#include "tests/render/meshfixture.h"

namespace {

using namespace animtest;

// Corners 0 and 1 of the quad ride on bone 0, corners 2 and 3 on the upper
// bone (pairs of bones, so that any of 256 bones can be named).
discwriter::RigSkin QuadSkin(u32 upperBone = 1) {
  discwriter::RigSkin skin;
  skin.mode = SKIN4_MODE_PAIRS_NORMALS;
  const f32 corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i) {
    discwriter::RigSkinVertex v;
    v.pos = V_t{corners[i][0], corners[i][1], 0};
    v.normal = V_t{0, 0, 1};
    v.boneA = v.boneB = i < 2 ? 0 : upperBone;
    skin.vertices.push_back(v);
  }
  return skin;
}

class SkinMeshTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    host::SetManualClock(true);
    gx::SetBackend(&mRec);
    wiiglInit();
    discwriter::MeshDescription quad = QuadMesh();
    quad.lighting = MESH3DDATA_LIGHTING_LIT;
    quad.groups = {QuadGroup()};
    mMesh.Load(quad);
    // The owner fills the buffer when it makes it: the bind pose.
    for (u32 i = 0; i < 4; ++i) mPositions[i] = mMesh.Data()->positions.get()[i];
    // Bone 1 a quarter turn about z and 5 along z.
    mBones.assign(70, Identity());
    mBones[1].m[0][0] = 0;
    mBones[1].m[0][1] = 1;
    mBones[1].m[1][0] = -1;
    mBones[1].m[1][1] = 0;
    mBones[1].m[3][2] = 5;
  }
  void TearDown() override {
    gx::SetBackend(nullptr);
    host::SetManualClock(false);
  }

  // The positions of the last primitive drawn, as the graphics processor got them.
  std::vector<V_t> DrawnPositions() const {
    std::vector<V_t> out;
    if (mRec.Draws().empty()) return out;
    const gx::DrawBatch& batch = mRec.Draws().back().batch;
    for (size_t k = 0; k < batch.Count(); ++k) out.push_back(V_t{batch.At(k).pos[0], batch.At(k).pos[1], batch.At(k).pos[2]});
    return out;
  }
  static V_t Get(const GXVec3& v) { return V_t{v.x, v.y, v.z}; }

  gx::Recorder mRec;
  LoadedMesh mMesh;
  GXVec3 mPositions[4];
  std::vector<Mtx_t> mBones;
};

TEST_F(SkinMeshTest, NothingIsSkinnedUntilAMeshHasBeenDrawn) {
  LoadedSkin skin(QuadSkin(), {Identity(), Identity()}, 4);
  SkinMesh skinMesh;
  skinMesh.SetBoneMatrix(2, mBones.data(), skin.Get(), mPositions);
  EXPECT_TRUE(VNear(Get(mPositions[2]), {1, 1, 0})) << "the buffer as the owner filled it";
  EXPECT_EQ(skinMesh.GetBank(), 1u);
  EXPECT_EQ(skinMesh.GetPrevBank(), 0u);

  skinMesh.Render(mMesh.Mesh(), 1.0f, 0);
  ASSERT_EQ(DrawnPositions().size(), 6u);
  EXPECT_TRUE(VNear(DrawnPositions()[2], {1, 1, 0}));

  skinMesh.SetBoneMatrix(2, mBones.data(), skin.Get(), mPositions);
  EXPECT_EQ(skinMesh.GetBank(), 0u);
  EXPECT_EQ(skinMesh.GetPrevBank(), 1u);
  EXPECT_TRUE(VNear(Get(mPositions[0]), {-1, -1, 0})) << "bone 0 holds still";
  EXPECT_TRUE(VNear(Get(mPositions[2]), {-1, 1, 5})) << "(1, 1, 0) turned a quarter and moved along z";
  EXPECT_TRUE(VNear(Get(mPositions[3]), {-1, -1, 5}));
  EXPECT_TRUE(VNear(Get(Mesh3d_Nrm(mMesh.Mesh())[2]), {0, 0, 1})) << "the mesh's own normals are written";

  skinMesh.Render(mMesh.Mesh(), 1.0f, 0);
  const std::vector<V_t> drawn = DrawnPositions();
  ASSERT_EQ(drawn.size(), 6u);
  EXPECT_TRUE(VNear(drawn[2], {-1, 1, 5})) << "drawn over the skinned buffer";
  EXPECT_TRUE(VNear(Get(mMesh.Data()->positions.get()[2]), {1, 1, 0})) << "the mesh data's positions stay";
}

// Seventy bones are kept as 64 and the skin gets 64: a skin naming bone 65
// is left alone rather than reading matrices past the bank.
TEST_F(SkinMeshTest, TheBoneCountIsKeptWithinSixtyFourAndPassedOnSo) {
  std::vector<Mtx_t> bind(70, Identity());
  LoadedSkin farBone(QuadSkin(65), bind, 4);
  LoadedSkin nearBone(QuadSkin(1), bind, 4);
  SkinMesh skinMesh;
  skinMesh.Render(mMesh.Mesh(), 1.0f, 0);
  skinMesh.SetBoneMatrix(70, mBones.data(), farBone.Get(), mPositions);
  EXPECT_EQ(skinMesh.GetNumBones(), 64u);
  EXPECT_TRUE(VNear(Get(mPositions[2]), {1, 1, 0})) << "not skinned";
  skinMesh.SetBoneMatrix(70, mBones.data(), nearBone.Get(), mPositions);
  EXPECT_TRUE(VNear(Get(mPositions[2]), {-1, 1, 5}));
}

TEST_F(SkinMeshTest, ASkinLargerThanTheMeshDrawnIsNotSkinned) {
  discwriter::RigSkin eight = QuadSkin();
  for (int i = 0; i < 4; ++i) eight.vertices.push_back(eight.vertices[static_cast<size_t>(i)]);
  LoadedSkin skin(eight, {Identity(), Identity()}, 8);
  GXVec3 positions[8] = {};
  SkinMesh skinMesh;
  skinMesh.Render(mMesh.Mesh(), 1.0f, 0);
  testing::internal::CaptureStderr();
  skinMesh.SetBoneMatrix(2, mBones.data(), skin.Get(), positions);
  skinMesh.SetBoneMatrix(2, mBones.data(), skin.Get(), positions);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("a skin of 8 vertices does not fit a mesh of 4"), std::string::npos) << log;
  EXPECT_EQ(log.find("does not fit", log.find("does not fit") + 1), std::string::npos) << "said once";
  EXPECT_TRUE(VNear(Get(positions[2]), {0, 0, 0}));
}

TEST_F(SkinMeshTest, RenderingLeavesTheShininessAsItWas) {
  SkinMesh skinMesh;
  f32 before[2], after[2];
  glGetMaterialfv(1, GL_SHININESS, &before[0]);
  glGetMaterialfv(2, GL_SHININESS, &before[1]);
  skinMesh.Render(mMesh.Mesh(), 0.5f, 0);
  glGetMaterialfv(1, GL_SHININESS, &after[0]);
  glGetMaterialfv(2, GL_SHININESS, &after[1]);
  EXPECT_EQ(before[0], after[0]);
  EXPECT_EQ(before[1], after[1]);
  EXPECT_EQ(skinMesh.GetMesh(), mMesh.Mesh());
  ASSERT_EQ(DrawnPositions().size(), 6u) << "no buffer yet: the mesh data's positions";
}

}  // namespace
