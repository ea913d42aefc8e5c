// The streamed textures the overlay asks for by id (fade pair, title
// screen, continue prompt, home-menu ban icon).
//
// STANDIN for the streamed texture entry: an id names a texture the
// graphics layer already holds, and the entry is ready at once. Tests can
// hold new entries back (SetHeldBack) to see what is drawn before a texture
// has streamed in, and refuse ids (SetRefused) as a missing texture is.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

class OverlayTexture : public HeapAllocated {
 public:
  // Null when the id is refused.
  static OverlayTexture* Create(u32 id, int locked, unsigned priority);
  void Release();
  int IsReady() const { return mbReady; }
  u32 GetId() const { return mnId; }
  void MarkReady() { mbReady = 1; }

  static void SetHeldBack(int on);
  static void SetRefused(u32 id);

 private:
  explicit OverlayTexture(u32 id, int ready) : mnId(id), mbReady(ready) {}
  u32 mnId;
  int mbReady;
};
