// The streamed mesh entry that a mesh component draws: World streaming's
// Mesh3dStr, reference-counted and keyed by the mesh's name id. World
// streaming lies above rendering, so it installs the entry's operations here
// at start-up (MeshEntry_Install); until it has, no mesh can be had and mesh
// components draw nothing.
#pragma once

#include "host/types.h"

class Mesh3dStr;
struct Frustum6;
struct Mesh3d;
struct Mtx_t;
struct RomInstance;

struct MeshEntryOps {
  // The entry of the mesh with one more reference (created and queued for
  // reading when missing); null when no file holds it.
  Mesh3dStr* (*create)(u32 nameId);
  // Drops the reference.
  void (*release)(Mesh3dStr* entry);
  // Its mesh, mesh data and textures are usable.
  bool (*isLoaded)(const Mesh3dStr* entry);
  // The entry's mesh (usable once loaded).
  Mesh3d* (*mesh)(const Mesh3dStr* entry);
  // 0 when not loaded or outside the screen frustum at the matrix, 1 inside,
  // 2 crossing the clip frustum.
  int (*cull)(const Mesh3dStr* entry, const Mtx_t* matrix);
  // 0 when not loaded or outside the frustum, else 1 inside or 2 crossing.
  int (*cullAgainstFrustum6)(const Mesh3dStr* entry, const Mtx_t* matrix, const Frustum6* frustum);
  // When loaded, queues the mesh at a copy of the matrix in the bin (a
  // translucent mesh queued in bin 6 or 9 goes to bin 11).
  void (*renderDelayed)(Mesh3dStr* entry, const Mtx_t* matrix, u32 bin, u32 flags);
  // When loaded, draws the mesh now at the matrix (null: as the layer stands).
  void (*renderNow)(Mesh3dStr* entry, const Mtx_t* matrix);
  // The mesh name id of an instance record, or 0.
  u32 (*instanceMeshName)(const RomInstance* record);
  // Names the texture entry's texture in the groups of the slot (-1: every
  // group), once the mesh and the texture are ready (a texture held through
  // render/textureentry.h). May be null: nothing is forced.
  void (*forceTexture)(Mesh3dStr* entry, void* texture, int slot);
};

// ops must outlive its use; null takes the operations away.
void MeshEntry_Install(const MeshEntryOps* ops);

// The operations, each harmless without an installed table or an entry.
Mesh3dStr* MeshEntry_Create(u32 nameId);
void MeshEntry_Release(Mesh3dStr* entry);
bool MeshEntry_IsLoaded(const Mesh3dStr* entry);
Mesh3d* MeshEntry_Mesh(const Mesh3dStr* entry);
int MeshEntry_Cull(const Mesh3dStr* entry, const Mtx_t* matrix);
int MeshEntry_CullAgainstFrustum6(const Mesh3dStr* entry, const Mtx_t* matrix, const Frustum6* frustum);
void MeshEntry_RenderDelayed(Mesh3dStr* entry, const Mtx_t* matrix, u32 bin, u32 flags);
void MeshEntry_RenderNow(Mesh3dStr* entry, const Mtx_t* matrix);
u32 MeshEntry_InstanceMeshName(const RomInstance* record);
void MeshEntry_ForceTexture(Mesh3dStr* entry, void* texture, int slot);
