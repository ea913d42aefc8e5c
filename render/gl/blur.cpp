// Blur and bloom down-sample the frame into the 160 x 128 corner of the EFB,
// spread it there with additive quads of shifted texture coordinates, copy
// the corner into texture 7 and draw it back over the whole screen. The glow
// blurs a 192 x 160 render of glow sources into texture 5. Texture 1 holds
// the frame copy.
#include "render/gl/blur.h"

#include <algorithm>

#include "host/gx/gx.h"
#include "render/gl/effectbuffer.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"
#include "render/gl/texobj.h"

namespace {

constexpr s32 kBlurWidth = 160, kBlurHeight = 128;
constexpr s32 kGlowWidth = 192, kGlowHeight = 160;

// One pass of the chains: its alpha and its texture shift per unit strength.
struct Pass {
  f32 alpha;
  f32 shift;
};
constexpr Pass kHorizontal[3] = {{0.09f, 0.0075f}, {0.07f, 0.01125f}, {0.07f, 0.015f}};
constexpr Pass kVertical[3] = {{0.16f, 0.01f}, {0.125f, 0.015f}, {0.125f, 0.02f}};
constexpr f32 kBlurBaseAlpha = 0.18f;
constexpr f32 kBloomScale = 0.11f;
// Below this strength the blur is mixed with the sharp frame.
constexpr f32 kBlurMixStrength = 0.4f;

void Quad() { glEffectUnitQuad(); }


// The corner into texture 7 (bound), clearing it when asked.
void CopyCorner(bool clear) {
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GX_TF_RGBA8, 0, 0, kBlurWidth, kBlurHeight, clear ? 1 : 0);
  GXInvalidateTexAll();
}

// Common start of blur and bloom: screen-filling unit coordinates, the frame
// copied into texture 1 (and cleared), drawing into the corner.
void BeginCorner() {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glBindTexture(GL_TEXTURE_2D, GL_TEXTURE_FRAME_COPY);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GX_TF_RGBA8, 0, 0, wiigl_FbWidth(), wiigl_EfbHeight(), 1);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glViewport(0, 0, kBlurWidth, kBlurHeight);
}

void EndCorner() {
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

}  // namespace

void glFrameBufferEffect_Blur(f32 strength) {
  BeginCorner();
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_ONE);
  glColor4f(1, 1, 1, kBlurBaseAlpha);
  Quad();
  for (const Pass& p : kHorizontal) {
    glColor4f(1, 1, 1, p.alpha);
    glBegin(GX_QUADS);
    glEffectShiftedQuads(0, p.shift * strength);
    glEnd();
  }
  glBindTexture(GL_TEXTURE_2D, GL_TEXTURE_BLUR);
  CopyCorner(false);
  for (const Pass& p : kVertical) {
    glColor4f(1, 1, 1, p.alpha);
    glBegin(GX_QUADS);
    glEffectShiftedQuads(1, p.shift * strength);
    glEnd();
  }
  CopyCorner(true);
  _glViewport_Init();
  if (strength > kBlurMixStrength) {
    glColor4f(1, 1, 1, 1);
    Quad();
  } else {
    const f32 k = (kBlurMixStrength - strength) / kBlurMixStrength;
    glColor4f(1, 1, 1, 1 - k);
    Quad();
    glBindTexture(GL_TEXTURE_2D, GL_TEXTURE_FRAME_COPY);
    glColor4f(1, 1, 1, k);
    Quad();
  }
  EndCorner();
}

void glFrameBufferEffect_Bloom(f32 strength) {
  BeginCorner();
  // The frame raised to the fourth power keeps only its bright parts.
  glBlendFunc(GX_BL_ONE, GX_BL_ZERO);
  Quad();
  glBlendFunc(GX_BL_SRCCLR, GX_BL_ZERO);  // as a source factor: the frame's colour
  glBegin(GX_QUADS);
  for (int i = 0; i < 3; ++i) glEffectUnitQuadVertices();
  glEnd();
  glBindTexture(GL_TEXTURE_2D, GL_TEXTURE_BLUR);
  CopyCorner(false);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_ZERO);
  glColor4f(1, 1, 1, kBloomScale * strength);
  Quad();
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_ONE);
  glBegin(GX_QUADS);
  for (const Pass& p : kHorizontal) glEffectShiftedQuads(0, p.shift * strength);
  glEnd();
  CopyCorner(false);
  glColor4f(1, 1, 1, 1);
  glBegin(GX_QUADS);
  for (const Pass& p : kVertical) glEffectShiftedQuads(1, p.shift * strength);
  glEnd();
  CopyCorner(true);
  _glViewport_Init();
  glBlendFunc(GX_BL_ONE, GX_BL_ONE);
  glColor4f(1, 1, 1, 1);
  Quad();
  glBindTexture(GL_TEXTURE_2D, GL_TEXTURE_FRAME_COPY);
  Quad();
  EndCorner();
}

void glFrameBufferEffect_Glow(f32 strength) {
  if (strength > 0.96875f) strength = 1.0f;
  if (strength <= 0.0f) return;
  const int n = static_cast<int>(4.0f * strength);
  const u8 alphaTest = glIsEnabled(GL_ALPHA_TEST), blending = glIsEnabled(GL_BLEND);
  glColor3f(1, 1, 1);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glBindTexture(GL_TEXTURE_2D, GL_TEXTURE_GLOW);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GX_TF_RGB565, 0, 0, kGlowWidth, kGlowHeight, 0);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  Quad();
  glEnable(GL_BLEND);
  const f32 a = 1.0f / static_cast<f32>(2 * n + 1);
  // Each direction: the image scaled by a, then pairs of shifted copies
  // weighted from 0.5 down by a each.
  for (u32 axis = 0; axis < 2; ++axis) {
    glColor4f(1, 1, 1, a);
    glBlendFunc(GX_BL_SRCALPHA, GX_BL_ZERO);
    Quad();
    glBlendFunc(GX_BL_SRCALPHA, GX_BL_ONE);
    glBegin(GX_QUADS);
    f32 w = 0.5f;
    const f32 size = axis == 0 ? static_cast<f32>(kGlowWidth) : static_cast<f32>(kGlowHeight);
    for (int i = 1; i < n; ++i) {
      glColor4f(1, 1, 1, std::clamp(w, 0.0f, 1.0f));
      w -= a;
      // Through the dispatcher: the stored strength keeps the last shift.
      glFrameBufferEffectSetStrengthExt((2.0f * static_cast<f32>(i) - 0.5f) / size);
      glFrameBufferEffectExt(axis == 0 ? GL_EFFECT_SHIFT_S : GL_EFFECT_SHIFT_T);
    }
    glEnd();
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GX_TF_RGB565, 0, 0, kGlowWidth, kGlowHeight, 0);
  }
  glDisable(GL_BLEND);
  if (alphaTest) glEnable(GL_ALPHA_TEST);
  if (blending) glEnable(GL_BLEND);
}
