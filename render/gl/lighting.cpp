// Per-vertex lighting through GX colour channel 0: eight lights, a light
// mask, an ambient and a material colour, and attenuation terms.
#include <cstring>

#include "host/gx/gx.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"

namespace {

// Directional lights are points this far along their direction.
constexpr f32 kDirectionalDistance = 100000.0f;

// Numerator of the distance attenuation, used for positional lights only. A new value reaches a
// light at its next GL_POSITION.
f32 sAttenuationNumerator = 1.0f;

GXColor ToColor(const u8* c) { return GXColor{c[0], c[1], c[2], c[3]}; }

// GX works from its own loaded copy, so a change to __gl.lights[n] has no effect until this runs.
// GX names lights by bit, hence the shift.
void LoadLight(u32 n) { GXLoadLightObjImm(&__gl.lights[n], 1u << n); }

// A direction in view space through the modelview's inverse-transpose,
// brought up to date first, pushed out to a far point.
void PlaceDirectional(u32 n, f32 x, f32 y, f32 z) {
  // The order matters: sending a changed modelview is what marks the inverse-transpose stale, and
  // the second call recomputes it only when marked.
  _glMatrix_UpdateModelViewMtx();
  _glMatrix_UpdateModelViewInv();
  const Vec in{x, y, z};
  Vec out;
  PSMTXMultVecSR(__gl.modelViewInvXpose, &in, &out);
  GXInitLightPos(&__gl.lights[n], out.x * kDirectionalDistance, out.y * kDirectionalDistance,
                 out.z * kDirectionalDistance);
  // A direction is not attenuated. Terms left by an earlier positional
  // setup would divide the light by its distance, 100000, and put it out.
  GXInitLightAttn(&__gl.lights[n], 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
}

}  // namespace

// Lit, the colour comes from the ambient and material registers and the lights in the mask, and
// the vertex colour is not used. Unlit, the vertex colour passes straight through. Alpha is the
// vertex alpha in both cases.
void _glLighting_FlushChannels() {
  if (__gl.lightingEnabled)
    GXSetChanCtrl(GX_COLOR0, 1, GX_SRC_REG, GX_SRC_REG, __gl.lightMask, GX_DF_CLAMP, GX_AF_SPOT);
  else
    GXSetChanCtrl(GX_COLOR0, 0, GX_SRC_VTX, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetChanCtrl(GX_ALPHA0, 0, GX_SRC_VTX, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
}

// Needs the matrix stacks, since placing a light reads the modelview: _glMatrix_Init goes first.
// The lights start black, so one that is enabled adds nothing until it is given a diffuse colour.
void _glLighting_Init() {
  __gl.lightingEnabled = 0;
  __gl.lightMask = 0;
  for (u32 n = 0; n < 8; ++n) {
    PlaceDirectional(n, 0.0f, 0.0f, 1.0f);
    LoadLight(n);
    GXInitLightColor(&__gl.lights[n], GXColor{0, 0, 0, 255});
    LoadLight(n);
  }
  _glLighting_FlushChannels();
  GXSetChanAmbColor(GX_COLOR0A0, ToColor(__gl.ambient));
}

void _glMaterial_Init() {
  for (u8& c : __gl.material) c = 255;
  GXSetChanMatColor(GX_COLOR0A0, ToColor(__gl.material));
  __gl.colorMaterialEnabled = 0;
}

void _glLighting_Enable() {
  if (__gl.lightingEnabled) return;
  __gl.lightingEnabled = 1;
  _glLighting_FlushChannels();
}

void _glLighting_Disable() {
  if (!__gl.lightingEnabled) return;
  __gl.lightingEnabled = 0;
  _glLighting_FlushChannels();
}

u8 _glLighting_IsEnabled() { return __gl.lightingEnabled; }

// n must be 0 to 7, as it is not checked here. Adding lights 0 and 2 to an empty mask makes it 5,
// and removing light 0 then leaves 4.
void _glLight_Add(u32 n) {
  __gl.lightMask |= 1u << n;
  _glLighting_FlushChannels();
}

void _glLight_Remove(u32 n) {
  const bool wasEmpty = __gl.lightMask == 0;
  __gl.lightMask &= ~(1u << n);
  if (!wasEmpty) _glLighting_FlushChannels();
}

// Only records the flag; the channel sources chosen in _glLighting_FlushChannels do not depend on
// it.
void _glColorMaterial_Enable() { __gl.colorMaterialEnabled = 1; }
void _glColorMaterial_Disable() { __gl.colorMaterialEnabled = 0; }
u8 _glColorMaterial_IsEnabled() { return __gl.colorMaterialEnabled; }

// light is an index from 0, and 8 or more is ignored, as are keys without a case. Colour and
// position read four floats from v, the attenuation keys one.
void glLightfv(u32 light, u32 key, const f32* v) {
  if (light >= 8) return;
  switch (key) {
    case GL_DIFFUSE:
      GXInitLightColor(&__gl.lights[light], GXColor{wiigl_ColorByte(v[0]), wiigl_ColorByte(v[1]),
                                                    wiigl_ColorByte(v[2]), wiigl_ColorByte(v[3])});
      LoadLight(light);
      break;
    case GL_POSITION:
      if (v[3] == 0.0f) {
        PlaceDirectional(light, v[0], v[1], v[2]);
      } else {
        const Vec in{v[0], v[1], v[2]};
        Vec out;
        // The position is transformed once, by the normal stack's top at this moment, so later
        // matrix changes do not move the light.
        PSMTXMultVec(reinterpret_cast<const f32(*)[4]>(__gl.normal->Top()), &in, &out);
        GXInitLightPos(&__gl.lights[light], out.x, out.y, out.z);
        // The three terms are shared by the lights and read here, so they must be set before
        // GL_POSITION. With numerator 1 and terms 1, 0 and 0.01, a point 10 units away gets 1 / (1
        // + 0 + 1) = 0.5.
        GXInitLightAttn(&__gl.lights[light], sAttenuationNumerator, 0.0f, 0.0f, __gl.attnConstant, __gl.attnLinear,
                        __gl.attnQuadratic);
      }
      LoadLight(light);
      break;
    case GL_CONSTANT_ATTENUATION:
      __gl.attnConstant = v[0];
      break;
    case GL_LINEAR_ATTENUATION:
      __gl.attnLinear = v[0];
      break;
    case GL_QUADRATIC_ATTENUATION:
      __gl.attnQuadratic = v[0];
      break;
    default:
      break;
  }
}

void glLightModelfv(u32, const f32* rgba) {
  u8 c[4];
  for (int i = 0; i < 4; ++i) c[i] = wiigl_ColorByte(rgba[i]);
  // Compared as bytes, so float changes too small to alter a byte send nothing.
  if (std::memcmp(c, __gl.ambient, 4) == 0) return;
  std::memcpy(__gl.ambient, c, 4);
  GXSetChanAmbColor(GX_COLOR0A0, ToColor(__gl.ambient));
}

void glLightModeli(u32, s32) {}

void wiiglSetAttenuationNumerator(f32 a) { sAttenuationNumerator = a; }

void glMaterialfv(u32 face, u32 key, const f32* rgba) {
  if (face != GL_FRONT || key != GL_DIFFUSE) return;
  u8 c[4];
  for (int i = 0; i < 4; ++i) c[i] = wiigl_ColorByte(rgba[i]);
  if (std::memcmp(c, __gl.material, 4) == 0) return;
  std::memcpy(__gl.material, c, 4);
  GXSetChanMatColor(GX_COLOR0A0, ToColor(__gl.material));
}

void glMaterialf(u32, u32, f32) {}
void glColorMaterial(u32, u32) {}

// Writes *out only for GL_SHININESS with a face from 1 to 3; otherwise the caller's value stays.
void glGetMaterialfv(u32 face, u32 key, f32* out) {
  if (key == GL_SHININESS && face >= 1 && face <= 3) *out = 0.0f;
}
