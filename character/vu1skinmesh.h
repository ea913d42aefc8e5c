// The skinned mesh: a mesh whose vertices follow a skeleton, skinned on the
// processor. Each update the owner hands over the bone matrices, the skin and
// its buffer of skinned positions (one big-endian GXVec3 per vertex of the
// mesh, filled by the owner when it made it); the skin writes the positions
// into the buffer and the normals into the mesh's own normal array, and
// drawing takes the alpha-faded path of the mesh with the buffer as its
// positions.
//
// It lives with the characters rather than with the renderer because it
// skins with the character library's Skin4, which lies above the renderer.
//
// The mesh is learned at the first Render: until then an update only keeps
// its arguments, so the first frame drawn shows the buffer as the owner
// filled it. An owner that draws more than one mesh through it (a character's
// levels of detail) names the mesh the skin belongs to with each update, so
// that the skin never writes into the mesh the last frame drew.
#pragma once

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/types.h"

struct GXVec3;
struct Mesh3d;
struct Skin4;

class SkinMesh : public HeapAllocated {
 public:
  static constexpr u32 kMaxBones = 64;

  SkinMesh();
  virtual ~SkinMesh();
  SkinMesh(const SkinMesh&) = delete;
  SkinMesh& operator=(const SkinMesh&) = delete;

  // Keeps skin, buffer and min(count, 64) bones; once a mesh has been drawn,
  // skins with that many bone matrices (a skin naming a bone past them is
  // left as it was). The banks flip.
  void SetBoneMatrix(unsigned int count, const Mtx_t* bones, Skin4* skin, GXVec3* positions);
  // The same for the skin of mesh, which becomes the mesh it skins once a
  // first mesh has been drawn (null: the mesh last drawn).
  void SetBoneMatrix(unsigned int count, const Mtx_t* bones, Skin4* skin, GXVec3* positions, Mesh3d* mesh);
  // Draws the mesh over the skinned positions with the given alpha, with the
  // material's shininess 0 meanwhile (and restored afterwards).
  void Render(Mesh3d* mesh, f32 alpha, unsigned int unused);

  u32 GetNumBones() const { return mnBones; }
  u32 GetBank() const { return mnBank; }
  u32 GetPrevBank() const { return mnPrevBank; }
  const Mesh3d* GetMesh() const { return mpMesh; }

 private:
  Mtx_t maBank[2][kMaxBones];  // identity; kept for the vertex unit's matrix banks
  Skin4* mpSkin = nullptr;
  Mesh3d* mpMesh = nullptr;
  GXVec3* mpPositions = nullptr;
  u32 mnBones = 0;
  u32 mnBank = 0;
  u32 mnPrevBank = 0;
  u8 mbWarnedSize = 0;
};
