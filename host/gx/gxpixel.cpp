// The pixel engine (depth, alpha compare, blending, masks, culling, fog) and
// the copies out of the embedded frame buffer.
#include "host/gx/breakpoint.h"
#include "host/gx/calllog.h"
#include "host/gx/gx.h"

using gx::State;
using gx::detail::gBackend;

// Like the other setters here, it just records the values; they hold until set again or until
// GXInit resets the state.
void GXSetZMode(u8 enable, u32 func, u8 update) {
  gx::GXState& s = State();
  s.zEnable = enable;
  s.zFunc = static_cast<u8>(func);
  s.zUpdate = update;
  GX_LOG("GXSetZMode(%u, %u, %u)", enable, func, update);
}

void GXSetZCompLoc(u8 beforeTex) {
  State().zBeforeTex = beforeTex;
  GX_LOG("GXSetZCompLoc(%u)", beforeTex);
}

// Two tests on the pixel's alpha, joined by op. With GX_GEQUAL and 128, GX_AOP_AND, then
// GX_ALWAYS, alpha 128 passes and 127 fails.
void GXSetAlphaCompare(u32 comp0, u8 ref0, u32 op, u32 comp1, u8 ref1) {
  gx::GXState& s = State();
  s.alphaComp0 = static_cast<u8>(comp0);
  s.alphaRef0 = ref0;
  s.alphaOp = static_cast<u8>(op);
  s.alphaComp1 = static_cast<u8>(comp1);
  s.alphaRef1 = ref1;
  GX_LOG("GXSetAlphaCompare(%u, %u, %u, %u, %u)", comp0, ref0, op, comp1, ref1);
}

// The factors and the logic operation are stored whatever the type, so a later change of type must
// pass all four again.
void GXSetBlendMode(u32 type, u32 src, u32 dst, u32 op) {
  gx::GXState& s = State();
  s.blendType = static_cast<u8>(type);
  s.blendSrc = static_cast<u8>(src);
  s.blendDst = static_cast<u8>(dst);
  s.logicOp = static_cast<u8>(op);
  GX_LOG("GXSetBlendMode(%u, %u, %u, %u)", type, src, dst, op);
}

void GXSetColorUpdate(u8 enable) {
  State().colorUpdate = enable;
  GX_LOG("GXSetColorUpdate(%u)", enable);
}

void GXSetAlphaUpdate(u8 enable) {
  State().alphaUpdate = enable;
  GX_LOG("GXSetAlphaUpdate(%u)", enable);
}

void GXSetDither(u8 enable) {
  State().dither = enable;
  GX_LOG("GXSetDither(%u)", enable);
}

void GXSetCullMode(u32 mode) {
  State().cullMode = static_cast<u8>(mode);
  GX_LOG("GXSetCullMode(%u)", mode);
}

// The distances are kept as given, with no curve worked out or range checked here; start and end
// may be equal when this returns.
void GXSetFog(u32 type, f32 start, f32 end, f32 nearZ, f32 farZ, GXColor color) {
  gx::GXState& s = State();
  s.fogType = type;
  s.fogStart = start;
  s.fogEnd = end;
  s.fogNear = nearZ;
  s.fogFar = farZ;
  s.fogColor = color;
  GX_LOG("GXSetFog(%u, %g, %g, %g, %g, %u, %u, %u, %u)", type, start, end, nearZ, farZ, color.r, color.g, color.b,
         color.a);
}

void GXSetZScaleOffset(f32 scale, f32 offset) {
  State().zScale = scale;
  State().zOffset = offset;
  GX_LOG("GXSetZScaleOffset(%g, %g)", scale, offset);
}

void GXSetPixelFmt(u32 pixelFormat, u32 zFormat) {
  State().pixelFormat = pixelFormat;
  State().zFormat = zFormat;
  GX_LOG("GXSetPixelFmt(%u, %u)", pixelFormat, zFormat);
}

void GXSetCopyClear(GXColor color, u32 clearZ) {
  State().clearColor = color;
  // Depth has 24 bits, so higher bits are dropped: 0x1FFFFFF is stored as 0xFFFFFF. The log keeps
  // the caller's full value.
  State().clearZ = clearZ & 0xFFFFFF;
  GX_LOG("GXSetCopyClear(%u, %u, %u, %u, 0x%X)", color.r, color.g, color.b, color.a, clearZ);
}

// The sample pattern and the filter weights are neither stored nor logged, so they have no effect
// on the copies.
void GXSetCopyFilter(u8 aa, const u8[12][2], u8 vfilterOn, const u8[7]) {
  GX_LOG("GXSetCopyFilter(%u, %u)", aa, vfilterOn);
}

void GXSetTexCopySrc(u16 left, u16 top, u16 width, u16 height) {
  // The order left, top, width, height is the same as in dispCopySrc; the third and fourth are
  // sizes, not the far corner.
  u16* r = State().texCopySrc;
  r[0] = left;
  r[1] = top;
  r[2] = width;
  r[3] = height;
  GX_LOG("GXSetTexCopySrc(%u, %u, %u, %u)", left, top, width, height);
}

void GXSetTexCopyDst(u16 width, u16 height, u32 format, u8 mipmap) {
  gx::GXState& s = State();
  s.texCopyDst[0] = width;
  s.texCopyDst[1] = height;
  s.texCopyFormat = format;
  // mipmap goes to the log alone; the state has no field for it.
  GX_LOG("GXSetTexCopyDst(%u, %u, %u, %u)", width, height, format, mipmap);
}

void GXCopyTex(void* dest, u8 clear) {
  GX_LOG("GXCopyTex(%p, %u)", dest, clear);
  // The break point comes after the log line and before the copy, so calls made by the callback
  // are logged after this one and their state changes apply to this copy. It is reached even when
  // no copy follows.
  gx::detail::ReachBreakPoint();
  if (gBackend != nullptr && gx::detail::Rasterises()) gBackend->CopyTex(State(), dest, clear != 0);
}

void GXSetDispCopySrc(u16 left, u16 top, u16 width, u16 height) {
  u16* r = State().dispCopySrc;
  r[0] = left;
  r[1] = top;
  r[2] = width;
  r[3] = height;
  GX_LOG("GXSetDispCopySrc(%u, %u, %u, %u)", left, top, width, height);
}

void GXSetDispCopyDst(u16 width, u16 height) {
  State().dispCopyDst[0] = width;
  State().dispCopyDst[1] = height;
  GX_LOG("GXSetDispCopyDst(%u, %u)", width, height);
}

// Returns the number of lines the scaled copy gives, but leaves dispCopyDst as it is.
u32 GXSetDispCopyYScale(f32 scale) {
  State().dispCopyYScale = scale;
  GX_LOG("GXSetDispCopyYScale(%g)", scale);
  // Uses the height of the last GXSetDispCopySrc, so that call must come first. The product is cut
  // to a whole number: 481 lines at 1.5 give 721.
  const u16 efbHeight = State().dispCopySrc[3];
  return static_cast<u32>(static_cast<f32>(efbHeight) * scale);
}

f32 GXGetYScaleFactor(u16 efbHeight, u16 xfbHeight) {
  // The scale that stretches efbHeight to xfbHeight: 240 to 480 gives 2. A height of 0 gives 1 in
  // place of a division by zero.
  return efbHeight == 0 ? 1.0f : static_cast<f32>(xfbHeight) / static_cast<f32>(efbHeight);
}

void GXSetDispCopyGamma(u32 gamma) { GX_LOG("GXSetDispCopyGamma(%u)", gamma); }

void GXCopyDisp(void* xfb, u8 clear) {
  GX_LOG("GXCopyDisp(%p, %u)", xfb, clear);
  // Same order as in GXCopyTex: the callback runs first, and State() is read after it.
  gx::detail::ReachBreakPoint();
  if (gBackend != nullptr && gx::detail::Rasterises()) gBackend->CopyDisp(State(), xfb, clear != 0);
}
