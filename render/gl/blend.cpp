// Blending and the logic op, which share one GX call.
#include "host/gx/gx.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"

void _glBlend_Flush() {
  if (__gl.blendEnabled)
    GXSetBlendMode(__gl.blendType, __gl.blendSrc, __gl.blendDst, GX_LO_NOOP);
  else if (__gl.logicOpEnabled)
    GXSetBlendMode(GX_BM_LOGIC, __gl.blendSrc, __gl.blendDst, __gl.logicOp);
  else
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
}

void _glBlend_Init() {
  __gl.blendEnabled = 0;
  __gl.blendType = GX_BM_BLEND;
  __gl.blendSrc = GX_BL_SRCALPHA;
  __gl.blendDst = GX_BL_INVSRCALPHA;
  __gl.logicOp = GX_LO_NOOP;
  __gl.logicOpEnabled = 0;
  for (u8& c : __gl.tevColor2) c = 255;
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
}

void _glBlend_Set(u8 on) {
  on = on ? 1 : 0;
  if (__gl.blendEnabled == on) return;
  __gl.blendEnabled = on;
  _glBlend_Flush();
}

u8 _glBlend_IsEnabled() { return __gl.blendEnabled; }

void _glLogicOp_Set(u8 on) {
  on = on ? 1 : 0;
  if (__gl.logicOpEnabled == on) return;
  __gl.logicOpEnabled = on;
  _glBlend_Flush();
}

u8 _glLogicOp_IsEnabled() { return __gl.logicOpEnabled; }

void glBlendFunc(u32 source, u32 destination) {
  if (__gl.blendSrc == source && __gl.blendDst == destination) return;
  __gl.blendSrc = source;
  __gl.blendDst = destination;
  if (__gl.blendEnabled) _glBlend_Flush();
}

// Only the alpha matters: it becomes the current vertex colour's alpha, with
// white colour, which the vertex-colour TEV source blends with.
void glBlendColorEXT(f32, f32, f32, f32 a) {
  __gl.currentColor[0] = 255;
  __gl.currentColor[1] = 255;
  __gl.currentColor[2] = 255;
  __gl.currentColor[3] = wiigl_ColorByte(a);
}
