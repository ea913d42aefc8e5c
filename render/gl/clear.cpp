// The clear colour and glClear: clearing is a frame-buffer copy of nothing
// that wipes the whole frame buffer to the copy clear colour and depth.
#include "host/gx/gx.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"
#include "render/gl/texobj.h"

namespace {

void SendClearColor() {
  const u8* c = __gl.clearColor;
  GXSetCopyClear(GXColor{c[0], c[1], c[2], c[3]}, 0xFFFFFF);
}

}  // namespace

void _glClearColor_Init() {
  for (u8& c : __gl.clearColor) c = 0;
  SendClearColor();
  __gl.colorWrites = 1;
  __gl.alphaWrites = 1;
  GXSetColorUpdate(1);
  GXSetAlphaUpdate(1);
}

void glClearColor(f32 r, f32 g, f32 b, f32 a) {
  const u8 c[4] = {wiigl_ColorByte(r), wiigl_ColorByte(g), wiigl_ColorByte(b),
                   wiigl_ColorByte(a)};
  u8* cached = __gl.clearColor;
  if (c[0] == cached[0] && c[1] == cached[1] && c[2] == cached[2] && c[3] == cached[3]) return;
  for (int i = 0; i < 4; ++i) cached[i] = c[i];
  SendClearColor();
}

void glClear(u32) {
  const GXRenderModeObj* mode = wiiglGetRenderModePtr();
  GXSetCopyFilter(0, nullptr, 0, nullptr);
  GXSetTexCopySrc(0, 0, static_cast<u16>(wiigl_FbWidth()), static_cast<u16>(wiigl_EfbHeight()));
  GXSetTexCopyDst(0, 0, GX_TF_RGBA8, 0);
  const TextureObject_t* target = _glTextureManager_Find(GL_TEXTURE_FRAME_COPY);
  GXCopyTex(const_cast<void*>(target != nullptr ? target->image : nullptr), 1);
  if (mode != nullptr) GXSetCopyFilter(mode->aa, mode->sample_pattern, 1, mode->vfilter);
}
