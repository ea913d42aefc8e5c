// Settings sent once or rarely: colour and alpha writes, dither, clipping,
// line width and point size.
#include "host/gx/gx.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"

void glColorMask(u8 r, u8, u8, u8 a) {
  __gl.colorWrites = r ? 1 : 0;
  __gl.alphaWrites = a ? 1 : 0;
  GXSetColorUpdate(__gl.colorWrites);
  GXSetAlphaUpdate(__gl.alphaWrites);
}

// Dither is cached as off and not sent at start-up: GX keeps its own setting
// until the first change.
void _glDither_Set(u8 on) {
  on = on ? 1 : 0;
  if (__gl.ditherEnabled == on) return;
  __gl.ditherEnabled = on;
  GXSetDither(on);
}

u8 _glDither_IsEnabled() { return __gl.ditherEnabled; }

void _glClip_Init() {
  __gl.clipMode = GX_CLIP_ENABLE;
  GXSetClipMode(GX_CLIP_ENABLE);
}

void _glLineWidth_Init() {
  __gl.lineWidth = 6;
  GXSetLineWidth(6, 5);
}

void _glPointSize_Init() {
  const u8 size = 6;
  GXSetPointSize(size, 5);
}
