// The underwater effect: while the camera is under water the whole picture
// wobbles. The frame drawn so far is copied into a texture and drawn back
// over the screen through a 16 by 12 grid whose texture coordinates sway with
// sine and cosine waves of random phase.
//
// The overlay owns it: its script function underwatereffect makes and
// destroys it, and the overlay updates and queues it every frame while it
// exists. Main thread only.
#pragma once

#include "core/snipheap.h"
#include "host/bigendian.h"
#include "host/gx/gx.h"
#include "host/types.h"

class UnderwaterEffect : public HeapAllocated {
 public:
  static constexpr s32 kColumns = 16;
  static constexpr s32 kRows = 12;
  static constexpr s32 kVertices = kColumns * kRows;
  static constexpr u32 kIndices = (kColumns - 1) * (kRows - 1) * 6;

  // Made once (grid, indices, wave phases); the existing effect afterwards.
  static UnderwaterEffect* Create();
  static void Destroy();
  static UnderwaterEffect* Get() { return spThis; }

  // Advances the waves and computes the texture coordinates.
  void Update(float dt);
  // Queues the drawing in the screen-distortion bin.
  void Render();
  static void RenderCB(UnderwaterEffect* effect);

  f32 Time() const { return mfTime; }
  // Vertex (c, r)'s texture coordinates and wave phases.
  const GXTexCoord2& TexCoord(s32 c, s32 r) const { return mpTexCoords[r * kColumns + c]; }
  const f32* Wave(s32 c, s32 r) const { return &mpWaves[2 * (r * kColumns + c)]; }
  const GXVec3& Position(s32 c, s32 r) const { return mpPositions[r * kColumns + c]; }
  const be_u16* Indices() const { return mpIndices; }

 private:
  UnderwaterEffect();
  ~UnderwaterEffect();

  GXVec3* mpPositions = nullptr;
  GXTexCoord2* mpTexCoords = nullptr;
  f32* mpWaves = nullptr;  // p, q a vertex, each in -1..1
  be_u16* mpIndices = nullptr;
  f32 mfTime = 0.0f;

  static UnderwaterEffect* spThis;
};
