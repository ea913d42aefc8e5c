// Pictures of the graphics layer drawn headless through OpenGL on Mesa's
// software rasteriser, compared with the checked-in goldens.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/gx/gxmtx.h"
#include "host/gx/texcodec.h"
#include "tests/render/goldenfixture.h"

namespace {

// Red and green gradients, a blue checker and an alpha ramp from the left
// edge: every channel varies, so a wrongly decoded one shows.
std::vector<u8> TestPattern(u32 size) {
  std::vector<u8> rgba(size * size * 4);
  for (u32 y = 0; y < size; ++y) {
    for (u32 x = 0; x < size; ++x) {
      u8* p = &rgba[(y * size + x) * 4];
      p[0] = static_cast<u8>(x * 255 / (size - 1));
      p[1] = static_cast<u8>(y * 255 / (size - 1));
      p[2] = ((x / 4 + y / 4) & 1) ? 255 : 40;
      p[3] = static_cast<u8>(x < size / 4 ? 64 : 255);
    }
  }
  return rgba;
}

TEST_F(GoldenTest, ClearedViewports) {
  ScreenSpace();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  // Viewports have a bottom-left origin: the orange box sits low on the left.
  glViewport(40, 30, 320, 240);
  glColor4f(1.0f, 0.5f, 0.0f, 1.0f);
  Quad(0, 0, 1, 1);
  glViewport(400, 300, 200, 150);
  glColor4f(0.2f, 0.8f, 0.3f, 1.0f);
  Quad(0, 0, 1, 1);
  glColor4f(1, 1, 1, 1);
  Quad(0.25f, 0.25f, 0.5f, 0.5f);
  EXPECT_TRUE(Frame("cleared_viewports"));
}

TEST_F(GoldenTest, ImmediateModePrimitives) {
  ScreenSpace();
  glEnable(GL_DEPTH_TEST);
  // Quads with a colour per corner; the nearer one covers the farther.
  glBegin(GX_QUADS);
  glColor4f(1, 0, 0, 1);
  glVertex3f(40, 260, -10);
  glColor4f(0, 1, 0, 1);
  glVertex3f(260, 260, -10);
  glColor4f(0, 0, 1, 1);
  glVertex3f(260, 440, -10);
  glColor4f(1, 1, 1, 1);
  glVertex3f(40, 440, -10);
  glEnd();
  glColor4f(0.9f, 0.9f, 0.2f, 1);
  Quad(180, 200, 320, 320, 20);   // nearer
  glColor4f(0.3f, 0.3f, 0.9f, 1);
  Quad(200, 300, 340, 400, -50);  // farther: hidden where they overlap
  // A strip band and a fan disc.
  glBegin(GX_TRIANGLESTRIP);
  for (int i = 0; i <= 12; ++i) {
    const f32 x = 380.0f + 20.0f * static_cast<f32>(i);
    glColor4f(static_cast<f32>(i) / 12.0f, 0.4f, 1.0f - static_cast<f32>(i) / 12.0f, 1);
    glVertex3f(x, 60.0f + (i & 1 ? 40.0f : 0.0f), 0);
    glVertex3f(x, 160.0f + (i & 1 ? 40.0f : 0.0f), 0);
  }
  glEnd();
  glBegin(GX_TRIANGLEFAN);
  glColor4f(1, 1, 1, 1);
  glVertex3f(150, 120, 0);
  for (int i = 0; i <= 24; ++i) {
    const f32 a = static_cast<f32>(i) * 6.2831853f / 24.0f;
    glColor4f(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a), 0.5f, 1);
    glVertex3f(150.0f + 90.0f * std::cos(a), 120.0f + 90.0f * std::sin(a), 0);
  }
  glEnd();
  glBegin(GX_LINES);
  glColor4f(1, 1, 1, 1);
  glVertex3f(380, 260, 0);
  glVertex3f(620, 440, 0);
  glEnd();
  glBegin(GX_POINTS);
  for (int i = 0; i < 10; ++i) glVertex3f(400.0f + 20.0f * static_cast<f32>(i), 420, 0);
  glEnd();
  EXPECT_TRUE(Frame("immediate_primitives"));
}

TEST_F(GoldenTest, VertexArrays) {
  ScreenSpace();
  // Two quads from a colour array, then an indexed strip in the current colour.
  static const GXVec3 positions[] = {{40, 40, 0},   {200, 40, 0},  {200, 200, 0}, {40, 200, 0},
                                     {240, 40, 0},  {400, 40, 0},  {400, 200, 0}, {240, 200, 0},
                                     {440, 40, 0},  {600, 40, 0},  {440, 120, 0}, {600, 120, 0},
                                     {440, 200, 0}, {600, 200, 0}};
  static const u8 colors[][4] = {{255, 0, 0, 255},   {255, 255, 0, 255}, {0, 255, 0, 255},   {0, 0, 255, 255},
                                 {255, 0, 255, 255}, {0, 255, 255, 255}, {255, 255, 255, 255}, {40, 40, 40, 255}};
  glVertexPointer(3, GL_FLOAT_ELEMENTS, 0, positions);
  glColorPointer(4, 0, 0, colors);
  glEnableClientState(GL_COLOR_ARRAY);
  glDrawArrays(GX_QUADS, 0, 8);
  glDisableClientState(GL_COLOR_ARRAY);
  static const be_u16 strip[] = {8, 9, 10, 11, 12, 13};
  glColor4f(0.9f, 0.6f, 0.1f, 1.0f);
  glDrawElements(GX_TRIANGLESTRIP, 6, 0, strip);

  // Lit quads: normals turned away from the light get darker.
  static GXVec3 litPositions[6][4];
  static GXVec3 litNormals[6][4];
  for (int q = 0; q < 6; ++q) {
    const f32 x0 = 40.0f + 95.0f * static_cast<f32>(q);
    const f32 a = static_cast<f32>(q) * 0.3f;
    const f32 corners[4][2] = {{x0, 260}, {x0 + 80, 260}, {x0 + 80, 420}, {x0, 420}};
    for (int c = 0; c < 4; ++c) {
      litPositions[q][c] = GXVec3{corners[c][0], corners[c][1], 0};
      litNormals[q][c] = GXVec3{std::sin(a), 0, std::cos(a)};
    }
  }
  const f32 ambient[4] = {0.15f, 0.15f, 0.2f, 1.0f};
  const f32 white[4] = {1, 1, 1, 1};
  const f32 material[4] = {0.9f, 0.7f, 0.5f, 1.0f};
  // A point light far in front of the screen, unattenuated.
  const f32 position[4] = {320, 340, 2000, 1};
  const f32 one = 1.0f;
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, material);
  glLightfv(0, GL_DIFFUSE, white);
  glLightfv(0, GL_CONSTANT_ATTENUATION, &one);
  glLightfv(0, GL_POSITION, position);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glVertexPointer(3, GL_FLOAT_ELEMENTS, 0, litPositions);
  glNormalPointer(GL_FLOAT_ELEMENTS, 0, litNormals);
  glEnableClientState(GL_NORMAL_ARRAY);
  glDrawArrays(GX_QUADS, 0, 24);
  glDisable(GL_LIGHTING);
  EXPECT_TRUE(Frame("vertex_arrays"));
}

TEST_F(GoldenTest, TextureFormats) {
  ScreenSpace();
  constexpr u32 kSize = 32;
  const std::vector<u8> pattern = TestPattern(kSize);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  const u32 formats[] = {GX_TF_I8, GX_TF_IA8, GX_TF_RGB565, GX_TF_RGB5A3, GX_TF_RGBA8, GX_TF_CMPR, GX_TF_C8};
  for (u32 i = 0; i < std::size(formats); ++i) {
    const u32 format = formats[i];
    glBindTexture(GL_TEXTURE_2D, 100 + i);
    if (format == GX_TF_C8) {
      // 32-bit colours in two palettes: red and green, then blue and alpha.
      u8* texels = Block(kSize * kSize + 1024);
      std::vector<u8> indices(kSize * kSize);
      for (u32 t = 0; t < kSize * kSize; ++t) indices[t] = static_cast<u8>((t % kSize) * 8 + (t / kSize) / 4);
      gx::EncodeIndexed(indices.data(), kSize, kSize, GX_TF_C8, texels);
      u8* palette = texels + kSize * kSize;
      for (u32 e = 0; e < 256; ++e) {
        const u8 r = static_cast<u8>(e), g = static_cast<u8>((e * 7) & 255), b = static_cast<u8>(255 - e);
        const u8 a = e < 32 ? 96 : 255;
        palette[2 * e] = g;
        palette[2 * e + 1] = r;
        palette[512 + 2 * e] = a;
        palette[512 + 2 * e + 1] = b;
      }
      glTexImage2D(GL_TEXTURE_2D, 0, 0, kSize, kSize, 0, GX_TF_C8, GL_TYPE_PALETTE, texels);
    } else {
      u8* texels = Block(gx::TexImageSize(kSize, kSize, format));
      gx::EncodeTexture(pattern.data(), kSize, kSize, format, texels);
      if (format == GX_TF_CMPR)
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, 0, kSize, kSize, 0, gx::TexImageSize(kSize, kSize, format), texels);
      else
        glTexImage2D(GL_TEXTURE_2D, 0, 0, kSize, kSize, 0, format, 0, texels);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, i % 2 ? GX_LINEAR : GX_NEAR);
    const f32 x = 20.0f + 155.0f * static_cast<f32>(i % 4);
    const f32 y = i < 4 ? 250.0f : 30.0f;
    glColor4f(1, 1, 1, 1);
    Quad(x, y, x + 140, y + 200, 0, i == 4 ? 2.0f : 1.0f);  // RGBA8 repeats twice
  }
  // The modulate look: the texture times the colour.
  glBindTexture(GL_TEXTURE_2D, 104);
  glColor4f(1.0f, 0.5f, 0.25f, 1.0f);
  Quad(485, 30, 625, 230);
  EXPECT_TRUE(Frame("texture_formats"));
}

// An image followed by further mip levels: a texture drawn smaller than its
// texels samples the level its size calls for. Each level is one plain
// colour (red, green, blue, white), so the level drawn shows in the pixels.
TEST_F(GoldenTest, MipLevelsAreDrawnWhenATextureIsMinified) {
  ScreenSpace();
  constexpr u32 kSize = 64;
  const u8 colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  u32 bytes = 0;
  for (u32 level = 0; level < 4; ++level) bytes += gx::TexImageSize(kSize >> level, kSize >> level, GX_TF_RGBA8);
  u8* texels = Block(bytes);
  u8* at = texels;
  for (u32 level = 0; level < 4; ++level) {
    const u32 size = kSize >> level;
    std::vector<u8> rgba(size * size * 4, 255);
    for (u32 t = 0; t < size * size; ++t) std::memcpy(&rgba[t * 4], colours[level], 3);
    gx::EncodeTexture(rgba.data(), size, size, GX_TF_RGBA8, at);
    at += gx::TexImageSize(size, size, GX_TF_RGBA8);
  }
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  const struct {
    u32 further;  // levels the layer is told of
    f32 pixels;   // the quad's side
    u32 level;    // the level expected on screen
  } cases[] = {{3, 64, 0}, {3, 32, 1}, {3, 16, 2}, {3, 8, 3}, {0, 16, 0}, {1, 8, 1}};
  for (u32 i = 0; i < std::size(cases); ++i) {
    glBindTexture(GL_TEXTURE_2D, 200 + i);
    glTexImage2D(GL_TEXTURE_2D, 0, 0, kSize, kSize, 0, GX_TF_RGBA8, 0, texels);
    _glTexture_SetMipLevels(cases[i].further);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GX_NEAR);
    const f32 x = 20.0f + 100.0f * static_cast<f32>(i);
    Quad(x, 200, x + cases[i].pixels, 200 + cases[i].pixels);
  }
  wiiglSwapBuffers(false);
  std::vector<u8> rgba;
  u32 w = 0, h = 0;
  ASSERT_TRUE(gx::Video_ReadLastFrame(&rgba, &w, &h));
  for (u32 i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // The quad's middle; rows of the frame run from the top.
    const u32 px = 20 + 100 * i + static_cast<u32>(cases[i].pixels) / 2;
    const u32 py = h - 1 - (200 + static_cast<u32>(cases[i].pixels) / 2);
    const u8* p = &rgba[(py * w + px) * 4];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], colours[cases[i].level][c], 40) << "channel " << c;
  }
}

TEST_F(GoldenTest, FogAlphaTestBlendingAndCulling) {
  // A floor going into the distance, in perspective, fading into the fog.
  f32 projection[4][4];
  C_MTXPerspective(projection, 50.0f, 4.0f / 3.0f, 1.0f, 200.0f);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(&projection[0][0]);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_FOG);
  glFogi(GL_FOG_MODE, GL_FOG_LINEAR);
  glFogf(GL_FOG_START, 5.0f);
  glFogf(GL_FOG_END, 40.0f);
  const f32 fog[4] = {0.6f, 0.65f, 0.75f, 1.0f};
  glFogfv(GL_FOG_COLOR, fog);
  for (int row = 0; row < 16; ++row) {
    for (int col = -4; col < 4; ++col) {
      const f32 z0 = -4.0f * static_cast<f32>(row) - 2.0f, z1 = z0 - 4.0f;
      const f32 x0 = 4.0f * static_cast<f32>(col), x1 = x0 + 4.0f;
      const bool light = ((row + col) & 1) != 0;
      glColor4f(light ? 0.9f : 0.2f, light ? 0.8f : 0.3f, light ? 0.6f : 0.2f, 1);
      glBegin(GX_QUADS);
      glVertex3f(x0, -3, z0);
      glVertex3f(x1, -3, z0);
      glVertex3f(x1, -3, z1);
      glVertex3f(x0, -3, z1);
      glEnd();
    }
  }
  glDisable(GL_FOG);

  ScreenSpace();
  glDisable(GL_DEPTH_TEST);
  // Culling: the clockwise quad on the left is culled, the counter-clockwise one stays.
  glEnable(GL_CULL_FACE);
  glColor4f(1, 0, 0, 1);
  glBegin(GX_QUADS);
  glVertex3f(20, 400, 0);
  glVertex3f(20, 460, 0);
  glVertex3f(100, 460, 0);
  glVertex3f(100, 400, 0);
  glEnd();
  glColor4f(0, 1, 0, 1);
  Quad(120, 400, 200, 460);
  glDisable(GL_CULL_FACE);

  // Alpha test: a texture with a checker of alpha 0 and 255 keeps half its texels.
  constexpr u32 kSize = 16;
  std::vector<u8> rgba(kSize * kSize * 4);
  for (u32 t = 0; t < kSize * kSize; ++t) {
    const bool on = ((t % kSize) / 4 + (t / kSize) / 4) & 1;
    rgba[t * 4 + 0] = 255;
    rgba[t * 4 + 1] = 220;
    rgba[t * 4 + 2] = 60;
    rgba[t * 4 + 3] = on ? 255 : 0;
  }
  u8* texels = Block(gx::TexImageSize(kSize, kSize, GX_TF_RGBA8));
  gx::EncodeTexture(rgba.data(), kSize, kSize, GX_TF_RGBA8, texels);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 300);
  glTexImage2D(GL_TEXTURE_2D, 0, 0, kSize, kSize, 0, GX_TF_RGBA8, 0, texels);
  glAlphaFunc(GX_GREATER, 0.5f);
  glEnable(GL_ALPHA_TEST);
  glColor4f(1, 1, 1, 1);
  Quad(240, 360, 360, 470);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_TEXTURE_2D);

  // Blending: a half-transparent blue over the scene, and an additive glow.
  glEnable(GL_BLEND);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  glColor4f(0.1f, 0.3f, 1.0f, 0.5f);
  Quad(380, 330, 620, 470);
  glBlendFunc(GX_BL_ONE, GX_BL_ONE);
  glColor4f(0.5f, 0.2f, 0.0f, 1.0f);
  Quad(500, 250, 620, 400);
  glDisable(GL_BLEND);
  EXPECT_TRUE(Frame("fog_alpha_blend_cull"));
}

}  // namespace
