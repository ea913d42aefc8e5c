// Meshes: every static model is a Mesh3d that points at a Mesh3dData. The
// mesh data holds the vertex arrays, the index list and the element groups
// (one material each); the mesh adds per-instance vertex colour sets that
// external lights switch. Both lie big-endian in their dataset or stream
// entry and are drawn in place; their pointer fields hold arena offsets that
// the fix-ups set once the data has arrived.
//
// The records come from the disc: Mesh3dData_Check and Mesh3d_Check say
// whether one can be used, and the fix-ups resolve only those that pass
// (every array, group and index inside the record, every index inside the
// vertex arrays, at most 8 external lights with all their colour sets). The
// records are read in place and must start on a 4-byte boundary (the
// fix-ups refuse one that does not).
#pragma once

#include <cstddef>

#include "host/bigendian.h"
#include "host/gx/gx.h"
#include "host/types.h"

struct Mtx_t;

// Mesh-data flags.
constexpr u32 MESH3DDATA_LAYOUT_MASK = 0xF;
constexpr u32 MESH3DDATA_LAYOUT_NORMALS = 3;             // positions and normals
constexpr u32 MESH3DDATA_LAYOUT_TEXCOORDS = 9;           // positions and texture coordinates
constexpr u32 MESH3DDATA_LAYOUT_NORMALS_TEXCOORDS = 11;  // all three; any other value: positions only
constexpr u32 MESH3DDATA_FLAG_STRIPS = 0x800;            // groups are triangle strips, else lists
constexpr u32 MESH3DDATA_FLAG_TRANSLUCENT = 0x8000;      // streamed meshes go to the translucent bin
constexpr u32 MESH3DDATA_LIGHTING_MASK = 0x30000;
constexpr u32 MESH3DDATA_LIGHTING_UNLIT = 0x00000;       // positions only
constexpr u32 MESH3DDATA_LIGHTING_COLOURS = 0x10000;     // positions and the mesh's colour set
constexpr u32 MESH3DDATA_LIGHTING_LIT = 0x20000;         // positions and normals, lighting on
constexpr u32 MESH3DDATA_LIGHTING_LIT_MATERIAL = 0x30000;  // lit, with colour material

// Group flags and kinds.
constexpr u32 MESH3DGRP_FLAG_TWO_SIDED = 0x2;  // culling off
constexpr u32 MESH3DGRP_FLAG_WHITE = 0x4;      // the caller's colour is ignored
constexpr u32 MESH3DGRP_FLAG_NO_DEPTH = 0x10;  // opaque: no depth test, no depth writes
constexpr u32 MESH3DGRP_BLEND_MASK = 0x1C0;
constexpr u32 MESH3DGRP_BLEND_ALPHA = 0x40;
constexpr u32 MESH3DGRP_BLEND_ADDITIVE = 0x80;
constexpr u32 MESH3DGRP_BLEND_DARKEN = 0xC0;
constexpr u16 MESH3DGRP_KIND_BASE = 1;
constexpr u16 MESH3DGRP_KIND_ENVIRONMENT = 3;  // a sphere-mapped stage over the base group before it
constexpr u16 MESH3DGRP_KIND_GLOW = 5;         // the frame-buffer glow of the base group before it

// Mesh flags.
constexpr u16 MESH3D_FLAG_EXTLIGHTS = 0x1;       // the mesh carries external-light data
constexpr u16 MESH3D_FLAG_LIGHTS_CHANGED = 0x20;  // set whenever the external-light state changes
constexpr u32 MESH3D_MAX_EXTLIGHTS = 8;

// An element group: one material over a range of the index list.
struct Mesh3dGrp {
  be_u32 texture;    // the layer's texture name; 0: untextured
  be_f32 alpha;      // 1.0: opaque
  be_f32 depthBias;  // 0: none; else polygon offset factor -10 x bias, units 1
  be_u32 flags;      // MESH3DGRP_FLAG_* and the blend mode
  be_u16 firstIndex;
  be_u16 numIndices;
  be_u16 kind;       // MESH3DGRP_KIND_*; other kinds are skipped by the normal path
  u8 unused22[10];
};
static_assert(sizeof(Mesh3dGrp) == 32 && offsetof(Mesh3dGrp, kind) == 20);

struct Mesh3dData {
  be_u32 flags;
  be_u32 vertexCount;
  be_ref<GXVec3> positions;       // set by the fix-up
  be_ref<GXVec3> normals;         // or null
  be_ref<GXTexCoord2> texCoords;  // or null
  be_u32 unused20;
  be_ref<be_u16> indices;
  be_u16 numGroups;
  be_u16 unused30;
  be_ref<Mesh3dGrp> groups;
  be_f32 scroll[2];   // texture scroll offset in S and T
  be_f32 centre[3];   // of the bounds; a mesh instance's light state sits there
  be_f32 radius;      // of the bounding sphere (World streaming culls with it)
  be_f32 box[15];     // an oriented box: three axes each with its half extent, then the centre
  u8 unused120[4];
  // From byte 124: positions, then normals, then texture coordinates (as the
  // layout says), each padded to the next multiple of 32 bytes (a whole 32
  // when already a multiple); then the groups; then the u16 indices.
};
static_assert(sizeof(Mesh3dData) == 124 && offsetof(Mesh3dData, groups) == 32 &&
              offsetof(Mesh3dData, centre) == 44 && offsetof(Mesh3dData, box) == 60);

struct Mesh3d {
  be_u16 flags;       // MESH3D_FLAG_*
  u8 numLights;       // external lights
  u8 lightState;      // bit i: external light i on
  be_ref<be_u32> lightNames;    // the external-light name ids (inline), or null
  be_ref<Mesh3dData> meshData;  // in a dataset file: the mesh data's name id until the fix-up
  be_ref<u8> colours;           // the vertex colour set (RGBA bytes a vertex) of the current state, or null
  // From byte 16 with external-light data: the light name ids, then one colour
  // set per state value (2 to the number of lights), 4 x vertex count bytes each.
};
static_assert(sizeof(Mesh3d) == 16 && offsetof(Mesh3d, meshData) == 8 && offsetof(Mesh3d, colours) == 12);

// ---- Checks of records from the disc ----

// Null when the mesh data (bytes long, header included) can be resolved and
// drawn: its arrays, groups and every group's index range lie inside it,
// every index it draws is a vertex it has, and a lit kind has normals.
// Otherwise what is wrong.
const char* Mesh3dData_Check(const Mesh3dData* data, u32 bytes);
// Null when the mesh (bytes long) can be used with data (null: not found):
// without external-light data only the header is needed; with it, at most 8
// lights, and the name list and, once the mesh data is known, every colour
// set lie inside it.
const char* Mesh3d_Check(const Mesh3d* mesh, u32 bytes, const Mesh3dData* data);
// Bytes from the record's start to the end of its groups, where the index
// list begins (what a record must at least hold).
u64 Mesh3dData_IndicesOffset(const Mesh3dData* data);

// ---- Fix-ups ----

// Without external-light data both pointers become null; with it the name
// list points at byte 16 and the colours at the set of state 0, and the state
// becomes 0 to match them.
void Mesh3d_SetPtrs(Mesh3d* mesh);
// Does nothing once the mesh data is found.
void Mesh3d_SetPtrsMeshData(Mesh3d* mesh);
// Points the arrays (null when the layout has none), the groups and the
// indices at their places in the record.
void Mesh3dData_Resolve(Mesh3dData* data);
// Clears every pointer field: the record stays unresolved (a refused one).
void Mesh3dData_Unresolve(Mesh3dData* data);
// The same for a record of `bytes` bytes, which may be shorter than the
// header: only the fields that lie wholly inside it are cleared.
void Mesh3dData_Unresolve(Mesh3dData* data, u32 bytes);
// True once resolved.
bool Mesh3dData_IsResolved(const Mesh3dData* data);

// ---- Accessors ----

// Sets or clears external light `light`; on a change flag 0x20 is set and the
// colours move to the set of the new state. A light the mesh does not have
// is ignored.
void Mesh3d_SetExtLightState(Mesh3d* mesh, u8 light, int on);
// The mesh data's vertex count (0 without mesh data).
u32 Mesh3d_NumElements(const Mesh3d* mesh);
// The normal array, or null.
GXVec3* Mesh3d_Nrm(const Mesh3d* mesh);
// True for the lit kinds.
bool Mesh3d_hasNormals(const Mesh3d* mesh);
// The texture name of a group; a group the mesh data does not have is ignored.
void Mesh3dData_SetTex(Mesh3dData* data, int group, u32 name);
// The texture name of one group, or of every group for -1.
void Mesh3dData_SetTexID(Mesh3dData* data, u32 name, int group);
// Up to max group texture names into out; how many.
u32 Mesh3dData_GetTexNames(const Mesh3dData* data, u32 max, u32* out);

// ---- Drawing (mesh3drender.cpp) ----
//
// Each leaves the layer as the render bins rely on between objects: stage 0
// active, blending off with source alpha / one minus source alpha, culling
// on, depth writes on, fog as it was. A mesh without mesh data, or whose mesh
// data is not resolved, is not drawn.

// The normal path: arrays by lighting kind, texture scroll, the group loop.
void Mesh3d_Render(Mesh3d* mesh);
// The group loop: base groups with their environment stages and glow passes.
void Mesh3d_RenderElements(Mesh3d* mesh);
// A group's material: texture, depth bias, culling, opaque or translucent
// blending, colour (the caller's, or white with flag 0x4).
void Mesh3dGrp_Render(const Mesh3dGrp* group, int fogOn, const f32* colour);
// glDrawElements of 16-bit (big-endian) indices: strips with flag 0x800,
// else triangle lists.
void Mesh3d_DrawElements(u32 meshDataFlags, u32 count, const be_u16* indices);
// The projective path: every group's index range with its depth bias and no
// material of its own, texture generation from the projection's rows, under
// the layer's shadow projection pass at the object's matrix.
void Mesh3d_RenderProjectiveTexture(Mesh3d* mesh, const Mtx_t* projection, const Mtx_t* object);
// The alpha-faded path over caller positions (skinned or faded meshes; null
// takes the mesh data's own), which must hold the mesh data's vertex count
// and be written big-endian. The last argument has no effect.
void Mesh3d_RenderAlpha_v(Mesh3d* mesh, const GXVec3* positions, f32 alpha, u32 unused);
void Mesh3d_RenderAlpha_Elements(Mesh3d* mesh, f32 alpha, u32 unused);
