// The layer's shadow-map passes as GX receives them: the depth ramp, the
// matrices D and L, the caster pass with its depth copy and the projection
// pass.
#include <cmath>
#include <vector>

#include "host/gx/gxstate.h"
#include "host/gx/texcodec.h"
#include "render/gl/shadowpass.h"
#include "render/gl/texobj.h"
#include "tests/render/glfixture.h"

namespace {

class ShadowPassTest : public GLLayerTest {};

// A column holds the upper four bits of the depth and a row the lower four, so (s, t) = (3, 5)
// reads 16 * 3 + 5 = 53. A depth of 0.3 falls in column 4 (4.8) and, with t = 4.8 repeating, in
// row 12 (0.8 * 16 = 12.8): 16 * 4 + 12 = 76, which is 0.3 * 256 cut off.
TEST_F(ShadowPassTest, TheRampReadsDepthTimes256AtSAndSixteenTimesT) {
  std::vector<u8> rgba(16 * 16 * 4);
  ASSERT_TRUE(gx::DecodeTexture(__gl.shadowRamp, 16, 16, GX_TF_I8, gx::Palette{}, rgba.data()));
  for (u32 t = 0; t < 16; ++t)
    for (u32 s = 0; s < 16; ++s) ASSERT_EQ(rgba[(t * 16 + s) * 4], 16 * s + t) << s << ", " << t;
  const TextureObject_t* ramp = _glTextureManager_Find(GL_TEXTURE_SHADOW_RAMP);
  ASSERT_NE(ramp, nullptr);
  EXPECT_EQ(ramp->format, GX_TF_I8);
  EXPECT_EQ(ramp->wrapS, GX_CLAMP);
  // t runs through the rows sixteen times while s crosses once, so t has to repeat and s has to
  // clamp. Filtering would mix neighbouring texels and spoil the digits, hence GX_NEAR.
  EXPECT_EQ(ramp->wrapT, GX_REPEAT);
  EXPECT_EQ(ramp->magFilter, GX_NEAR);
  const TextureObject_t* depth = _glTextureManager_Find(GL_TEXTURE_SHADOW_DEPTH);
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(depth->width, 400);
  EXPECT_EQ(depth->image, __gl.shadowDepth);
}

// With near 1 and far 3 the first row holds far / (far - near) = 1.5 and near * far / (far - near)
// = 1.5. The second row is sixteen times the first, for the repeating t.
TEST_F(ShadowPassTest, TheDepthMatrixMapsNearToZeroAndFarToOne) {
  _glShadowMap_InitDepthMatrix(1.0f, 3.0f);
  EXPECT_FLOAT_EQ(__gl.depthRamp[0][2], 1.5f);
  EXPECT_FLOAT_EQ(__gl.depthRamp[0][3], 1.5f);
  EXPECT_FLOAT_EQ(__gl.depthRamp[1][2], 24.0f);
  EXPECT_FLOAT_EQ(__gl.depthRamp[1][3], 24.0f);
  EXPECT_FLOAT_EQ(__gl.depthRamp[2][2], 1.0f);
  // A view depth d (at z = -d) through the divide by the third row.
  for (f32 d : {1.0f, 2.0f, 3.0f}) {
    const f32 z = -d;
    const f32 s = (__gl.depthRamp[0][2] * z + __gl.depthRamp[0][3]) / z;
    // For d = 2: (1.5 * -2 + 1.5) / -2 = 0.75, and 3 * 1 / 4 = 0.75. Near gives 0 and far gives 1,
    // but the steps between are not even.
    EXPECT_FLOAT_EQ(s, 3.0f * (d - 1.0f) / (d * 2.0f)) << d;
  }
}

TEST_F(ShadowPassTest, TheLightProjectionIsWrittenTransposedEndingInTheUnitRow) {
  f32 m[16];
  // Filled with a value the result never contains, so an element left unwritten shows up, above
  // all in the last row.
  for (f32& v : m) v = 9.0f;
  wiiglShadowMap_MakeProjectionMtx(m, 45.0f);
  const f32 cot = 1.0f / std::tan(22.5f * 3.14159265f / 180.0f);
  EXPECT_NEAR(m[0], 0.5f * cot, 1e-5f);
  EXPECT_NEAR(m[5], -0.5f * cot, 1e-5f);
  EXPECT_FLOAT_EQ(m[8], -0.5f);  // column 2 of L, (-transS, -transT, -1), as row 2
  EXPECT_FLOAT_EQ(m[9], -0.5f);
  EXPECT_FLOAT_EQ(m[10], -1.0f);
  EXPECT_EQ(std::vector<f32>(m + 12, m + 16), (std::vector<f32>{0, 0, 0, 1}));
  EXPECT_NEAR(__gl.lightPerspective[0][0], 0.5f * cot, 1e-5f);
}

// The caster pass draws into the 400 by 400 corner that starts at row 480 - 400 = 80. The state is
// read from recorded draws, because a draw is what flushes pending settings to GX. Culling is the
// exception to the restoring: it ends switched on for front faces, though it was off with back
// faces chosen.
TEST_F(ShadowPassTest, ACasterPassDrawsDepthOnlyInTheCornerAndPutsEverythingBack) {
  glViewport(10, 20, 300, 200);
  glScissor(5, 6, 70, 80);
  glDisable(GL_CULL_FACE);
  glCullFace(GX_CULL_BACK);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 2, 3);
  rec.Clear();

  glSetShadowMapRenderEXT(GL_SHADOWMAP_CASTER, nullptr);
  EXPECT_FLOAT_EQ(__gl.shadowLightView[1][3], 2.0f) << "the light view is the modelview";
  glDisable(GL_CULL_FACE);  // blocked during the pass
  DrawPoint();
  const gx::GXState& during = rec.Draws().back().state;
  EXPECT_EQ(during.viewport[1], 80.0f);
  EXPECT_EQ(during.viewport[2], 400.0f);
  EXPECT_EQ(during.scissor[3], 400u);
  EXPECT_EQ(during.colorUpdate, 0);
  EXPECT_EQ(during.cullMode, GX_CULL_FRONT);
  EXPECT_EQ(during.numTexGens, 0) << "flat colour, no texture";

  glSetShadowMapRenderEXT(GL_SHADOWMAP_FINISH, nullptr);
  EXPECT_EQ(rec.Last("GXSetTexCopySrc"), "GXSetTexCopySrc(0, 80, 400, 400)");
  // Format 17 is GX_TF_Z8, eight bits of depth. The texture object keeps the format I8, so the
  // same bytes are read back as intensity.
  EXPECT_EQ(rec.Last("GXSetTexCopyDst"), "GXSetTexCopyDst(400, 400, 17, 0)");
  EXPECT_TRUE(rec.Last("GXCopyTex").ends_with(", 1)")) << "the area is cleared";
  EXPECT_EQ(_glTextureManager_Find(GL_TEXTURE_SHADOW_DEPTH)->format, GX_TF_I8);
  EXPECT_EQ(__gl.frameFlags & GL_FRAME_SHADOW_CASTER, 0u);
  DrawPoint();
  const gx::GXState& after = rec.Draws().back().state;
  EXPECT_EQ(after.viewport[0], 10.0f);
  EXPECT_EQ(after.viewport[1], 480.0f - 20.0f - 200.0f);
  EXPECT_EQ(after.viewport[3], 200.0f);
  EXPECT_EQ(after.scissor[2], 300u) << "scissor test off: the scissor follows the viewport";
  EXPECT_EQ(after.colorUpdate, 1);
  EXPECT_EQ(after.cullMode, GX_CULL_FRONT) << "culling on, front faces, whatever it was before";
  EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), 0);
  // The box given to glScissor outlives the pass, even though GX is sent the viewport's box while
  // the test is off.
  EXPECT_EQ(__gl.scissorBox[0], 5u);
  EXPECT_EQ(rec.Count("GXInvalidateTexAll"), 2);
}

// With no caster pass open there is no depth to copy, and with no projection pass the material
// colour is not sent again. The texture cache is still invalidated once.
TEST_F(ShadowPassTest, FinishingWithoutAPassOnlyResetsStage0) {
  glSetShadowMapRenderEXT(GL_SHADOWMAP_FINISH, nullptr);
  EXPECT_EQ(rec.Count("GXCopyTex"), 0);
  EXPECT_EQ(rec.Count("GXSetChanMatColor"), 0);
  EXPECT_EQ(rec.Count("GXInvalidateTexAll"), 1);
  EXPECT_EQ(__gl.stages[0].tevMode, GL_TEV_MODULATE);
}

TEST_F(ShadowPassTest, AProjectionPassTakesTheReceiversPlacementAndEndsWithTheChannelsRestored) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, 0, -10);  // the camera
  f32 place[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
  glPushMultMatrixf(place);
  glSetShadowMapRenderEXT(GL_SHADOWMAP_PROJECT, nullptr);
  // The placement alone, without the camera under it: the combined matrix would have z = 6 - 10 =
  // -4 here instead of 6.
  EXPECT_FLOAT_EQ(__gl.shadowProjectOn[0][3], 4.0f);
  EXPECT_FLOAT_EQ(__gl.shadowProjectOn[2][3], 6.0f);
  EXPECT_EQ(__gl.stages[0].texture->name, GL_TEXTURE_SHADOW_RAMP);
  EXPECT_EQ(__gl.stages[1].texture->name, GL_TEXTURE_SHADOW_DEPTH);
  DrawPoint();
  const gx::GXState& during = rec.Draws().back().state;
  EXPECT_EQ(during.numTevStages, 2);
  EXPECT_EQ(during.texGens[0].mtx, GX_TEXMTX4);
  EXPECT_EQ(during.tev[1].texSwap, GX_TEV_SWAP3);

  glSetShadowMapRenderEXT(GL_SHADOWMAP_FINISH, nullptr);
  glPopMatrix();
  EXPECT_EQ(__gl.frameFlags & (GL_FRAME_SHADOW_PROJECTION | GL_FRAME_TEXGEN), 0u);
  EXPECT_EQ(__gl.stages[1].flags & (GL_STAGE_TEXTURING | GL_STAGE_SHADOW_PROJECTION), 0);
  EXPECT_EQ(rec.Last("GXSetNumChans"), "GXSetNumChans(1)");
  EXPECT_EQ(rec.Count("GXSetChanMatColor"), 1);
  // With texturing off, a plain draw shows whether the pass left its second stage or its swap
  // table behind.
  glDisable(GL_TEXTURE_2D);
  DrawPoint();
  EXPECT_EQ(rec.Draws().back().state.numTevStages, 1);
  EXPECT_EQ(rec.Draws().back().state.tev[0].texSwap, 0) << "the default swap tables again";
}

}  // namespace
