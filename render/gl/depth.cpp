// The depth test, its function and writes, and the polygon offset (a constant
// depth offset the meshes use for their depth bias).
#include "host/gx/gx.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"

namespace {

// GX takes the test, the function and the writes in one call, so a change to one sends all three
// from the state block.
void SendZMode() { GXSetZMode(__gl.depthTestEnabled, __gl.depthFunc, __gl.depthWrites); }

}  // namespace

void _glDepth_Init() {
  __gl.depthWrites = 1;
  __gl.depthTestEnabled = 0;
  __gl.depthFunc = GX_LESS;
  GXSetZMode(0, GX_LESS, 1);
  __gl.earlyDepthTest = 1;
  GXSetZCompLoc(1);
}

void _glDepthTest_Enable() {
  if (__gl.depthTestEnabled) return;
  __gl.depthTestEnabled = 1;
  SendZMode();
}

void _glDepthTest_Disable() {
  if (!__gl.depthTestEnabled) return;
  __gl.depthTestEnabled = 0;
  SendZMode();
}

u8 _glDepthTest_IsEnabled() { return __gl.depthTestEnabled; }

void glDepthFunc(u32 function) {
  if (__gl.depthFunc == function) return;
  __gl.depthFunc = function;
  // With the test off the function is only stored; _glDepthTest_Enable sends it later.
  if (__gl.depthTestEnabled) SendZMode();
}

void glDepthMask(u8 writes) {
  // Any non-zero value becomes 1, so that 2 after 1 counts as no change.
  writes = writes ? 1 : 0;
  if (__gl.depthWrites == writes) return;
  __gl.depthWrites = writes;
  if (__gl.depthTestEnabled) SendZMode();
}

void _glCameraOffset_Set(u8 on) {
  on = on ? 1 : 0;
  if (__gl.polygonOffsetEnabled == on) return;
  __gl.polygonOffsetEnabled = on;
  GXSetZScaleOffset(1.0f, on ? __gl.depthOffset : 0.0f);
}

u8 _glCameraOffset_IsEnabled() { return __gl.polygonOffsetEnabled; }

void glPolygonOffset(f32 factor, f32) {
  // A factor of 5 gives an offset of 0.001. The second argument is ignored. While the offset is
  // switched off the value is only stored, and _glCameraOffset_Set(1) sends it.
  const f32 offset = factor * 0.0002f;
  if (__gl.depthOffset == offset) return;
  __gl.depthOffset = offset;
  if (__gl.polygonOffsetEnabled) GXSetZScaleOffset(1.0f, offset);
}
