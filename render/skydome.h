// The sky dome: the sky mesh of a world, one streamed mesh drawn around the
// camera behind everything. The game world root makes it for the world's
// "skydome" model (or a script's new sky) and queues it first each frame.
//
// It is drawn in the sky bin with the camera's rotation only, so it stays
// centred on the eye however the camera moves, and with depth test, depth
// writes and fog off, so the world drawn after it covers it.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

class Mesh3dStr;

class Skydome : public HeapAllocated {
 public:
  // Takes the streamed mesh entry of the model (none when no stream file
  // holds it: the dome then draws nothing).
  explicit Skydome(u32 modelId);
  // Gives the entry back.
  ~Skydome();
  Skydome(const Skydome&) = delete;
  Skydome& operator=(const Skydome&) = delete;

  u32 ModelId() const { return mnModelId; }
  bool HasMesh() const { return mpMesh != nullptr; }

  // Queues RenderCB with the dome in the sky bin, at the origin.
  void Render();
  // Draws the dome's mesh (once it has loaded) around the camera.
  static void RenderCB(Skydome* dome);

 private:
  u32 mnModelId;
  Mesh3dStr* mpMesh;
};
