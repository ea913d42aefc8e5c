// A bin's queue, its sort and its drawing through the filters.
#include "render/renderobjbin.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/snipheap.h"
#include "host/ostime.h"
#include "render/core/mesh3d.h"
#include "render/core/nimbra.h"
#include "render/core/shadowmap.h"
#include "render/gl/gl.h"

namespace {

// Bins drawn without fog, and the bin whose translucent meshes write depth.
bool FogOffBin(s32 bin) { return bin == 3 || bin == 7 || bin == 15 || bin == 16 || bin == 17; }
constexpr s32 kForcedDepthWriteBin = 4;

// Squared distances closer than this compare equal.
constexpr f64 kDistanceStep = 0.01;

// The distance in whole steps: the sort's key. Keys in whole steps make the
// "closer than a step is equal" rule a strict weak order; a distance that is
// not a number sorts as 0.
f64 StepKey(f32 distance) { return std::isnan(distance) ? 0.0 : std::floor(static_cast<f64>(distance) / kDistanceStep); }

bool Drawn(const RenderObj* obj, int finishMove, int deathSequence) {
  if (!finishMove && (obj->flags & RENDEROBJ_FLAG_FINISH_MOVE_ONLY)) return false;
  if (deathSequence && !(obj->flags & RENDEROBJ_FLAG_DEATH_SEQUENCE)) return false;
  return true;
}

void DrawMesh(const ObjBin* bin, RenderObj* obj) {
  if (!(bin->flags & OBJBIN_PROJECTIVE)) {
    glPushMultMatrixf(&obj->mesh.mtx.m[0][0]);
    Mesh3d_Render(obj->mesh.mesh);
    glPopMatrix();
    return;
  }
  // Receivers show the shadow only when a caster rendered map 0 this frame.
  if (!ShadowMapMgr_areMapsRendered) return;
  const ShadowMap* map = ShadowMapMgr_GetMap(0);
  if (map == nullptr) return;
  Mesh3d_RenderProjectiveTexture(obj->mesh.mesh, ShadowMap_GetProjectionMtx(map), &obj->mesh.mtx);
}

}  // namespace

ObjBin* ObjBin_New(s32 bin, u32 capacity, u32 flags, ObjBinFunc pre, ObjBinFunc post) {
  auto* b = static_cast<ObjBin*>(_Mem_AllocAlign(sizeof(ObjBin), ALIGN_16));
  if (b == nullptr) return nullptr;
  b->objs = static_cast<RenderObj**>(_Mem_AllocAlign(capacity * static_cast<u32>(sizeof(RenderObj*)), ALIGN_16));
  if (b->objs == nullptr) {
    Mem_Free(b);
    return nullptr;
  }
  b->bin = bin;
  b->flags = flags;
  b->capacity = capacity;
  b->count = 0;
  b->peak = 0;
  b->pre = pre;
  b->post = post;
  b->ticks = 0;
  b->numCallbacks2 = 0;
  return b;
}

void ObjBin_Delete(ObjBin* bin) {
  if (bin == nullptr) return;
  Mem_Free(bin->objs);
  Mem_Free(bin);
}

bool ObjBin_Add(ObjBin* bin, RenderObj* obj) {
  if (bin->count >= bin->capacity) return false;
  bin->objs[bin->count++] = obj;
  bin->peak = std::max(bin->peak, bin->count);
  return true;
}

int RenderHdr_Cmp1(const RenderObj* a, const RenderObj* b) {
  // The difference of two squared distances can exceed any integer, so the
  // floats are compared, not a scaled integer key.
  const f64 d = static_cast<f64>(b->distance) - static_cast<f64>(a->distance);
  if (std::isnan(d) || std::fabs(d) < kDistanceStep) return 0;
  return d < 0.0 ? -1 : 1;
}

void ObjBin_Sort(ObjBin* bin) {
  if (!(bin->flags & OBJBIN_SORT) || bin->count < 2) return;
  // Far first; objects in the same step keep the order they were queued in
  // (pool objects are handed out in order), so a frame's order is the same
  // on every run.
  std::sort(bin->objs, bin->objs + bin->count, [](const RenderObj* a, const RenderObj* b) {
    const f64 ka = StepKey(a->distance), kb = StepKey(b->distance);
    if (ka != kb) return ka > kb;
    return std::less<const RenderObj*>()(a, b);
  });
}

void ObjBin_Render(ObjBin* bin, int finishMove, int deathSequence) {
  if (bin->count == 0 && !(bin->flags & OBJBIN_ALWAYS_PREPOST)) return;
  const u32 start = OSGetTick();
  const bool fogOff = FogOffBin(bin->bin) && glIsEnabled(GL_FOG);
  if (fogOff) glDisable(GL_FOG);
  const bool forceDepth = bin->bin == kForcedDepthWriteBin;
  if (forceDepth) glForceDepthWriteEXT(1);
  if (bin->pre != nullptr) bin->pre(bin);

  for (u32 i = 0; i < bin->count; ++i) {
    RenderObj* obj = bin->objs[i];
    if (!Drawn(obj, finishMove, deathSequence)) continue;
    switch (obj->kind) {
      case RENDEROBJ_MESH:
        DrawMesh(bin, obj);
        break;
      case RENDEROBJ_CALLBACK:
        obj->callback.cb.one(obj->callback.arg);
        break;
      case RENDEROBJ_CALLBACK2:
        obj->callback.cb.two(obj->callback.arg, obj->callback.word);
        ++bin->numCallbacks2;
        break;
      default:
        break;
    }
  }

  if (bin->post != nullptr) bin->post(bin);
  if (forceDepth) glForceDepthWriteEXT(0);
  if (fogOff) glEnable(GL_FOG);
  bin->ticks = OSGetTick() - start;
}

void ObjBin_Flush(ObjBin* bin) { bin->count = 0; }
