// The mesh-data entry: the geometry of a mesh (stream data type 2, the
// elements of a city's "%s_d" file), which needs up to 16 textures. It is
// resolved when its geometry is fixed and its textures are asked for, and
// ready once every texture it holds is ready; its resolve callbacks run then.
#pragma once

#include "host/types.h"
#include "stream/streamdataentry.h"
#include "stream/streamfiles.h"

struct Mesh3dData;
class TexRomStr;

class Mesh3dDataStr : public StreamDataEntry {
 public:
  static constexpr u8 kType = STREAM_TYPE_MESHDATA;
  static constexpr u32 kMaxTextures = 16;

  // The shared entry of the mesh data (the common create protocol). Null
  // when no file holds it.
  static Mesh3dDataStr* Create(u32 id, int locked, unsigned priority);
  // Gives back each texture it holds (unless suspended: that did it).
  ~Mesh3dDataStr() override;

  // First resolve: the record is checked (one that fails is reported and
  // stays unresolved: what waits for it waits for good), the geometry is
  // fixed and the textures it names (up to 16) are asked for; ready at once
  // when each is ready, else when the last of them is. A re-read of a
  // resolved entry fixes the geometry again and is ready when its textures
  // are.
  void Resolve(int reloaded) override;
  void OnSuspend() override;
  void OnResume() override;

  // Re-points texture names of the geometry. With a texture: 0 when it is
  // not resolved, else its id becomes the texture name of group (every group
  // for -1). Without: each held, resolved texture's id becomes the name of
  // its group. 1 otherwise.
  int ForceResolveTextures(TexRomStr* texture, int groupOrAll);

  // A texture the mesh data waits for is ready: when every one it holds is,
  // the mesh data is ready and runs its resolve callbacks.
  static void TextureResolveCallBack(StreamDataEntry* texture, void* meshData);

  Mesh3dData* GetMesh3dData() const { return static_cast<Mesh3dData*>(mpData); }
  bool AllTexturesReady() const;

  u32 mnTextures = 0;
  TexRomStr* mapTextures[kMaxTextures] = {};  // null where the geometry names no texture

 private:
  Mesh3dDataStr(u32 id, int locked, u32 priority) : StreamDataEntry(id, kType, locked, priority) {}
  // Asks for the textures the geometry names; true when one must be waited for.
  bool TakeTextures();
  void ReleaseTextures();
  u32 CallbackKey() const;
  void BecomeReady();
};
