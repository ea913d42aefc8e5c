// Texture stages as GX receives them: the TEV setup of each look, the
// two-palette path, the swap tables, the movie mode and the shadow passes.
#include <cstring>

#include "host/gx/gxstate.h"
#include "tests/render/glfixture.h"

namespace {

alignas(32) u8 gPixels[64 * 64 * 4 + 1024];

class TextureStageTest : public GLLayerTest {
 protected:
  // Texturing on for the active stage with a 16 x 16 image of the format.
  void Texture(u32 name, u32 format) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, 0, 16, 16, 0, format, GL_TYPE_PALETTE, gPixels);
  }
  // A draw taking the current colour: an array draw without normals or colours.
  void DrawWithCurrentColor() {
    static f32 position[3] = {};
    glVertexPointer(3, GL_FLOAT_ELEMENTS, 0, position);
    glDrawArrays(GX_POINTS, 0, 1);
  }
  static const gx::TevStageState& Tev(u32 stage) { return gx::State().tev[stage]; }
  static std::string In(const u8* in) {
    return std::to_string(in[0]) + " " + std::to_string(in[1]) + " " + std::to_string(in[2]) + " " +
           std::to_string(in[3]);
  }
};

// What TEV stage 0 computes for each general look of an RGBA8 texture,
// drawn with the vertex colour (RASC, RASA) and with the current colour.
TEST_F(TextureStageTest, GeneralLooksTakeOneTevStage) {
  struct Case {
    u32 mode;
    bool currentColor;
    const char* colorIn;  // a, b, c, d
    const char* alphaIn;
  };
  const Case cases[] = {
      {GL_TEV_MODULATE, false, "15 8 10 15", "7 4 5 7"},  // texture x raster colour
      {GL_TEV_MODULATE, true, "15 8 6 15", "7 4 3 7"},    // texture x TEV register 2
      {GL_TEV_DECAL, false, "10 8 9 15", "7 7 7 5"},      // the GX preset
      {GL_TEV_BLEND, false, "10 12 8 15", "7 4 5 7"},
      {GL_TEV_REPLACE, false, "15 15 15 8", "7 7 7 4"},
      {GL_TEV_PASS_COLOR, false, "15 15 15 10", "7 7 7 5"},
      {GL_TEV_PASS_COLOR, true, "15 15 15 6", "7 7 7 3"},
  };
  Texture(99, GX_TF_RGBA8);
  for (const Case& c : cases) {
    glTexEnvi(0, 0, c.mode);
    if (c.currentColor)
      DrawWithCurrentColor();
    else
      DrawPoint();
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.currentColor ? " current colour" : ""));
    EXPECT_EQ(gx::State().numTevStages, 1);
    EXPECT_EQ(gx::State().numTexGens, 1);
    EXPECT_EQ(In(Tev(0).colorIn), c.colorIn);
    EXPECT_EQ(In(Tev(0).alphaIn), c.alphaIn);
    EXPECT_EQ(Tev(0).texMap, GX_TEXMAP0);
    EXPECT_EQ(Tev(0).channel, GX_COLOR0A0);
  }
}

TEST_F(TextureStageTest, LaterStagesTakeThePreviousResultAndStageZerosCoordinates) {
  Texture(99, GX_TF_RGBA8);
  glActiveTexture(1);
  Texture(98, GX_TF_I8);
  glActiveTexture(0);
  DrawPoint();
  // Stage 1's setup starts at TEV stage 4; the three between pass stage 0's
  // result on.
  EXPECT_EQ(gx::State().numTevStages, 5);
  EXPECT_EQ(gx::State().numTexGens, 2);
  for (u32 t = 1; t < 4; ++t) {
    EXPECT_EQ(In(Tev(t).colorIn), "15 15 15 0");
    EXPECT_EQ(In(Tev(t).alphaIn), "7 7 7 0");
    EXPECT_EQ(Tev(t).texMap, GX_TEXMAP_NULL);
  }
  EXPECT_EQ(In(Tev(4).colorIn), "15 8 0 15");  // texture x CPREV
  EXPECT_EQ(In(Tev(4).alphaIn), "7 4 0 7");
  EXPECT_EQ(Tev(4).texMap, GX_TEXMAP0 + 2);
  EXPECT_EQ(Tev(4).channel, GX_COLOR_NULL);
  const gx::TexGenState& gen = gx::State().texGens[1];
  EXPECT_EQ(gen.source, GX_TG_TEX0);
  EXPECT_EQ(gen.mtx, GX_TEXMTX0);
}

TEST_F(TextureStageTest, DefaultSwapTablesAreSentOnceForStageZero) {
  Texture(97, GX_TF_C8);
  DrawPoint();  // the palette tables
  rec.Clear();
  Texture(99, GX_TF_RGBA8);
  DrawPoint();
  DrawPoint();
  EXPECT_EQ(rec.Count("GXSetTevSwapModeTable"), 4);
  EXPECT_EQ(rec.Calls("GXSetTevSwapModeTable")[1], "GXSetTevSwapModeTable(1, 0, 0, 0, 3)");
}

TEST_F(TextureStageTest, MovieModeConvertsThreePlanesInFourStages) {
  for (u32 s = 0; s < 3; ++s) {
    glActiveTexture(s);
    Texture(90 + s, GX_TF_I8);
    glTexEnvi(0, 0, GL_TEV_YUV);
  }
  glActiveTexture(0);
  DrawPoint();
  const gx::GXState& g = gx::State();
  EXPECT_EQ(g.numTevStages, 4);
  EXPECT_EQ(g.numTexGens, 2);
  EXPECT_EQ(g.numChans, 0);
  // Signed 10-bit register 0 and the three konst colours.
  EXPECT_EQ(g.tevRegs[GX_TEVREG0].r, -90);
  EXPECT_EQ(g.tevRegs[GX_TEVREG0].b, -114);
  EXPECT_EQ(g.tevRegs[GX_TEVREG0].a, 135);
  EXPECT_EQ(g.kColors[0].b, 226);
  EXPECT_EQ(g.kColors[1].r, 179);
  EXPECT_EQ(g.kColors[2].g, 0);
  // U (map 2) and V (map 4) through coordinate 1, Y (map 0) through 0.
  EXPECT_EQ(Tev(0).texMap, 2);
  EXPECT_EQ(Tev(0).texCoord, 1);
  EXPECT_EQ(Tev(1).texMap, 4);
  EXPECT_EQ(Tev(2).texMap, 0);
  EXPECT_EQ(Tev(2).texCoord, 0);
  EXPECT_EQ(Tev(3).texMap, GX_TEXMAP_NULL);
  EXPECT_EQ(Tev(0).colorClamp, 0);
  EXPECT_EQ(Tev(0).alphaOp, GX_TEV_SUB);
  EXPECT_EQ(Tev(1).colorScale, GX_CS_SCALE_2);
  EXPECT_EQ(Tev(3).kcsel, GX_TEV_KCSEL_K2);
  EXPECT_TRUE(g.texMaps[4].loaded);
  EXPECT_EQ(g.texGens[0].mtx, GX_IDENTITY);
}

TEST_F(TextureStageTest, StageOneWithAMovieOnStageZeroUsesItsOwnCoordinate) {
  glActiveTexture(1);
  Texture(98, GX_TF_I8);
  glActiveTexture(0);
  DrawPoint();  // stage 1 now counts one generator
  glTexEnvi(0, 0, GL_TEV_YUV);
  rec.Clear();
  DrawPoint();
  EXPECT_EQ(rec.Calls("GXSetTexCoordGen2").back(), "GXSetTexCoordGen2(1, 0, 5, 31, 0, 125)");
}

TEST_F(TextureStageTest, ShadowCasterPassDrawsFlatColourWithoutTexture) {
  Texture(99, GX_TF_RGBA8);
  __gl.stages[0].flags |= GL_STAGE_SHADOW_CASTER;
  DrawPoint();
  EXPECT_EQ(gx::State().numTevStages, 1);
  EXPECT_EQ(gx::State().numTexGens, 0);
  EXPECT_EQ(Tev(0).texMap, GX_TEXMAP_NULL);
  EXPECT_EQ(Tev(0).channel, GX_COLOR0A0);
  EXPECT_EQ(In(Tev(0).colorIn), "15 15 15 10");
}

TEST_F(TextureStageTest, ShadowProjectionComparesTheRampWithTheDepthMap) {
  for (u32 s = 0; s < 2; ++s) {
    glActiveTexture(s);
    Texture(80 + s, GX_TF_I8);
    __gl.stages[s].flags |= GL_STAGE_SHADOW_PROJECTION;
  }
  glActiveTexture(0);
  glEnable(GL_TEXTURE_GEN);
  glColor4f(0, 0, 0, 0.25f);
  PSMTXIdentity(__gl.shadowLightView);
  PSMTXIdentity(__gl.shadowProjectOn);
  PSMTXIdentity(__gl.depthRamp);
  __gl.depthRamp[0][3] = 5.0f;
  PSMTXIdentity(__gl.lightPerspective);
  DrawPoint();
  DrawPoint();
  const gx::GXState& g = gx::State();
  EXPECT_EQ(g.numTevStages, 2);
  EXPECT_EQ(g.numTexGens, 2);
  EXPECT_EQ(Tev(1).colorOp, GX_TEV_COMP_R8_GT);
  EXPECT_EQ(Tev(1).alphaOp, GX_TEV_COMP_A8_GT);
  EXPECT_EQ(In(Tev(1).colorIn), "0 8 6 15");  // CPREV > TEXC ? C2 : 0
  EXPECT_EQ(Tev(1).texMap, 2);
  EXPECT_EQ(g.tevRegs[GX_TEVREG2].a, 63);  // the current colour
  EXPECT_EQ(g.texGens[0].source, GX_TG_POS);
  EXPECT_EQ(g.texGens[0].mtx, GX_TEXMTX4);
  EXPECT_EQ(g.texGens[1].mtx, GX_TEXMTX5);
  EXPECT_EQ(g.texMtx[(GX_TEXMTX4 - GX_TEXMTX0) / 3][0][3], 5.0f);
  // The shadow swap table replicates red; it is sent once.
  EXPECT_EQ(rec.Calls("GXSetTevSwapModeTable"), std::vector<std::string>{"GXSetTevSwapModeTable(3, 0, 0, 0, 0)"});
  EXPECT_EQ(Tev(2).texSwap, GX_TEV_SWAP3);
}

TEST_F(TextureStageTest, PalettisedLooks) {
  struct Case {
    u32 mode;
    bool currentColor;
    u8 tevStages;
  };
  // With the current colour the konst colours carry it: no third stage.
  const Case cases[] = {{GL_TEV_MODULATE, true, 2}, {GL_TEV_MODULATE, false, 3}, {GL_TEV_DECAL, false, 0},
                        {GL_TEV_BLEND, false, 0},   {GL_TEV_REPLACE, false, 2},  {GL_TEV_PASS_COLOR, false, 1},
                        {GL_TEV_INTENSITY_ALPHA, false, 1}};
  Texture(97, GX_TF_C8);
  for (const Case& c : cases) {
    glTexEnvi(0, 0, c.mode);
    if (c.currentColor)
      DrawWithCurrentColor();
    else
      DrawPoint();
    EXPECT_EQ(gx::State().numTevStages, c.tevStages) << "mode " << c.mode;
    EXPECT_EQ(gx::State().numTexGens, 1) << "mode " << c.mode;
  }
  // Two palettes over the same indices, on maps 0 and 1.
  EXPECT_EQ(gx::State().texMaps[1].obj.tlut, 1);
  EXPECT_EQ(rec.Count("GXSetTevSwapModeTable"), 4);  // the palette tables, sent once
}

TEST_F(TextureStageTest, PalettisedModulateCarriesTheCurrentColourInItsKonstColours) {
  Texture(97, GX_TF_C8);
  glColor4f(1.0f, 0.5f, 0.25f, 0.75f);
  DrawWithCurrentColor();
  const gx::GXState& g = gx::State();
  EXPECT_EQ(g.kColors[0].r, 255);
  EXPECT_EQ(g.kColors[0].g, 127);
  EXPECT_EQ(g.kColors[0].b, 0);
  EXPECT_EQ(g.kColors[1].b, 63);
  EXPECT_EQ(g.kColors[1].a, 191);
  EXPECT_EQ(Tev(0).texSwap, GX_TEV_SWAP1);  // red and green of the first palette
  EXPECT_EQ(Tev(1).texSwap, GX_TEV_SWAP2);  // blue and alpha of the second
  EXPECT_EQ(Tev(1).texMap, 1);
}

TEST_F(TextureStageTest, PalettisedReplaceMasksTheHalvesWithTheColourMaskPalette) {
  Texture(97, GX_TF_C8);
  glColor4f(0.2f, 0.2f, 0.2f, 1.0f);
  DrawWithCurrentColor();  // modulate: the konst colours hold the colour
  glTexEnvi(0, 0, GL_TEV_REPLACE);
  DrawPoint();
  const gx::GXState& g = gx::State();
  EXPECT_EQ(g.kColors[0].r, 255);
  EXPECT_EQ(g.kColors[0].b, 0);
  EXPECT_EQ(g.kColors[1].g, 0);
  EXPECT_EQ(g.kColors[1].b, 255);
  EXPECT_EQ(In(Tev(0).colorIn), "15 8 14 15");
  EXPECT_EQ(In(Tev(1).colorIn), "15 8 14 0");
}

TEST_F(TextureStageTest, IntensityAlphaReadsThePaletteThroughSwapTableTwo) {
  Texture(97, GX_TF_C8);
  glTexEnvi(0, 0, GL_TEV_INTENSITY_ALPHA);
  DrawPoint();
  EXPECT_EQ(Tev(0).texSwap, GX_TEV_SWAP2);
  EXPECT_EQ(In(Tev(0).colorIn), "10 15 9 15");
  EXPECT_EQ(In(Tev(0).alphaIn), "5 7 4 7");
}

}  // namespace
