// Meshes and mesh data as they lie in datasets and streamed data, and their
// fix-ups after loading. The records belong to rendering; what is here is
// what loading needs of them.
//
// STANDIN for mesh rendering.
#pragma once

#include <cstddef>

#include "host/bigendian.h"
#include "host/types.h"

constexpr u16 MESH3D_FLAG_EXTLIGHTS = 0x1;  // the mesh carries external-light data

struct Mesh3dData;

struct Mesh3d {
  be_u16 flags;
  u8 numLights;  // external lights
  u8 lightState;
  be_ref<be_u32> lightNames;   // the external-light name ids (inline), or null
  be_ref<Mesh3dData> meshData; // in a dataset file: the mesh data's name id until the fix-up
  be_ref<u8> colours;          // the vertex colour set of the current state, or null
  // Inline data from byte 16: the light name ids, then the colour sets.
};
static_assert(sizeof(Mesh3d) == 16 && offsetof(Mesh3d, meshData) == 8);

struct Mesh3dData {
  be_u32 flags;        // bits 0 to 3 the vertex layout
  be_u32 vertexCount;
  be_ref<u8> positions;
  be_ref<u8> normals;
  be_ref<u8> texCoords;
  be_u32 unused20;
  be_ref<be_u16> indices;
  be_u16 numGroups;
  be_u16 unused30;
  be_ref<u8> groups;   // 32 bytes each
  be_f32 scroll[2];
  be_f32 centre[3];
  u8 unused56[68];
  // The arrays from byte 124.
};
static_assert(sizeof(Mesh3dData) == 124 && offsetof(Mesh3dData, groups) == 32);

constexpr u32 MESH3DDATA_GROUP_SIZE = 32;

// Points the name list at byte 16 and the colours at the set of state 0 when
// the mesh carries external lights; both null otherwise.
void Mesh3d_SetPtrs(Mesh3d* mesh);
// Nothing to do once the mesh data is found.
void Mesh3d_SetPtrsMeshData(Mesh3d* mesh);
// Points the arrays, the groups and the indices at their places after the
// header (positions at 124; each array padded to the next multiple of 32
// bytes, a full 32 when already a multiple).
void Mesh3dData_Resolve(Mesh3dData* data);
// Bytes from the record's start to where its index list begins: the record
// holds at least this much when Mesh3dData_Resolve's pointers lie inside it.
u64 Mesh3dData_IndicesOffset(const Mesh3dData* data);
// Bytes from the mesh's start past its external-light name ids.
u64 Mesh3d_InlineSize(const Mesh3d* mesh);
