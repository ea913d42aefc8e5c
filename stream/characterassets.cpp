/*
 * Serves character meshes and textures straight from the loaded datasets through small heap
 * wrappers. CreateMesh and CreateTex look the id up and return null when it isn't found; kSource
 * gathers them with FindReadyTex, and the install function passes its address to the character
 * stream.
 */
#include "stream/characterassets.h"

#include "core/db.h"
#include "core/snipheap.h"
#include "render/core/mesh3d.h"
#include "render/core/texrom.h"

namespace {

class DatasetTex final : public CharacterTexEntry, public HeapAllocated {
 public:
  DatasetTex(u32 id, TexRom* tex) : mId(id), mpTex(tex) {}
  u32 NameId() const override { return mId; }
  TexRom* GetTex() override { return mpTex; }
  bool IsResolved() override { return true; }
  // Frees the wrapper alone, not the TexRom it points at.
  void Release() override { delete this; }

 private:
  u32 mId;
  TexRom* mpTex;
};

class DatasetMesh final : public CharacterMeshEntry, public HeapAllocated {
 public:
  explicit DatasetMesh(Mesh3d* mesh) : mpMesh(mesh) {}
  // A mesh whose data the fix-up did not find is not usable.
  Mesh3d* GetMesh() override { return mpMesh->meshData.get() != nullptr ? mpMesh : nullptr; }
  void ForceResolveTextures(CharacterTexEntry* texture, int slot) override {
    if (Mesh3dData* data = mpMesh->meshData.get(); data != nullptr && texture != nullptr) {
      // Writes into the mesh's own data, so every wrapper of the same Mesh3d sees the new id.
      Mesh3dData_SetTexID(data, texture->NameId(), slot);
    }
  }
  void Release() override { delete this; }

 private:
  Mesh3d* mpMesh;
};

// Each successful call makes a new wrapper, which needs its own Release.
CharacterMeshEntry* CreateMesh(u32 id) {
  Mesh3d* mesh = DB_GetMesh3d(id);
  return mesh != nullptr ? new DatasetMesh(mesh) : nullptr;
}

CharacterTexEntry* CreateTex(u32 id) {
  TexRom* tex = DB_GetTex(id);
  return tex != nullptr ? new DatasetTex(id, tex) : nullptr;
}

TexRom* FindReadyTex(u32 id) { return DB_GetTex(id); }

const CharacterStreamSource kSource = {CreateMesh, CreateTex, FindReadyTex};

}  // namespace

const CharacterStreamSource* CharacterAssets_Source() { return &kSource; }

void CharacterAssets_Install() { CharacterStream_SetSource(&kSource); }
