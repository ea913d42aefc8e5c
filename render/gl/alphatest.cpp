// The alpha test with its fixed-alpha override, and the early depth test that
// the alpha test turns off (a fragment must not write depth before the test
// has kept it).
#include "host/gx/gx.h"
#include "render/gl/alphateststack.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"

void _glAlphaTest_Flush() {
  if (__gl.alphaTestEnabled) {
    GXSetAlphaCompare(__gl.alphaFunc, __gl.alphaRef, GX_AOP_AND, __gl.alphaFunc, __gl.alphaRef);
    _glEarlyDepthTest_Set(0);
  } else {
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    _glEarlyDepthTest_Set(1);
  }
}

void _glAlphaTest_Init() {
  __gl.alphaTestEnabled = 0;
  __gl.alphaFunc = GX_ALWAYS;
  __gl.alphaRef = 0;
  __gl.fixedAlpha = -1.0f;
  __gl.fixedAlphaByte = 255;
  __gl.earlyDepthTest = 1;
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
}

void _glAlphaTest_Set(u8 on) {
  on = on ? 1 : 0;
  if (__gl.alphaTestEnabled == on) return;
  __gl.alphaTestEnabled = on;
  _glAlphaTest_Flush();
}

u8 _glAlphaTest_IsEnabled() { return __gl.alphaTestEnabled; }

void _glEarlyDepthTest_Set(u8 on) {
  on = on ? 1 : 0;
  if (__gl.earlyDepthTest == on) return;
  __gl.earlyDepthTest = on;
  GXSetZCompLoc(on);
}

void glAlphaFunc(u32 function, f32 reference) {
  const u8 ref = wiigl_ColorByte(reference);
  if (__gl.alphaFunc == function && __gl.alphaRef == ref) return;
  __gl.alphaFunc = function;
  __gl.alphaRef = ref;
  // While the test is off this only records the function.
  if (__gl.alphaTestEnabled) _glAlphaTest_Flush();
}

void glForceFixedAlphaEXT(f32 alpha) {
  __gl.fixedAlpha = alpha;
  __gl.fixedAlphaByte = alpha == -1.0f ? 255 : wiigl_ColorByte(alpha);
}

f32 glGetFixedAlphaEXT() { return __gl.fixedAlpha; }

// A small stack of alpha-test states for callbacks that change the test and
// must leave it as they found it. Pushes past the last entry are counted but
// not stored, so pushes and pops stay paired; their pops restore nothing.
namespace {

struct AlphaTestEntry {
  u32 function;
  f32 reference;  // negative: the test was off
};
constexpr int kAlphaTestStackSize = 4;
AlphaTestEntry sAlphaTestStack[kAlphaTestStackSize];
int sAlphaTestDepth = 0;

}  // namespace

int glAlphaTestPushEXT() {
  const int depth = sAlphaTestDepth++;
  if (depth >= kAlphaTestStackSize) return 0;
  AlphaTestEntry& e = sAlphaTestStack[depth];
  if (glIsEnabled(GL_ALPHA_TEST) != 0) {
    s32 function = 0;
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &function);
    e.function = static_cast<u32>(function);
    glGetFloatv(GL_ALPHA_TEST_REF, &e.reference);
  } else {
    e.function = GX_ALWAYS;
    e.reference = -1.0f;
  }
  return 1;
}

int glAlphaTestPopEXT() {
  if (sAlphaTestDepth == 0) return 0;
  const int depth = --sAlphaTestDepth;
  if (depth >= kAlphaTestStackSize) return 0;
  const AlphaTestEntry& e = sAlphaTestStack[depth];
  if (e.reference < 0.0f) {
    glDisable(GL_ALPHA_TEST);
  } else {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(e.function, e.reference);
  }
  return 1;
}
