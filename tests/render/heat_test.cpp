// Heat distortion over the recording GX back end: the heat texture, the
// scroll of its waves and what the set-up and reset leave in GX.
#include <cmath>

#include "host/gx/texcodec.h"
#include "render/gl/blur.h"
#include "tests/render/glfixture.h"

namespace {

class HeatTest : public GLLayerTest {};

TEST_F(HeatTest, TheTextureHoldsOneWavePerRowWithoutAlpha) {
  ASSERT_NE(pIndirectData, nullptr);
  std::vector<u8> rgba(HEAT_TEXTURE_SIZE * HEAT_TEXTURE_SIZE * 4);
  ASSERT_TRUE(gx::DecodeTexture(pIndirectData, HEAT_TEXTURE_SIZE, HEAT_TEXTURE_SIZE, GX_TF_IA8, gx::Palette{},
                                rgba.data()));
  for (u32 v : {0u, 3u, 100u, 255u}) {
    // The expected row is worked out again from a sine of the row number. Both branches keep f
    // between 0 and 1, so the intensity stays between 16 and 42. Row 0 has s of about 0.515 and f
    // of about 0.764, which truncates to 35. Row 255 wraps to an angle of 0 and takes the second
    // branch, giving 42.
    const f32 s = std::sin(static_cast<f32>((v + 1) % 256) / 1.85f);
    const f32 f = s > 0 ? 1 - (1 - s) * (1 - s) : (1 + s) * (1 + s);
    const int expected = static_cast<int>(f * 26 + 16);
    // Columns far apart must agree, as the wave varies only from row to row.
    for (u32 u : {0u, 77u, 255u}) {
      const u8* t = &rgba[(v * HEAT_TEXTURE_SIZE + u) * 4];
      EXPECT_EQ(t[0], expected) << v;
      EXPECT_EQ(t[3], 0);
    }
  }
  EXPECT_EQ(pIndirectTexObj->wrapS, GX_REPEAT);
  EXPECT_EQ(pIndirectTexObj->minFilter, GX_NEAR);
}

TEST_F(HeatTest, EachSetUpScrollsTheWavesAndWrapsPastOne) {
  texOffset = 0.0f;
  wglSetupIndirectTexturing();
  wglSetupIndirectTexturing();
  EXPECT_NEAR(texOffset, 0.002f, 1e-6f);
  // Each set-up adds 0.001, so this start reaches 1.0005, and the offset restarts at exactly -1
  // without keeping the excess.
  texOffset = 0.9995f;
  wglSetupIndirectTexturing();
  EXPECT_EQ(texOffset, -1.0f);
  EXPECT_EQ(gx::State().texMtx[1][0][3], -1.0f);
  EXPECT_EQ(rec.Last("GXSetTevIndirect"), "GXSetTevIndirect(0, 0, 0, 7, 1, 0, 0, 0, 0, 0)");
  wglResetIndirectTexturing();
}

TEST_F(HeatTest, ResetPutsBackTheVertexDescriptorsAndDirectStage) {
  // Two indexed attributes make a state that the reset has to bring back, not merely clear.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
  GXSetVtxDesc(GX_VA_NRM, GX_INDEX16);
  const auto before = gx::State().vtxDesc;
  wglSetupIndirectTexturing();
  EXPECT_EQ(gx::State().vtxDesc[GX_VA_TEX1], GX_DIRECT);
  EXPECT_EQ(gx::State().numIndStages, 1);
  const f32 corners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  // Clearing the record here leaves only the heat quad's own two draws to count.
  rec.Clear();
  glEffectRenderHeatQuadEXT(corners, 0.0f);
  ASSERT_EQ(rec.Draws().size(), 2u);
  const auto& strip = rec.Draws()[0].batch;
  EXPECT_EQ(strip.primitive, GX_TRIANGLESTRIP);
  EXPECT_EQ(strip.At(0).clr[0][3], 32);   // a corner
  EXPECT_EQ(strip.At(1).clr[0][3], 255);  // the centre
  EXPECT_EQ(strip.At(1).tex[0][0], strip.At(1).tex[1][0]);
  wglResetIndirectTexturing();
  EXPECT_EQ(gx::State().vtxDesc, before);
  EXPECT_EQ(gx::State().numIndStages, 0);
  EXPECT_EQ(gx::State().tev[0].indMtx, GX_ITM_OFF);
}

}  // namespace
