// The render manager: the pool, the bin table, queuing, the fog sets and the
// frame's drawing.
#include "render/rendermgr.h"

#include <algorithm>
#include <cmath>

#include "core/snipdbg.h"
#include "core/snipheap.h"
#include "render/core/nimbra.h"
#include "render/gl/gl.h"
#include "render/shadowbins.h"

namespace {

// One row holds the arguments of one ObjBin_New call. A row's bin must equal its index: Take picks
// a bin by index, while ObjBin_Render chooses its fog and depth handling by the stored number.
struct BinDesc {
  s32 bin;
  u32 capacity;
  u32 flags;
  ObjBinFunc pre;
  ObjBinFunc post;
};

// RenderMgr_Desc: one row a bin, in bin order.
constexpr BinDesc RenderMgr_Desc[RENDERMGR_NUM_BINS] = {
    {0, 10, 0, nullptr, nullptr},
    {1, 10, OBJBIN_ALWAYS_PREPOST, ShadowMapCreate_Pre, ShadowMapCreate_Post},
    {2, 5, 0, nullptr, nullptr},
    {3, 300, OBJBIN_SORT, nullptr, nullptr},
    {4, 300, 0, nullptr, nullptr},
    {5, 100, 0, nullptr, nullptr},
    {6, 375, 0, nullptr, nullptr},
    {7, 300, OBJBIN_SORT, nullptr, nullptr},
    {8, 10, 0, nullptr, nullptr},
    {9, 200, 0, nullptr, nullptr},
    {10, 250, OBJBIN_PROJECTIVE, ShadowMapProject_Pre, ShadowMapProject_Post},
    {11, 250, OBJBIN_SORT, nullptr, nullptr},
    {12, 10, OBJBIN_SORT, nullptr, nullptr},
    {13, 60, 0, ShadowVol_Pre, ShadowVol_Post},
    {14, 10, 0, nullptr, nullptr},
    {15, 20, 0, nullptr, nullptr},
    {16, 20, 0, nullptr, nullptr},
    {17, 20, 0, nullptr, nullptr},
    {18, 20, 0, nullptr, nullptr},
};

constexpr f32 kFogStart = 10.0f;
constexpr f32 kFogEnd = 400.0f;
constexpr f32 kFogColour[4] = {0.094f, 0.078f, 0.086f, 1.0f};
constexpr f32 kFogFadeTime = 0.5f;
constexpr f32 kFogFadeSpeed = 300.0f;

// Null before RenderMgr_New succeeds and after RenderMgr_Delete; the functions below test it
// before using the manager.
RenderMgr* RenderMgr_pSingleton = nullptr;
// Kept outside the manager, so fog targets can be set without one, but RenderMgr_New overwrites
// them with the defaults.
RenderFogSet sFog[2];

// Current and target values start equal, so the first update has nothing to fade.
void ResetFog() {
  for (RenderFogSet& f : sFog) {
    f.start = f.targetStart = kFogStart;
    f.end = f.targetEnd = kFogEnd;
    for (int i = 0; i < 4; ++i) f.color[i] = f.targetColor[i] = kFogColour[i];
  }
}

// Moves value towards target by at most step.
f32 Approach(f32 value, f32 target, f32 step) {
  // The clamp prevents overshoot: from 10 towards 12 with a step of 5 the result is 12, not 15.
  if (value < target) return std::min(value + step, target);
  if (value > target) return std::max(value - step, target);
  return value;
}

// The next pool object appended to the bin, or null. A full bin gives the
// object back to the pool.
RenderObj* Take(u32 bin) {
  RenderMgr* mgr = RenderMgr_pSingleton;
  // With a skip count of 15, bins 0 to 14 refuse objects without a message and bins 15 to 18 still
  // take them.
  if (mgr == nullptr || bin >= RENDERMGR_NUM_BINS || bin < mgr->skipCount) return nullptr;
  if (mgr->poolUsed >= mgr->poolCapacity) {
    DbgPrintf("RenderMgr ObjectPool overflows, nMax=%d\n", static_cast<int>(mgr->poolCapacity));
    return nullptr;
  }
  // The slot counts as used only once the bin has accepted it. When the bin is full poolUsed stays
  // put, so the next Take hands out the same slot.
  RenderObj* obj = &mgr->pool[mgr->poolUsed];
  if (!ObjBin_Add(mgr->bins[bin], obj)) return nullptr;
  ++mgr->poolUsed;
  return obj;
}

// No square root is needed, since squares order the same way as distances. The eye is read at
// queuing time, so a later camera move does not change the key.
f32 SquaredDistanceToEye(const V_t& p) {
  const f32 x = p.x - Nimbra_CamEye.x, y = p.y - Nimbra_CamEye.y, z = p.z - Nimbra_CamEye.z;
  return x * x + y * y + z * z;
}

// kind decides which union member is written here and which one ObjBin_Render later calls, so it
// must match the non-null one of one and two.
int AddCallback(u32 bin, u32 flags, u8 kind, RenderObjCB one, RenderObjCB2 two, void* arg, u32 word,
                const V_t* pos) {
  RenderObj* obj = Take(bin);
  if (obj == nullptr) return 0;
  obj->kind = kind;
  obj->zero = 0;
  // Only the low 16 bits survive: 0x10002 is stored as 0x2.
  obj->flags = static_cast<u16>(flags);
  obj->distance = pos != nullptr ? SquaredDistanceToEye(*pos) : 0.0f;
  if (kind == RENDEROBJ_CALLBACK2)
    obj->callback.cb.two = two;
  else
    obj->callback.cb.one = one;
  obj->callback.arg = arg;
  obj->callback.word = word;
  return 1;
}

}  // namespace

RenderMgr* RenderMgr_New() {
  // A second call returns the existing manager and leaves its queue and fog untouched.
  if (RenderMgr_pSingleton != nullptr) return RenderMgr_pSingleton;
  auto* mgr = static_cast<RenderMgr*>(_Mem_AllocAlign(sizeof(RenderMgr), ALIGN_16));
  if (mgr == nullptr) {
    DbgPrintf("RenderMgr: no memory for the render manager\n");
    return nullptr;
  }
  *mgr = RenderMgr{};
  mgr->poolCapacity = RENDERMGR_POOL_SIZE;
  mgr->pool = static_cast<RenderObj*>(_Mem_AllocAlign(RENDERMGR_POOL_SIZE * sizeof(RenderObj), ALIGN_16));
  bool complete = mgr->pool != nullptr;
  // Stops at the first bin that cannot be allocated; the later entries stay null.
  for (u32 i = 0; i < RENDERMGR_NUM_BINS && complete; ++i) {
    const BinDesc& d = RenderMgr_Desc[i];
    mgr->bins[i] = ObjBin_New(d.bin, d.capacity, d.flags, d.pre, d.post);
    complete = mgr->bins[i] != nullptr;
  }
  if (!complete) {
    DbgPrintf("RenderMgr: no memory for the render manager's pool and bins\n");
    // ObjBin_Delete ignores null, so one loop cleans up however many bins were made.
    for (ObjBin* bin : mgr->bins) ObjBin_Delete(bin);
    if (mgr->pool != nullptr) Mem_Free(mgr->pool);
    Mem_Free(mgr);
    return nullptr;
  }
  mgr->flags = RENDERMGR_FLAG_FLUSH;
  mgr->fogSet = 0;
  mgr->fogFadeTime = kFogFadeTime;
  mgr->fogFadeSpeed = kFogFadeSpeed;
  mgr->skipCount = 0;
  ResetFog();
  // Published last, so a failed creation leaves the pointer null and queuing stays off.
  RenderMgr_pSingleton = mgr;
  return mgr;
}

void RenderMgr_Delete() {
  RenderMgr* mgr = RenderMgr_pSingleton;
  if (mgr == nullptr) return;
  RenderMgr_pSingleton = nullptr;
  // Deleting a bin frees its record and pointer array, not the objects it points at; those go with
  // the pool.
  for (ObjBin* bin : mgr->bins) ObjBin_Delete(bin);
  Mem_Free(mgr->pool);
  Mem_Free(mgr);
}

RenderMgr* RenderMgr_Get() { return RenderMgr_pSingleton; }

int RenderObj_AddCB(u32 bin, u32 flags, RenderObjCB cb, void* arg, const V_t* pos) {
  return AddCallback(bin, flags, RENDEROBJ_CALLBACK, cb, nullptr, arg, 0, pos);
}

int RenderObj_AddCB2(u32 bin, u32 flags, RenderObjCB2 cb, void* arg, u32 word, const V_t* pos) {
  return AddCallback(bin, flags, RENDEROBJ_CALLBACK2, nullptr, cb, arg, word, pos);
}

int RenderObj_AddMtx(u32 bin, u32 flags, Mesh3d* mesh, const Mtx_t* mtx) {
  RenderObj* obj = Take(bin);
  if (obj == nullptr) return 0;
  obj->kind = RENDEROBJ_MESH;
  obj->zero = 0;
  obj->flags = static_cast<u16>(flags);
  obj->mesh.mesh = mesh;
  obj->mesh.mtx = *mtx;
  // Row 3 of the matrix is the translation, so a mesh sorts by its origin, not by its nearest
  // point or its bounds.
  obj->distance = SquaredDistanceToEye(V_t{mtx->m[3][0], mtx->m[3][1], mtx->m[3][2]});
  return 1;
}

// A negative n counts as 0, and 19 or more closes every bin. The count persists across frames, and
// objects already queued stay queued.
void RenderMgr_SkipFirstBins(int n) {
  if (RenderMgr_pSingleton != nullptr) RenderMgr_pSingleton->skipCount = static_cast<u32>(std::max(n, 0));
}

// Writes only targets; RenderMgr_Update moves the visible values there. With a valid set, colour
// must not be null.
void RenderMgr_SetFog(u32 set, f32 start, f32 end, const V_t* colour) {
  if (set > 1) return;
  RenderFogSet& f = sFog[set];
  f.targetStart = start;
  f.targetEnd = end;
  f.targetColor[0] = colour->x;
  f.targetColor[1] = colour->y;
  f.targetColor[2] = colour->z;
}

void RenderMgr_ChooseFogSet(u32 set, int carry) {
  RenderMgr* mgr = RenderMgr_pSingleton;
  if (mgr == nullptr || set > 1 || mgr->fogSet == set) return;
  // Without carry the screen jumps to the new set's own current values. Those are up to date,
  // because RenderMgr_Update fades both sets, not just the chosen one.
  if (carry) {
    const RenderFogSet& from = sFog[mgr->fogSet];
    RenderFogSet& to = sFog[set];
    to.start = from.start;
    to.end = from.end;
    for (int i = 0; i < 3; ++i) to.color[i] = from.color[i];
  }
  mgr->fogSet = set;
}

// t is the colour time constant in seconds, so a larger t fades more slowly. The rate at which
// start and end move is not affected.
void RenderMgr_SetFogFadeSpeed(f32 t) {
  if (RenderMgr_pSingleton != nullptr) RenderMgr_pSingleton->fogFadeTime = t;
}

const RenderFogSet* RenderMgr_GetFogSet(u32 set) { return set <= 1 ? &sFog[set] : nullptr; }

void RenderMgr_SetFinishMove(int on) {
  RenderMgr* mgr = RenderMgr_pSingleton;
  if (mgr == nullptr) return;
  mgr->flags = on ? mgr->flags | RENDERMGR_FLAG_FINISH_MOVE : mgr->flags & ~RENDERMGR_FLAG_FINISH_MOVE;
}

int RenderMgr_IsFinishMove() {
  return RenderMgr_pSingleton != nullptr && (RenderMgr_pSingleton->flags & RENDERMGR_FLAG_FINISH_MOVE) != 0;
}

void RenderMgr_SetDeathSequence(int on) {
  RenderMgr* mgr = RenderMgr_pSingleton;
  if (mgr == nullptr) return;
  mgr->flags = on ? mgr->flags | RENDERMGR_FLAG_DEATH_SEQUENCE : mgr->flags & ~RENDERMGR_FLAG_DEATH_SEQUENCE;
}

void RenderMgr_Update(f32 dt) {
  const RenderMgr* mgr = RenderMgr_pSingleton;
  if (mgr == nullptr) return;
  // Distances move linearly and colours by a share of what remains. At dt 0.02 the defaults give a
  // step of 300 x 0.02 = 6 units and a share of 0.02 / 0.5 = 0.04, so colours slow down as they
  // near the target.
  const f32 step = mgr->fogFadeSpeed * dt;
  // A time constant of 0 (or less) reaches the target at once.
  const f32 share = mgr->fogFadeTime > 0.0f ? std::min(1.0f, dt / mgr->fogFadeTime) : 1.0f;
  for (RenderFogSet& f : sFog) {
    f.start = Approach(f.start, f.targetStart, step);
    f.end = Approach(f.end, f.targetEnd, step);
    for (int i = 0; i < 4; ++i) f.color[i] += (f.targetColor[i] - f.color[i]) * share;
  }
}

void RenderMgr_Render() {
  RenderMgr* mgr = RenderMgr_pSingleton;
  if (mgr == nullptr) return;
  const RenderFogSet& fog = sFog[mgr->fogSet];
  // Fog is set and enabled before any bin is drawn, because bins without fog check GL_FOG, switch
  // it off and then restore it.
  glFogf(GL_FOG_START, fog.start);
  glFogf(GL_FOG_END, fog.end);
  glFogi(GL_FOG_MODE, GL_FOG_LINEAR);
  glFogfv(GL_FOG_COLOR, fog.color);
  glEnable(GL_FOG);

  // All bins are sorted before the first is drawn. An object that a callback queues into a later
  // bin is therefore still drawn this frame, but in queuing order.
  for (ObjBin* bin : mgr->bins) ObjBin_Sort(bin);
  const int finishMove = (mgr->flags & RENDERMGR_FLAG_FINISH_MOVE) != 0;
  const int deathSequence = (mgr->flags & RENDERMGR_FLAG_DEATH_SEQUENCE) != 0;
  for (ObjBin* bin : mgr->bins) ObjBin_Render(bin, finishMove, deathSequence);
  glDisable(GL_FOG);

  // Bins and pool must be reset together: the bins point into the pool, so resetting poolUsed
  // alone would leave them pointing at slots being handed out again.
  if (mgr->flags & RENDERMGR_FLAG_FLUSH) {
    for (ObjBin* bin : mgr->bins) ObjBin_Flush(bin);
    mgr->poolUsed = 0;
  }
}
