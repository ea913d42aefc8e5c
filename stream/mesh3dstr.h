// The mesh entry: one mesh (stream data type 1, the elements of a city's
// "%s_m" file or a loaded dataset), which needs its mesh data; it is ready,
// and drawn, once the mesh data and every texture of it are. It also offers
// the culling and drawing of streamed meshes, and is the mesh entry a
// character holds for each of its levels of detail.
#pragma once

#include "character/characterstream.h"
#include "host/types.h"
#include "stream/streamdataentry.h"
#include "stream/streamfiles.h"

struct Frustum6;
struct Mesh3d;
struct OBB;
struct Sphere;
struct Mtx_t;
class Mesh3dDataStr;
class TexRomStr;

class Mesh3dStr : public StreamDataEntry, public CharacterMeshEntry {
 public:
  static constexpr u8 kType = STREAM_TYPE_MESH;
  // Render bins whose translucent meshes go to the translucent bin.
  static constexpr u32 kOpaqueBinA = 6;
  static constexpr u32 kOpaqueBinB = 9;
  static constexpr u32 kTranslucentBin = 11;

  // The shared entry of the mesh (the common create protocol); a dataset
  // mesh (whose mesh data the dataset resolved) is resolved at once. Null
  // when no file and no dataset holds it.
  static Mesh3dStr* Create(u32 id, int locked, unsigned priority);
  // Gives back its mesh data (unless suspended: that did it); unregisters
  // its external lights when it was ready.
  ~Mesh3dStr() override;

  // First resolve: the record is checked (one that fails is reported and
  // never becomes ready), its pointers fixed and its mesh data asked for; the
  // mesh is ready when the mesh data is (MeshDataResolveCallBack), and then
  // registers its external lights. A re-read fixes the pointers again.
  void Resolve(int reloaded) override;
  void OnSuspend() override;
  void OnResume() override;

  // 0 when not ready, else the translucent bit of its mesh data.
  u32 isTranslucent() const;
  // 0 not visible, 1 visible, 2 visible and crossing the clip frustum: the
  // bounding sphere (its radius scaled by the matrix's longest basis row),
  // then the oriented box, against the screen frustum, and the box against
  // the clip frustum.
  int Cull(const Mtx_t* matrix) const;
  // The box's result against a six-plane frustum after the sphere (radius
  // not scaled) passed, or 0.
  int CullAgainstFrustum6(const Mtx_t* matrix, const Frustum6* frustum6) const;
  // When ready, queues the mesh at the matrix in a render bin with a value
  // the bin keeps; a translucent mesh queued in bin 6 or 9 goes to bin 11.
  void RenderDelayed(const Mtx_t* matrix, u32 bin, u16 value);
  // When ready, draws it now (at the matrix when one is given).
  void RenderNow(const Mtx_t* matrix);
  // Forwards to its mesh data when ready, else 0.
  int ForceResolveTextures(TexRomStr* texture, int groupOrAll);

  // The mesh data is ready: the mesh points at it and is ready.
  static void MeshDataResolveCallBack(StreamDataEntry* meshData, void* mesh);

  Mesh3d* GetMesh3d() const { return static_cast<Mesh3d*>(mpData); }

  // As a character's mesh: the mesh once it is ready with its mesh data.
  Mesh3d* GetMesh() override;
  // Names the texture in the groups of slot (-1: every group) once the
  // texture is resolved. A dataset mesh has no mesh-data entry: its dataset's
  // mesh data is named directly.
  void ForceTexture(CharacterTexEntry* texture, int slot) override;
  void Release() override { Delete(0); }

  Mesh3dDataStr* mpMeshData = nullptr;  // null until asked for, and while suspended

 private:
  Mesh3dStr(u32 id, int locked, u32 priority) : StreamDataEntry(id, kType, locked, priority) {}
  void TakeMeshData();
  void ReleaseMeshData();
  // Points the mesh at its ready mesh data; false (reported) when the mesh
  // does not fit it.
  bool UseMeshData();
  void AddLights();
  void RemoveLights();
  u32 CallbackKey() const;
  // The bounding sphere and box of the ready mesh data placed by the matrix
  // (the radius scaled by its longest basis row when asked); false when the
  // mesh is not ready.
  bool PlacedBounds(const Mtx_t* matrix, bool scaleRadius, Sphere* sphere, OBB* box) const;

  u32 mnMeshDataId = 0;
  bool mbLightsAdded = false;
};
