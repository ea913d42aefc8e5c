// The interface overlay, as far as the game state reads it.
//
// STANDIN for the overlay: only its count of raised system conditions (the
// error and status screens that stop the game), which the game state reads
// to tell whether it may start a save, and its state number, of which the
// mesh components read whether it is the game lock. The real overlay
// replaces it with the same names.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

class Overlay : public HeapAllocated {
 public:
  // The one overlay; null when none exists.
  static Overlay* mpOverlay;

  // Creates the overlay once; Destroy deletes it.
  static void Create();
  static void Destroy();

  // Raises (on) or lowers a system condition.
  void SetSystemCondition(int on);

  s32 mnSystemCondition = 0;  // count of raised system conditions
  s32 mnState = 0;            // OVERLAY_STATE_*
};

constexpr s32 OVERLAY_STATE_GAME_LOCK = 5;

// 1 while the overlay is in its game-lock state (meshes then draw without
// their lights); 0 without an overlay.
int Overlay_IsGameLocked();
