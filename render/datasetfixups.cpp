#include "render/datasetfixups.h"

#include "core/dataset.h"
#include "core/db_fix.h"
#include "render/mesh3d.h"
#include "render/texrom.h"

namespace {

Dataset* DatasetOf(void* user) { return static_cast<Dataset*>(user); }

int Dataset_RegTex(void* data, u32 key, u32, void* user) {
  if (Dataset_RecordFits(DatasetOf(user), data, sizeof(TexRom), DATASET_TEXTURE, key)) GL_AddTexRom(static_cast<TexRom*>(data), key);
  return 1;
}

int Dataset_FreeTex(void* data, u32 key, u32, void* user) {
  if (Dataset_BytesAfter(DatasetOf(user), data) >= sizeof(TexRom)) GL_RemoveTex(static_cast<TexRom*>(data), key);
  return 1;
}

int Dataset_FixMesh3dData(void* data, u32 key, u32, void* user) {
  auto* meshData = static_cast<Mesh3dData*>(data);
  Dataset* dataset = DatasetOf(user);
  if (Dataset_RecordFits(dataset, data, sizeof(Mesh3dData), DATASET_MESH3DDATA, key) &&
      Dataset_RecordFits(dataset, data, Mesh3dData_IndicesOffset(meshData), DATASET_MESH3DDATA, key)) {
    Mesh3dData_Resolve(meshData);
  }
  return 1;
}

int Dataset_FixMesh3d(void* data, u32 key, u32, void* user) {
  auto* mesh = static_cast<Mesh3d*>(data);
  Dataset* dataset = DatasetOf(user);
  if (!Dataset_RecordFits(dataset, data, sizeof(Mesh3d), DATASET_MESH3D, key) ||
      !Dataset_RecordFits(dataset, data, Mesh3d_InlineSize(mesh), DATASET_MESH3D, key)) {
    return 1;
  }
  Mesh3d_SetPtrs(mesh);
  // The mesh-data field holds the key of its mesh data in this dataset.
  VarArray* meshDatas = Dataset_Type(dataset, DATASET_MESH3DDATA);
  auto* found = meshDatas != nullptr ? static_cast<Mesh3dData*>(VarArray_Find(meshDatas, mesh->meshData.offset(), nullptr))
                                     : nullptr;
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
