// The renderer core: the camera globals that every drawing part reads, the
// opening and per-frame update of the core (its vertex heap), and the core's
// small extensions of the drawing layer: a forced-depth-write switch,
// screen-space drawing brackets and a combined vertex call.
//
// The camera globals describe the frame's camera from Scene_Render on; only
// the scene's camera update (scene.cpp) writes them.
#pragma once

#include "core/snipgeom.h"
#include "core/snipmath.h"
#include "host/types.h"

extern Mtx_t Nimbra_PerspMtx;       // projection of the current camera
extern Mtx_t Nimbra_CamToWorldMtx;  // camera to world
extern Mtx_t Nimbra_WorldToCamMtx;  // its inverse: the view matrix
extern V_t Nimbra_CamEye;
extern V_t Nimbra_CamLook;          // the look-at (target) point
extern f32 Nimbra_CamFovY;          // vertical field of view, degrees
extern f32 Nimbra_CamFovX;          // the vertical field of view times the aspect
// The view frustum, as deep as the scene's frustum depth (300): visibility of
// halos, particles, persons, trails and other effects.
extern Frustum Nimbra_ScreenFrustum;
// The same frustum widened by 1632 / viewport width across and 1632 /
// viewport height up: the streamed meshes' culling.
extern Frustum Nimbra_ClipFrustum;

// The vertex heap's block and size as opened.
extern void* Nimbra_pVtxHeapBase;
extern u32 Nimbra_vVtxHeapSize;

// Allocates the vertex heap block of size bytes (the game passes 153600) from
// the current heap and lays the ring over it; returns the block (null when
// the heap is full: every vertex-heap allocation is then refused). Once, at
// start.
void* Nimbra_Open(u32 size);
// Frees the vertex heap's block as the game root goes (every vertex-heap
// allocation is refused until the next open): a process that makes the root
// again, as the test programs do, would otherwise lose a block each time.
void Nimbra_Close();
// Per frame, before the job trees.
void Nimbra_Update(f32 dt);

// While on, translucent mesh groups write depth (glForceDepthWriteEXT).
extern u8 gl_gForceDepthWrite;
void glForceDepthWriteEXT(u8 on);
u8 doForceDepthWriteEXT();

// glBegin and glEnd; the other two arguments are ignored.
void glBeginEx(u32 primitive, u32 unused1, int unused2);
void glEndEx();
// glColor3f(r, g, b), glTexCoord2f(s, t), glVertex3f(x, y, z), in this order.
void glVertex_V3f_C3f_T2f(f32 x, f32 y, f32 z, f32 r, f32 g, f32 b, f32 s, f32 t);

// Screen-space drawing: an orthographic box 0..640 across, 0..480 up, depth
// -1000..1000, an identity modelview, depth test and fog off. GL_PopOrtho
// puts fog back on when it was on and the depth test on, and pops both
// matrices. The brackets do not nest with respect to fog: an inner push
// overwrites what the outer one remembered.
void GL_PushOrtho();
void GL_PopOrtho();
