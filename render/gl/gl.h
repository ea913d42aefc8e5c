// The graphics layer: an OpenGL 1.x-shaped set of functions over GX. The
// numbers of capabilities, keys and modes are the layer's own (below); where a
// value is a GX enumeration (primitives, blend factors, compare functions,
// cull modes, fog types, texture formats, filters, wrap modes) it passes to GX
// unchanged. Setters compare with the cached value and call GX only on a
// change; unknown codes and keys are ignored; nothing returns an error.
#pragma once

#include "host/gx/gx.h"
#include "host/types.h"
#include "render/gl/effectbuffer.h"
#include "render/gl/texturestage.h"
#include "render/wiigl.h"

// Capabilities of glEnable, glDisable and glIsEnabled.
constexpr u32 GL_LIGHT0 = 0;  // GL_LIGHT0 + n for light n (0 to 7)
constexpr u32 GL_POLYGON_OFFSET = 10;
constexpr u32 GL_CULL_FACE = 11;
constexpr u32 GL_LIGHTING = 13;
constexpr u32 GL_FOG = 17;
constexpr u32 GL_DEPTH_TEST = 23;
constexpr u32 GL_ALPHA_TEST = 27;
constexpr u32 GL_DITHER = 30;
constexpr u32 GL_BLEND = 31;
constexpr u32 GL_LOGIC_OP = 32;
constexpr u32 GL_SCISSOR_TEST = 34;
constexpr u32 GL_TEXTURE_GEN = 37;
constexpr u32 GL_TEXTURE_2D = 41;  // also the only texture target
constexpr u32 GL_COLOR_MATERIAL = 259;

// Keys of glGetIntegerv and glGetFloatv.
constexpr u32 GL_MAX_LIGHTS = 8;
constexpr u32 GL_VIEWPORT = 24;
constexpr u32 GL_PROJECTION_MATRIX = 25;
constexpr u32 GL_MODELVIEW_MATRIX = 26;
constexpr u32 GL_ALPHA_TEST_FUNC = 28;
constexpr u32 GL_ALPHA_TEST_REF = 29;
constexpr u32 GL_MAX_TEXTURE_UNITS = 33;
constexpr u32 GL_CURRENT_COLOR = 36;
constexpr u32 GL_TEXTURE_WIDTH = 42;
constexpr u32 GL_TEXTURE_HEIGHT = 43;

// Texture parameters (glTexParameteri) and the texture-generation mode.
constexpr u32 GL_TEXTURE_MAG_FILTER = 44;
constexpr u32 GL_TEXTURE_MIN_FILTER = 45;
constexpr u32 GL_TEXTURE_WRAP_S = 46;
constexpr u32 GL_TEXTURE_WRAP_T = 47;
constexpr u32 GL_SPHERE_MAP = 2;
constexpr u32 GL_OBJECT_PLANE = 1;

// Matrix modes.
constexpr u32 GL_MODELVIEW = 0;
constexpr u32 GL_PROJECTION = 1;
constexpr u32 GL_TEXTURE = 2;

// Fog keys.
constexpr u32 GL_FOG_START = 19;
constexpr u32 GL_FOG_END = 20;
constexpr u32 GL_FOG_MODE = 21;
constexpr u32 GL_FOG_COLOR = 22;
constexpr u32 GL_FOG_LINEAR = 1;  // glFogi(GL_FOG_MODE, 1) is GX's perspective linear fog

// Client arrays of glEnableClientState.
constexpr u32 GL_NORMAL_ARRAY = 1;
constexpr u32 GL_COLOR_ARRAY = 2;
constexpr u32 GL_TEXTURE_COORD_ARRAY = 4;
constexpr u32 GL_CACHE_STORE = 8;  // store the arrays from the data cache before drawing

// Array element types of the pointer calls.
constexpr u32 GL_BYTE_ELEMENTS = 0;
constexpr u32 GL_SHORT_ELEMENTS = 2;
constexpr u32 GL_FLOAT_ELEMENTS = 6;
// glTexImage2D type that stores the image as RGB5A3.
constexpr u32 GL_TYPE_RGB5A3 = 8;
constexpr u32 GL_TYPE_PALETTE = 1;

// Lights and material.
constexpr u32 GL_DIFFUSE = 1;
constexpr u32 GL_POSITION = 3;
constexpr u32 GL_CONSTANT_ATTENUATION = 6;
constexpr u32 GL_LINEAR_ATTENUATION = 7;
constexpr u32 GL_QUADRATIC_ATTENUATION = 8;
constexpr u32 GL_LIGHT_MODEL_AMBIENT = 16;
constexpr u32 GL_FRONT = 1;
constexpr u32 GL_SHININESS = 258;

// A colour component as a byte: x 255, truncated, and held to 0..255.
u8 wiigl_ColorByte(f32 component);

// ---- State block, start-up, capabilities, queries (gl.cpp) ----
void OpenGL_Reset();
void glEnable(u32 cap);
void glDisable(u32 cap);
u8 glIsEnabled(u32 cap);
void glGetIntegerv(u32 key, s32* out);
void glGetFloatv(u32 key, f32* out);
// Sends every cached setting to GX again, after the Home Button Menu or a
// movie has used GX directly.
void wiigl_HomeMenu_Reset();

// ---- Matrices and viewport (matrix.cpp, viewport.cpp) ----
void glMatrixMode(u32 mode);
void glLoadIdentity();
void glLoadMatrixf(const f32* m);
void glLoadInverseMatrixf(const f32* m);
void glMultMatrixf(const f32* m);
void glPushMatrix();
void glPopMatrix();
void glPushMultMatrixf(const f32* m);
void glScalef(f32 x, f32 y, f32 z);
void glTranslatef(f32 x, f32 y, f32 z);
void glOrtho(f32 left, f32 right, f32 bottom, f32 top, f32 nearZ, f32 farZ);
void glViewport(s32 x, s32 y, u32 w, u32 h);
// The depths of what is drawn next map onto [nearZ, farZ] of the depth
// buffer (0 to 1 when not set): a picture drawn into a slice nearer than the
// world's is never hidden by it and still hides itself.
void glDepthRange(f32 nearZ, f32 farZ);
void glViewport4i_Get(s32* out);
void glViewport4f_Get(f32* out);
void _glMatrix_Init();
void _glViewport_Init();
void _glMatrix_UpdateProjection();
void _glMatrix_UpdateModelViewMtx();
void _glMatrix_UpdateModelViewInv();
void _glMatrix_UpdateNormalMtx();
void _glMatrix_UpdateTextureMatrix();

// ---- Immediate mode and vertex arrays (draw.cpp) ----
void glColor4f(f32 r, f32 g, f32 b, f32 a);
void glColor3f(f32 r, f32 g, f32 b);
void glColor4fv(const f32* rgba);
void glColor4ubv(const u8* rgba);
void glTexCoord2f(f32 s, f32 t);
void glVertex3f(f32 x, f32 y, f32 z);
void glVertex3fv(const f32* v);
void glBegin(u32 primitive);
void glEnd();
// The arrays' 16- and 32-bit components are big-endian (GXVec3, GXTexCoord2),
// as GX reads every array; colours are bytes.
void glVertexPointer(s32 size, u32 type, u32 stride, const void* p);
void glNormalPointer(u32 type, u32 stride, const void* p);
void glColorPointer(s32 size, u32 type, u32 stride, const void* p);
void glTexCoordPointer(s32 size, u32 type, u32 stride, const void* p);
void glEnableClientState(u32 array);
void glDisableClientState(u32 array);
// The indices are big-endian, as every array the layer draws from (arrays of
// disc images are drawn in place; arrays filled at run time are written so).
void glDrawElements(u32 primitive, u32 count, u32 type, const be_u16* indices);
void glDrawArrays(u32 primitive, s32 first, u32 count);
void _glVertexArray_Init();
void _glVertexArray_Reset();
void _glVertexBuffer_Reset();
void _glVertexFormat_Flush();

// ---- Fixed-function pipeline state (alphatest.cpp, blend.cpp, ...) ----
void glAlphaFunc(u32 function, f32 reference);
void glForceFixedAlphaEXT(f32 alpha);
f32 glGetFixedAlphaEXT();
void glBlendFunc(u32 source, u32 destination);
void glBlendColorEXT(f32 r, f32 g, f32 b, f32 a);
void glColorMask(u8 r, u8 g, u8 b, u8 a);
void glCullFace(u32 mode);
void glDepthFunc(u32 function);
void glDepthMask(u8 writes);
void glFogf(u32 key, f32 value);
void glFogi(u32 key, u32 value);
void glFogfv(u32 key, const f32* rgba);
void glPolygonOffset(f32 factor, f32 units);
void glScissor(s32 x, s32 y, u32 w, u32 h);
// The clear colour that frame copies with clear and glClear leave behind.
void glClearColor(f32 r, f32 g, f32 b, f32 a);
// Clears the whole frame buffer to the clear colour and depth; the mask is
// not examined.
void glClear(u32 mask);

void _glAlphaTest_Set(u8 on);
// Sends the cached alpha test (and the early depth test it implies).
void _glAlphaTest_Flush();
u8 _glAlphaTest_IsEnabled();
void _glAlphaTest_Init();
void _glEarlyDepthTest_Set(u8 on);
void _glBlend_Set(u8 on);
u8 _glBlend_IsEnabled();
void _glLogicOp_Set(u8 on);
u8 _glLogicOp_IsEnabled();
void _glBlend_Init();
void _glBlend_Flush();
void _glCullFace_Enable();
void _glCullFace_Disable();
u8 _glCullFace_IsEnabled();
void _glCullFace_Init();
void _glDepthTest_Enable();
void _glDepthTest_Disable();
u8 _glDepthTest_IsEnabled();
void _glDepth_Init();
void _glDither_Set(u8 on);
u8 _glDither_IsEnabled();
void _glFog_Enable();
void _glFog_Disable();
u8 _glFog_IsEnabled();
void _glFog_Init();
void _glFog_Flush();
void _glCameraOffset_Set(u8 on);
u8 _glCameraOffset_IsEnabled();
void _glScissor_Update(u8 on);
u8 _glScissor_IsEnabled();
void _glScissor_Init();
void _glScissor_FlushViewportSized();
void _glLineWidth_Init();
void _glPointSize_Init();
void _glClearColor_Init();
void _glClip_Init();

// ---- Texture objects and images (texobj.cpp, texture.cpp) ----
void glGenTextures(u32 n, u32* names);
void glBindTexture(u32 target, u32 name);
void glDeleteTextures(u32 n, const u32* names);
void glTexImage2D(u32 target, s32 level, u32 internalFormat, u32 width, u32 height, s32 border, u32 format,
                  u32 type, const void* pixels);
void glCompressedTexImage2D(u32 target, s32 level, u32 internalFormat, u32 width, u32 height, s32 border,
                            u32 size, const void* data);
void glTexParameteri(u32 target, u32 key, u32 value);
// The bound object's palette, for a palettised image whose palette does not
// directly follow its indices (a texture record's follows its mip levels).
void _glTexture_SetPalette(const void* palette);
// The bound object's image is followed by this many further mip levels, each
// half the one before in whole tiles of its format (at most 10): they are
// drawn with the minification filter's mipmapped form. glTexImage2D sets
// the count back to 0.
void _glTexture_SetMipLevels(u32 further);
void glTexGeni(u32 coord, u32 pname, u32 mode);
void glCopyTexImage2D(u32 target, s32 level, u32 internalFormat, s32 x, s32 y, u32 width, u32 height,
                      s32 border);

// ---- Lights and material (lighting.cpp) ----
void glLightfv(u32 light, u32 key, const f32* v);
void glLightModelfv(u32 key, const f32* rgba);
void glLightModeli(u32 key, s32 value);
void wiiglSetAttenuationNumerator(f32 a);
void glMaterialfv(u32 face, u32 key, const f32* rgba);
void glMaterialf(u32 face, u32 key, f32 value);
void glColorMaterial(u32 face, u32 mode);
void glGetMaterialfv(u32 face, u32 key, f32* out);
void _glLight_Add(u32 n);
void _glLight_Remove(u32 n);
void _glLighting_Enable();
void _glLighting_Disable();
u8 _glLighting_IsEnabled();
void _glColorMaterial_Enable();
void _glColorMaterial_Disable();
u8 _glColorMaterial_IsEnabled();
void _glLighting_Init();
void _glMaterial_Init();
void _glLighting_FlushChannels();

// ---- Frame buffers (framebuffer.cpp) ----
void _glFrameBuffer_Init();
void _glFrameBuffer_Reset();
void _glFrameBuffer_GammaInit();
void _glVI_Init();
void updateDisplayMode();
GXRenderModeObj* wiiglGetRenderModePtr();
using GLFrameCopyFunc = void (*)();
void glRegisterFrameCopyFuncEXT(GLFrameCopyFunc callback);
