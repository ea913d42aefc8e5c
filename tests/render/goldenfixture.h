// A graphics layer started headless over OpenGL on Mesa's software
// rasteriser, for scenes compared with the goldens under tests/render/golden/.
#pragma once

#include <cstdlib>
#include <vector>

#include "core/snipheap.h"
#include "host/gx/texcodec.h"
#include "host/gx/video.h"
#include "host/os.h"
#include "host/ostime.h"
#include "host/vi.h"
#include "render/gl/gl.h"
#include "tests/render/golden.h"
#include "tests/render/layerleftovers.h"

class GoldenTest : public testing::Test {
 protected:
  void SetUp() override {
    // The software rasteriser gives the same pixels everywhere at this width.
    setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
    Mem_InitCoreHeaps();
    host::SetManualClock(true);
    // BRISVANE_GOLDEN_WINDOW=1 shows each scene in a window for a second
    // (when a display exists); the comparison is the same.
    mWindow = std::getenv("BRISVANE_GOLDEN_WINDOW") != nullptr;
    host::SetHeadless(!mWindow);
    wiiglInit();
    ASSERT_TRUE(gx::Video_IsOpen()) << "no OpenGL context";
    glClearColor(0.1f, 0.12f, 0.16f, 1.0f);
    glClear(0);
  }
  void TearDown() override {
    PutBackWhatTheLayerStartKeeps();
    host::SetManualClock(false);
  }

  // Ends the frame and compares what the display copy holds.
  testing::AssertionResult Frame(const char* name) {
    wiiglSwapBuffers(false);
    if (mWindow) {
      VISetBlack(0);
      VIFlush();
      host::SetManualClock(false);
      for (int i = 0; i < 60; ++i) VIWaitForRetrace();
      host::SetManualClock(true);
    }
    std::vector<u8> rgba;
    u32 w = 0, h = 0;
    if (!gx::Video_ReadLastFrame(&rgba, &w, &h)) return testing::AssertionFailure() << "no frame";
    return MatchesGolden(name, rgba, w, h);
  }

  // Screen coordinates: x 0..640 right, y 0..480 up, depth -100..100.
  static void ScreenSpace() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 0, 480, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  static void Quad(f32 x0, f32 y0, f32 x1, f32 y1, f32 z = 0.0f, f32 s = 1.0f) {
    glBegin(GX_QUADS);
    glTexCoord2f(0, s);
    glVertex3f(x0, y0, z);
    glTexCoord2f(s, s);
    glVertex3f(x1, y0, z);
    glTexCoord2f(s, 0);
    glVertex3f(x1, y1, z);
    glTexCoord2f(0, 0);
    glVertex3f(x0, y1, z);
    glEnd();
  }

  // A block from the current heap, 32-byte aligned as GX wants texels.
  static u8* Block(u32 size) {
    void* p = _Mem_AllocAlign(size, ALIGN_32);
    EXPECT_NE(p, nullptr);
    return static_cast<u8*>(p);
  }

  // Binds name on the active stage with an image of RGBA8 texels (rows from
  // the top) encoded in format.
  static void Texture(u32 name, const std::vector<u8>& rgba, u32 width, u32 height, u32 format) {
    u8* texels = Block(gx::TexImageSize(width, height, format));
    gx::EncodeTexture(rgba.data(), width, height, format, texels);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, 0, width, height, 0, format, 0, texels);
  }

  bool mWindow = false;
};
