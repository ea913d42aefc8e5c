// Frame-buffer effects: copies of the embedded frame buffer (EFB) held in the
// layer's reserved textures, drawn back over the screen tinted, blended or
// shifted; the effect dispatcher; motion blur. Texture 1 is the frame copy,
// 2 the previous frame of the motion blur, 5 the 192 x 160 glow buffer
// (RGB565), 6 a 192 x 160 spare copy, 7 the 160 x 128 blur buffer.
#pragma once

#include "host/types.h"

// Codes of glFrameBufferEffectExt; those not named do nothing.
enum GL_EFFECT_e : u32 {
  GL_EFFECT_TINTED_GREY = 1,
  GL_EFFECT_BLUR = 2,
  GL_EFFECT_GEL = 5,
  GL_EFFECT_BLOOM = 8,
  GL_EFFECT_COPY_FRAME = 10,   // bind texture 1 and copy the whole EFB into it
  GL_EFFECT_BIND_FRAME = 11,   // bind texture 1
  GL_EFFECT_SHIFT_S = 12,      // two unit quads shifted by -/+ strength in s
  GL_EFFECT_SHIFT_T = 13,      // the same in t
  GL_EFFECT_GLOW_VIEWPORT = 14,
  GL_EFFECT_FULL_VIEWPORT = 15,
  GL_EFFECT_GLOW = 16,
  GL_EFFECT_COPY_GLOW = 17,    // EFB (0, 0, 192, 160) as RGB565 into the bound texture
  GL_EFFECT_BIND_GLOW = 18,    // bind texture 5
  GL_EFFECT_COPY_SPARE = 19,   // bind texture 6, copy EFB (0, 0, 192, 160) into it and clear there
  GL_EFFECT_BIND_SPARE = 20,   // bind texture 6
};

struct TextureObject_t;

// The vertex descriptor list kept across the heat pass (216 bytes, WiiGL2).
extern void* attr_list;
// Texture object 1, the frame copy.
extern TextureObject_t* pEffectTextureObject;

// Allocates the effect textures' images (and the heat texture), motion blur
// off. Called by wiiglInit.
void _glEffectBuffer_Init();

void glFrameBufferEffectExt(GL_EFFECT_e code);
// Stored for the effect techniques of the callers; no effect here reads it.
void glFrameBufferEffectSetTechniqueExt(s32 technique);
void glFrameBufferEffectSetStrengthExt(f32 strength);
void glFrameBufferEffectSetFadeColorExt(f32 r, f32 g, f32 b, f32 a);
// Each frame is blended with the previous blended one at alpha
// amount x 232 / 255; the first frame after the call only records.
void glSetMotionBlurExt(f32 amount);

// The unit square at depth 0 with its texture upright: texture coordinates
// (0,0), (0,1), (1,1), (1,0) at the corners (0,1), (0,0), (1,0), (1,1).
// The vertices alone go inside the caller's glBegin(quads); the quad is one
// glBegin of its own.
void glEffectUnitQuadVertices();
void glEffectUnitQuad();
// Two unit squares at depth 0 inside the caller's glBegin(quads), their
// texture coordinates shifted by -d, then +d, in s (axis 0) or t (axis 1).
void glEffectShiftedQuads(u32 axis, f32 d);

// Bind texture 1 and copy the whole EFB into it, every call.
void glEffectCopyFrameBufferEXT();
// Bind texture 1 and copy the whole EFB into it once per frame.
void glEffectAcquireFameBufferEXT();
// Ends the frame's copy: the next acquire copies again. Called by the run
// loop after each swap.
void glEffectResetFrameBufferEXT();
// Copies the whole EFB into texture 1's image without binding it.
void wglCopyToEffectBuffer();

// The drawing of a copy back over the screen: a full-screen strip of
// texture 1 with the current state saved around it.
struct FrameBufferCopy {
  u8 color1[4] = {255, 255, 255, 255};  // the upper vertices, and all without a gradient
  u8 color2[4] = {255, 255, 255, 255};  // the lower vertices of a gradient
  f32 dx = 0.0f, dy = 0.0f;             // offset of the strip in clip space

  // Saves the state, takes identity matrices, texturing on with texture 1,
  // depth writes off, and blending (source alpha, one minus source alpha)
  // on with blend, off without.
  void Startup(bool blend);
  void Draw(bool gradient);
  // Puts back what Startup saved and sends it.
  void Restore();

 private:
  u8 mAlphaTest = 0;
  u8 mBlend = 0;
  u32 mBlendType = 0, mBlendSrc = 0, mBlendDst = 0;
  u8 mTevColor2[4] = {};
  u32 mLogicOp = 0;
  u8 mLogicOpEnabled = 0;
  u8 mColor[4] = {};
  u8 mDepthWrites = 0, mDepthTest = 0;
  u32 mDepthFunc = 0;
  u8 mEarlyDepthTest = 0;
  u8 mTexturing = 0;
  u32 mMatrixMode = 0;
};

// The gel: the frame multiplied by a gradient from c2 (bottom) to c1 (top)
// that strength t fades towards white, then veiled in light grey.
void glFrameBufferEffect_Gel(f32 strength, u8 r1, u8 g1, u8 b1, u8 r2, u8 g2, u8 b2);
// Run by wiiglSwapBuffers before the display copy.
void glFrameBufferEffect_MotionBlur();
