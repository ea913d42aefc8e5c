// The shadow-map passes: the depth ramp and depth map textures, the caster
// pass with its 8-bit depth copy, and the projection pass, whose texture
// matrices the stage flush builds from the matrices kept here.
#include "render/gl/shadowpass.h"

#include <cstring>

#include "core/snipheap.h"
#include "host/gx/gx.h"
#include "host/os.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"
#include "render/gl/matrixstack.h"
#include "render/gl/texobj.h"

namespace {

constexpr u32 kRampSide = 16;
constexpr u32 kRampBytes = kRampSide * kRampSide;
constexpr u32 kDepthBytes = GL_SHADOWMAP_SIZE * GL_SHADOWMAP_SIZE * 4;  // room for RGBA8
// The range a depth ramp starts with, before any light is set.
constexpr f32 kInitialNear = 2000.0f;
constexpr f32 kInitialFar = 4000.0f;
// The light's texture perspective: s and t scaled into 0..1, t downwards.
constexpr f32 kScaleS = 0.5f, kScaleT = -0.5f, kTransS = 0.5f, kTransT = 0.5f;

MtxConstPtr AsMtx(const f32* m) { return reinterpret_cast<MtxConstPtr>(m); }

// Reuses the image of an earlier start-up: the heaps outlive a reset.
void* Image(void* current, u32 size) {
  return current != nullptr ? current : Heap_AllocAlign(__gl.heap2, size, ALIGN_32);
}

// Texel (s, t) of the ramp is 16 s + t, in GX's 8 x 4 tiles of I8: read at
// s = depth and t = 16 x depth (repeating), it gives depth x 256 as a byte.
void FillRamp(u8* image) {
  for (u32 t = 0; t < kRampSide; ++t)
    for (u32 s = 0; s < kRampSide; ++s) {
      const u32 tile = (t / 4) * (kRampSide / 8) + s / 8;
      image[tile * 32 + (t % 4) * 8 + s % 8] = static_cast<u8>(kRampSide * s + t);
    }
}

void TextureParameters(u32 wrapS, u32 wrapT) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GX_NEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GX_NEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
}

void MarkChanged(TextureStage_t& st) { st.flags |= GL_STAGE_CHANGED; }

void StartCasterPass() {
  PSMTXCopy(AsMtx(__gl.modelView->Top()), __gl.shadowLightView);
  glCullFace(GX_CULL_FRONT);
  glEnable(GL_CULL_FACE);
  std::memcpy(__gl.savedScissor, __gl.scissorBox, sizeof __gl.savedScissor);
  std::memcpy(__gl.savedViewport, __gl.viewport, sizeof __gl.savedViewport);
  // From here the culling switches are blocked until the pass ends.
  __gl.frameFlags |= GL_FRAME_SHADOW_CASTER;
  glViewport(0, 0, GL_SHADOWMAP_SIZE, GL_SHADOWMAP_SIZE);
  glScissor(0, 0, GL_SHADOWMAP_SIZE, GL_SHADOWMAP_SIZE);
  glEnable(GL_SCISSOR_TEST);
  glColorMask(0, 0, 0, 0);
  TextureStage_t& st = __gl.stages[0];
  _glTexEnv_Set(0, GL_TEV_MODULATE);
  st.swapSetup = GL_SWAP_NONE;
  st.flags = static_cast<u8>((st.flags | GL_STAGE_SHADOW_CASTER) & ~GL_STAGE_SHADOW_PROJECTION);
  MarkChanged(st);
}

void ProjectionStage(u32 stage, u32 texture) {
  glActiveTexture(stage);
  TextureStage_t& st = __gl.stages[stage];
  _glTexturing_Enable();
  st.flags |= GL_STAGE_SHADOW_PROJECTION;
  _glTexEnv_Set(stage, GL_TEV_SHADOW_PROJECTION);
  glBindTexture(GL_TEXTURE_2D, texture);
  MarkChanged(st);
}

// Copies the caster area's depth into texture 3 and clears the area, then
// puts back the boxes, the culling and the colour writes of before the pass.
void FinishCasterPass() {
  __gl.frameFlags &= ~GL_FRAME_SHADOW_CASTER;
  glBindTexture(GL_TEXTURE_2D, GL_TEXTURE_SHADOW_DEPTH);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GX_TF_Z8, 0, 0, GL_SHADOWMAP_SIZE, GL_SHADOWMAP_SIZE, 1);
  if (TextureObject_t* depth = _glTextureManager_Find(GL_TEXTURE_SHADOW_DEPTH)) {
    depth->format = GX_TF_I8;
    depth->dirty = 1;
  }
  std::memcpy(__gl.scissorBox, __gl.savedScissor, sizeof __gl.scissorBox);
  std::memcpy(__gl.viewport, __gl.savedViewport, sizeof __gl.viewport);
  glDisable(GL_SCISSOR_TEST);
  const u32* v = __gl.viewport;
  GXSetViewport(static_cast<f32>(v[0]), static_cast<f32>(v[1]), static_cast<f32>(v[2]), static_cast<f32>(v[3]), 0.0f,
                1.0f);
  if (!__gl.scissorEnabled) GXSetScissor(v[0], v[1], v[2], v[3]);
  glCullFace(GX_CULL_FRONT);
  glEnable(GL_CULL_FACE);
  glColorMask(1, 1, 1, 1);
}

// Stage 1 back to an ordinary stage and the colour channel as the lighting
// state has it: the projection pass set no channel and one constant colour.
void FinishProjectionPass() {
  __gl.frameFlags &= ~GL_FRAME_SHADOW_PROJECTION;
  _glTexGen_Disable();
  TextureStage_t& st = __gl.stages[1];
  _glTexEnv_Set(1, GL_TEV_MODULATE);
  st.flags = static_cast<u8>(st.flags & ~(GL_STAGE_TEXTURING | GL_STAGE_SHADOW_CASTER | GL_STAGE_SHADOW_PROJECTION));
  st.swapSetup = GL_SWAP_NONE;
  MarkChanged(st);
  _glLighting_FlushChannels();
  GXLoadLightObjImm(&__gl.lights[0], 1);
  const u8* m = __gl.material;
  GXSetChanMatColor(GX_COLOR0A0, GXColor{m[0], m[1], m[2], m[3]});
  GXSetNumChans(1);
  _glTexStageMgr_FlushColorMask();
}

void Finish() {
  TextureStage_t& st = __gl.stages[0];
  _glTexEnv_Set(0, GL_TEV_MODULATE);
  if (st.matrices != nullptr) st.matrices->dirty = 1;
  st.flags = static_cast<u8>(st.flags & ~(GL_STAGE_SHADOW_CASTER | GL_STAGE_SHADOW_PROJECTION));
  st.swapSetup = GL_SWAP_NONE;
  MarkChanged(st);
  if (__gl.frameFlags & GL_FRAME_SHADOW_CASTER) FinishCasterPass();
  if (__gl.frameFlags & GL_FRAME_SHADOW_PROJECTION) FinishProjectionPass();
  __gl.activeStage = 0;
}

}  // namespace

void _glShadowMap_Init() {
  // The layer's own textures are set up without changing what callers see bound.
  TextureObject_t* const bound = __gl.boundTexture;
  TextureObject_t* const onStage = __gl.stages[__gl.activeStage].texture;
  __gl.shadowRamp = Image(__gl.shadowRamp, kRampBytes);
  __gl.shadowDepth = Image(__gl.shadowDepth, kDepthBytes);
  if (__gl.shadowRamp == nullptr || __gl.shadowDepth == nullptr)
    OSReport("glShadowMap: no memory in WiiGL2 for the shadow textures; shadows are not drawn\n");
  __gl.shadowRampSize = __gl.shadowRamp != nullptr ? kRampBytes : 0;
  __gl.shadowDepthSize = __gl.shadowDepth != nullptr ? kDepthBytes : 0;
  if (__gl.shadowRamp != nullptr) {
    FillRamp(static_cast<u8*>(__gl.shadowRamp));
    glBindTexture(GL_TEXTURE_2D, GL_TEXTURE_SHADOW_RAMP);
    glTexImage2D(GL_TEXTURE_2D, 0, GX_TF_I8, kRampSide, kRampSide, 0, GX_TF_I8, 1, __gl.shadowRamp);
    TextureParameters(GX_CLAMP, GX_REPEAT);
    DCStoreRange(__gl.shadowRamp, kRampBytes);
  }
  if (__gl.shadowDepth != nullptr) {
    glBindTexture(GL_TEXTURE_2D, GL_TEXTURE_SHADOW_DEPTH);
    glTexImage2D(GL_TEXTURE_2D, 0, GX_TF_RGBA8, GL_SHADOWMAP_SIZE, GL_SHADOWMAP_SIZE, 0, GX_TF_RGBA8, 1,
                 __gl.shadowDepth);
    TextureParameters(GX_CLAMP, GX_CLAMP);
    DCStoreRange(__gl.shadowDepth, kDepthBytes);
  }
  __gl.boundTexture = bound;
  __gl.stages[__gl.activeStage].texture = onStage;
  _glShadowMap_InitDepthMatrix(kInitialNear, kInitialFar);
}

void _glShadowMap_SetDepthImage(void* image) {
  TextureObject_t* depth = _glTextureManager_Find(GL_TEXTURE_SHADOW_DEPTH);
  if (depth == nullptr) return;
  if (image == nullptr) image = __gl.shadowDepth;
  if (depth->image == image) return;
  depth->image = image;
  depth->dirty = 1;
}

void _glShadowMap_SetLightView(const f32* m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) __gl.shadowLightView[r][c] = m[4 * c + r];
}

void _glShadowMap_InitDepthMatrix(f32 nearZ, f32 farZ) {
  const f32 k = farZ / (farZ - nearZ);
  std::memset(__gl.depthRamp, 0, sizeof __gl.depthRamp);
  __gl.depthRamp[0][2] = k;
  __gl.depthRamp[0][3] = nearZ * k;
  __gl.depthRamp[1][2] = 16.0f * k;
  __gl.depthRamp[1][3] = 16.0f * nearZ * k;
  __gl.depthRamp[2][2] = 1.0f;
}

void wiiglShadowMap_MakeProjectionMtx(f32* out, f32 fovY) {
  C_MTXLightPerspective(__gl.lightPerspective, fovY, 1.0f, kScaleS, kScaleT, kTransS, kTransT);
  if (out == nullptr) return;
  Mtx t;
  PSMTXTranspose(__gl.lightPerspective, t);
  std::memcpy(out, t, sizeof t);
  out[12] = 0.0f;
  out[13] = 0.0f;
  out[14] = 0.0f;
  out[15] = 1.0f;
}

void _glShadowMap_ProjectOn(const f32*) {
  __gl.frameFlags |= GL_FRAME_SHADOW_PROJECTION;
  _glTexGen_Enable();
  // The receiver's own placement: the camera's view one level below undone.
  MatrixStack* mv = __gl.modelView;
  Mtx below;
  if (mv->top > 0 && PSMTXInverse(AsMtx(mv->Top() - 16), below))
    PSMTXConcat(below, AsMtx(mv->Top()), __gl.shadowProjectOn);
  else
    PSMTXCopy(AsMtx(mv->Top()), __gl.shadowProjectOn);
  ProjectionStage(0, GL_TEXTURE_SHADOW_RAMP);
  _glTexStageMgr_FlushSwapTables(0, GL_SWAP_SHADOW);
  ProjectionStage(1, GL_TEXTURE_SHADOW_DEPTH);
  __gl.stages[1].swapSetup = GL_SWAP_SHADOW;
  glActiveTexture(0);
}

void glSetShadowMapRenderEXT(GL_ShadowMap_e mode, const f32* matrix) {
  switch (mode) {
    case GL_SHADOWMAP_CASTER:
      StartCasterPass();
      break;
    case GL_SHADOWMAP_PROJECT:
      _glShadowMap_ProjectOn(matrix);
      break;
    case GL_SHADOWMAP_FINISH:
      Finish();
      break;
    default:
      break;
  }
  GXInvalidateTexAll();
}
