// The viewport: callers give OpenGL's bottom-left origin, the layer keeps and
// sends GX's top-left one.
#include "host/gx/gx.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"

namespace {

// Takes a box already in top-left form, so callers flip y first. The box is recorded before it is
// sent, because glViewport and glDepthRange work from the record.
void SetViewportBox(u32 x, u32 yTop, u32 w, u32 h) {
  u32* v = __gl.viewport;
  v[0] = x;
  v[1] = yTop;
  v[2] = w;
  v[3] = h;
  GXSetViewport(static_cast<f32>(x), static_cast<f32>(yTop), static_cast<f32>(w), static_cast<f32>(h),
                __gl.depthRange[0], __gl.depthRange[1]);
  // While the scissor test is off the scissor follows the viewport.
  if (!__gl.scissorEnabled) GXSetScissor(x, yTop, w, h);
}

}  // namespace

void glViewport(s32 x, s32 y, u32 w, u32 h) {
  // Flips the origin: with a buffer 480 high, y 10 and h 100 give 480 - 10 - 100 = 370. A negative
  // y works too, as the unsigned sum wraps round to the right row.
  const u32 yTop = wiigl_EfbHeight() - static_cast<u32>(y) - h;
  const u32* v = __gl.viewport;
  if (v[0] == static_cast<u32>(x) && v[1] == yTop && v[2] == w && v[3] == h) return;
  SetViewportBox(static_cast<u32>(x), yTop, w, h);
}

void glDepthRange(f32 nearZ, f32 farZ) {
  if (__gl.depthRange[0] == nearZ && __gl.depthRange[1] == farZ) return;
  __gl.depthRange[0] = nearZ;
  __gl.depthRange[1] = farZ;
  // GX takes depth range and box in one call, so a new range resends the recorded box.
  const u32* v = __gl.viewport;
  SetViewportBox(v[0], v[1], v[2], v[3]);
}

void _glViewport_Init() {
  // The range must be set first, as SetViewportBox reads it.
  __gl.depthRange[0] = 0.0f;
  __gl.depthRange[1] = 1.0f;
  SetViewportBox(0, 0, wiigl_FbWidth(), wiigl_EfbHeight());
}

void glViewport4i_Get(s32* out) {
  const u32* v = __gl.viewport;
  out[0] = static_cast<s32>(v[0]);
  // Undoes the flip: 480 - (370 + 100) = 10.
  out[1] = static_cast<s32>(wiigl_EfbHeight() - (v[1] + v[3]));
  out[2] = static_cast<s32>(v[2]);
  out[3] = static_cast<s32>(v[3]);
}

void glViewport4f_Get(f32* out) {
  s32 v[4];
  glViewport4i_Get(v);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<f32>(v[i]);
}
