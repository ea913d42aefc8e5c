/*
 * Connects the renderer's mesh components to streamed mesh entries through one constant table,
 * whose functions forward to Mesh3dStr or read the instance record, and which the installer hands
 * over by address.
 */
#include "stream/meshentryops.h"

#include "render/components/meshentry.h"
#include "stream/mesh3dstr.h"
#include "stream/rominstance.h"
#include "stream/texromstr.h"

namespace {

// Filled by position, so the order must follow the fields of MeshEntryOps. The table has static
// lifetime, so its address stays valid after the install call.
const MeshEntryOps kOps = {
    [](u32 nameId) { return Mesh3dStr::Create(nameId, 0, 0); },
    [](Mesh3dStr* entry) { entry->Delete(0); },
    [](const Mesh3dStr* entry) { return entry->IsReady(); },
    [](const Mesh3dStr* entry) { return entry->GetMesh3d(); },
    [](const Mesh3dStr* entry, const Mtx_t* matrix) { return entry->IsReady() ? entry->Cull(matrix) : 0; },
    [](const Mesh3dStr* entry, const Mtx_t* matrix, const Frustum6* frustum) {
      return entry->IsReady() ? entry->CullAgainstFrustum6(matrix, frustum) : 0;
    },
    [](Mesh3dStr* entry, const Mtx_t* matrix, u32 bin, u32 flags) {
      entry->RenderDelayed(matrix, bin, static_cast<u16>(flags));
    },
    [](Mesh3dStr* entry, const Mtx_t* matrix) { entry->RenderNow(matrix); },
    [](const RomInstance* record) { return RomInstance_MeshName(record); },
    [](Mesh3dStr* entry, void* texture, int slot) { entry->ForceTexture(static_cast<TexRomStr*>(texture), slot); },
};

}  // namespace

void Mesh3dStr_InstallMeshEntryOps() { MeshEntry_Install(&kOps); }
