/*
 * Owns the storage behind the camera globals and the vertex heap's block, and wraps a few
 * drawing-layer calls. Vertex allocations depend on Nimbra_Open having run, and Nimbra_Update
 * flushes that heap. GL_PushOrtho and GL_PopOrtho bracket screen-space drawing: the push saves
 * both matrices on their stacks and the fog state in a file-level flag, which the pop reads back.
 */
#include "render/core/nimbra.h"

#include "core/snipheap.h"
#include "render/core/vtxheap.h"
#include "render/gl/gl.h"

Mtx_t Nimbra_PerspMtx = {};
Mtx_t Nimbra_CamToWorldMtx = {};
Mtx_t Nimbra_WorldToCamMtx = {};
V_t Nimbra_CamEye = {};
V_t Nimbra_CamLook = {};
f32 Nimbra_CamFovY = 0.0f;
f32 Nimbra_CamFovX = 0.0f;
Frustum Nimbra_ScreenFrustum = {};
Frustum Nimbra_ClipFrustum = {};

void* Nimbra_pVtxHeapBase = nullptr;
u32 Nimbra_vVtxHeapSize = 0;

u8 gl_gForceDepthWrite = 0;

namespace {

// Whether fog was on when screen-space drawing began (one flag: the brackets
// do not nest with respect to fog).
u8 gIsFogEnabledBeforeOrtho = 0;

}  // namespace

void* Nimbra_Open(u32 size) {
  Nimbra_vVtxHeapSize = size;
  Nimbra_pVtxHeapBase = _Mem_AllocAlign(size, ALIGN_32);
  VtxHeap_Init(Nimbra_pVtxHeapBase, size);
  return Nimbra_pVtxHeapBase;
}

void Nimbra_Close() {
  // The ring lets go of the block before the block is freed, so no later allocation can be handed
  // memory that has returned to the heap.
  VtxHeap_Init(nullptr, 0);
  Mem_Free(Nimbra_pVtxHeapBase);
  Nimbra_pVtxHeapBase = nullptr;
  Nimbra_vVtxHeapSize = 0;
}

void Nimbra_Update(f32) { VtxHeap_Flush(); }

void glForceDepthWriteEXT(u8 on) { gl_gForceDepthWrite = on; }

u8 doForceDepthWriteEXT() { return gl_gForceDepthWrite; }

void glBeginEx(u32 primitive, u32, int) { glBegin(primitive); }

void glEndEx() { glEnd(); }

void glVertex_V3f_C3f_T2f(f32 x, f32 y, f32 z, f32 r, f32 g, f32 b, f32 s, f32 t) {
  glColor3f(r, g, b);
  glTexCoord2f(s, t);
  glVertex3f(x, y, z);
}

void GL_PushOrtho() {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0f, 640.0f, 0.0f, 480.0f, -1000.0f, 1000.0f);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  // Has to be read before the disable below, which would make it 0 every time.
  gIsFogEnabledBeforeOrtho = glIsEnabled(GL_FOG);
  glDisable(GL_FOG);
}

void GL_PopOrtho() {
  if (gIsFogEnabledBeforeOrtho) glEnable(GL_FOG);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
