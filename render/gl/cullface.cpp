// Face culling. While the shadow caster pass runs its culling stays as the
// pass set it: the switches do nothing then.
#include "host/gx/gx.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"

namespace {

bool CasterPass() { return (__gl.frameFlags & GL_FRAME_SHADOW_CASTER) != 0; }

}  // namespace

void _glCullFace_Init() {
  __gl.cullEnabled = 0;
  __gl.cullMode = GX_CULL_FRONT;
  GXSetCullMode(GX_CULL_NONE);
}

void _glCullFace_Enable() {
  if (CasterPass() || __gl.cullEnabled) return;
  __gl.cullEnabled = 1;
  GXSetCullMode(__gl.cullMode);
}

void _glCullFace_Disable() {
  if (CasterPass() || !__gl.cullEnabled) return;
  __gl.cullEnabled = 0;
  GXSetCullMode(GX_CULL_NONE);
}

u8 _glCullFace_IsEnabled() { return __gl.cullEnabled; }

void glCullFace(u32 mode) {
  if (__gl.cullMode == mode) return;
  __gl.cullMode = mode;
  GXSetCullMode(__gl.cullEnabled ? mode : GX_CULL_NONE);
}
