// Pictures of the texture stages' looks, the two-palette path and per-vertex
// lighting, drawn headless and compared with the goldens.
#include <algorithm>
#include <cmath>

#include "host/gx/gx.h"
#include "host/gx/gxmtx.h"
#include "render/gl/glstate.h"
#include "tests/render/goldenfixture.h"

namespace {

// Red across, green down, a blue checker, alpha rising to the right.
std::vector<u8> Pattern(u32 size) {
  std::vector<u8> rgba(size * size * 4);
  for (u32 y = 0; y < size; ++y) {
    for (u32 x = 0; x < size; ++x) {
      u8* p = &rgba[(y * size + x) * 4];
      p[0] = static_cast<u8>(x * 255 / (size - 1));
      p[1] = static_cast<u8>(y * 255 / (size - 1));
      p[2] = ((x / 8 + y / 8) & 1) ? 230 : 30;
      p[3] = static_cast<u8>(x * 255 / (size - 1));
    }
  }
  return rgba;
}

// A quad with a colour at each corner, counter-clockwise from the bottom left.
void ColouredQuad(f32 x0, f32 y0, f32 x1, f32 y1, const f32 (*colors)[4]) {
  const f32 xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
  const f32 ss[4] = {0, 1, 1, 0}, ts[4] = {1, 1, 0, 0};
  glBegin(GX_QUADS);
  for (int i = 0; i < 4; ++i) {
    glColor4fv(colors[i]);
    glTexCoord2f(ss[i], ts[i]);
    glVertex3f(xs[i], ys[i], 0);
  }
  glEnd();
}

constexpr f32 kCorners[4][4] = {{1, 1, 0.2f, 1}, {0.2f, 1, 1, 1}, {1, 0.3f, 1, 1}, {1, 1, 1, 1}};

// An I8 plane of one channel of a picture.
std::vector<u8> ChannelPlane(const std::vector<u8>& values) {
  std::vector<u8> rgba(values.size() * 4);
  for (size_t i = 0; i < values.size(); ++i) std::fill_n(&rgba[i * 4], 4, values[i]);
  return rgba;
}

u8 Byte(f32 v) { return static_cast<u8>(std::clamp(v, 0.0f, 255.0f)); }

TEST_F(GoldenTest, QuadsInEachTevMode) {
  ScreenSpace();
  constexpr u32 kSize = 32;
  glEnable(GL_TEXTURE_2D);
  Texture(200, Pattern(kSize), kSize, kSize, GX_TF_RGBA8);
  // Modulate, decal, blend, replace, pass colour: the texture against the
  // corner colours.
  for (u32 mode = GL_TEV_MODULATE; mode <= GL_TEV_PASS_COLOR; ++mode) {
    glTexEnvi(0, 0, mode);
    const f32 x = 15.0f + 125.0f * static_cast<f32>(mode);
    ColouredQuad(x, 280, x + 110, 440, kCorners);
  }

  // The movie look: Y, U and V planes of the pattern on stages 0 to 2.
  const std::vector<u8> picture = Pattern(kSize);
  std::vector<u8> y(kSize * kSize), u(kSize * kSize), v(kSize * kSize);
  for (u32 i = 0; i < kSize * kSize; ++i) {
    const f32 r = picture[i * 4], g = picture[i * 4 + 1], b = picture[i * 4 + 2];
    const f32 luma = 0.299f * r + 0.587f * g + 0.114f * b;
    y[i] = Byte(luma);
    u[i] = Byte(128.0f + (b - luma) / 1.772f);
    v[i] = Byte(128.0f + (r - luma) / 1.402f);
  }
  const std::vector<u8>* planes[3] = {&y, &u, &v};
  for (u32 s = 0; s < 3; ++s) {
    glActiveTexture(s);
    glEnable(GL_TEXTURE_2D);
    Texture(210 + s, ChannelPlane(*planes[s]), kSize, kSize, GX_TF_I8);
    glTexEnvi(0, 0, GL_TEV_YUV);
  }
  glActiveTexture(0);
  glColor4f(1, 1, 1, 1);
  Quad(15, 40, 175, 200);
  for (u32 s = 3; s-- > 0;) {
    glActiveTexture(s);
    glTexEnvi(0, 0, GL_TEV_MODULATE);
    if (s > 0) glDisable(GL_TEXTURE_2D);
  }

  // The shadow caster pass: the corner colours, no texture.
  __gl.stages[0].flags |= GL_STAGE_SHADOW_CASTER;
  ColouredQuad(200, 40, 360, 200, kCorners);
  __gl.stages[0].flags &= static_cast<u8>(~GL_STAGE_SHADOW_CASTER);

  // The shadow projection: a ramp rising to the right compared with a depth
  // map rising upwards paints the current colour where the ramp is greater.
  constexpr u32 kRamp = 16;
  std::vector<u8> ramp(kRamp * kRamp), depth(kRamp * kRamp);
  for (u32 i = 0; i < kRamp * kRamp; ++i) {
    ramp[i] = static_cast<u8>((i % kRamp) * 16 + 8);
    depth[i] = static_cast<u8>((kRamp - 1 - i / kRamp) * 16);
  }
  for (u32 s = 0; s < 2; ++s) {
    glActiveTexture(s);
    glEnable(GL_TEXTURE_2D);
    Texture(220 + s, ChannelPlane(s == 0 ? ramp : depth), kRamp, kRamp, GX_TF_I8);
    __gl.stages[s].flags |= GL_STAGE_SHADOW_PROJECTION;
  }
  glActiveTexture(0);
  glEnable(GL_TEXTURE_GEN);
  const f32 x0 = 385, y0 = 40, w = 240, h = 160;
  PSMTXIdentity(__gl.shadowLightView);
  PSMTXIdentity(__gl.shadowProjectOn);
  // Ramp coordinates (x across, centre row); depth-map coordinates across and up.
  const Mtx rampMtx = {{1 / w, 0, 0, -x0 / w}, {0, 0, 0, 0.5f}, {0, 0, 0, 1}};
  const Mtx depthMtx = {{1 / w, 0, 0, -x0 / w}, {0, -1 / h, 0, 1 + y0 / h}, {0, 0, 0, 1}};
  PSMTXCopy(rampMtx, __gl.depthRamp);
  PSMTXCopy(depthMtx, __gl.lightPerspective);
  glColor4f(0.95f, 0.3f, 0.2f, 1);
  Quad(x0, y0, x0 + w, y0 + h);
  EXPECT_TRUE(Frame("tev_modes"));
}

TEST_F(GoldenTest, PalettisedTextureThroughTwoPalettes) {
  ScreenSpace();
  // A grey band to blend over.
  glColor4f(0.45f, 0.45f, 0.45f, 1);
  Quad(0, 250, 640, 470);
  constexpr u32 kSize = 32;
  u8* texels = Block(kSize * kSize + 1024);
  std::vector<u8> indices(kSize * kSize);
  for (u32 t = 0; t < kSize * kSize; ++t) indices[t] = static_cast<u8>((t % kSize) * 8 + (t / kSize) / 4);
  gx::EncodeIndexed(indices.data(), kSize, kSize, GX_TF_C8, texels);
  // Entry e: 32-bit colour (e, 7e, 255 - e) with alpha falling from 255 to 0,
  // red and green in the first half, blue and alpha in the second.
  u8* palette = texels + kSize * kSize;
  auto fill = [&](int rotate) {
    for (u32 e = 0; e < 256; ++e) {
      const u8 rgb[3] = {static_cast<u8>(e), static_cast<u8>((e * 7) & 255), static_cast<u8>(255 - e)};
      palette[2 * e] = rgb[(1 + rotate) % 3];  // the IA8 entry's alpha byte, then its intensity
      palette[2 * e + 1] = rgb[rotate % 3];
      palette[512 + 2 * e] = static_cast<u8>(255 - e);
      palette[512 + 2 * e + 1] = rgb[(2 + rotate) % 3];
    }
    DCFlushRange(palette, 1024);
  };
  fill(0);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, 300);
  glTexImage2D(GL_TEXTURE_2D, 0, 0, kSize, kSize, 0, GX_TF_C8, GL_TYPE_PALETTE, texels);

  // The vertex colour: three TEV stages.
  ColouredQuad(15, 280, 135, 440, kCorners);
  // The current colour, through the konst colours: two TEV stages.
  static const GXVec3 positions[4] = {{140, 280, 0}, {260, 280, 0}, {260, 440, 0}, {140, 440, 0}};
  static const GXTexCoord2 texCoords[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  glVertexPointer(3, GL_FLOAT_ELEMENTS, 0, positions);
  glTexCoordPointer(2, GL_FLOAT_ELEMENTS, 0, texCoords);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glColor4f(1.0f, 0.6f, 0.3f, 1.0f);
  glDrawArrays(GX_QUADS, 0, 4);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  // The entries' own colours.
  glTexEnvi(0, 0, GL_TEV_REPLACE);
  glColor4f(1, 1, 1, 1);
  Quad(265, 280, 385, 440);
  // Intensity as alpha, on stage 1 over an RGBA8 texture on stage 0.
  glActiveTexture(1);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 300);
  glTexEnvi(0, 0, GL_TEV_INTENSITY_ALPHA);
  glActiveTexture(0);
  glTexEnvi(0, 0, GL_TEV_MODULATE);
  Texture(301, Pattern(kSize), kSize, kSize, GX_TF_RGBA8);
  Quad(390, 280, 510, 440);
  glActiveTexture(1);
  glTexEnvi(0, 0, GL_TEV_MODULATE);
  glDisable(GL_TEXTURE_2D);
  glActiveTexture(0);
  glBindTexture(GL_TEXTURE_2D, 300);
  // The palette changed in place, drawn again.
  glTexEnvi(0, 0, GL_TEV_REPLACE);
  fill(1);
  glColor4f(1, 1, 1, 1);
  Quad(515, 280, 635, 440);
  glTexEnvi(0, 0, GL_TEV_MODULATE);
  EXPECT_TRUE(Frame("palette_c8"));
}

TEST_F(GoldenTest, SphereLitByAPointAndADirectionalLight) {
  f32 projection[4][4];
  C_MTXPerspective(projection, 40.0f, 4.0f / 3.0f, 1.0f, 100.0f);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(&projection[0][0]);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);

  // Lights placed in view space: a warm point light up and to the right,
  // fading with distance, and a blue light from the left.
  const f32 ambient[4] = {0.08f, 0.08f, 0.1f, 1};
  const f32 material[4] = {0.9f, 0.9f, 0.9f, 1};
  const f32 warm[4] = {1.0f, 0.75f, 0.4f, 1};
  const f32 blue[4] = {0.2f, 0.35f, 0.9f, 1};
  const f32 point[4] = {2.5f, 2.0f, -10.0f, 1};
  const f32 fromLeft[4] = {-1.0f, -0.2f, 0.4f, 0};
  const f32 constant = 0.2f, linear = 0.25f;
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, material);
  glLightfv(0, GL_DIFFUSE, warm);
  glLightfv(0, GL_CONSTANT_ATTENUATION, &constant);
  glLightfv(0, GL_LINEAR_ATTENUATION, &linear);
  glLightfv(0, GL_POSITION, point);
  glLightfv(1, GL_DIFFUSE, blue);
  glLightfv(1, GL_POSITION, fromLeft);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHT0 + 1);
  glEnable(GL_LIGHTING);

  // A unit sphere in bands of triangle strips, 14 units away.
  constexpr int kRings = 16, kSegments = 24;
  static GXVec3 positions[(kRings + 1) * (kSegments + 1)];
  static be_u16 strip[2 * (kSegments + 1)];
  for (int r = 0; r <= kRings; ++r) {
    const f32 phi = 3.14159265f * static_cast<f32>(r) / kRings;
    for (int s = 0; s <= kSegments; ++s) {
      const f32 theta = 6.2831853f * static_cast<f32>(s) / kSegments;
      positions[r * (kSegments + 1) + s] =
          GXVec3{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
    }
  }
  glTranslatef(0, 0, -14);
  glScalef(2, 2, 2);
  glVertexPointer(3, GL_FLOAT_ELEMENTS, 0, positions);
  glNormalPointer(GL_FLOAT_ELEMENTS, 0, positions);  // a unit sphere's normals are its points
  glEnableClientState(GL_NORMAL_ARRAY);
  for (int r = 0; r < kRings; ++r) {
    for (int s = 0; s <= kSegments; ++s) {
      strip[2 * s] = static_cast<u16>(r * (kSegments + 1) + s);
      strip[2 * s + 1] = static_cast<u16>((r + 1) * (kSegments + 1) + s);
    }
    glDrawElements(GX_TRIANGLESTRIP, 2 * (kSegments + 1), 0, strip);
  }
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisable(GL_LIGHTING);
  EXPECT_TRUE(Frame("lit_sphere"));
}

}  // namespace
