// Lighting: colour channels, their registers and the light objects.
#include <cstring>

#include "host/gx/calllog.h"
#include "host/gx/gx.h"

using gx::State;

void GXSetNumChans(u8 n) {
  State().numChans = n;
  GX_LOG("GXSetNumChans(%u)", n);
}

void GXSetChanCtrl(u32 channel, u8 enable, u32 ambSrc, u32 matSrc, u32 lightMask, u32 diffFn, u32 attnFn) {
  // Logged before the narrowing to bytes, so the log shows the values as the caller gave them.
  GX_LOG("GXSetChanCtrl(%u, %u, %u, %u, %u, %u, %u)", channel, enable, ambSrc, matSrc, lightMask, diffFn, attnFn);
  const gx::ChanCtrl ctrl{enable, static_cast<u8>(ambSrc), static_cast<u8>(matSrc), static_cast<u8>(lightMask),
                          static_cast<u8>(diffFn), static_cast<u8>(attnFn)};
  gx::GXState& s = State();
  // COLOR0A0 and COLOR1A1 set the colour and the alpha channel together.
  if (channel == GX_COLOR0A0 || channel == GX_COLOR1A1) {
    // GX_COLOR1A1 is 5, so n is 1 and entries 1 (COLOR1) and 3 (ALPHA1) get the same settings.
    const u32 n = channel - GX_COLOR0A0;
    s.chans[GX_COLOR0 + n] = ctrl;
    s.chans[GX_ALPHA0 + n] = ctrl;
  } else if (channel <= GX_ALPHA1) {
    // Channels 0 to 3 are themselves the index into chans. Other numbers, such as GX_COLOR_ZERO or
    // GX_COLOR_NULL, fall through and change nothing.
    s.chans[channel] = ctrl;
  }
}

// There are two ambient registers for four channels: a colour channel and the alpha channel of the
// same number share one GXColor, so each may write only its own part.
void GXSetChanAmbColor(u32 channel, GXColor color) {
  GX_LOG("GXSetChanAmbColor(%u, %u, %u, %u, %u)", channel, color.r, color.g, color.b, color.a);
  gx::GXState& s = State();
  if (channel == GX_COLOR0A0 || channel == GX_COLOR1A1) {
    s.ambColor[channel - GX_COLOR0A0] = color;
  } else if (channel == GX_COLOR0 || channel == GX_COLOR1) {
    GXColor& c = s.ambColor[channel];
    // Keeps the alpha that an earlier GX_ALPHA0 or GX_ALPHA1 call stored in this register.
    c = GXColor{color.r, color.g, color.b, c.a};
  } else if (channel == GX_ALPHA0 || channel == GX_ALPHA1) {
    // GX_ALPHA1 is 3, which leads to register 1.
    s.ambColor[channel - GX_ALPHA0].a = color.a;
  }
}

// Shares the registers out as GXSetChanAmbColor does, so a change to the channel cases belongs in
// both.
void GXSetChanMatColor(u32 channel, GXColor color) {
  GX_LOG("GXSetChanMatColor(%u, %u, %u, %u, %u)", channel, color.r, color.g, color.b, color.a);
  gx::GXState& s = State();
  if (channel == GX_COLOR0A0 || channel == GX_COLOR1A1) {
    s.matColor[channel - GX_COLOR0A0] = color;
  } else if (channel == GX_COLOR0 || channel == GX_COLOR1) {
    GXColor& c = s.matColor[channel];
    c = GXColor{color.r, color.g, color.b, c.a};
  } else if (channel == GX_ALPHA0 || channel == GX_ALPHA1) {
    s.matColor[channel - GX_ALPHA0].a = color.a;
  }
}

// Fills the caller's object and leaves the registers alone; the light takes effect once
// GXLoadLightObjImm copies it.
void GXInitLightColor(GXLightObj* light, GXColor color) {
  light->color = color;
  GX_LOG("GXInitLightColor(%u, %u, %u, %u)", color.r, color.g, color.b, color.a);
}

void GXInitLightPos(GXLightObj* light, f32 x, f32 y, f32 z) {
  light->pos[0] = x;
  light->pos[1] = y;
  light->pos[2] = z;
  GX_LOG("GXInitLightPos(%g, %g, %g)", x, y, z);
}

void GXInitLightDir(GXLightObj* light, f32 x, f32 y, f32 z) {
  light->dir[0] = x;
  light->dir[1] = y;
  light->dir[2] = z;
  GX_LOG("GXInitLightDir(%g, %g, %g)", x, y, z);
}

void GXInitLightAttn(GXLightObj* light, f32 a0, f32 a1, f32 a2, f32 k0, f32 k1, f32 k2) {
  light->a[0] = a0;
  light->a[1] = a1;
  light->a[2] = a2;
  light->k[0] = k0;
  light->k[1] = k1;
  light->k[2] = k2;
  GX_LOG("GXInitLightAttn(%g, %g, %g, %g, %g, %g)", a0, a1, a2, k0, k1, k2);
}

// The object is copied whole, so later changes to it need another load, and any field never set
// goes along as it is.
void GXLoadLightObjImm(const GXLightObj* light, u32 lightBit) {
  GX_LOG("GXLoadLightObjImm(%u)", lightBit);
  // lightBit must be a single bit: 4 loads light 2. Zero, two bits together or a bit above the
  // eighth match no slot and load nothing.
  for (u32 n = 0; n < GX_MAX_LIGHT; ++n)
    if (lightBit == (1u << n)) std::memcpy(&State().lights[n], light, sizeof *light);
}
