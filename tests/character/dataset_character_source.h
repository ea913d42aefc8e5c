// Characters' meshes and textures served straight from the loaded datasets,
// for tests of the character model that run no stream manager: in the game
// they come through the stream entries (which find dataset records the
// same way). Everything is ready at once.
#pragma once

#include "character/characterstream.h"
#include "core/db.h"
#include "core/snipheap.h"
#include "render/core/mesh3d.h"
#include "render/core/texrom.h"

namespace animtest {

class DatasetTex final : public CharacterTexEntry, public HeapAllocated {
 public:
  explicit DatasetTex(u32 id) : mId(id) {}
  u32 NameId() const override { return mId; }
  bool IsReadyToDraw() override { return true; }
  bool IsResolved() override { return true; }
  void Release() override { delete this; }

 private:
  u32 mId;
};

class DatasetMesh final : public CharacterMeshEntry, public HeapAllocated {
 public:
  explicit DatasetMesh(Mesh3d* mesh) : mpMesh(mesh) {}
  // A mesh whose data the fix-up did not find is not usable.
  Mesh3d* GetMesh() override { return mpMesh->meshData.get() != nullptr ? mpMesh : nullptr; }
  void ForceTexture(CharacterTexEntry* texture, int slot) override {
    if (Mesh3dData* data = mpMesh->meshData.get(); data != nullptr && texture != nullptr) {
      Mesh3dData_SetTexID(data, texture->NameId(), slot);
    }
  }
  void Release() override { delete this; }

 private:
  Mesh3d* mpMesh;
};

inline const CharacterStreamSource kDatasetSource = {
    [](u32 id) -> CharacterMeshEntry* {
      Mesh3d* mesh = DB_GetMesh3d(id);
      return mesh != nullptr ? new DatasetMesh(mesh) : nullptr;
    },
    [](u32 id) -> CharacterTexEntry* {
      return DB_GetTex(id) != nullptr ? new DatasetTex(id) : nullptr;
    },
    [](u32 id) { return DB_GetTex(id); },
};

}  // namespace animtest
