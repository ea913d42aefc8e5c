// The interface overlay, as far as the game state and the game world root use
// it.
//
// STANDIN for the overlay: its count of raised system conditions (the error
// and status screens that stop the game), which the game state reads to tell
// whether it may start a save, and the pause query it was created with; its
// frame and flush calls do nothing. The real overlay replaces it with the
// same names.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

struct Input;

class Overlay : public HeapAllocated {
 public:
  // The one overlay; null when none exists.
  static Overlay* mpOverlay;

  using PauseQuery = int (*)();

  // Creates the overlay once, with the game's pause query (may be null);
  // Destroy deletes it.
  static void Create(PauseQuery isPaused = nullptr);
  static void Destroy();
  static void Update(Input* active, Input* player2);
  static void Render();
  static void Flush();

  // Raises (on) or lowers a system condition.
  void SetSystemCondition(int on);

  s32 mnSystemCondition = 0;  // count of raised system conditions
  PauseQuery mpfIsPaused = nullptr;
};
