// The player input manager: each frame it reads the controllers and keeps the
// player's input and the script input table current.
//
// The player's own input record and its fields in the script input table come
// with the player subsystem. Until then the manager owns the script input
// manager (InputMgr) and drives its update, and reports to the log when player
// 1's controller is connected or lost (and how it is at the first read). The
// update also counts its calls so that tests see when the run loop updates
// input.
//
// STANDIN for the player's own input record and its script fields.
#pragma once

#include "host/types.h"

class PlayerInputMgr {
 public:
  // Creates the manager and, first, the script input manager.
  static void Create();
  // Destroys the manager, then the script input manager.
  static void Destroy();
  static bool Exists();

  // The per-frame controller update; the frame body calls it each frame, and
  // the run loop calls it instead while the Home Button Menu is open or the
  // program is leaving. While the manager exists it reads the controllers
  // (InputMgr::Update) and reports a change of player 1's connection.
  static void Update(float dt);

  static u32 snUpdateCalls;     // calls of Update so far
  static float svLastUpdateDt;  // the dt of the last call
};
