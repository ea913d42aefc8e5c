/*
 * Skins small meshes built in the tests and compares the results with values worked out by hand or
 * by a second calculation in double. A RigSkin is written out as record bytes, which are placed in
 * the heap, checked and made into a Skin4 over bind matrices; Skin4_Xform then takes the current
 * bone matrices and fills the output buffers. Those buffers hold marker values beforehand, so that
 * a write where none is due shows up. The last test passes counts and references that don't fit
 * and expects them to be refused.
 */
#include "character/skin_4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/character/anim_fixture.h"
#include "tools/discwriter/rigwriter.h"

namespace {

using animtest::InHeap;
using discwriter::RigSkin;
using discwriter::RigSkinVertex;

Mtx_t Identity() {
  Mtx_t m;
  PSMTX44Identity(m.m);
  return m;
}

// Points are row vectors multiplied from the left, so the move sits in row 3: (1, 1, 1) through
// Translation(4, 0, 0) gives (5, 1, 1).
Mtx_t Translation(f32 x, f32 y, f32 z) {
  Mtx_t m = Identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// A rotation about an axis with a scale and a translation.
Mtx_t Transform(V_t axis, f32 angle, f32 scale, V_t move) {
  V_Norm(&axis);
  const Q_t q{axis.x * std::sin(angle / 2), axis.y * std::sin(angle / 2), axis.z * std::sin(angle / 2),
              std::cos(angle / 2)};
  Mtx_t m;
  Mtx_QV(&m, &q, &move);
  // Only the upper three rows and columns are scaled, so the translation stays as given. The scale
  // is uniform, so it changes the length of a normal but not its direction.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.m[r][c] *= scale;
  return m;
}

// A checked skin record in the heap.
class SkinRecord {
 public:
  explicit SkinRecord(const RigSkin& skin) : mRecord(discwriter::Skin4RomBytes(skin)) {
    EXPECT_TRUE(Skin4Rom_Check(Get(), mRecord.Size()));
    Skin4Rom_FixPtrs(Get());
  }
  Skin4Rom* Get() const { return mRecord.As<Skin4Rom>(); }

 private:
  InHeap mRecord;
};

class Skin4Test : public testing::Test {
 protected:
  void SetUp() override { Mem_InitCoreHeaps(); }

  // Skins with the given bind and bone matrices into fresh buffers.
  static void Skin(const RigSkin& rig, const std::vector<Mtx_t>& bind, const std::vector<Mtx_t>& bones,
                   std::vector<V_t>* pos, std::vector<V_t>* nrm) {
    SkinRecord record(rig);
    // The mesh size of 100 is well above what the callers use, so the vertex count causes no
    // refusal here.
    Skin4* skin = Skin4_New(record.Get(), bind.data(), static_cast<u32>(bind.size()), 100);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(record.Get()->verts.get(), reinterpret_cast<u8*>(record.Get() + 1));
    // One element more than there are vertices: with two vertices, index 2 must still hold -7
    // after skinning. The same marker in the normals shows whether a mode writes them.
    pos->assign(rig.vertices.size() + 1, V_t{-7, -7, -7});
    nrm->assign(rig.vertices.size() + 1, V_t{-7, -7, -7});
    Skin4_Xform(skin, static_cast<unsigned>(bones.size()), bones.data(), pos->data(), nrm->data());
    EXPECT_TRUE(animtest::VNear(pos->back(), {-7, -7, -7})) << "nothing past the vertices";
    Skin4_Delete(skin);
  }
};

TEST_F(Skin4Test, IdentitiesLeavePositionsAlone) {
  RigSkin rig;
  rig.mode = SKIN4_MODE_SINGLES;
  rig.vertices = {{{1, 2, 3}, {}, 0}, {{-4, 5, 6}, {}, 1}};
  std::vector<V_t> pos, nrm;
  Skin(rig, {Identity(), Identity()}, {Identity(), Identity()}, &pos, &nrm);
  EXPECT_TRUE(animtest::VNear(pos[0], {1, 2, 3}));
  EXPECT_TRUE(animtest::VNear(pos[1], {-4, 5, 6}));
  EXPECT_TRUE(animtest::VNear(nrm[0], {-7, -7, -7})) << "mode 5 has no normals";
}

TEST_F(Skin4Test, TwoBoneVerticesBlendByTheirWeights) {
  RigSkin rig;
  rig.mode = SKIN4_MODE_PAIRS;
  // Bone 0 takes (1, 1, 1) to (5, 1, 1) and bone 1 takes it to (1, 5, 1); a quarter of the first
  // plus three quarters of the second is (2, 4, 1). The second vertex has bone 1 twice with
  // weights 1 and 0, so it moves by that bone once.
  rig.vertices = {{{1, 1, 1}, {}, 0, 1, 0.25f, 0.75f}, {{0, 0, 0}, {}, 1, 1, 1.0f, 0.0f}};
  std::vector<V_t> pos, nrm;
  Skin(rig, {Identity(), Identity()}, {Translation(4, 0, 0), Translation(0, 4, 0)}, &pos, &nrm);
  EXPECT_TRUE(animtest::VNear(pos[0], {2, 4, 1}));
  EXPECT_TRUE(animtest::VNear(pos[1], {0, 4, 0}));
}

TEST_F(Skin4Test, BlendedNormalsAreUnitLength) {
  RigSkin rig;
  rig.mode = SKIN4_MODE_PAIRS_NORMALS;
  // Weights adding up to 0.5 and 4, and a bone that scales by 3, make the raw sums anything but
  // unit length. The second normal lies on the rotation axis: 2 * (3, 0, 0) + 2 * (1, 0, 0) = (8,
  // 0, 0), which has to come out as (1, 0, 0).
  rig.vertices = {{{0, 0, 0}, {0, 0, 1}, 0, 1, 0.2f, 0.3f}, {{0, 0, 0}, {1, 0, 0}, 0, 1, 2.0f, 2.0f}};
  std::vector<V_t> pos, nrm;
  Skin(rig, {Identity(), Identity()}, {Transform({1, 0, 0}, 0.5f, 3, {1, 2, 3}), Identity()}, &pos, &nrm);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(std::sqrt(nrm[i].x * nrm[i].x + nrm[i].y * nrm[i].y + nrm[i].z * nrm[i].z), 1.0, 1e-6);
  }
  EXPECT_TRUE(animtest::VNear(nrm[1], {1, 0, 0}));
}

TEST_F(Skin4Test, OtherModesTransformNothing) {
  for (u8 mode : {0, 1, 2, 7}) {
    discwriter::RigSkin rig;
    rig.mode = SKIN4_MODE_SINGLES;
    rig.vertices = {{{1, 2, 3}, {}, 0}};
    SkinRecord record(rig);
    // Set after the record has been checked and fixed up as a singles record, so the mode is the
    // only thing unusual about it. Skin4_New still makes the skin, and it is Skin4_Xform that does
    // nothing.
    record.Get()->mode = mode;
    Skin4* skin = Skin4_New(record.Get(), &rig.base, 1, 1);
    ASSERT_NE(skin, nullptr);
    V_t pos{9, 9, 9}, nrm{9, 9, 9};
    const Mtx_t bone = Translation(1, 1, 1);
    Skin4_Xform(skin, 1, &bone, &pos, &nrm);
    EXPECT_TRUE(animtest::VNear(pos, {9, 9, 9})) << int{mode};
    EXPECT_TRUE(animtest::VNear(nrm, {9, 9, 9}));
    Skin4_Delete(skin);
  }
}

// Every mode against the same arithmetic in double: a point goes through the
// base matrix, its bone's inverse bind matrix and its bone's matrix.
void ReferencePoint(const Mtx_t* ms[3], const V_t& p, bool direction, double out[3]) {
  // A direction has 0 as its fourth component, which drops row 3 and with it the translation; a
  // point has 1 and is moved.
  double v[4] = {p.x, p.y, p.z, direction ? 0.0 : 1.0};
  for (const Mtx_t* m : {ms[0], ms[1], ms[2]}) {
    double r[4] = {0, 0, 0, 0};
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) r[c] += v[k] * m->m[k][c];
    std::copy(r, r + 4, v);
  }
  std::copy(v, v + 3, out);
}

TEST_F(Skin4Test, EveryModeMatchesADoubleReference) {
  const std::vector<Mtx_t> bind = {Transform({0, 1, 0}, 0.3f, 1, {0, -1, 0}), Transform({1, 1, 0}, -0.7f, 1, {2, 0, 1}),
                                   Transform({0, 0, 1}, 1.1f, 1, {-1, 0.5f, 0})};
  const std::vector<Mtx_t> bones = {Transform({1, 0, 0}, 0.4f, 1.5f, {3, 2, 1}), Transform({0, 1, 1}, 2.0f, 1, {0, 0, 5}),
                                    Transform({1, 2, 3}, -1.3f, 0.5f, {-2, 1, 0})};
  for (u8 mode : {SKIN4_MODE_PAIRS, SKIN4_MODE_PAIRS_NORMALS, SKIN4_MODE_SINGLES, SKIN4_MODE_SINGLES_NORMALS}) {
    RigSkin rig;
    rig.mode = mode;
    rig.base = Transform({0, 0, 1}, 0.25f, 2, {0.5f, 0, 0});
    for (int i = 0; i < 6; ++i) {
      RigSkinVertex v;
      v.pos = V_t{0.5f * i, 1.0f - i, 0.25f * i * i};
      v.normal = V_t{1.0f * (i % 3), 1, -0.5f * i};
      v.boneA = static_cast<u32>(i % 3);
      v.boneB = static_cast<u32>((i + 1) % 3);
      // The weights add up to 1 + 0.1 * i, from 1 at the first vertex to 1.5 at the last, so code
      // that divided positions by the sum, or derived one weight from the other, would not match.
      v.weightA = 0.2f * i;
      v.weightB = 1.0f - 0.1f * i;
      rig.vertices.push_back(v);
    }
    std::vector<V_t> pos, nrm;
    Skin(rig, bind, bones, &pos, &nrm);
    const bool pairs = mode == SKIN4_MODE_PAIRS || mode == SKIN4_MODE_PAIRS_NORMALS;
    const bool normals = mode == SKIN4_MODE_PAIRS_NORMALS || mode == SKIN4_MODE_SINGLES_NORMALS;
    for (size_t i = 0; i < rig.vertices.size(); ++i) {
      const RigSkinVertex& v = rig.vertices[i];
      double want[3] = {0, 0, 0}, wantN[3] = {0, 0, 0};
      const int count = pairs ? 2 : 1;
      for (int k = 0; k < count; ++k) {
        const u32 b = k == 0 ? v.boneA : v.boneB;
        // The singles modes go by boneA at full weight, whatever weights the vertex carries.
        const double w = pairs ? (k == 0 ? v.weightA : v.weightB) : 1.0;
        const Mtx_t* chain[3] = {&rig.base, &bind[b], &bones[b]};
        double p[3], n[3];
        ReferencePoint(chain, v.pos, false, p);
        ReferencePoint(chain, v.normal, true, n);
        for (int c = 0; c < 3; ++c) {
          want[c] += w * p[c];
          wantN[c] += w * n[c];
        }
      }
      // Normalised once, after blending. Normalising each bone's share first would change the
      // balance between bones, as their scales are 1.5, 1 and 0.5.
      const double length = std::sqrt(wantN[0] * wantN[0] + wantN[1] * wantN[1] + wantN[2] * wantN[2]);
      EXPECT_TRUE(animtest::VNear(pos[i], {static_cast<f32>(want[0]), static_cast<f32>(want[1]),
                                           static_cast<f32>(want[2])}, 1e-4))
          << "mode " << int{mode} << " vertex " << i;
      if (normals) {
        EXPECT_TRUE(animtest::VNear(nrm[i], {static_cast<f32>(wantN[0] / length), static_cast<f32>(wantN[1] / length),
                                             static_cast<f32>(wantN[2] / length)}, 1e-5))
            << "mode " << int{mode} << " normal " << i;
      } else {
        EXPECT_TRUE(animtest::VNear(nrm[i], {-7, -7, -7}));
      }
    }
  }
}

// Outside input: bone references and counts are checked against the skeleton
// and the mesh before anything is skinned.
TEST_F(Skin4Test, NewRefusesSkinsThatReachOutsideTheirBuffers) {
  // Vertex 0 names bones 0 and 2, so three bones and two vertices are the least that fit. The
  // single vertex below names bone 2 and needs three bones as well.
  RigSkin pairs;
  pairs.mode = SKIN4_MODE_PAIRS;
  pairs.vertices = {{{0, 0, 0}, {}, 0, 2}, {{0, 0, 0}, {}, 1, 0}};
  RigSkin singles;
  singles.mode = SKIN4_MODE_SINGLES_NORMALS;
  singles.vertices = {{{0, 0, 0}, {}, 2}};
  const std::vector<Mtx_t> bind(3, Identity());
  struct {
    const char* what;
    const RigSkin* rig;
    u32 numBones, numVertices;
    size_t patchAt;  // 0: none
    // Written over the finished bytes, because a RigSkin names bones by unsigned index and can
    // express neither a negative reference nor one inside a matrix.
    std::vector<u8> patch;
    bool made;
  } cases[] = {
      {"pairs fit", &pairs, 3, 2, 0, {}, true},
      {"a bone past the skeleton", &pairs, 2, 2, 0, {}, false},
      {"more vertices than the mesh", &pairs, 3, 1, 0, {}, false},
      {"a reference inside a matrix", &pairs, 3, 2, 96, {0x00, 0x41}, false},
      {"a negative reference", &pairs, 3, 2, 98, {0xFF, 0xC0}, false},
      {"singles fit", &singles, 3, 1, 0, {}, true},
      {"a single past the skeleton", &singles, 2, 1, 0, {}, false},
      {"a single inside a matrix", &singles, 3, 1, 96 + 12, {0x05}, false},
  };
  for (const auto& c : cases) {
    std::vector<u8> bytes = discwriter::Skin4RomBytes(*c.rig);
    for (size_t i = 0; i < c.patch.size(); ++i) bytes[c.patchAt + i] = c.patch[i];
    InHeap record(bytes);
    // Passes even for the bad references: this check is given no bone count, and refusing them is
    // left to Skin4_New.
    ASSERT_TRUE(Skin4Rom_Check(record.As<Skin4Rom>(), record.Size())) << c.what;
    testing::internal::CaptureStderr();
    Skin4* skin = Skin4_New(record.As<Skin4Rom>(), bind.data(), c.numBones, c.numVertices);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(skin != nullptr, c.made) << c.what;
    EXPECT_EQ(log.find("refused") != std::string::npos, !c.made) << c.what;
    if (skin != nullptr) Skin4_Delete(skin);
  }

  // A record whose vertices run past its end is refused at load.
  std::vector<u8> bytes = discwriter::Skin4RomBytes(pairs);
  const char* why = nullptr;
  // One byte short is enough to be refused, and the reason comes back through the optional third
  // argument.
  EXPECT_FALSE(Skin4Rom_Check(reinterpret_cast<Skin4Rom*>(bytes.data()), bytes.size() - 1, &why));
  EXPECT_NE(why, nullptr);
  EXPECT_FALSE(Skin4Rom_Check(reinterpret_cast<Skin4Rom*>(bytes.data()), 95));

  // Fewer current bone matrices than the vertices name: nothing is written.
  InHeap record(bytes);
  Skin4* skin = Skin4_New(record.As<Skin4Rom>(), bind.data(), 3, 2);
  ASSERT_NE(skin, nullptr);
  V_t pos[2] = {{5, 5, 5}, {5, 5, 5}};
  // Vertex 0 names bone 2, but two matrices cover only bones 0 and 1. The skin was made for three,
  // so the count has to be checked again when skinning.
  Skin4_Xform(skin, 2, bind.data(), pos, nullptr);
  EXPECT_TRUE(animtest::VNear(pos[0], {5, 5, 5}));
  // The temporary vector lives until the call has returned. The vertices lie at the origin, so
  // identities give 0 whatever the weights are.
  Skin4_Xform(skin, 70, std::vector<Mtx_t>(70, Identity()).data(), pos, nullptr);
  EXPECT_TRUE(animtest::VNear(pos[0], {0, 0, 0})) << "more matrices than bind matrices are fine";
  Skin4_Delete(skin);
}

}  // namespace
