#include "render/datasetfixups.h"

#include "core/dataset.h"
#include "core/db_fix.h"
#include "host/os.h"
#include "render/core/mesh3d.h"
#include "render/core/texrom.h"

namespace {

// A refused record is never handed out by a lookup nor linked to.
void Refuse(Dataset* dataset, int type, const void* record, const char* what, u32 key, const char* why) {
  OSReport("%s: %s %08x refused: %s\n", dataset->name, what, key, why);
  Dataset_RefuseRecord(dataset, type, record);
}

int Dataset_RegTex(void* data, u32 key, u32, void* user) {
  auto* texture = static_cast<TexRom*>(data);
  Dataset* dataset = Dataset_OfFixer(user);
  if (const char* why = TexRom_Check(texture, Dataset_BytesAfter(dataset, texture))) {
    Refuse(dataset, DATASET_TEXTURE, texture, "texture", key, why);
    return 1;
  }
  GL_AddTexRom(texture, key);
  return 1;
}

// Only what was registered is unregistered: a refused record's name may
// belong to another dataset's texture.
int Dataset_FreeTex(void* data, u32 key, u32, void* user) {
  auto* texture = static_cast<TexRom*>(data);
  if (!Dataset_IsRefused(Dataset_OfFixer(user), DATASET_TEXTURE, texture)) GL_RemoveTex(texture, key);
  return 1;
}

int Dataset_FixMesh3dData(void* data, u32 key, u32, void* user) {
  auto* meshData = static_cast<Mesh3dData*>(data);
  Dataset* dataset = Dataset_OfFixer(user);
  const u32 room = Dataset_BytesAfter(dataset, meshData);
  if (room < sizeof(Mesh3dData)) {
    Refuse(dataset, DATASET_MESH3DDATA, meshData, "mesh data", key, "shorter than its 124-byte header");
    return 1;
  }
  if (const char* why = Mesh3dData_Check(meshData, room)) {
    Refuse(dataset, DATASET_MESH3DDATA, meshData, "mesh data", key, why);
    Mesh3dData_Unresolve(meshData);
    return 1;
  }
  Mesh3dData_Resolve(meshData);
  return 1;
}

void ClearMesh(Mesh3d* mesh) {
  mesh->lightNames.set(nullptr);
  mesh->colours.set(nullptr);
  mesh->meshData.set(nullptr);
}

int Dataset_FixMesh3d(void* data, u32 key, u32, void* user) {
  auto* mesh = static_cast<Mesh3d*>(data);
  Dataset* dataset = Dataset_OfFixer(user);
  const u32 room = Dataset_BytesAfter(dataset, mesh);
  if (room < sizeof(Mesh3d)) {
    Refuse(dataset, DATASET_MESH3D, mesh, "mesh", key, "shorter than its 16-byte header");
    return 1;
  }
  // The mesh-data field holds the key of its mesh data in this dataset; mesh
  // data that was refused is as good as missing (a record too short for its
  // header is never read).
  VarArray* meshDatas = Dataset_Type(dataset, DATASET_MESH3DDATA);
  const u32 dataKey = mesh->meshData.offset();
  auto* found = static_cast<Mesh3dData*>(Dataset_Find(dataset, DATASET_MESH3DDATA, dataKey));
  if (found == nullptr && meshDatas != nullptr && VarArray_Find(meshDatas, dataKey, nullptr) != nullptr)
    OSReport("%s: mesh %08x: its mesh data %08x was refused; the mesh is not drawn\n", dataset->name, key, dataKey);
  if (const char* why = Mesh3d_Check(mesh, room, found)) {
    Refuse(dataset, DATASET_MESH3D, mesh, "mesh", key, why);
    ClearMesh(mesh);
    return 1;
  }
  Mesh3d_SetPtrs(mesh);
  mesh->meshData.set(found);
  if (found != nullptr) Mesh3d_SetPtrsMeshData(mesh);
  return 1;
}

}  // namespace

void Render_InstallDatasetFixers() {
  Dataset_SetTypeFixer(DATASET_TEXTURE, Dataset_RegTex, Dataset_FreeTex);
  Dataset_SetTypeFixer(DATASET_MESH3DDATA, Dataset_FixMesh3dData, nullptr);
  Dataset_SetTypeFixer(DATASET_MESH3D, Dataset_FixMesh3d, nullptr);
}
