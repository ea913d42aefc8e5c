// The player input manager: each frame it reads the controllers and keeps the
// player's input and the script input table current.
//
// The manager comes with the player subsystem. Until then no manager exists,
// and the update has nothing to read; it counts its calls so that tests see
// when the run loop updates input.
#pragma once

#include "host/types.h"

class PlayerInputMgr {
 public:
  // The per-frame controller update; the frame body calls it each frame, and
  // the run loop calls it instead while the Home Button Menu is open or the
  // program is leaving.
  static void Update(float dt);

  static u32 snUpdateCalls;     // calls of Update so far
  static float svLastUpdateDt;  // the dt of the last call
};
