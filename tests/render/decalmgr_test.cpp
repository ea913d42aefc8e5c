// Decals: where a square lands and how it is turned, the rings of quads and
// of large decals, a large decal's growth, and a picture of both kinds.
#include "render/decalmgr.h"

#include <gtest/gtest.h>

#include "core/snipheap.h"
#include "tests/render/worldfxscene.h"

namespace {

void ExpectNear(const V_t& a, const V_t& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

class DecalTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    DecalMgr::Create();
  }
  void TearDown() override { DecalMgr::Destroy(); }
  static void Add(const V_t& pos, const V_t& normal, int texture, int large = 0, float maxLength = 1.0f,
                  const V_t* up = nullptr) {
    DecalMgr::AddDecal(&pos, &normal, up, 2.0f, texture, large, 0.5f, 0.25f, maxLength);
  }
};

TEST_F(DecalTest, TheSurfaceTurnsTheSquareAndOnlyAVerticalTangentStartsALargeDecal) {
  struct Case {
    const char* what;
    V_t normal;
    bool withUp;
    V_t t1, t2;
    bool large;
    f32 farDy;  // where the strip's far row lies from the point
  };
  const V_t up{0, 1, 0};
  for (const Case& c : {Case{"floor", {0, 1, 0}, false, {0, 0, -1}, {-1, 0, 0}, false, 0},
                        Case{"wall facing +x", {1, 0, 0}, false, {0, 0, 1}, {0, -1, 0}, true, 0.5f},
                        Case{"wall facing +z", {0, 0, 1}, false, {0, 1, 0}, {-1, 0, 0}, true, 0.5f},
                        Case{"wall facing +x, turned by up", {1, 0, 0}, true, {0, 0, 1}, {0, -1, 0}, true, 0.5f}}) {
    DecalMgr::Flush();
    const V_t pos{3, 1, -2};
    Add(pos, c.normal, 7, 9, 1.0f, c.withUp ? &up : nullptr);
    const DecalMgr::Group* g = DecalMgr::GetGroup(0);
    ASSERT_EQ(g->count, 1) << c.what;
    const DecalMgr::Quad& q = g->quads[0];
    ExpectNear(q.edge1, V_t{2 * c.t1.x, 2 * c.t1.y, 2 * c.t1.z}, c.what);
    ExpectNear(q.edge2, V_t{2 * c.t2.x, 2 * c.t2.y, 2 * c.t2.z}, c.what);
    // Centred on the point, lifted off the surface.
    const V_t lifted{pos.x + 0.015f * c.normal.x, pos.y + 0.015f * c.normal.y, pos.z + 0.015f * c.normal.z};
    ExpectNear(V_t{q.origin.x + c.t1.x + c.t2.x, q.origin.y + c.t1.y + c.t2.y, q.origin.z + c.t1.z + c.t2.z}, lifted,
               c.what);
    EXPECT_EQ(g->vertices[2].x.get(), q.origin.x + q.edge1.x + q.edge2.x) << c.what;
    EXPECT_EQ(DecalMgr::GetNumLarge(), c.large ? 1 : 0) << c.what;
    if (c.large) {
      // The strip starts at the point and runs up along the vertical tangent
      // (turned round where it points down), so that it can grow downwards.
      const DecalMgr::Large* l = DecalMgr::GetLarge(0);
      ExpectNear(l->v[1], lifted, c.what);
      EXPECT_NEAR(l->v[7].y, lifted.y + c.farDy, 1e-5f) << c.what;
    }
  }
}

TEST_F(DecalTest, EachTextureKeepsARingOfAHundredAndANinthTextureFindsNoGroup) {
  const V_t floor{0, 1, 0};
  for (int i = 0; i < 101; ++i) Add(V_t{static_cast<f32>(i), 0, 0}, floor, 1);
  const DecalMgr::Group* first = DecalMgr::GetGroup(0);
  EXPECT_EQ(first->count, 100);
  EXPECT_EQ(first->next, 1);
  EXPECT_NEAR(first->quads[0].origin.x, 100.0f + 1.0f, 1e-4f) << "the 101st replaced the oldest";

  for (int texture = 2; texture <= 9; ++texture) Add(V_t{0, 0, 0}, floor, texture);
  for (int i = 0; i < DecalMgr::kNumGroups; ++i) EXPECT_NE(DecalMgr::GetGroup(i)->texture, 9u) << i;
  EXPECT_EQ(DecalMgr::GetGroup(7)->count, 1);

  DecalMgr::Flush();
  EXPECT_EQ(DecalMgr::GetGroup(0)->count, 0);
  EXPECT_EQ(DecalMgr::GetGroup(3)->texture, 4u) << "a flush keeps the groups' textures";
  Add(V_t{0, 0, 0}, floor, 9);
  for (int i = 0; i < DecalMgr::kNumGroups; ++i) EXPECT_NE(DecalMgr::GetGroup(i)->texture, 9u) << "still no room";
}

TEST_F(DecalTest, LargeDecalsGrowToTheirLengthOfAtMostOneAndTheEleventhReplacesTheFirst) {
  const V_t wall{0, 0, 1};
  Add(V_t{0, 5, 0}, wall, 1, 2, 3.0f);
  const DecalMgr::Large* l = DecalMgr::GetLarge(0);
  EXPECT_EQ(l->maxLength, 1.0f);
  // The strip reaches 0.5 up from the point; its lower rows sink.
  for (int frame = 0; frame < 200; ++frame) DecalMgr::Update(0.1f);
  const f32 length = l->v[7].y - l->v[0].y;
  EXPECT_GE(length, 1.0f);
  EXPECT_LT(length, 1.0f + 0.25f * 0.1f + 1e-4f) << "stops within one step of the limit";
  EXPECT_NEAR(l->v[7].y, 5.0f + 0.5f, 1e-5f) << "the far row stays";

  for (int i = 1; i <= 10; ++i) Add(V_t{0, static_cast<f32>(10 + i), 0}, wall, 1, 2);
  EXPECT_EQ(DecalMgr::GetNumLarge(), 10);
  EXPECT_NEAR(DecalMgr::GetLarge(0)->v[1].y, 20.0f, 1e-5f) << "the eleventh took the first's slot";
}

// However the wall's tangents fall, a running decal grows downwards from
// the point and its rows keep their order: the near rows never sink through
// the far ones.
TEST_F(DecalTest, ARunningDecalGrowsDownwardsOnEveryWall) {
  for (const V_t& wall : {V_t{1, 0, 0}, V_t{-1, 0, 0}, V_t{0, 0, 1}, V_t{0, 0, -1}}) {
    DecalMgr::Flush();
    Add(V_t{0, 5, 0}, wall, 1, 2, 1.0f);
    ASSERT_EQ(DecalMgr::GetNumLarge(), 1);
    for (int frame = 0; frame < 200; ++frame) DecalMgr::Update(0.1f);
    const DecalMgr::Large* l = DecalMgr::GetLarge(0);
    for (int k = 0; k < 6; ++k) EXPECT_LE(l->v[k].y, l->v[k + 2].y + 1e-5f) << wall.x << " " << wall.z << " row " << k;
    EXPECT_GE(l->v[7].y - l->v[0].y, 1.0f) << wall.x << " " << wall.z;
    EXPECT_LT(l->v[0].y, 5.0f) << "it ran down from the point";
  }
}

// Texture 0 names no picture: nothing is laid for it and no group is
// claimed, so the next texture's quads are not drawn with it.
TEST_F(DecalTest, TextureZeroLaysNoSquareAndClaimsNoGroup) {
  const V_t floor{0, 1, 0};
  Add(V_t{0, 0, 0}, floor, 0);
  Add(V_t{1, 0, 0}, floor, 5);
  EXPECT_EQ(DecalMgr::GetGroup(0)->texture, 5u);
  EXPECT_EQ(DecalMgr::GetGroup(0)->count, 1);
  for (int i = 1; i < DecalMgr::kNumGroups; ++i) EXPECT_EQ(DecalMgr::GetGroup(i)->count, 0) << i;
}

TEST_F(DecalTest, WithoutAManagerNothingIsKept) {
  DecalMgr::Destroy();
  const V_t p{0, 0, 0}, n{0, 1, 0};
  DecalMgr::AddDecal(&p, &n, nullptr, 1, 1, 1, 1, 1, 1);
  DecalMgr::Update(1.0f);
  DecalMgr::Flush();
  DecalMgr::Render();
  EXPECT_EQ(DecalMgr::GetGroup(0), nullptr);
}

using worldfxscene::WorldFxGoldenTest;

// Scorch marks on the ground, one turned by an up vector, and two trickles
// running down a wall post, drawn through the persons' bin (the wall itself is not drawn).
TEST_F(WorldFxGoldenTest, DecalsOnTheGroundAndTricklesDownAWall) {
  DecalMgr::Create();
  const V_t floor{0, 1, 0}, wall{0, 0, 1}, diagonal{0.7071f, 0, 0.7071f};
  for (const V_t& p : {V_t{-2.5f, 0, 1}, V_t{0, 0, 0}, V_t{2, 0, 1.5f}})
    DecalMgr::AddDecal(&p, &floor, nullptr, 1.6f, static_cast<int>(worldfxscene::kRingTexture), 0, 0, 0, 0);
  const V_t turned{-1, 0, -2};
  DecalMgr::AddDecal(&turned, &floor, &diagonal, 1.2f, static_cast<int>(worldfxscene::kSpotTexture), 0, 0, 0, 0);
  for (const V_t& p : {V_t{-1, 2.5f, -3}, V_t{1.2f, 2.0f, -3}})
    DecalMgr::AddDecal(&p, &wall, nullptr, 0.6f, static_cast<int>(worldfxscene::kSpotTexture),
                       static_cast<int>(worldfxscene::kStreakTexture), 0.4f, 0.5f, 0.9f);
  for (int frame = 0; frame < 60; ++frame) DecalMgr::Update(1.0f / 60);
  StartFrame(V_t{0, 4.5f, 7.5f}, V_t{0, 0.8f, -0.5f});
  DecalMgr::Render();
  RenderMgr_Render();
  EXPECT_TRUE(Frame("decals_ground_and_wall"));
  DecalMgr::Destroy();
}

}  // namespace
