// Fog. Its near and far planes follow the perspective projection (see the
// projection flush); the type is GX's, sent as 0 while fog is off.
#include "host/gx/gx.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"

// Turns the cached fog settings into one GXSetFog call. The setters write a changed value into
// __gl and flush, which sends the whole set again because GX takes it in one call. With fog off
// the flush still runs but sends GX_FOG_NONE, so values set meanwhile are kept and take effect
// when fog is enabled.
void _glFog_Flush() {
  const u8* c = __gl.fogColor;
  const u32 type = (__gl.frameFlags & GL_FRAME_FOG) ? __gl.fogType : GX_FOG_NONE;
  GXSetFog(type, __gl.fogStart, __gl.fogEnd, __gl.fogNear, __gl.fogFar, GXColor{c[0], c[1], c[2], c[3]});
}

void _glFog_Init() {
  for (u8& c : __gl.fogColor) c = 255;
  __gl.fogType = GX_FOG_PERSP_EXP;
  __gl.fogStart = 1.0f;
  __gl.fogEnd = 300.0f;
  __gl.fogNear = 1.0f;
  __gl.fogFar = 1.0f;
  __gl.frameFlags &= ~GL_FRAME_FOG;
  _glFog_Flush();
}

void _glFog_Enable() {
  if (__gl.frameFlags & GL_FRAME_FOG) return;
  __gl.frameFlags |= GL_FRAME_FOG;
  _glFog_Flush();
}

void _glFog_Disable() {
  if (!(__gl.frameFlags & GL_FRAME_FOG)) return;
  __gl.frameFlags &= ~GL_FRAME_FOG;
  _glFog_Flush();
}

u8 _glFog_IsEnabled() { return (__gl.frameFlags & GL_FRAME_FOG) ? 1 : 0; }

void glFogf(u32 key, f32 value) {
  f32* field = key == GL_FOG_START ? &__gl.fogStart : key == GL_FOG_END ? &__gl.fogEnd : nullptr;
  if (field == nullptr || *field == value) return;
  *field = value;
  _glFog_Flush();
}

void glFogi(u32 key, u32 value) {
  if (key != GL_FOG_MODE) return;
  // Only GL_FOG_LINEAR is translated; other values are taken as GX fog types already.
  const u32 type = value == GL_FOG_LINEAR ? GX_FOG_PERSP_LIN : value;
  if (__gl.fogType == type) return;
  __gl.fogType = type;
  _glFog_Flush();
}

void glFogfv(u32 key, const f32* rgba) {
  if (key != GL_FOG_COLOR) return;
  u8 c[4];
  // Compared as bytes, so 0.5 and 0.501 both give 127 and cause no second flush.
  for (int i = 0; i < 4; ++i) c[i] = wiigl_ColorByte(rgba[i]);
  if (c[0] == __gl.fogColor[0] && c[1] == __gl.fogColor[1] && c[2] == __gl.fogColor[2] && c[3] == __gl.fogColor[3])
    return;
  for (int i = 0; i < 4; ++i) __gl.fogColor[i] = c[i];
  _glFog_Flush();
}
