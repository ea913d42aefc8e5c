// Meshes written with the disc writer and laid in an arena block as a dataset
// or a stream entry holds them, checked and resolved as the fix-ups do.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/snipheap.h"
#include "render/core/mesh3d.h"
#include "tools/discwriter/mesh3dwriter.h"

class LoadedMesh {
 public:
  LoadedMesh() = default;
  explicit LoadedMesh(const discwriter::MeshDescription& description) { Load(description); }
  LoadedMesh(const LoadedMesh&) = delete;
  LoadedMesh& operator=(const LoadedMesh&) = delete;
  ~LoadedMesh() { Mem_Free(mBlock); }

  // Both records in one block, the mesh data first, each resolved.
  void Load(const discwriter::MeshDescription& description) {
    std::string error;
    const std::vector<u8> data = discwriter::Mesh3dDataBytes(description, &error);
    const std::vector<u8> mesh = discwriter::Mesh3dBytes(description, 0, &error);
    ASSERT_FALSE(data.empty() || mesh.empty()) << error;
    mDataBytes = static_cast<u32>((data.size() + 31) & ~size_t{31});
    mMeshBytes = static_cast<u32>(mesh.size());
    mBlock = static_cast<u8*>(_Mem_AllocAlign(mDataBytes + mMeshBytes, ALIGN_32));
    ASSERT_NE(mBlock, nullptr);
    std::memcpy(mBlock, data.data(), data.size());
    std::memcpy(mBlock + mDataBytes, mesh.data(), mesh.size());
    ASSERT_EQ(Mesh3dData_Check(Data(), mDataBytes), nullptr);
    Mesh3dData_Resolve(Data());
    ASSERT_EQ(Mesh3d_Check(Mesh(), mMeshBytes, Data()), nullptr);
    Mesh3d_SetPtrs(Mesh());
    Mesh()->meshData.set(Data());
  }

  Mesh3dData* Data() const { return reinterpret_cast<Mesh3dData*>(mBlock); }
  Mesh3d* Mesh() const { return reinterpret_cast<Mesh3d*>(mBlock + mDataBytes); }
  u32 DataBytes() const { return mDataBytes; }
  u32 MeshBytes() const { return mMeshBytes; }

 private:
  u8* mBlock = nullptr;
  u32 mDataBytes = 0, mMeshBytes = 0;
};

// A unit quad in the xy plane facing +z, two triangles, with normals and
// texture coordinates.
inline discwriter::MeshDescription QuadMesh() {
  discwriter::MeshDescription m;
  m.normals = true;
  m.texCoords = true;
  const f32 corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& c : corners) {
    discwriter::MeshVertex v;
    v.position = V_t{c[0], c[1], 0};
    v.uv[0] = 0.5f * (c[0] + 1);
    v.uv[1] = 0.5f * (1 - c[1]);
    m.vertices.push_back(v);
  }
  return m;
}

// A group over the quad's two triangles.
inline discwriter::MeshGroup QuadGroup(u16 kind = MESH3DGRP_KIND_BASE, u32 texture = 0, u32 flags = 0,
                                       f32 alpha = 1.0f) {
  discwriter::MeshGroup g;
  g.kind = kind;
  g.texture = texture;
  g.flags = flags;
  g.alpha = alpha;
  g.indices = {0, 1, 2, 0, 2, 3};
  return g;
}
