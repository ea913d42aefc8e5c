// Pictures of the frame-buffer effects and copies, drawn headless and
// compared with the goldens.
#include "host/gx/gx.h"
#include "render/gl/blur.h"
#include "tests/render/goldenfixture.h"

namespace {

class GoldenEffectTest : public GoldenTest {
 protected:
  // Bands of colour under a white square and a dark bar: something to copy,
  // tint and multiply.
  static void Scene() {
    ScreenSpace();
    const f32 bands[4][3] = {{0.9f, 0.2f, 0.2f}, {0.2f, 0.8f, 0.3f}, {0.2f, 0.4f, 0.95f}, {0.95f, 0.85f, 0.2f}};
    for (int i = 0; i < 4; ++i) {
      glColor4f(bands[i][0], bands[i][1], bands[i][2], 1.0f);
      Quad(160.0f * static_cast<f32>(i), 0, 160.0f * static_cast<f32>(i + 1), 480);
    }
    glColor4f(1, 1, 1, 1);
    Quad(220, 160, 420, 360);
    glColor4f(0.05f, 0.05f, 0.05f, 1);
    Quad(0, 400, 640, 430);
  }
};

TEST_F(GoldenEffectTest, TintedGrey) {
  Scene();
  glColor4f(1.0f, 0.85f, 0.6f, 1.0f);
  glFrameBufferEffectSetStrengthExt(0.7f);
  glFrameBufferEffectExt(GL_EFFECT_TINTED_GREY);
  EXPECT_TRUE(Frame("effect_tinted_grey"));
}

TEST_F(GoldenEffectTest, GelGradient) {
  Scene();
  glColor4f(1.0f, 0.45f, 0.2f, 1.0f);                    // the top of the gradient
  glFrameBufferEffectSetFadeColorExt(0.2f, 0.45f, 1.0f, 1.0f);  // the bottom
  glFrameBufferEffectSetStrengthExt(0.8f);
  glFrameBufferEffectExt(GL_EFFECT_GEL);
  EXPECT_TRUE(Frame("effect_gel"));
}

TEST_F(GoldenEffectTest, MotionBlurAfterEightFrames) {
  glSetMotionBlurExt(0.6f);
  // A square moving right leaves a fading trail of its earlier places.
  for (int frame = 0; frame < 8; ++frame) {
    ScreenSpace();
    glColor4f(1.0f, 0.9f, 0.3f, 1.0f);
    const f32 x = 60.0f + 60.0f * static_cast<f32>(frame);
    Quad(x, 180, x + 60, 300);
    if (frame < 7) wiiglSwapBuffers(false);
  }
  EXPECT_TRUE(Frame("effect_motion_blur"));
}

TEST_F(GoldenEffectTest, ClearWipesTheWholeFrameWhateverTheViewport) {
  Scene();
  glEnable(GL_DEPTH_TEST);
  glViewport(200, 150, 240, 180);
  glClearColor(0.35f, 0.1f, 0.45f, 1.0f);
  glClear(0);
  // Drawing still keeps to the viewport; the cleared depth lets it through.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor4f(0.9f, 0.9f, 0.2f, 1.0f);
  Quad(-0.5f, 0.25f, 0.75f, 1.5f, 0.9f);
  EXPECT_TRUE(Frame("clear"));
}

TEST_F(GoldenEffectTest, CopiesOfACornerKeepTheirOrientation) {
  ScreenSpace();
  // The bottom-left 160 x 128 corner: red bottom left, green top left, blue
  // bottom right, each at its own depth, and a white bar across the top.
  glEnable(GL_DEPTH_TEST);
  glColor4f(0.9f, 0.15f, 0.15f, 1);
  Quad(0, 0, 80, 64, 60);
  glColor4f(0.15f, 0.85f, 0.2f, 1);
  Quad(0, 64, 80, 128, 0);
  glColor4f(0.2f, 0.3f, 0.95f, 1);
  Quad(80, 0, 160, 64, -60);
  glColor4f(1, 1, 1, 1);
  Quad(0, 112, 160, 128, 90);
  glDisable(GL_DEPTH_TEST);

  // Copies as RGB565, intensity, 8-bit depth and, clearing the corner, RGBA8.
  const u32 formats[4] = {GX_TF_RGB565, GX_TF_IA8, GX_TF_Z8, GX_TF_RGBA8};
  for (u32 i = 0; i < 4; ++i) {
    glBindTexture(GL_TEXTURE_2D, 400 + i);
    glTexImage2D(GL_TEXTURE_2D, 0, 0, 160, 128, 0, GX_TF_RGBA8, 0, Block(160 * 128 * 4));
    glCopyTexImage2D(GL_TEXTURE_2D, 0, formats[i], 0, 0, 160, 128, i == 3 ? 1 : 0);
  }
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  glBindTexture(GL_TEXTURE_2D, 403);
  Quad(240, 200, 560, 456);  // twice the size, the right way up
  for (u32 i = 0; i < 3; ++i) {
    glBindTexture(GL_TEXTURE_2D, 400 + i);
    const f32 x = 200.0f + 145.0f * static_cast<f32>(i);
    Quad(x, 40, x + 130, 144);
  }
  EXPECT_TRUE(Frame("copy_corner"));
}

}  // namespace

namespace {

class GoldenBlurTest : public GoldenEffectTest {
 protected:
  // Copies that clear leave black, as on the console.
  void SetUp() override {
    GoldenEffectTest::SetUp();
    glClearColor(0, 0, 0, 0);
    glClear(0);
  }
  // Glow sources drawn into the 192 x 160 corner, blurred by the glow, then
  // the scene with the glow texture added over the whole screen.
  void GlowFrame(f32 strength) {
    glFrameBufferEffectExt(GL_EFFECT_GLOW_VIEWPORT);
    glClear(0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 0, 480, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1.0f, 0.8f, 0.3f, 1);
    Quad(250, 200, 390, 280);
    glColor4f(0.3f, 0.7f, 1.0f, 1);
    Quad(80, 60, 120, 420);
    glFrameBufferEffectSetStrengthExt(strength);
    glFrameBufferEffectExt(GL_EFFECT_GLOW);
    glFrameBufferEffectExt(GL_EFFECT_FULL_VIEWPORT);
    glClear(0);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.15f, 0.15f, 0.2f, 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -100, 100);
    Quad(0, 0, 1, 1);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GX_BL_ONE, GX_BL_ONE);
    glColor4f(1, 1, 1, 1);
    glFrameBufferEffectExt(GL_EFFECT_BIND_GLOW);
    // The glow texture is upright as copied: its first row is the top.
    Quad(0, 0, 1, 1);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
  }
};

TEST_F(GoldenBlurTest, BlurMixesWithTheSharpFrameBelowStrength04) {
  struct Case {
    f32 strength;
    const char* golden;
  } cases[] = {{0.2f, "effect_blur_02"}, {1.0f, "effect_blur_10"}};
  for (const Case& c : cases) {
    Scene();
    glFrameBufferEffectSetStrengthExt(c.strength);
    glFrameBufferEffectExt(GL_EFFECT_BLUR);
    EXPECT_TRUE(Frame(c.golden));
  }
}

TEST_F(GoldenBlurTest, BloomSpreadsTheBrightParts) {
  Scene();
  glColor4f(1, 1, 1, 1);
  glFrameBufferEffectSetStrengthExt(1.0f);
  glFrameBufferEffectExt(GL_EFFECT_BLOOM);
  EXPECT_TRUE(Frame("effect_bloom"));
}

TEST_F(GoldenBlurTest, GlowWithOneAndFourSteps) {
  GlowFrame(0.25f);
  EXPECT_TRUE(Frame("effect_glow_1"));
  GlowFrame(0.97f);
  EXPECT_TRUE(Frame("effect_glow_4"));
}

}  // namespace

namespace {

TEST_F(GoldenBlurTest, HeatDistortionShiftsTheFrameCopyInsideItsQuad) {
  Scene();
  glEffectCopyFrameBufferEXT();
  ScreenSpace();
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  for (int i = 0; i < 40; ++i) wglSetupIndirectTexturing();  // scrolled on a little
  // A tall quad across the band edges and the square's corner; opaque in its
  // middle, nearly clear at its corners.
  const f32 corners[12] = {120, 40, 0, 440, 40, 0, 440, 440, 0, 120, 440, 0};
  glEffectRenderHeatQuadEXT(corners, 0.0f);
  wglResetIndirectTexturing();
  wiigl_HomeMenu_Reset();
  EXPECT_TRUE(Frame("effect_heat"));
}

}  // namespace
