// The layer's side of projected shadows. The caster pass renders depth as
// seen from a light into a 400 x 400 corner of the frame buffer and, when
// finished, copies its 8-bit depth into texture 3; a projection pass draws
// receivers with two texture stages: the fragment's own depth from the light,
// read from the depth ramp (texture 4), against the stored depth (texture 3);
// where the fragment lies behind it the current colour is drawn.
#pragma once

#include "host/types.h"

enum GL_ShadowMap_e : u32 {
  GL_SHADOWMAP_FINISH = 0,
  GL_SHADOWMAP_CASTER = 1,
  GL_SHADOWMAP_PROJECT = 2,
};

// The side of the caster pass's square area, in frame-buffer pixels.
constexpr u32 GL_SHADOWMAP_SIZE = 400;
// Bytes of one 8-bit depth copy of the area.
constexpr u32 GL_SHADOWMAP_DEPTH_BYTES = GL_SHADOWMAP_SIZE * GL_SHADOWMAP_SIZE;

// Starts (1, 2) or finishes (0) a pass. The matrix is not used.
void glSetShadowMapRenderEXT(GL_ShadowMap_e mode, const f32* matrix);
// The projection pass, for a receiver whose object matrix was just pushed on
// the modelview stack. The matrix is not used.
void _glShadowMap_ProjectOn(const f32* matrix);
// Creates the depth ramp (texture 4) and the depth map (texture 3) and sets
// the depth range 2000 to 4000. From OpenGL_Reset.
void _glShadowMap_Init();
// The depth-ramp matrix D for a light view from near to far: through the
// generator's divide by the view depth d it gives s = far (d - near) /
// (d (far - near)), 0 at near and 1 at far, and t = 16 s.
void _glShadowMap_InitDepthMatrix(f32 nearZ, f32 farZ);
// The image of texture 3, which the caster pass's depth copy writes and the
// projection pass reads: a map's own (GL_SHADOWMAP_DEPTH_BYTES, 32-byte
// aligned), so that several maps cast in one frame keep their depths, or
// null for the layer's own.
void _glShadowMap_SetDepthImage(void* image);
// The light view of the projection pass (m in the caller's column-major
// order, as glLoadMatrixf takes it), for a map cast earlier in the frame.
void _glShadowMap_SetLightView(const f32* m);
// The light's texture perspective L (fovY degrees, square, s and t in 0..1);
// when out is given it receives L transposed as 16 floats ending 0, 0, 0, 1.
void wiiglShadowMap_MakeProjectionMtx(f32* out, f32 fovY);
