// The state block, start-up, the capability switches, the queries and the
// re-sending of every cached setting after the Home Button Menu.
#include "render/gl/gl.h"

#include <cstring>
#include <initializer_list>

#include "core/snipheap.h"
#include "host/gx/gx.h"
#include "host/os.h"
#include "render/gl/glstate.h"
#include "render/gl/shadowpass.h"

// Holds the state block __gl that the layer's setters cache into, and brings it up in two steps:
// static initialisation fills in starting values, then wiiglInit makes the heaps, starts GX and
// sets the defaults. glEnable and glDisable share one switch that hands a capability to its own
// functions, and the glGet queries copy cached values out of the block. wiigl_HomeMenu_Reset works
// from the same cache to restore GX.
GLState __gl;

namespace {

constexpr u32 kHeap1Size = 828160;
// Both external frame buffers come out of this heap: 2 x 734720 = 1469440 bytes, which leaves at
// most 3843328 for other uses.
constexpr u32 kHeap2Size = 5312768;

constexpr u8 kColorMaskPalette[8] = {255, 255, 0, 0, 0, 0, 255, 255};

}  // namespace

void wiigl_ResetStateBlock() {
  // This also clears the heap, FIFO and frame buffer pointers, so it must not run once wiiglInit
  // has filled them: the next wiiglInit would take their null values as a reason to allocate
  // again.
  std::memset(&__gl, 0, sizeof __gl);
  for (u32* box : {__gl.savedScissor, __gl.scissorBox, __gl.savedViewport, __gl.viewport}) {
    box[0] = 0;
    box[1] = 0;
    box[2] = 640;
    box[3] = 480;
  }
  __gl.depthRange[0] = 0.0f;
  // The far end must be set after the memset; left at 0, the range would squash all depths onto
  // one value.
  __gl.depthRange[1] = 1.0f;
  for (TextureStage_t& stage : __gl.stages) {
    stage.tevMode = GL_TEV_PASS_COLOR;
    stage.numTevStages = 0;
    stage.numTexGens = 1;
    stage.flags = GL_STAGE_CHANGED;
  }
}

namespace {
// The block's static initialisation.
[[maybe_unused]] const bool sStateBlockReady = (wiigl_ResetStateBlock(), true);
}  // namespace

// Before _glVI_Init has chosen a render mode these two answer 640 and 480, the same size as the
// starting viewport and scissor boxes.
u32 wiigl_FbWidth() { return __gl.renderMode != nullptr ? __gl.renderMode->fbWidth : 640; }
u32 wiigl_EfbHeight() { return __gl.renderMode != nullptr ? __gl.renderMode->efbHeight : 480; }

Heap* wiigl_Heap1() { return __gl.heap1; }
Heap* wiigl_Heap2() { return __gl.heap2; }

void wiiglInit() {
  // Heaps that already exist are kept, so a repeated start-up does not allocate them twice.
  if (__gl.heap1 == nullptr) __gl.heap1 = Heap_NewInMem1(kHeap1Size, "WiiGL1", ALIGN_32);
  if (__gl.heap2 == nullptr) __gl.heap2 = Heap_NewInMem2(kHeap2Size, "WiiGL2", ALIGN_32);
  // Everything the layer draws with lives in these two heaps.
  if (__gl.heap1 == nullptr || __gl.heap2 == nullptr)
    OSPanic(__FILE__, __LINE__, "no memory for the drawing layer's heaps WiiGL1 and WiiGL2");
  __gl.normalMtxDirty = 0;
  __gl.modelViewInvDirty = 0;
  // The order matters. The frame buffer step takes the FIFO and XFBs from the heaps and calls
  // GXInit, which must come before the GX calls made by OpenGL_Reset. _glFrameBuffer_Reset comes
  // last because it draws with the matrices and vertex state set up by OpenGL_Reset, and its swaps
  // run the motion blur effect.
  _glFrameBuffer_Init();
  OpenGL_Reset();
  _glEffectBuffer_Init();
  _glFrameBuffer_Reset();
}

// Needs GX running, since the defaults are sent as well as cached; _glFog_Init, for one, ends in a
// flush.
void OpenGL_Reset() {
  _glMatrix_Init();
  _glViewport_Init();
  _glTexturing_Init();
  _glShadowMap_Init();
  _glVertexArray_Init();
  _glLineWidth_Init();
  _glPointSize_Init();
  _glClearColor_Init();
  _glAlphaTest_Init();
  _glBlend_Init();
  _glCullFace_Init();
  _glDepth_Init();
  _glFog_Init();
  _glLighting_Init();
  _glMaterial_Init();
  _glScissor_Init();
  _glClip_Init();
}

namespace {

void SetCapability(u32 cap, bool on) {
  // Codes 0 to 7 are the lights themselves, GL_LIGHT0 + n, so cap is passed on as the light
  // number.
  if (cap < 8) {
    on ? _glLight_Add(cap) : _glLight_Remove(cap);
    return;
  }
  switch (cap) {
    case GL_POLYGON_OFFSET:
      _glCameraOffset_Set(on);
      break;
    case GL_CULL_FACE:
      on ? _glCullFace_Enable() : _glCullFace_Disable();
      break;
    case GL_LIGHTING:
      on ? _glLighting_Enable() : _glLighting_Disable();
      break;
    case GL_FOG:
      on ? _glFog_Enable() : _glFog_Disable();
      break;
    case GL_DEPTH_TEST:
      on ? _glDepthTest_Enable() : _glDepthTest_Disable();
      break;
    case GL_ALPHA_TEST:
      _glAlphaTest_Set(on);
      break;
    case GL_DITHER:
      _glDither_Set(on);
      break;
    case GL_BLEND:
      _glBlend_Set(on);
      break;
    case GL_LOGIC_OP:
      _glLogicOp_Set(on);
      break;
    case GL_SCISSOR_TEST:
      _glScissor_Update(on);
      break;
    case GL_TEXTURE_GEN:
      on ? _glTexGen_Enable() : _glTexGen_Disable();
      break;
    case GL_TEXTURE_2D:
      on ? _glTexturing_Enable() : _glTexturing_Disable();
      break;
    case GL_COLOR_MATERIAL:
      on ? _glColorMaterial_Enable() : _glColorMaterial_Disable();
      break;
    default:
      break;
  }
}

}  // namespace

void glEnable(u32 cap) { SetCapability(cap, true); }
void glDisable(u32 cap) { SetCapability(cap, false); }

u8 glIsEnabled(u32 cap) {
  switch (cap) {
    case GL_POLYGON_OFFSET:
      return _glCameraOffset_IsEnabled();
    case GL_CULL_FACE:
      return _glCullFace_IsEnabled();
    case GL_LIGHTING:
      return _glLighting_IsEnabled();
    case GL_FOG:
      return _glFog_IsEnabled();
    case GL_DEPTH_TEST:
      return _glDepthTest_IsEnabled();
    case GL_ALPHA_TEST:
      return _glAlphaTest_IsEnabled();
    case GL_DITHER:
      return _glDither_IsEnabled();
    case GL_BLEND:
      return _glBlend_IsEnabled();
    case GL_LOGIC_OP:
      return _glLogicOp_IsEnabled();
    case GL_SCISSOR_TEST:
      return _glScissor_IsEnabled();
    case GL_TEXTURE_2D:
      return _glTexturing_IsEnabled();
    case GL_COLOR_MATERIAL:
      return _glColorMaterial_IsEnabled();
    default:  // lights and texture generation answer 0 too
      return 0;
  }
}

void glGetIntegerv(u32 key, s32* out) {
  // With no texture bound, the texture keys leave the caller's value untouched, as an unknown key
  // does. Callers should set it beforehand if they need a fallback.
  const TextureObject_t* bound = __gl.boundTexture;
  switch (key) {
    case GL_MAX_LIGHTS:
      *out = 8;
      break;
    case GL_LIGHTING:
      *out = __gl.lightingEnabled;
      break;
    case GL_FOG:
      *out = (__gl.frameFlags & GL_FRAME_FOG) ? 1 : 0;
      break;
    case GL_BLEND:
      *out = __gl.blendEnabled;
      break;
    case GL_VIEWPORT:
      glViewport4i_Get(out);
      break;
    case GL_ALPHA_TEST_FUNC:
      *out = static_cast<s32>(__gl.alphaFunc);
      break;
    case GL_MAX_TEXTURE_UNITS:
      *out = 3;
      break;
    case GL_TEXTURE_WIDTH:
      if (bound != nullptr) *out = bound->width;
      break;
    case GL_TEXTURE_HEIGHT:
      if (bound != nullptr) *out = bound->height;
      break;
    case GL_TEXTURE_WRAP_S:
      if (bound != nullptr) *out = static_cast<s32>(bound->wrapS);
      break;
    case GL_TEXTURE_WRAP_T:
      if (bound != nullptr) *out = static_cast<s32>(bound->wrapT);
      break;
    default:
      break;
  }
}

void glGetFloatv(u32 key, f32* out) {
  switch (key) {
    case GL_VIEWPORT:
      glViewport4f_Get(out);
      break;
    case GL_PROJECTION_MATRIX:
      std::memcpy(out, __gl.projection->Top(), 16 * sizeof(f32));
      break;
    case GL_MODELVIEW_MATRIX:
      // The model-view matrix is kept as three rows of four, so the fixed last row 0, 0, 0, 1 is
      // added here. The caller needs room for 16 floats with either matrix.
      std::memcpy(out, __gl.modelView->Top(), 12 * sizeof(f32));
      out[12] = 0.0f;
      out[13] = 0.0f;
      out[14] = 0.0f;
      out[15] = 1.0f;
      break;
    case GL_ALPHA_TEST_REF:
      *out = static_cast<f32>(__gl.alphaRef) / 255.0f;
      break;
    case GL_CURRENT_COLOR:
      // The colour is cached as bytes, so a component comes back in steps of 1/255: a stored 127
      // reads as about 0.498.
      for (int i = 0; i < 4; ++i) out[i] = static_cast<f32>(__gl.currentColor[i]) / 255.0f;
      break;
    default:
      break;
  }
}

void wiigl_HomeMenu_Reset() {
  if (__gl.alphaTestEnabled) {
    // GX combines two comparisons; giving both the same function and reference under AND makes
    // them act as one test.
    GXSetAlphaCompare(__gl.alphaFunc, __gl.alphaRef, GX_AOP_AND, __gl.alphaFunc, __gl.alphaRef);
    // The depth test must wait until after texturing here, or pixels that the alpha test rejects
    // could still write their depth. Only the cache changes at this point; GXSetZCompLoc below
    // sends it, so this choice has to come first.
    __gl.earlyDepthTest = 0;
  } else {
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    __gl.earlyDepthTest = 1;
  }
  _glBlend_Flush();
  const u8* c = __gl.clearColor;
  // 0xFFFFFF is the largest 24-bit depth, so a clear leaves the buffer at the far end.
  GXSetCopyClear(GXColor{c[0], c[1], c[2], c[3]}, 0xFFFFFF);
  GXSetColorUpdate(__gl.colorWrites);
  GXSetAlphaUpdate(__gl.alphaWrites);
  // The cached cull mode survives while culling is off, so GX_CULL_NONE is sent in its place.
  GXSetCullMode(__gl.cullEnabled ? __gl.cullMode : GX_CULL_NONE);
  GXSetZCompLoc(__gl.earlyDepthTest);
  GXSetZMode(__gl.depthTestEnabled, __gl.depthFunc, __gl.depthWrites);
  GXSetDispCopyGamma(GX_GM_1_0);
  const u8* a = __gl.ambient;
  GXSetChanAmbColor(GX_COLOR0A0, GXColor{a[0], a[1], a[2], a[3]});
  _glLighting_FlushChannels();
  GXSetNumChans(1);
  GXSetNumIndStages(0);
  const u8* r2 = __gl.tevColor2;
  GXSetTevColor(GX_TEVREG2, GXColor{r2[0], r2[1], r2[2], r2[3]});
  std::memcpy(__gl.colorMaskPalette, kColorMaskPalette, sizeof kColorMaskPalette);
  _glTexStageMgr_FlushColorMask();
  // The matrices are not sent here, only marked as changed.
  __gl.modelView->dirty = 1;
  __gl.projection->dirty = 1;
  for (u32 s = 0; s < 3; ++s) {
    TextureStage_t::Init(s);
    _glTexStageMgr_FlushSwapTables(s, GL_SWAP_PALETTE);
  }
  _glVertexArray_Reset();
  _glVertexBuffer_Reset();
  _glVertexFormat_Flush();
}

u8 wiigl_ColorByte(f32 component) {
  // For example, 0.5 gives 127.5 and is cut to 127. The test below is written as a negation so
  // that a NaN, which fails every comparison, also ends as 0.
  const f32 v = component * 255.0f;
  // Out-of-range colours are held to the range instead of wrapping.
  if (!(v > 0.0f)) return 0;
  // Converting a float beyond the range of u8 is undefined in C++, so this must come before the
  // cast.
  if (v >= 255.0f) return 255;
  return static_cast<u8>(v);
}
