/*
 * Takes a streamed mesh from raw bytes to drawable and back. The first resolve checks the record,
 * copies out the id of its mesh data and asks for that entry; the ready callback then links the
 * two and sets FLAG_READY, which the culling, drawing and texture calls test. Suspending gives up
 * the lights and the mesh data, and resuming asks for the data again by the copied id. A dataset
 * mesh bypasses this path: it is marked ready at once and holds no mesh-data entry.
 */
#include "stream/mesh3dstr.h"

#include <algorithm>
#include <cmath>

#include "core/snipgeom.h"
#include "core/snipmath.h"
#include "host/arena.h"
#include "host/os.h"
#include "render/core/mesh3d.h"
#include "render/core/nimbra.h"
#include "render/extlightmgr.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"
#include "stream/mesh3ddatastr.h"
#include "stream/streammgr.h"

namespace {

Sphere BoundingSphere(const Mesh3dData* data) {
  return Sphere{V_t{data->centre[0], data->centre[1], data->centre[2]}, data->radius};
}

// The stored box is three groups of four floats, a direction and its extent, followed by the
// centre: axis 1 takes its direction from values 4 to 6 and its extent from value 7.
OBB BoundingBox(const Mesh3dData* data) {
  OBB box;
  for (int a = 0; a < 3; ++a) {
    box.axis[a].dir = V_t{data->box[4 * a], data->box[4 * a + 1], data->box[4 * a + 2]};
    box.axis[a].extent = data->box[4 * a + 3];
  }
  box.centre = V_t{data->box[12], data->box[13], data->box[14]};
  return box;
}

// The square root rises with its argument: one root, of the longest row's
// square, gives the same length as the longest of three roots.
f32 LongestBasisRow(const Mtx_t* m) {
  f32 longestSquared = 0.0f;
  for (int r = 0; r < 3; ++r) {
    longestSquared =
        std::max(longestSquared, m->m[r][0] * m->m[r][0] + m->m[r][1] * m->m[r][1] + m->m[r][2] * m->m[r][2]);
  }
  // Rows with squared lengths 1, 4 and 9 give 3.
  return std::sqrt(longestSquared);
}

}  // namespace

Mesh3dStr* Mesh3dStr::Create(u32 id, int locked, unsigned priority) {
  return CreateShared<Mesh3dStr>(
      id, locked, [&] { return new Mesh3dStr(id, locked, priority); },
      [](Mesh3dStr* entry) {
        entry->mvFlags |= FLAG_LOADED;
        entry->ResolveEntry();
      });
}

Mesh3dStr::~Mesh3dStr() {
  if (IsReady()) RemoveLights();
  if (!(mvFlags & FLAG_SUSPENDED)) ReleaseMeshData();
}

// The entry's own arena offset fits the 32-bit key and differs for each live mesh waiting on the
// same mesh data.
u32 Mesh3dStr::CallbackKey() const { return host::Arena_ToOffset(this); }

void Mesh3dStr::AddLights() {
  Mesh3d* mesh = GetMesh3d();
  // The flag keeps this to one registration however often the ready callback runs, and lets
  // RemoveLights be called when nothing was registered.
  if (mbLightsAdded || !(mesh->flags & MESH3D_FLAG_EXTLIGHTS)) return;
  ExtLightMgr::AddMesh(mesh);
  mbLightsAdded = true;
}

void Mesh3dStr::RemoveLights() {
  if (!mbLightsAdded) return;
  ExtLightMgr::RemoveMesh(GetMesh3d());
  mbLightsAdded = false;
}

bool Mesh3dStr::UseMeshData() {
  Mesh3d* mesh = GetMesh3d();
  Mesh3dData* data = mpMeshData->GetMesh3dData();
  if (const char* why = Mesh3d_Check(mesh, mnSize, data)) {
    OSReport("Mesh3dStr: mesh %08X of %s does not fit its mesh data %08X: %s\n", mvId, StreamMgr::GetFileName(mpFile),
             mnMeshDataId, why);
    return false;
  }
  mesh->meshData.set(data);
  Mesh3d_SetPtrsMeshData(mesh);
  return true;
}

void Mesh3dStr::TakeMeshData() {
  // Stored before the callback is added: when the data is already ready the callback runs inside
  // AddReadyCallback, and it gives up if mpMeshData is null.
  mpMeshData = Mesh3dDataStr::Create(mnMeshDataId, 0, mnPriority);
  // No mesh data anywhere: the mesh never becomes ready.
  if (mpMeshData == nullptr) return;
  // The mesh waits for the mesh data to be ready, not only resolved: its
  // textures must be there before it is drawn.
  mpMeshData->AddReadyCallback(MeshDataResolveCallBack, this, CallbackKey());
}

void Mesh3dStr::ReleaseMeshData() {
  Mesh3dDataStr* data = mpMeshData;
  if (data == nullptr) return;
  // Cleared before the calls below, so a callback reaching this mesh meanwhile finds null and does
  // nothing.
  mpMeshData = nullptr;
  data->DeleteResolveCallback(CallbackKey());
  data->Delete(0);
}

void Mesh3dStr::MeshDataResolveCallBack(StreamDataEntry*, void* user) {
  auto* entry = static_cast<Mesh3dStr*>(user);
  // A mesh that does not fit its data stays unready but keeps its reference, which ReleaseMeshData
  // gives back later.
  if (entry->mpMeshData == nullptr || !entry->UseMeshData()) return;
  entry->mvFlags |= FLAG_READY;
  entry->AddLights();
}

void Mesh3dStr::Resolve(int reloaded) {
  if (IsDatasetData()) {
    mvFlags |= FLAG_READY | FLAG_RESOLVED;
    return;
  }
  if (mpData == nullptr) return;
  Mesh3d* mesh = GetMesh3d();
  if (reloaded) {
    // Fresh bytes: the mesh-data field holds the id again.
    if (!(mvFlags & FLAG_RESOLVED) || Mesh3d_Check(mesh, mnSize, nullptr) != nullptr) return;
    Mesh3d_SetPtrs(mesh);
    mesh->meshData.set(nullptr);
    // Mesh data still on its way calls back when it is ready.
    if (mpMeshData != nullptr && mpMeshData->IsReady() && UseMeshData()) {
      mvFlags |= FLAG_READY;
    } else {
      // The link was emptied above, so drawing has to stop until the callback sets the flag again.
      mvFlags &= static_cast<u8>(~FLAG_READY);
    }
    return;
  }
  if (mvFlags & FLAG_RESOLVED) return;
  // Set before the check, so a refused record is not checked and reported again by another first
  // resolve.
  mvFlags |= FLAG_RESOLVED;
  if (const char* why = Mesh3d_Check(mesh, mnSize, nullptr)) {
    OSReport("Mesh3dStr: mesh %08X of %s refused: %s\n", mvId, StreamMgr::GetFileName(mpFile), why);
    return;
  }
  // As read, this field holds an id; later it holds the address of the data. The id must be copied
  // before the field is cleared, because OnResume needs it.
  mnMeshDataId = mesh->meshData.offset();
  Mesh3d_SetPtrs(mesh);
  mesh->meshData.set(nullptr);
  TakeMeshData();
}

// The lights go first, while the mesh data that the mesh points at is still held.
void Mesh3dStr::OnSuspend() {
  RemoveLights();
  ReleaseMeshData();
}

void Mesh3dStr::OnResume() {
  // An id of 0 also covers a refused record, whose id was never copied, so resuming does not
  // revive it.
  if (IsDatasetData() || mpData == nullptr || mnMeshDataId == 0) return;
  // Asked for again by id: the one given back may have gone since. The mesh
  // stays ready when it comes back ready (the callback runs at once).
  mvFlags &= static_cast<u8>(~FLAG_READY);
  TakeMeshData();
}

u32 Mesh3dStr::isTranslucent() const {
  if (!IsReady()) return 0;
  const Mesh3dData* data = GetMesh3d()->meshData.get();
  return data != nullptr ? data->flags & MESH3DDATA_FLAG_TRANSLUCENT : 0;
}

int Mesh3dStr::Cull(const Mtx_t* matrix) const {
  Sphere sphere;
  OBB box;
  if (!PlacedBounds(matrix, true, &sphere, &box)) return 0;
  if (Frustum_x_Sphere(&Nimbra_ScreenFrustum, &sphere) == FRUSTUM_OUTSIDE) return 0;
  // Only a box that is neither inside nor outside the screen frustum needs the clip test: crossing
  // both frustums gives 2, crossing the screen's but lying inside the clip one gives 1.
  switch (Frustum_x_OBB(&Nimbra_ScreenFrustum, &box)) {
    case FRUSTUM_INSIDE: return 1;
    case FRUSTUM_OUTSIDE: return 0;
    default: return Frustum_x_OBB(&Nimbra_ClipFrustum, &box) == FRUSTUM_CROSSING ? 2 : 1;
  }
}

int Mesh3dStr::CullAgainstFrustum6(const Mtx_t* matrix, const Frustum6* frustum6) const {
  Sphere sphere;
  OBB box;
  if (!PlacedBounds(matrix, false, &sphere, &box)) return 0;
  if (Frustum6_x_Sphere(frustum6, &sphere) == FRUSTUM_OUTSIDE) return 0;
  return Frustum6_x_OBB(frustum6, &box);
}

bool Mesh3dStr::PlacedBounds(const Mtx_t* matrix, bool scaleRadius, Sphere* sphere, OBB* box) const {
  const Mesh3dData* data = IsReady() ? GetMesh3d()->meshData.get() : nullptr;
  if (data == nullptr) return false;
  const Sphere local = BoundingSphere(data);
  Mtx_MulV(matrix, &local.centre, &sphere->centre);
  // A radius of 2 under a matrix whose longest row is 3 becomes 6.
  sphere->radius = scaleRadius ? local.radius * LongestBasisRow(matrix) : local.radius;
  const OBB localBox = BoundingBox(data);
  OBB_Transform(box, &localBox, matrix);
  return true;
}

void Mesh3dStr::RenderDelayed(const Mtx_t* matrix, u32 bin, u16 value) {
  if (!IsReady()) return;
  // Only these two bins are redirected; a translucent mesh sent to bin 7 stays there.
  if ((bin == kOpaqueBinA || bin == kOpaqueBinB) && isTranslucent()) bin = kTranslucentBin;
  RenderObj_AddMtx(bin, value, GetMesh3d(), matrix);
}

void Mesh3dStr::RenderNow(const Mtx_t* matrix) {
  if (!IsReady()) return;
  // Without a matrix the mesh is drawn under the current GL matrix; the pop below must keep the
  // same condition or the stack loses its balance.
  if (matrix != nullptr) glPushMultMatrixf(&matrix->m[0][0]);
  Mesh3d_Render(GetMesh3d());
  if (matrix != nullptr) glPopMatrix();
}

int Mesh3dStr::ForceResolveTextures(TexRomStr* texture, int groupOrAll) {
  if (!IsReady() || mpMeshData == nullptr) return 0;
  return mpMeshData->ForceResolveTextures(texture, groupOrAll);
}

Mesh3d* Mesh3dStr::GetMesh() {
  if (!IsReady() || mpData == nullptr) return nullptr;
  Mesh3d* mesh = GetMesh3d();
  // Resolve marks a dataset mesh ready without looking at this pointer, so being ready does not
  // prove it is set.
  return mesh->meshData.get() != nullptr ? mesh : nullptr;
}

void Mesh3dStr::ForceTexture(CharacterTexEntry* texture, int slot) {
  Mesh3d* mesh = GetMesh();
  if (mesh == nullptr || texture == nullptr || !texture->IsResolved()) return;
  // The name is written into the mesh data, so it also shows on other meshes that share that data.
  Mesh3dData_SetTexID(mesh->meshData.get(), texture->NameId(), slot);
}
