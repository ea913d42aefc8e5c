// The underwater effect: the grid, the sway of its texture coordinates, and
// a picture of a scene seen through it.
#include "render/underwatereffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "render/core/nimbra.h"
#include "render/rendermgr.h"
#include "tests/render/goldenfixture.h"

namespace {

class UnderwaterTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    // Seeded before Create, so that whatever it takes from rand() is the same on each run.
    std::srand(3);
    mEffect = UnderwaterEffect::Create();
    ASSERT_NE(mEffect, nullptr);
  }
  void TearDown() override { UnderwaterEffect::Destroy(); }
  UnderwaterEffect* mEffect = nullptr;
};

TEST_F(UnderwaterTest, TheGridCoversTheScreenInCellsOfTwoTriangles) {
  EXPECT_EQ(UnderwaterEffect::Create(), mEffect) << "made once";
  // 16 by 12 vertices make 15 by 11 cells, so column 15 and row 11 are the last ones and lie on
  // the screen's far edges.
  EXPECT_FLOAT_EQ(mEffect->Position(15, 11).x.get(), 640.0f);
  EXPECT_FLOAT_EQ(mEffect->Position(15, 11).y.get(), 480.0f);
  EXPECT_FLOAT_EQ(mEffect->Position(3, 2).x.get(), 3 * 640.0f / 15);
  // Cell (1, 2): v = 33.
  const be_u16* cell = mEffect->Indices() + 6 * (2 * 15 + 1);
  // Vertices are numbered along the rows, 16 to a row: 2 * 16 + 1 = 33, and the one a row further
  // is 49. The triangles 33, 49, 34 and 34, 49, 50 share the edge from 34 to 49.
  std::vector<u16> indices;
  for (int i = 0; i < 6; ++i) indices.push_back(cell[i].get());
  EXPECT_EQ(indices, (std::vector<u16>{33, 49, 34, 34, 49, 50}));
  EXPECT_EQ(mEffect->Indices()[UnderwaterEffect::kIndices - 1].get(), 191);
}

TEST_F(UnderwaterTest, CoordinatesSwayWithinTheWavesAmplitudeAndNeverLeaveTheScreen) {
  f32 largest = 0.0f, smallestPeak = 1.0f;
  // The largest sway of each vertex over the whole run, since a wave passes through zero and a
  // single frame could catch a vertex at rest.
  std::vector<f32> peak(UnderwaterEffect::kVertices, 0.0f);
  for (int frame = 0; frame < 600; ++frame) {
    mEffect->Update(1.0f / 60);
    for (s32 r = 0; r < UnderwaterEffect::kRows; ++r) {
      for (s32 c = 0; c < UnderwaterEffect::kColumns; ++c) {
        const GXTexCoord2& uv = mEffect->TexCoord(c, r);
        ASSERT_GE(uv.s.get(), 0.0f);
        ASSERT_LE(uv.s.get(), 1.0f);
        ASSERT_GE(uv.t.get(), 0.0f);
        ASSERT_LE(uv.t.get(), 1.0f);
        if (c == 0 || c == 15 || r == 0 || r == 11) continue;  // the edges are clamped
        const f32 ds = std::fabs(uv.s.get() - static_cast<f32>(c) / 15.0f);
        largest = std::max(largest, ds);
        f32& p = peak[static_cast<size_t>(r * 16 + c)];
        p = std::max(p, ds);
      }
    }
  }
  for (s32 r = 1; r < 11; ++r)
    for (s32 c = 1; c < 15; ++c) smallestPeak = std::min(smallestPeak, peak[static_cast<size_t>(r * 16 + c)]);
  // In pixels the limit is small: 0.0045 of a 640 wide screen is about 2.9.
  EXPECT_LE(largest, 0.0045f + 1e-6f);
  EXPECT_GE(smallestPeak, 0.0005f - 1e-6f) << "every vertex sways by at least the least amplitude";
  // 600 steps of a rounded 1/60 add up to only about 10, hence the tolerance.
  EXPECT_NEAR(mEffect->Time(), 10.0f, 1e-3f);
}

// Bars of colour seen through the water: the copy is drawn back wobbling.
class GoldenUnderwaterTest : public GoldenTest {};

TEST_F(GoldenUnderwaterTest, BarsSeenThroughTheWater) {
  ASSERT_NE(RenderMgr_New(), nullptr);
  std::srand(5);
  UnderwaterEffect* effect = UnderwaterEffect::Create();
  ScreenSpace();
  for (int i = 0; i < 16; ++i) {
    const f32 x = 40.0f * static_cast<f32>(i);
    glColor4f(i % 2 ? 0.9f : 0.1f, 0.5f, i % 3 ? 0.3f : 0.9f, 1.0f);
    Quad(x, 0, x + 40.0f, 480);
  }
  glColor4f(1, 1, 1, 1);
  // The white strip lies across the bars because their colour does not change from top to bottom:
  // they show the sideways sway, the strip's edges the upright one.
  Quad(0, 220, 640, 260);
  // A second and a half of waves bend the grid (by a few pixels).
  for (int frame = 0; frame < 90; ++frame) effect->Update(1.0f / 60);
  // The bars and the strip must be in the frame before this, since the effect draws back a copy of
  // the picture.
  effect->Render();
  RenderMgr_Render();
  EXPECT_TRUE(Frame("underwater_bars"));
  UnderwaterEffect::Destroy();
  RenderMgr_Delete();
}

}  // namespace
