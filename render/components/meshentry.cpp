/*
 * Forwards mesh entry operations to a table of function pointers installed from above, so
 * rendering needs no link to the streaming code. One pointer, shared by all the calls, holds the
 * table; it is borrowed, not copied. The forwarding calls test it and their entry, record or name
 * first, and otherwise return null, false or 0, or do nothing.
 */
#include "render/components/meshentry.h"

namespace {
const MeshEntryOps* spOps = nullptr;
}  // namespace

void MeshEntry_Install(const MeshEntryOps* ops) { spOps = ops; }

Mesh3dStr* MeshEntry_Create(u32 nameId) { return spOps != nullptr && nameId != 0 ? spOps->create(nameId) : nullptr; }

void MeshEntry_Release(Mesh3dStr* entry) {
  if (spOps != nullptr && entry != nullptr) spOps->release(entry);
}

bool MeshEntry_IsLoaded(const Mesh3dStr* entry) { return spOps != nullptr && entry != nullptr && spOps->isLoaded(entry); }

Mesh3d* MeshEntry_Mesh(const Mesh3dStr* entry) { return MeshEntry_IsLoaded(entry) ? spOps->mesh(entry) : nullptr; }

// The fallback 0 is also the culled result, so a caller that queues on 1 or 2 queues nothing.
int MeshEntry_Cull(const Mesh3dStr* entry, const Mtx_t* matrix) {
  return spOps != nullptr && entry != nullptr ? spOps->cull(entry, matrix) : 0;
}

int MeshEntry_CullAgainstFrustum6(const Mesh3dStr* entry, const Mtx_t* matrix, const Frustum6* frustum) {
  return spOps != nullptr && entry != nullptr ? spOps->cullAgainstFrustum6(entry, matrix, frustum) : 0;
}

void MeshEntry_RenderDelayed(Mesh3dStr* entry, const Mtx_t* matrix, u32 bin, u32 flags) {
  if (spOps != nullptr && entry != nullptr) spOps->renderDelayed(entry, matrix, bin, flags);
}

void MeshEntry_RenderNow(Mesh3dStr* entry, const Mtx_t* matrix) {
  if (spOps != nullptr && entry != nullptr) spOps->renderNow(entry, matrix);
}

u32 MeshEntry_InstanceMeshName(const RomInstance* record) {
  return spOps != nullptr && record != nullptr ? spOps->instanceMeshName(record) : 0;
}

// forceTexture is the one table member tested for null; the others must be filled in.
void MeshEntry_ForceTexture(Mesh3dStr* entry, void* texture, int slot) {
  if (spOps != nullptr && spOps->forceTexture != nullptr && entry != nullptr && texture != nullptr)
    spOps->forceTexture(entry, texture, slot);
}
