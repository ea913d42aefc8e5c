// The sky dome: the sky mesh of a world, drawn around the camera.
// STANDIN for the sky dome: holds the model id and records its life.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

class Skydome : public HeapAllocated {
 public:
  explicit Skydome(u32 modelId);
  ~Skydome();
  Skydome(const Skydome&) = delete;
  Skydome& operator=(const Skydome&) = delete;

  u32 ModelId() const { return mnModelId; }

 private:
  u32 mnModelId;
};
