// A two-bone tube bending at its middle, skinned on the processor and drawn
// through the skinned mesh, against its golden picture: the same tube at
// the start, the middle and the end of a quarter-turn bend.
#include <cmath>
#include <memory>
#include <vector>

#include "character/animtablemgr.h"
#include "character/animtreeskelanim.h"
#include "character/bonearray.h"
#include "character/vu1skinmesh.h"
#include "render/core/nimbra.h"
#include "render/core/scene.h"
#include "tests/character/animtree_fixture.h"
#include "tests/character/skinmesh_fixture.h"
#include "tests/render/goldenfixture.h"
#include "tests/render/goldenscene.h"
#include "tests/render/meshfixture.h"

namespace {

using namespace animtest;

constexpr int kSegments = 12;  // around
constexpr int kRows = 10;      // along, from y = 0 to y = 2
constexpr f32 kRadius = 0.3f;
constexpr f32 kLength = 2.0f;

// The lower half rides on bone 0, the upper on bone 1, blended over the
// middle fifth.
f32 UpperWeight(f32 y) {
  const f32 w = (y - 0.8f) / 0.4f;
  return w < 0 ? 0 : (w > 1 ? 1 : w);
}

void Tube(discwriter::MeshDescription* mesh, discwriter::RigSkin* skin) {
  constexpr f32 kPi = 3.14159265f;
  mesh->normals = true;
  mesh->lighting = MESH3DDATA_LIGHTING_LIT;
  skin->mode = SKIN4_MODE_PAIRS_NORMALS;
  for (int r = 0; r < kRows; ++r) {
    const f32 y = kLength * static_cast<f32>(r) / static_cast<f32>(kRows - 1);
    for (int s = 0; s <= kSegments; ++s) {
      const f32 a = 2 * kPi * static_cast<f32>(s) / static_cast<f32>(kSegments);
      discwriter::MeshVertex v;
      v.normal = V_t{std::cos(a), 0, -std::sin(a)};
      v.position = V_t{kRadius * v.normal.x, y, kRadius * v.normal.z};
      mesh->vertices.push_back(v);
      discwriter::RigSkinVertex sv;
      sv.pos = v.position;
      sv.normal = v.normal;
      sv.boneA = 0;
      sv.boneB = 1;
      sv.weightB = UpperWeight(y);
      sv.weightA = 1 - sv.weightB;
      skin->vertices.push_back(sv);
    }
  }
  discwriter::MeshGroup group;
  for (int r = 0; r + 1 < kRows; ++r) {
    for (int s = 0; s < kSegments; ++s) {
      const u16 a = static_cast<u16>(r * (kSegments + 1) + s), b = static_cast<u16>(a + kSegments + 1);
      for (u16 i : {a, static_cast<u16>(a + 1), b, static_cast<u16>(a + 1), static_cast<u16>(b + 1), b})
        group.indices.push_back(i);
    }
  }
  mesh->groups = {group};
}

// Bone 0 at the foot, bone 1 at the middle.
discwriter::RigSkeleton TubeSkeleton() {
  discwriter::RigSkeleton skeleton;
  skeleton.bones = {{BoneType("spine"), -1, kIdentity, {0, 0, 0}, {1, 1, 1}},
                    {BoneType("spine1"), 0, kIdentity, {0, 1, 0}, {1, 1, 1}}};
  return skeleton;
}

// The upper bone turns a quarter about z over a second.
discwriter::RigAnimation Bend() {
  discwriter::RigAnimation rig;
  rig.entries.push_back(
      {BoneType("spine1"), {}, Track(ANIMKEY_LINQ, {{0, {0, 0, 0, 1}}, {4800, {0, 0, kSin45, kSin45}}}), {}});
  return rig;
}

// One tube of the picture: its own mesh (skinning writes the mesh's
// normals), skin, buffer and skinned mesh, posed at a phase of the bend.
struct SkinnedTube {
  SkinnedTube(const discwriter::MeshDescription& mesh, const discwriter::RigSkin& skin,
              const std::vector<Mtx_t>& bind)
      : meshRecords(mesh), skin4(skin, bind, static_cast<u32>(mesh.vertices.size())),
        positions(mesh.vertices.size()) {
    for (size_t i = 0; i < positions.size(); ++i) positions[i] = meshRecords.Data()->positions.get()[i];
  }
  LoadedMesh meshRecords;
  LoadedSkin skin4;
  std::vector<GXVec3> positions;
  SkinMesh skinMesh;
};

class GoldenSkinMeshTest : public GoldenTest {
 protected:
  void SetUp() override {
    GoldenTest::SetUp();
    AnimTableMgr::Create();
    mScene = Scene_New(nullptr);
    ASSERT_NE(mScene, nullptr);
  }
  void TearDown() override {
    Scene_Delete(mScene);
    AnimTableMgr::Destroy();
    GoldenTest::TearDown();
  }
  Scene* mScene = nullptr;
};

TEST_F(GoldenSkinMeshTest, ATwoBoneTubeBends) {
  discwriter::MeshDescription mesh;
  discwriter::RigSkin skin;
  Tube(&mesh, &skin);
  Pose bindPose(TubeSkeleton());
  std::vector<Mtx_t> bind(2);
  BoneArray_MakeInvMtx(bindPose.Get(), bind.data());
  StreamedAnim bend(Bend());

  std::vector<std::unique_ptr<SkinnedTube>> tubes;
  for (int i = 0; i < 3; ++i) tubes.push_back(std::make_unique<SkinnedTube>(mesh, skin, bind));
  // Each skinned mesh learns its mesh from a first draw; the picture starts after.
  for (auto& tube : tubes) tube->skinMesh.Render(tube->meshRecords.Mesh(), 1.0f, 0);
  glClear(0);

  ASSERT_NE(Nimbra_Open(153600), nullptr);
  StartSceneFrame(mScene, V_t{0, 1.2f, 7.0f}, V_t{0, 1.0f, 0},
                  GoldenLight{{0.8f, 0.75f, 0.7f, 1.0f}, {-0.4f, 0.6f, 0.7f, 0.0f}});

  const f32 phases[3] = {0.0f, 0.5f, 1.0f};
  for (int i = 0; i < 3; ++i) {
    SkinnedTube& tube = *tubes[static_cast<size_t>(i)];
    Pose pose(TubeSkeleton());
    AnimTreeSkelAnim leaf(nullptr, nullptr);
    leaf.SetDestBones(pose.Get(), nullptr, 0, nullptr);
    leaf.SetAnim(bend.Get());
    leaf.SetPhase(phases[i]);
    ASSERT_EQ(leaf.CalcBones(nullptr, 0), 1);
    Mtx_t bones[2];
    BoneArray_MakeMtx(pose.Get(), 0.0f, bones, nullptr);
    tube.skinMesh.SetBoneMatrix(2, bones, tube.skin4.Get(), tube.positions.data());

    Mtx_t place = Identity();
    place.m[3][0] = -2.4f + 2.0f * static_cast<f32>(i);
    glPushMultMatrixf(&place.m[0][0]);
    tube.skinMesh.Render(tube.meshRecords.Mesh(), 1.0f, 0);
    glPopMatrix();
  }
  EXPECT_TRUE(Frame("skinned_tube_bending"));
}

}  // namespace
