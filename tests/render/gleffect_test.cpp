// Frame-buffer effects as GX receives them: the effect textures, the
// dispatcher's copies and bindings, the once-a-frame acquire, the tinted
// grey copy, the gel, the motion blur and glClear.
#include <cstdio>

#include "render/gl/texobj.h"
#include "tests/render/glfixture.h"

namespace {

// The text lives in one static buffer, so a second call overwrites the first result; compare it
// before calling again. With no texture bound the answer is "999", which matches no row of the
// tables here.
const char* Bound() {
  static char text[16];
  std::snprintf(text, sizeof text, "%u", __gl.boundTexture != nullptr ? __gl.boundTexture->name : 999u);
  return text;
}

// Looks each texture up by its number and checks the object behind it. A missing object ends the
// test at the ASSERT, because the lines after it read through the pointer.
TEST_F(GLLayerTest, EffectTexturesHaveTheirImagesAndSizes) {
  struct Case {
    u32 name, width, height, format;
  };
  const Case cases[] = {{1, 640, 480, GX_TF_RGBA8},
                        {2, 640, 480, GX_TF_RGBA8},
                        {5, 192, 160, GX_TF_RGB565},
                        {6, 192, 160, GX_TF_RGBA8},
                        {7, 160, 128, GX_TF_RGBA8}};
  for (const Case& c : cases) {
    const TextureObject_t* obj = _glTextureManager_Find(c.name);
    ASSERT_NE(obj, nullptr) << c.name;
    EXPECT_NE(obj->image, nullptr) << c.name;
    EXPECT_EQ(obj->width, c.width) << c.name;
    EXPECT_EQ(obj->height, c.height) << c.name;
    EXPECT_EQ(obj->format, c.format) << c.name;
    EXPECT_EQ(obj->wrapS, GX_CLAMP) << c.name;
    EXPECT_EQ(obj->minFilter, GX_LINEAR) << c.name;
  }
  // One full-screen RGBA8 image: 640 * 480 texels * 4 bytes = 1228800.
  EXPECT_EQ(__gl.effectTextureSize, 1228800u);
  EXPECT_EQ(pEffectTextureObject, _glTextureManager_Find(1));
}

// Each code's binding, copy rectangle (top-left origin) and viewport.
TEST_F(GLLayerTest, TheDispatcherBindsCopiesAndSetsViewports) {
  struct Case {
    u32 code;
    const char* bound;
    const char* copySrc;  // "" for no copy
    const char* copyDst;
    const char* copy;     // the clear argument
  };
  // The small copies start at row 320 because they take the bottom left corner of a 480-line
  // frame: 480 - 160 = 320. The third destination argument is the texture format, 4 for RGB565 and
  // 6 for RGBA8, and agrees with the formats of textures 5 and 6. Codes 11, 18 and 20 bind a
  // texture without copying.
  const Case cases[] = {
      {10, "1", "GXSetTexCopySrc(0, 0, 640, 480)", "GXSetTexCopyDst(640, 480, 6, 0)", " 0)"},
      {11, "1", "", "", ""},
      {18, "5", "", "", ""},
      {17, "5", "GXSetTexCopySrc(0, 320, 192, 160)", "GXSetTexCopyDst(192, 160, 4, 0)", " 0)"},
      {19, "6", "GXSetTexCopySrc(0, 320, 192, 160)", "GXSetTexCopyDst(192, 160, 6, 0)", " 1)"},
      {20, "6", "", "", ""},
  };
  for (const Case& c : cases) {
    // Without this a row that expects no copy would find the copy of the row before it; Last gives
    // an empty string when the call was not recorded.
    rec.Clear();
    glFrameBufferEffectExt(static_cast<GL_EFFECT_e>(c.code));
    SCOPED_TRACE(testing::Message() << "code " << c.code);
    EXPECT_STREQ(Bound(), c.bound);
    EXPECT_EQ(rec.Last("GXSetTexCopySrc"), c.copySrc);
    EXPECT_EQ(rec.Last("GXSetTexCopyDst"), c.copyDst);
    const std::string copy = rec.Last("GXCopyTex");
    // The image address comes first in the call and differs from run to run, so the last three
    // characters alone are compared, as in " 0)". The empty case is split off because size() - 3
    // would wrap round on an empty string and substr would throw.
    EXPECT_EQ(copy.empty() ? "" : copy.substr(copy.size() - 3), c.copy);
  }
  // The glow viewport is the same 192 by 160 corner that codes 17 and 19 copy from, so what is
  // drawn in it is what they pick up.
  glFrameBufferEffectExt(GL_EFFECT_GLOW_VIEWPORT);
  EXPECT_EQ(rec.Last("GXSetViewport"), "GXSetViewport(0, 320, 192, 160, 0, 1)");
  glFrameBufferEffectExt(GL_EFFECT_FULL_VIEWPORT);
  EXPECT_EQ(rec.Last("GXSetViewport"), "GXSetViewport(0, 0, 640, 480, 0, 1)");
  rec.Clear();
  // A zero strength silences some effects by itself, as the tinted grey and gel tests show. At
  // full strength, silence means that these codes do nothing.
  glFrameBufferEffectSetStrengthExt(1.0f);
  for (u32 code : {0u, 3u, 4u, 6u, 7u, 9u, 21u, 1000u}) glFrameBufferEffectExt(static_cast<GL_EFFECT_e>(code));
  EXPECT_TRUE(rec.Calls().empty());
}

// Both effects are called between one glBegin and glEnd, so their vertices land in a single batch.
// Each adds two quads, the first moved by minus the strength and the second by plus it: 2 effects
// * 2 quads * 4 vertices = 16.
TEST_F(GLLayerTest, ShiftedQuadsMoveTheirTextureCoordinates) {
  glFrameBufferEffectSetStrengthExt(0.25f);
  glBegin(GX_QUADS);
  glFrameBufferEffectExt(GL_EFFECT_SHIFT_S);
  glFrameBufferEffectExt(GL_EFFECT_SHIFT_T);
  glEnd();
  ASSERT_EQ(rec.Draws().size(), 1u);
  const gx::DrawBatch& v = rec.Draws()[0].batch;
  ASSERT_EQ(v.Count(), 16u);
  EXPECT_EQ(v.At(0).pos[0], 0.0f);
  EXPECT_EQ(v.At(0).pos[1], 1.0f);
  EXPECT_EQ(v.At(0).tex[0][0], -0.25f);  // vertex (0, 1), coordinates (0, 0) shifted left
  EXPECT_EQ(v.At(2).tex[0][0], 0.75f);   // vertex (1, 0), coordinates (1, 1)
  EXPECT_EQ(v.At(4).tex[0][0], 0.25f);
  // Vertex 9 is the second corner of the third quad: t = 1 - 0.25 = 0.75. Vertex 13 is the same
  // corner of the fourth quad, 1 + 0.25 = 1.25, with s untouched.
  EXPECT_EQ(v.At(9).tex[0][1], 0.75f);   // vertex (0, 0), coordinates (0, 1) shifted up
  EXPECT_EQ(v.At(13).tex[0][1], 1.25f);
  EXPECT_EQ(v.At(13).tex[0][0], 0.0f);
}

// The counts add up over the test. Two acquires make one copy, the reset lets the next acquire
// copy again (2), and the plain copy function ignores that bookkeeping and copies on both calls
// (4).
TEST_F(GLLayerTest, TheFrameIsAcquiredOnceAFrame) {
  glEffectAcquireFameBufferEXT();
  glEffectAcquireFameBufferEXT();
  EXPECT_EQ(rec.Count("GXCopyTex"), 1);
  EXPECT_STREQ(Bound(), "1");
  glEffectResetFrameBufferEXT();
  glEffectAcquireFameBufferEXT();
  EXPECT_EQ(rec.Count("GXCopyTex"), 2);
  glEffectCopyFrameBufferEXT();
  glEffectCopyFrameBufferEXT();
  EXPECT_EQ(rec.Count("GXCopyTex"), 4);
  rec.Clear();
  wglCopyToEffectBuffer();
  EXPECT_EQ(rec.Last("GXSetTexCopyDst"), "GXSetTexCopyDst(640, 480, 6, 0)");
  EXPECT_EQ(rec.Count("GXInvalidateTexAll"), 1);
}

TEST_F(GLLayerTest, TintedGreyCopiesAnIntensityImageAndDrawsItTinted) {
  glColor4f(1.0f, 0.5f, 0.0f, 1.0f);
  // 0.002 * 255 = 0.51, which truncates to 0. An effect that would be invisible has to return
  // before its frame copy, so not one GX call is expected.
  glFrameBufferEffectSetStrengthExt(0.002f);  // alpha byte 0
  glFrameBufferEffectExt(GL_EFFECT_TINTED_GREY);
  EXPECT_TRUE(rec.Calls().empty());

  // Switched on beforehand so that the restoring can be seen: the effect draws with depth writes
  // off, and the last GXSetZMode must bring this setting back.
  glEnable(GL_DEPTH_TEST);
  glFrameBufferEffectSetStrengthExt(0.5f);
  rec.Clear();
  glFrameBufferEffectExt(GL_EFFECT_TINTED_GREY);
  EXPECT_EQ(rec.Last("GXSetTexCopyDst"), "GXSetTexCopyDst(640, 480, 3, 0)");
  ASSERT_EQ(rec.Draws().size(), 1u);
  const gx::Recorder::RecordedDraw& draw = rec.Draws()[0];
  EXPECT_EQ(draw.batch.primitive, GX_TRIANGLESTRIP);
  const u8* c = draw.batch.At(3).clr[0];
  // The colour comes from glColor4f, with 0.5 * 255 = 127.5 cut to 127, but the alpha comes from
  // the strength, also 127, and not from the colour's own alpha of 1.
  EXPECT_EQ((std::vector<int>{c[0], c[1], c[2], c[3]}), (std::vector<int>{255, 127, 0, 127}));
  EXPECT_EQ(draw.state.blendType, GX_BM_BLEND);
  EXPECT_EQ(draw.state.zUpdate, 0);
  EXPECT_EQ(draw.state.texMaps[0].obj.image, _glTextureManager_Find(1)->image);
  // Everything as it was.
  EXPECT_EQ(rec.Last("GXSetBlendMode"), "GXSetBlendMode(0, 1, 0, 5)");
  EXPECT_EQ(rec.Last("GXSetZMode"), "GXSetZMode(1, 1, 1)");
  EXPECT_EQ(__gl.texturingEnabled, 0);
  EXPECT_EQ(__gl.currentColor[1], 127);
  // Still the caller's alpha of 255, not the 127 the effect drew with. The matrix stacks must
  // likewise be back at their bottom entry, or repeated effects would fill them.
  EXPECT_EQ(__gl.currentColor[3], 255);
  EXPECT_EQ(__gl.modelView->top, 0);
  EXPECT_EQ(__gl.projection->top, 0);
}

TEST_F(GLLayerTest, GelMultipliesTheFrameByAGradientThenVeilsIt) {
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  glFrameBufferEffectSetFadeColorExt(0.0f, 0.0f, 1.0f, 1.0f);
  glFrameBufferEffectSetStrengthExt(0.0f);
  glFrameBufferEffectExt(GL_EFFECT_GEL);
  EXPECT_TRUE(rec.Calls().empty());

  glFrameBufferEffectSetStrengthExt(1.0f);
  glFrameBufferEffectExt(GL_EFFECT_GEL);
  ASSERT_EQ(rec.Draws().size(), 2u);
  const auto& gradient = rec.Draws()[0];
  // As a source factor this value stands for the colour already in the frame, and with a zero
  // destination factor the result is gradient * frame. Under the red top edge a frame colour of
  // (200, 100, 50) becomes (200, 0, 0).
  EXPECT_EQ(gradient.state.blendSrc, GX_BL_SRCCLR);  // the frame colour
  EXPECT_EQ(gradient.state.blendDst, GX_BL_ZERO);
  // The gradient runs from the fade colour at the bottom to the current colour at the top; at
  // strength 1 both arrive unmixed.
  const u8* bottom = gradient.batch.At(0).clr[0];
  const u8* top = gradient.batch.At(2).clr[0];
  EXPECT_EQ((std::vector<int>{bottom[0], bottom[1], bottom[2], bottom[3]}), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ((std::vector<int>{top[0], top[1], top[2], top[3]}), (std::vector<int>{255, 0, 0, 255}));
  const auto& veil = rec.Draws()[1];
  EXPECT_EQ(veil.state.blendSrc, GX_BL_SRCALPHA);
  EXPECT_EQ(veil.state.numTevStages, 1);
  const u8* grey = veil.batch.At(0).clr[0];
  EXPECT_EQ((std::vector<int>{grey[0], grey[3]}), (std::vector<int>{240, 64}));
  // The veil's alpha of 64 also goes out as the fixed alpha for this draw. The byte in the layer's
  // state must be 255 again afterwards, or later draws would inherit the veil's alpha.
  EXPECT_EQ(veil.state.tevRegs[GX_TEVREG2].a, 64);  // the fixed alpha while veiling
  EXPECT_EQ(__gl.fixedAlphaByte, 255);
}

TEST_F(GLLayerTest, GelTowardsWhiteWithTheStrength) {
  glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
  glFrameBufferEffectSetFadeColorExt(0.0f, 1.0f, 0.0f, 1.0f);
  // At half strength the black top colour is moved halfway to white: 255 * (1 - 0.5) = 127.5, cut
  // to 127. The alpha is the strength as a byte, also 127.
  glFrameBufferEffect_Gel(0.5f, 0, 0, 0, 0, 255, 0);
  const u8* top = rec.Draws()[0].batch.At(2).clr[0];
  EXPECT_EQ((std::vector<int>{top[0], top[1], top[2], top[3]}), (std::vector<int>{127, 127, 127, 127}));
}

// Follows the blur through its states: off, first frame with no history, then a blend and a new
// record at each swap. Texture 2 holds the history, apart from texture 1 that the other
// full-screen effects use.
TEST_F(GLLayerTest, MotionBlurRecordsFirstThenBlendsEachFrameWithTheLast) {
  glSetMotionBlurExt(0.0f);
  wiiglSwapBuffers(false);
  EXPECT_EQ(rec.Count("GXCopyTex"), 0);

  glSetMotionBlurExt(0.5f);
  // The strength is not simply scaled by 255, which would give 127.
  EXPECT_EQ(__gl.motionBlurAlpha, 116u);
  rec.Clear();
  wiiglSwapBuffers(false);  // records only
  EXPECT_EQ(rec.Count("GXCopyTex"), 1);
  EXPECT_TRUE(rec.Draws().empty());
  char history[64];
  // The closing 0 is the clear argument: recording the history must leave the frame standing,
  // since it has yet to go to the display.
  std::snprintf(history, sizeof history, "GXCopyTex(%p, 0)", _glTextureManager_Find(2)->image);
  EXPECT_EQ(rec.Last("GXCopyTex"), history);
  rec.Clear();
  wiiglSwapBuffers(false);  // blends the last frame in, then records
  ASSERT_EQ(rec.Draws().size(), 1u);
  EXPECT_EQ(rec.Draws()[0].batch.At(0).clr[0][3], 116);
  EXPECT_EQ(rec.Draws()[0].state.texMaps[0].obj.image, _glTextureManager_Find(2)->image);
  EXPECT_EQ(rec.Count("GXCopyTex"), 1);
  // The Home Button Menu's frames are drawn outside the layer: no blur.
  rec.Clear();
  wiiglSwapBuffers(true);
  EXPECT_EQ(rec.Count("GXCopyTex"), 0);

  // Strengths outside 0 to 1 are held to the ends of the byte range.
  glSetMotionBlurExt(-1.0f);
  EXPECT_EQ(__gl.motionBlurAlpha, 0u);
  glSetMotionBlurExt(2.0f);
  EXPECT_EQ(__gl.motionBlurAlpha, 255u);
}

// The clear is done by a texture copy with its clear argument set and a destination of 0 by 0.
// Neither the empty mask nor the small viewport narrows it: the source is still the full 640 by
// 480.
TEST_F(GLLayerTest, ClearCopiesNothingAndClearsTheWholeFrameAnyway) {
  glViewport(10, 10, 100, 100);
  glClear(0);
  EXPECT_EQ(rec.Last("GXSetTexCopySrc"), "GXSetTexCopySrc(0, 0, 640, 480)");
  EXPECT_EQ(rec.Last("GXSetTexCopyDst"), "GXSetTexCopyDst(0, 0, 6, 0)");
  const std::string copy = rec.Last("GXCopyTex");
  EXPECT_EQ(copy.substr(copy.size() - 3), " 1)");
}

}  // namespace
