/*
 * Holds the frame's meshes in one fixed list in queuing order. Drawing walks the whole list once
 * per bin, so meshes come out by bin and, within a bin, in the order queued; the list is then
 * emptied.
 */
#include "render/renderobj.h"

#include "core/snipmath.h"
#include "render/core/mesh3d.h"
#include "render/gl/gl.h"

namespace {

RenderObjMtx sObjects[RENDER_MAX_OBJECTS];
int sNumObjects = 0;

}  // namespace

int RenderObj_AddMtx(u32 bin, u32 value, Mesh3d* mesh, const Mtx_t* matrix) {
  if (bin >= RENDER_NUM_BINS || sNumObjects >= static_cast<int>(RENDER_MAX_OBJECTS)) return 0;
  sObjects[sNumObjects++] = {bin, value, mesh, matrix};
  return 1;
}

int RenderObj_NumQueued() { return sNumObjects; }

const RenderObjMtx* RenderObj_Queued(int i) { return i >= 0 && i < sNumObjects ? &sObjects[i] : nullptr; }

void RenderObj_RenderAll() {
  for (u32 bin = 0; bin < RENDER_NUM_BINS; ++bin) {
    for (int i = 0; i < sNumObjects; ++i) {
      const RenderObjMtx& object = sObjects[i];
      if (object.bin != bin) continue;
      // A mesh queued without a matrix is drawn under the current one, so push and pop are both
      // skipped.
      if (object.matrix != nullptr) glPushMultMatrixf(&object.matrix->m[0][0]);
      Mesh3d_Render(object.mesh);
      if (object.matrix != nullptr) glPopMatrix();
    }
  }
  RenderObj_Clear();
}

void RenderObj_Clear() { sNumObjects = 0; }
