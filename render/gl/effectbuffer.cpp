// Frame-buffer effects: the effect textures, the copies of the embedded frame
// buffer into them, the effect dispatcher, the tinted grey copy, the gel and
// the motion blur.
#include "render/gl/effectbuffer.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "core/snipheap.h"
#include "host/gx/gx.h"
#include "host/os.h"
#include "render/gl/blur.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"
#include "render/gl/texobj.h"

void* attr_list = nullptr;
TextureObject_t* pEffectTextureObject = nullptr;

namespace {

constexpr u32 kAttrListSize = 216;
constexpr u32 kGlowWidth = 192, kGlowHeight = 160;
constexpr u32 kBlurWidth = 160, kBlurHeight = 128;
// The motion blur's history before its first blurred frame.
constexpr u32 kNoHistory = 0xFFFFFFFF;
// The veil of the gel: light grey at a quarter alpha.
constexpr u8 kVeil[4] = {240, 240, 240, 64};

struct EffectTexture {
  u32 name;
  u32 slot;  // index into the state block's image pointers
  u32 width, height;
  u32 format;
};

// The block is aligned to 32 bytes, a cache line, because the invalidate works on whole lines. It
// drops what the cache holds of the block, so that no old line is written back later over pixels
// GX has copied there. Running out of memory stops the program.
void* AllocImage(u32 size) {
  void* image = Heap_AllocAlign(__gl.heap2, size, ALIGN_32);
  if (image == nullptr) OSPanic(__FILE__, __LINE__, "no memory in WiiGL2 for the effect textures");
  DCInvalidateRange(image, size);
  return image;
}

// May run again for the same texture: an image or object that already exists is reused, and size
// counts only at the first allocation. The object's fields are written anew each time.
void SetUpTexture(const EffectTexture& t, u32 size) {
  void*& image = __gl.effectImages[t.slot];
  if (image == nullptr) image = AllocImage(size);
  // The heap is set just around the search and the creation of the object, and cleared before the
  // result is checked. The image above names its own heap instead.
  Mem_SetHeap(__gl.heap1);
  TextureObject_t* obj = _glTextureManager_Find(t.name);
  if (obj == nullptr) obj = _glTextureObject_New(t.name);
  Mem_SetHeap(nullptr);
  if (obj == nullptr) OSPanic(__FILE__, __LINE__, "no memory in WiiGL1 for effect texture %u", t.name);
  obj->image = image;
  obj->format = t.format;
  obj->width = static_cast<u16>(t.width);
  obj->height = static_cast<u16>(t.height);
  obj->minFilter = GX_LINEAR;
  obj->magFilter = GX_LINEAR;
  obj->wrapS = GX_CLAMP;
  obj->wrapT = GX_CLAMP;
  obj->dirty = 1;
}

// The whole frame buffer into the bound texture.
void CopyWholeFrame(u32 format, bool clear) {
  glCopyTexImage2D(GL_TEXTURE_2D, 0, format, 0, 0, wiigl_FbWidth(), wiigl_EfbHeight(), clear ? 1 : 0);
}

// Leaves the texture bound, so a caller can draw with the copy straight away.
void CopyFrameInto(u32 name) {
  glBindTexture(GL_TEXTURE_2D, name);
  CopyWholeFrame(GX_TF_RGBA8, false);
}

void TintedGrey() {
  const u8 alpha = wiigl_ColorByte(__gl.effectStrength);
  // At alpha 0 the blend would leave the frame as it is, so this returns before any state is saved
  // or changed.
  if (alpha == 0) return;
  FrameBufferCopy copy;
  const u8* c = __gl.currentColor;
  const u8 color[4] = {c[0], c[1], c[2], alpha};
  std::memcpy(copy.color1, color, 4);
  // Has to come before the copy: it binds the frame copy texture, which is where CopyWholeFrame
  // then writes and what Draw reads.
  copy.Startup(true);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  // An intensity copy: the frame in grey, tinted by the colour as it is drawn.
  CopyWholeFrame(GX_TF_IA8, false);
  copy.Draw(false);
  copy.Restore();
}

// 255 - (255 - c) x t, within a byte.
u8 TowardsWhite(u8 c, f32 t) {
  // For c = 55, t = 0.5 gives 255 - 200 x 0.5 = 155. t = 0 gives white and t = 1 gives c itself; t
  // = 2 would give -145 and is clamped to 0.
  const f32 v = 255.0f - static_cast<f32>(255 - c) * t;
  return static_cast<u8>(std::clamp(v, 0.0f, 255.0f));
}

}  // namespace

void _glEffectBuffer_Init() {
  const u32 width = wiigl_FbWidth(), height = wiigl_EfbHeight();
  // The full-frame copies are sized for the largest frame buffer, 640 x 480.
  __gl.effectTextureSize = GXGetTexBufferSize(640, 480, GX_TF_RGBA8, 0, 0);
  // The second value picks the entry of effectImages. Slot 0 has to stay the frame copy, since
  // wglCopyToEffectBuffer writes to that image directly.
  const EffectTexture textures[] = {
      {GL_TEXTURE_FRAME_COPY, 0, width, height, GX_TF_RGBA8},
      {GL_TEXTURE_GLOW, 1, kGlowWidth, kGlowHeight, GX_TF_RGB565},
      {GL_TEXTURE_EFFECT, 2, kGlowWidth, kGlowHeight, GX_TF_RGBA8},
      {GL_TEXTURE_BLUR, 3, kBlurWidth, kBlurHeight, GX_TF_RGBA8},
      {GL_TEXTURE_FRAME_HISTORY, 4, width, height, GX_TF_RGBA8},
  };
  for (const EffectTexture& t : textures) {
    // The two full-frame images get the fixed size, 640 x 480 x 4 = 1228800 bytes, whatever the
    // current mode; the others get just what they need, the glow buffer 192 x 160 x 2 = 61440
    // bytes.
    const bool fullFrame = t.name == GL_TEXTURE_FRAME_COPY || t.name == GL_TEXTURE_FRAME_HISTORY;
    SetUpTexture(t, fullFrame ? __gl.effectTextureSize
                              : GXGetTexBufferSize(static_cast<u16>(t.width), static_cast<u16>(t.height), t.format,
                                                   0, 0));
  }
  // The object exists only once the loop above has run.
  pEffectTextureObject = _glTextureManager_Find(GL_TEXTURE_FRAME_COPY);
  CreateHeatIndirectTexture();
  __gl.frameCopied = 0;
  __gl.motionBlurAmount = 0.0f;
  __gl.motionBlurAlpha = 0;
  __gl.motionBlurHistory = 0;
  if (attr_list == nullptr) attr_list = Heap_AllocAlign(__gl.heap2, kAttrListSize, ALIGN_32);
  if (attr_list == nullptr) OSPanic(__FILE__, __LINE__, "no memory in WiiGL2 for the vertex descriptor list");
}

// Strength, colour and fade colour come from the state block, so the caller sets them before the
// call.
void glFrameBufferEffectExt(GL_EFFECT_e code) {
  const f32 strength = __gl.effectStrength;
  switch (code) {
    case GL_EFFECT_TINTED_GREY:
      TintedGrey();
      break;
    case GL_EFFECT_BLUR:
      glFrameBufferEffect_Blur(strength);
      break;
    case GL_EFFECT_GEL: {
      const u8* c = __gl.currentColor;
      const u8* f = __gl.fadeColor;
      glFrameBufferEffect_Gel(strength, c[0], c[1], c[2], f[0], f[1], f[2]);
      break;
    }
    case GL_EFFECT_BLOOM:
      glFrameBufferEffect_Bloom(strength);
      break;
    case GL_EFFECT_COPY_FRAME:
      CopyFrameInto(GL_TEXTURE_FRAME_COPY);
      break;
    case GL_EFFECT_BIND_FRAME:
      glBindTexture(GL_TEXTURE_2D, GL_TEXTURE_FRAME_COPY);
      break;
    // Both shift codes only emit vertices; the caller opens and closes the quads around them.
    case GL_EFFECT_SHIFT_S:
      glEffectShiftedQuads(0, strength);
      break;
    case GL_EFFECT_SHIFT_T:
      glEffectShiftedQuads(1, strength);
      break;
    // Later draws are confined to the area that the glow and spare copies read, until
    // GL_EFFECT_FULL_VIEWPORT.
    case GL_EFFECT_GLOW_VIEWPORT:
      glViewport(0, 0, kGlowWidth, kGlowHeight);
      break;
    case GL_EFFECT_FULL_VIEWPORT:
      _glViewport_Init();
      break;
    case GL_EFFECT_GLOW:
      glFrameBufferEffect_Glow(strength);
      break;
    // Unlike the spare copy this binds nothing itself: without GL_EFFECT_BIND_GLOW before it, the
    // copy goes into whichever texture is bound.
    case GL_EFFECT_COPY_GLOW:
      glCopyTexImage2D(GL_TEXTURE_2D, 0, GX_TF_RGB565, 0, 0, kGlowWidth, kGlowHeight, 0);
      break;
    case GL_EFFECT_BIND_GLOW:
      glBindTexture(GL_TEXTURE_2D, GL_TEXTURE_GLOW);
      break;
    case GL_EFFECT_COPY_SPARE:
      glBindTexture(GL_TEXTURE_2D, GL_TEXTURE_EFFECT);
      glCopyTexImage2D(GL_TEXTURE_2D, 0, GX_TF_RGBA8, 0, 0, kGlowWidth, kGlowHeight, 1);
      break;
    case GL_EFFECT_BIND_SPARE:
      glBindTexture(GL_TEXTURE_2D, GL_TEXTURE_EFFECT);
      break;
    default:
      break;
  }
}

void glEffectUnitQuadVertices() {
  glTexCoord2f(0, 0);
  glVertex3f(0, 1, 0);
  glTexCoord2f(0, 1);
  glVertex3f(0, 0, 0);
  glTexCoord2f(1, 1);
  glVertex3f(1, 0, 0);
  glTexCoord2f(1, 0);
  glVertex3f(1, 1, 0);
}

void glEffectUnitQuad() {
  glBegin(GX_QUADS);
  glEffectUnitQuadVertices();
  glEnd();
}

void glEffectShiftedQuads(u32 axis, f32 d) {
  static constexpr f32 kCorners[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  static constexpr f32 kTexCoords[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (f32 shift : {-d, d}) {
    for (int v = 0; v < 4; ++v) {
      f32 st[2] = {kTexCoords[v][0], kTexCoords[v][1]};
      // Only the chosen axis moves: with axis 0 and d = 0.01 the first corner reads s = -0.01 in
      // the first quad and 0.01 in the second, with t = 0 in both. The corners on screen are the
      // same for both quads.
      st[axis] += shift;
      glTexCoord2f(st[0], st[1]);
      glVertex3f(kCorners[v][0], kCorners[v][1], 0.0f);
    }
  }
}

void glFrameBufferEffectSetTechniqueExt(s32 technique) { __gl.effectTechnique = static_cast<u32>(technique); }

void glFrameBufferEffectSetStrengthExt(f32 strength) { __gl.effectStrength = strength; }

void glFrameBufferEffectSetFadeColorExt(f32 r, f32 g, f32 b, f32 a) {
  __gl.fadeColor[0] = wiigl_ColorByte(r);
  __gl.fadeColor[1] = wiigl_ColorByte(g);
  __gl.fadeColor[2] = wiigl_ColorByte(b);
  __gl.fadeColor[3] = wiigl_ColorByte(a);
}

void glSetMotionBlurExt(f32 amount) {
  __gl.motionBlurAmount = amount;
  // The alpha is a byte: amounts past 255 / 232 blend fully, none below 0.
  __gl.motionBlurAlpha = amount > 0.0f ? static_cast<u32>(std::min(amount * 232.0f, 255.0f)) : 0;
  // A positive amount starts the history over, so that an image left from an earlier use of the
  // blur is not blended in. Call this when the amount changes: a call before each swap would reset
  // the history every time and no frame would be blended.
  if (amount > 0.0f) __gl.motionBlurHistory = kNoHistory;
}

void glEffectCopyFrameBufferEXT() { CopyFrameInto(GL_TEXTURE_FRAME_COPY); }

void glEffectAcquireFameBufferEXT() {
  // Bound even when the frame has already been copied, so the caller can draw with it either way.
  glBindTexture(GL_TEXTURE_2D, GL_TEXTURE_FRAME_COPY);
  if (__gl.frameCopied) return;
  CopyWholeFrame(GX_TF_RGBA8, false);
  __gl.frameCopied = 1;
}

void glEffectResetFrameBufferEXT() { __gl.frameCopied = 0; }

void wglCopyToEffectBuffer() {
  const GXRenderModeObj* mode = wiiglGetRenderModePtr();
  const u16 width = static_cast<u16>(wiigl_FbWidth()), height = static_cast<u16>(wiigl_EfbHeight());
  // Antialiasing and the vertical filter are off for this copy, so the texture gets the pixels
  // unfiltered. The render mode's filter is put back afterwards for the copies that follow.
  GXSetCopyFilter(0, nullptr, 0, nullptr);
  GXSetTexCopySrc(0, 0, width, height);
  GXSetTexCopyDst(width, height, GX_TF_RGBA8, 0);
  GXCopyTex(__gl.effectImages[0], 0);
  if (mode != nullptr) GXSetCopyFilter(mode->aa, mode->sample_pattern, 1, mode->vfilter);
  // GX may still hold texels of the old image in its texture cache; without this a draw could
  // sample them.
  GXInvalidateTexAll();
}

// Pair each call with one Restore: the saved values live in this object, so a second Startup would
// overwrite them, and both matrix stacks are pushed here and popped there. Everything is saved
// before the first change below.
void FrameBufferCopy::Startup(bool blend) {
  mAlphaTest = __gl.alphaTestEnabled;
  mBlend = __gl.blendEnabled;
  mBlendType = __gl.blendType;
  mBlendSrc = __gl.blendSrc;
  mBlendDst = __gl.blendDst;
  std::memcpy(mTevColor2, __gl.tevColor2, 4);
  mLogicOp = __gl.logicOp;
  mLogicOpEnabled = __gl.logicOpEnabled;
  std::memcpy(mColor, __gl.currentColor, 4);
  mDepthWrites = __gl.depthWrites;
  mDepthTest = __gl.depthTestEnabled;
  mDepthFunc = __gl.depthFunc;
  mEarlyDepthTest = __gl.earlyDepthTest;
  mTexturing = __gl.texturingEnabled;
  mMatrixMode = __gl.matrixMode;

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  // A default only: a caller may bind another texture between Startup and Draw, as the motion blur
  // does.
  glBindTexture(GL_TEXTURE_2D, GL_TEXTURE_FRAME_COPY);
  glDepthMask(0);
  if (blend) {
    glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
    glEnable(GL_BLEND);
  } else {
    glDisable(GL_BLEND);
  }
}

// Clip space, t = 1 at the bottom: the copy's top row goes to the top.
void FrameBufferCopy::Draw(bool gradient) {
  // With identity matrices -1 to 1 spans the whole viewport; dx = 0.1 moves the strip to -0.9 to
  // 1.1. Each colour is set before its two vertices, because glVertex3f stores the current colour
  // with the vertex. Startup has saved the caller's colour for that reason.
  const u8* lower = gradient ? color2 : color1;
  glBegin(GX_TRIANGLESTRIP);
  glColor4ubv(lower);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(-1.0f + dx, -1.0f + dy, 0.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3f(1.0f + dx, -1.0f + dy, 0.0f);
  glColor4ubv(color1);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(-1.0f + dx, 1.0f + dy, 0.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(1.0f + dx, 1.0f + dy, 0.0f);
  glEnd();
}

void FrameBufferCopy::Restore() {
  // Texturing goes back as it was, off as well as on, so that the frame copy
  // left on the stage does not texture the caller's next draw.
  if (mTexturing)
    glEnable(GL_TEXTURE_2D);
  else
    glDisable(GL_TEXTURE_2D);
  // Written and sent directly, not through glDepthMask and the other switches: those skip values
  // that look unchanged, and send the mask and function only while the test is on.
  __gl.depthWrites = mDepthWrites;
  __gl.depthTestEnabled = mDepthTest;
  __gl.depthFunc = mDepthFunc;
  __gl.earlyDepthTest = mEarlyDepthTest;
  GXSetZCompLoc(mEarlyDepthTest);
  GXSetZMode(mDepthTest, mDepthFunc, mDepthWrites);
  std::memcpy(__gl.currentColor, mColor, 4);
  __gl.blendEnabled = mBlend;
  __gl.blendType = mBlendType;
  __gl.blendSrc = mBlendSrc;
  __gl.blendDst = mBlendDst;
  std::memcpy(__gl.tevColor2, mTevColor2, 4);
  __gl.logicOp = mLogicOp;
  __gl.logicOpEnabled = mLogicOpEnabled;
  _glBlend_Flush();
  __gl.alphaTestEnabled = mAlphaTest;
  _glAlphaTest_Flush();
  // Each pop needs its own stack selected, so the caller's matrix mode goes back last.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(mMatrixMode);
}

void glFrameBufferEffect_Gel(f32 strength, u8 r1, u8 g1, u8 b1, u8 r2, u8 g2, u8 b2) {
  // Written as a negated test so that a NaN strength returns here too.
  if (!(strength > 0.0f)) return;
  const u8 alpha = static_cast<u8>(std::min(255.0f * strength, 255.0f));
  FrameBufferCopy copy;
  // A low strength gives colours near white, and multiplying by white leaves the frame unchanged,
  // so the tint grows with strength.
  const u8 top[4] = {TowardsWhite(r1, strength), TowardsWhite(g1, strength), TowardsWhite(b1, strength), alpha};
  const u8 bottom[4] = {TowardsWhite(r2, strength), TowardsWhite(g2, strength), TowardsWhite(b2, strength),
                        alpha};
  std::memcpy(copy.color1, top, 4);
  std::memcpy(copy.color2, bottom, 4);
  copy.Startup(true);
  // Source factor "source colour" reads the frame: the tinted copy times the frame.
  glBlendFunc(GX_BL_SRCCLR, GX_BL_ZERO);
  CopyFrameInto(GL_TEXTURE_FRAME_COPY);
  copy.Draw(true);

  // The veil is a flat colour over the tinted frame, so texturing goes off. At alpha 64 a frame
  // value of 100 becomes about 240 x 0.25 + 100 x 0.75 = 135.
  glDisable(GL_TEXTURE_2D);
  std::memcpy(copy.color1, kVeil, 4);
  // FrameBufferCopy does not save this byte, so it is kept and put back by hand.
  const u8 fixedAlphaByte = __gl.fixedAlphaByte;
  __gl.fixedAlphaByte = kVeil[3];
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  glEnable(GL_BLEND);
  copy.Draw(false);
  __gl.fixedAlphaByte = fixedAlphaByte;
  copy.Restore();
}

// The old history is drawn over the new frame first, and the blended result is then recorded, so
// trails build up and fade. At amount 0.5 the alpha is 116: the last result counts for about 0.45,
// and the one before it for about 0.2.
void glFrameBufferEffect_MotionBlur() {
  if (!(__gl.motionBlurAmount > 0.0f)) return;
  if (__gl.motionBlurHistory != kNoHistory) {
    FrameBufferCopy copy;
    const u8 color[4] = {255, 255, 255, static_cast<u8>(__gl.motionBlurAlpha)};
    std::memcpy(copy.color1, color, 4);
    copy.Startup(true);
    // Has to follow Startup, which binds the frame copy.
    glBindTexture(GL_TEXTURE_2D, GL_TEXTURE_FRAME_HISTORY);
    copy.Draw(false);
    copy.Restore();
  }
  // Any value but kNoHistory marks the history as usable, so blending starts with the next frame.
  __gl.motionBlurHistory = 0;
  CopyFrameInto(GL_TEXTURE_FRAME_HISTORY);
}
