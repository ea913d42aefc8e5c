// The state block: capability switches, queries, the pipeline setters' GX
// traffic and the re-sending after the Home Button Menu.
#include <string>

#include "host/vi.h"
#include "tests/render/glfixture.h"

namespace {

struct CapabilityCase {
  u32 cap;
  const char* call;  // the GX call of the capability's group
  // Lighting counts 2 because the colour and alpha channels are set by separate calls.
  int callsPerChange;
};

// Each switch calls GX only when its value changes.
TEST_F(GLLayerTest, EnablingTwiceSendsGXOnce) {
  const CapabilityCase cases[] = {
      {GL_FOG, "GXSetFog", 1},           {GL_BLEND, "GXSetBlendMode", 1},  {GL_LOGIC_OP, "GXSetBlendMode", 1},
      {GL_DEPTH_TEST, "GXSetZMode", 1},  {GL_ALPHA_TEST, "GXSetAlphaCompare", 1},
      {GL_CULL_FACE, "GXSetCullMode", 1}, {GL_SCISSOR_TEST, "GXSetScissor", 1}, {GL_DITHER, "GXSetDither", 1},
      {GL_POLYGON_OFFSET, "GXSetZScaleOffset", 1}, {GL_LIGHTING, "GXSetChanCtrl", 2},
  };
  for (const CapabilityCase& c : cases) {
    SCOPED_TRACE(c.call);
    // Several rows watch the same call, such as blending and the logic operation, so the count has
    // to start again for each row.
    rec.Clear();
    glEnable(c.cap);
    glEnable(c.cap);
    EXPECT_EQ(rec.Count(c.call), c.callsPerChange);
    EXPECT_EQ(glIsEnabled(c.cap), 1);
    glDisable(c.cap);
    glDisable(c.cap);
    // The count runs on from the enables, so it covers two changes: 2 calls for most rows, 4 for
    // lighting. The repeated disable adds nothing.
    EXPECT_EQ(rec.Count(c.call), 2 * c.callsPerChange);
    EXPECT_EQ(glIsEnabled(c.cap), 0);
  }
}

// Lights and texture generation are kept outside what glIsEnabled reports, so it answers 0 even
// while they are on. The state block is read directly instead: light 3 is bit 1 << 3 = 8 of the
// mask.
TEST_F(GLLayerTest, IsEnabledAnswersFlagsButNotLightsOrTexgen) {
  glEnable(GL_LIGHT0 + 3);
  EXPECT_EQ(glIsEnabled(GL_LIGHT0 + 3), 0);
  EXPECT_NE(__gl.lightMask & 8u, 0u);
  glEnable(GL_TEXTURE_GEN);
  EXPECT_EQ(glIsEnabled(GL_TEXTURE_GEN), 0);
  EXPECT_NE(__gl.frameFlags & GL_FRAME_TEXGEN, 0u);
  glEnable(GL_LOGIC_OP);
  EXPECT_EQ(glIsEnabled(GL_LOGIC_OP), 1);
  glEnable(GL_TEXTURE_2D);
  EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), 1);
  rec.Clear();
  glEnable(38);  // not a capability
  glDisable(999);
  EXPECT_EQ(glIsEnabled(38), 0);
  EXPECT_TRUE(rec.Calls().empty());
}

TEST_F(GLLayerTest, QueriesWriteOnlyTheirKeys) {
  // A value no query here returns, so an unknown key that wrote anything would be noticed.
  s32 v = -7;
  glGetIntegerv(9, &v);
  EXPECT_EQ(v, -7);
  glGetIntegerv(GL_MAX_LIGHTS, &v);
  EXPECT_EQ(v, 8);
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &v);
  EXPECT_EQ(v, 3);
  f32 f = -7.0f;
  glGetFloatv(27, &f);
  EXPECT_EQ(f, -7.0f);

  // The scale is applied after the translation on the right-hand side, so it leaves the
  // translation column at (1, 2, 3). The query fills all sixteen values, ending with the row 0, 0,
  // 0, 1.
  glTranslatef(1, 2, 3);
  glScalef(2, 2, 2);
  f32 m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  EXPECT_EQ(m[3], 1.0f);  // translation in column 3 of the stored rows
  EXPECT_EQ(m[7], 2.0f);
  EXPECT_EQ(m[11], 3.0f);
  EXPECT_EQ(m[12], 0.0f);
  EXPECT_EQ(m[13], 0.0f);
  EXPECT_EQ(m[14], 0.0f);
  EXPECT_EQ(m[15], 1.0f);
}

// In a caster pass the switch is ignored but the choice of face is still recorded. It goes out as
// 0, no culling, because the switch is off; once the pass flag is gone, enabling sends 2, the back
// faces chosen meanwhile.
TEST_F(GLLayerTest, CullingSwitchesAreBlockedDuringTheShadowCasterPass) {
  __gl.frameFlags |= GL_FRAME_SHADOW_CASTER;
  glEnable(GL_CULL_FACE);
  EXPECT_EQ(glIsEnabled(GL_CULL_FACE), 0);
  EXPECT_EQ(rec.Count("GXSetCullMode"), 0);
  glCullFace(GX_CULL_BACK);  // not blocked
  EXPECT_EQ(rec.Last("GXSetCullMode"), "GXSetCullMode(0)");
  __gl.frameFlags &= ~GL_FRAME_SHADOW_CASTER;
  glEnable(GL_CULL_FACE);
  EXPECT_EQ(rec.Last("GXSetCullMode"), "GXSetCullMode(2)");
}

TEST_F(GLLayerTest, AlphaFunctionIsRecordedWhileTheTestIsOff) {
  glAlphaFunc(GX_GREATER, 0.5f);
  EXPECT_EQ(rec.Count("GXSetAlphaCompare"), 0);
  glEnable(GL_ALPHA_TEST);
  // The reference is held as a byte, 0.5 * 255 = 127.5 cut to 127, which is why the query returns
  // 127 / 255, about 0.498, and not 0.5.
  EXPECT_EQ(rec.Last("GXSetAlphaCompare"), "GXSetAlphaCompare(4, 127, 0, 4, 127)");
  EXPECT_EQ(rec.Last("GXSetZCompLoc"), "GXSetZCompLoc(0)");  // no early depth test under the alpha test
  f32 ref = 0;
  glGetFloatv(GL_ALPHA_TEST_REF, &ref);
  EXPECT_FLOAT_EQ(ref, 127.0f / 255.0f);
  glDisable(GL_ALPHA_TEST);
  // Off is sent as a comparison that passes everything (7, GX_ALWAYS), and the early depth test
  // comes back with it.
  EXPECT_EQ(rec.Last("GXSetAlphaCompare"), "GXSetAlphaCompare(7, 0, 0, 7, 0)");
  EXPECT_EQ(rec.Last("GXSetZCompLoc"), "GXSetZCompLoc(1)");
}

TEST_F(GLLayerTest, ColourBytesTruncateAndHoldToTheirRange) {
  // A negative fixed alpha means fully opaque here, unlike a negative colour component, which is
  // held to 0. The getter returns the number as given, not the truncated byte.
  glForceFixedAlphaEXT(-1.0f);
  EXPECT_EQ(__gl.fixedAlphaByte, 255);
  glForceFixedAlphaEXT(0.5f);
  EXPECT_EQ(__gl.fixedAlphaByte, 127);
  EXPECT_EQ(glGetFixedAlphaEXT(), 0.5f);
  glColor4f(2.0f, -1.0f, 0.999f, 0.5f);
  EXPECT_EQ(__gl.currentColor[0], 255);
  EXPECT_EQ(__gl.currentColor[1], 0);
  EXPECT_EQ(__gl.currentColor[2], 254);
  EXPECT_EQ(__gl.currentColor[3], 127);
}

// Blending takes precedence when both switches are on: the type goes from 2 (logic) to 1 (blend).
// The factors set while blending was off are remembered and appear in the first call; with both
// off, 1 and 0 are sent in their place.
TEST_F(GLLayerTest, BlendAndLogicOpShareOneCall) {
  glBlendFunc(GX_BL_SRCCLR, GX_BL_ONE);
  glBlendFunc(GX_BL_SRCCLR, GX_BL_ONE);
  EXPECT_EQ(rec.Count("GXSetBlendMode"), 0);  // blending is off
  glEnable(GL_LOGIC_OP);
  EXPECT_EQ(rec.Last("GXSetBlendMode"), "GXSetBlendMode(2, 2, 1, 5)");
  glEnable(GL_BLEND);
  EXPECT_EQ(rec.Last("GXSetBlendMode"), "GXSetBlendMode(1, 2, 1, 5)");
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  EXPECT_EQ(rec.Last("GXSetBlendMode"), "GXSetBlendMode(1, 4, 5, 5)");
  glDisable(GL_BLEND);
  glDisable(GL_LOGIC_OP);
  EXPECT_EQ(rec.Last("GXSetBlendMode"), "GXSetBlendMode(0, 1, 0, 5)");
}

// Mode 1 is translated to GX's 2, while 5 passes through unchanged. The rfind with position 0
// tests whether the text begins with that prefix. Repeating the same colour or using an unknown
// key sends nothing.
TEST_F(GLLayerTest, FogModeOneIsPerspectiveLinear) {
  glEnable(GL_FOG);
  glFogi(GL_FOG_MODE, 1);
  EXPECT_EQ(__gl.fogType, GX_FOG_PERSP_LIN);
  EXPECT_EQ(rec.Last("GXSetFog").rfind("GXSetFog(2, ", 0), 0u);
  glFogi(GL_FOG_MODE, 5);
  EXPECT_EQ(__gl.fogType, 5u);
  glFogf(GL_FOG_START, 10.0f);
  glFogf(GL_FOG_END, 400.0f);
  const f32 color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  glFogfv(GL_FOG_COLOR, color);
  EXPECT_EQ(rec.Last("GXSetFog"), "GXSetFog(5, 10, 400, 1, 1, 255, 127, 0, 255)");
  rec.Clear();
  glFogfv(GL_FOG_COLOR, color);
  glFogf(99, 3.0f);
  EXPECT_EQ(rec.Count("GXSetFog"), 0);
  glDisable(GL_FOG);
  EXPECT_EQ(rec.Last("GXSetFog").rfind("GXSetFog(0, ", 0), 0u);
}

TEST_F(GLLayerTest, DepthSettingsReachGXOnlyWithTheTestOn) {
  glDepthMask(0);
  glDepthFunc(GX_LEQUAL);
  EXPECT_EQ(rec.Count("GXSetZMode"), 0);
  glEnable(GL_DEPTH_TEST);
  // Both settings made while the test was off arrive together: comparison 3 is GX_LEQUAL and the
  // final 0 is the depth mask.
  EXPECT_EQ(rec.Last("GXSetZMode"), "GXSetZMode(1, 3, 0)");
  glEnable(GL_POLYGON_OFFSET);
  glPolygonOffset(5.0f, 0.0f);
  EXPECT_EQ(rec.Last("GXSetZScaleOffset"), "GXSetZScaleOffset(1, 0.001)");
  glDisable(GL_POLYGON_OFFSET);
  EXPECT_EQ(rec.Last("GXSetZScaleOffset"), "GXSetZScaleOffset(1, 0)");
}

TEST_F(GLLayerTest, ScissorBoxTakesATopLeftOriginAndFollowsTheViewportWhileOff) {
  glScissor(0, 0, 400, 400);
  // glScissor counts y from the bottom and the stored box from the top: 480 - 0 - 400 = 80. The
  // viewport's box is turned over the same way, 480 - 20 - 50 = 410.
  EXPECT_EQ(__gl.scissorBox[1], 80u);
  EXPECT_EQ(rec.Last("GXSetScissor"), "GXSetScissor(0, 0, 640, 480)");  // the viewport's box
  glEnable(GL_SCISSOR_TEST);
  EXPECT_EQ(rec.Last("GXSetScissor"), "GXSetScissor(0, 80, 400, 400)");
  glDisable(GL_SCISSOR_TEST);
  glViewport(10, 20, 100, 50);
  EXPECT_EQ(rec.Last("GXSetScissor"), "GXSetScissor(10, 410, 100, 50)");
}

TEST_F(GLLayerTest, HomeMenuResetResendsTheCachedSettings) {
  glEnable(GL_BLEND);
  glBlendFunc(GX_BL_ONE, GX_BL_ONE);
  glCullFace(GX_CULL_BACK);
  glEnable(GL_CULL_FACE);
  glAlphaFunc(GX_GEQUAL, 0.25f);
  glEnable(GL_ALPHA_TEST);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GX_LEQUAL);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0 + 1);
  // Drops the calls made by the setup above, so that index 0 is the first call of the reset. The
  // order of the list matters: it is compared call by call.
  rec.Clear();

  wiigl_HomeMenu_Reset();
  const std::string expected[] = {
      "GXSetAlphaCompare(6, 63, 0, 6, 63)",
      "GXSetBlendMode(1, 1, 1, 5)",
      "GXSetCopyClear(0, 0, 0, 0, 0xFFFFFF)",
      "GXSetColorUpdate(1)",
      "GXSetAlphaUpdate(1)",
      "GXSetCullMode(2)",
      "GXSetZCompLoc(0)",
      "GXSetZMode(1, 3, 1)",
      "GXSetDispCopyGamma(0)",
      "GXSetChanAmbColor(4, 0, 0, 0, 0)",
      "GXSetChanCtrl(0, 1, 0, 0, 2, 2, 1)",
      "GXSetChanCtrl(2, 0, 1, 1, 0, 0, 2)",
      "GXSetNumChans(1)",
      "GXSetNumIndStages(0)",
  };
  const auto& calls = rec.Calls();
  // The loop indexes as many calls as the list holds, so a shorter recording has to stop the test
  // first.
  ASSERT_GE(calls.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(calls[i], expected[i]) << "call " << i;
  EXPECT_EQ(rec.Count("GXSetTexCoordGen2"), 3);  // the three stages start again
  EXPECT_EQ(rec.Last("GXSetVtxAttrFmt"), "GXSetVtxAttrFmt(1, 5, 1, 4, 0)");

  // The matrices and vertex descriptors go to GX again at the next draw.
  rec.Clear();
  DrawPoint();
  EXPECT_EQ(rec.Count("GXSetProjection"), 1);
  EXPECT_EQ(rec.Count("GXLoadPosMtxImm"), 1);
  EXPECT_EQ(rec.Count("GXSetVtxDesc"), 3);
}

}  // namespace

namespace {

// Together with the two swaps of the start, the loop makes thirty. One is then left on the
// countdown, and the next swap brings it to 0.
TEST_F(GLLayerTest, TheScreenTurnsOnAtThe31stSwap) {
  // wiiglInit swapped twice to clear both external frame buffers.
  for (int swap = 3; swap <= 30; ++swap) wiiglSwapBuffers(false);
  EXPECT_EQ(__gl.blackCountdown, 1);
  wiiglSwapBuffers(false);
  EXPECT_EQ(__gl.blackCountdown, 0);
}

// The first swap has nothing drawn since the last one: the frame is copied, but the buffers do not
// change places. After a draw they do, and the swap clears the drawn flag so that the next frame
// starts without it.
TEST_F(GLLayerTest, FramesWithoutDrawingAreCopiedButNotShown) {
  void* drawn = __gl.xfbDrawn;
  wiiglSwapBuffers(false);
  EXPECT_EQ(__gl.xfbDrawn, drawn);
  EXPECT_EQ(rec.Count("GXCopyDisp"), 1);
  DrawPoint();
  wiiglSwapBuffers(false);
  EXPECT_EQ(__gl.xfbDisplayed, drawn);
  EXPECT_NE(__gl.xfbDrawn, drawn);
  EXPECT_EQ(__gl.frameFlags & GL_FRAME_DRAWN, 0u);
}

// Does the setup by hand because the TV format has to be chosen before wiiglInit, which the
// fixture already calls in SetUp. The format goes back to NTSC for later tests, and the back end
// is detached before the local recorder is destroyed.
TEST(GLRenderMode, EuropeanTvFormatsUseThePalMode) {
  Mem_InitCoreHeaps();
  host::SetManualClock(true);
  gx::Recorder rec;
  gx::SetBackend(&rec);
  host::SetTvFormat(VI_EURGB60);
  wiiglInit();
  EXPECT_EQ(wiiglGetRenderModePtr()->xfbHeight, 574);
  EXPECT_EQ(wiiglGetRenderModePtr()->efbHeight, 480);
  host::SetTvFormat(VI_NTSC);
  gx::SetBackend(nullptr);
  host::SetManualClock(false);
}

}  // namespace
