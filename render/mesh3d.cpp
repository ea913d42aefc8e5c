/*
 * Turns loaded mesh records into usable ones by pointing their fields at the arrays that lie
 * behind each header. LayoutOf works out the offsets from the flags and counts alone, and both the
 * resolve step and the size query take them from it, so the pointers and the length check cannot
 * drift apart.
 */
#include "render/mesh3d.h"

namespace {

constexpr u64 kArrayAlign = 32;

// An array is followed by padding to the next multiple of 32 bytes, a full 32
// when it already ends on one.
u64 Padded(u64 bytes) { return bytes - bytes % kArrayAlign + kArrayAlign; }

struct Layout {
  u64 positions, normals, texCoords, groups, indices;  // offsets from the record; 0: absent
};

// Walks the arrays in file order. With kind 11, 8 vertices and 2 groups: positions at 124 (96
// bytes, padded to 128), normals at 252, texture coordinates at 380 (64 padded to 96), groups at
// 476, indices at 540.
Layout LayoutOf(const Mesh3dData* data) {
  const u64 count = data->vertexCount;
  const u32 kind = data->flags & 0xF;
  const bool hasNormals = kind == 3 || kind == 11;
  const bool hasTexCoords = kind == 9 || kind == 11;
  Layout layout{};
  u64 at = sizeof(Mesh3dData);
  layout.positions = at;
  at += Padded(12 * count);
  if (hasNormals) {
    layout.normals = at;
    at += Padded(12 * count);
  }
  if (hasTexCoords) {
    layout.texCoords = at;
    at += Padded(8 * count);
  }
  layout.groups = at;
  layout.indices = at + u64{MESH3DDATA_GROUP_SIZE} * data->numGroups;
  return layout;
}

}  // namespace

void Mesh3d_SetPtrs(Mesh3d* mesh) {
  if (!(mesh->flags & MESH3D_FLAG_EXTLIGHTS)) {
    mesh->lightNames.set(nullptr);
    mesh->colours.set(nullptr);
    return;
  }
  u8* inline_data = reinterpret_cast<u8*>(mesh) + sizeof(Mesh3d);
  mesh->lightNames.set(reinterpret_cast<be_u32*>(inline_data));
  mesh->colours.set(inline_data + 4u * mesh->numLights);
}

void Mesh3d_SetPtrsMeshData(Mesh3d*) {}

void Mesh3dData_Resolve(Mesh3dData* data) {
  const Layout layout = LayoutOf(data);
  u8* base = reinterpret_cast<u8*>(data);
  data->positions.set(base + layout.positions);
  // Offset 0 can stand for absent because real arrays begin at 124 or later.
  data->normals.set(layout.normals ? base + layout.normals : nullptr);
  data->texCoords.set(layout.texCoords ? base + layout.texCoords : nullptr);
  data->groups.set(base + layout.groups);
  data->indices.set(reinterpret_cast<be_u16*>(base + layout.indices));
}

u64 Mesh3dData_IndicesOffset(const Mesh3dData* data) { return LayoutOf(data).indices; }

u64 Mesh3d_InlineSize(const Mesh3d* mesh) {
  return sizeof(Mesh3d) + ((mesh->flags & MESH3D_FLAG_EXTLIGHTS) ? 4u * mesh->numLights : 0u);
}
