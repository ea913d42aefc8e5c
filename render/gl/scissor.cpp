// The scissor test. While it is off the scissor is the viewport's box.
#include "host/gx/gx.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"

// Keeps one scissor box in __gl, stored in GX's top-left coordinates, and sends GX that box while
// the test is on or the viewport's box while it is off. A box set while the test is off is only
// remembered, and goes to GX once the test is switched on.
void _glScissor_FlushViewportSized() {
  f32 v[6];
  GXGetViewportv(v);
  GXSetScissor(static_cast<u32>(v[0]), static_cast<u32>(v[1]), static_cast<u32>(v[2]), static_cast<u32>(v[3]));
}

namespace {

void SendScissor() {
  if (__gl.scissorEnabled) {
    const u32* b = __gl.scissorBox;
    GXSetScissor(b[0], b[1], b[2], b[3]);
  } else {
    _glScissor_FlushViewportSized();
  }
}

}  // namespace

void _glScissor_Init() {
  __gl.scissorEnabled = 0;
  u32* b = __gl.scissorBox;
  b[0] = 0;
  b[1] = 0;
  b[2] = 640;
  b[3] = 480;
  SendScissor();
}

void _glScissor_Update(u8 on) {
  on = on ? 1 : 0;
  if (__gl.scissorEnabled == on) return;
  __gl.scissorEnabled = on;
  SendScissor();
}

u8 _glScissor_IsEnabled() { return __gl.scissorEnabled; }

void glScissor(s32 x, s32 y, u32 w, u32 h) {
  // GL counts y up from the bottom: in a 480-line buffer, y 100 with h 200 gives row 180.
  const u32 yTop = wiigl_EfbHeight() - static_cast<u32>(y) - h;
  u32* b = __gl.scissorBox;
  if (b[0] == static_cast<u32>(x) && b[1] == yTop && b[2] == w && b[3] == h) return;
  b[0] = static_cast<u32>(x);
  b[1] = yTop;
  b[2] = w;
  b[3] = h;
  SendScissor();
}
