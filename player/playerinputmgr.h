// The player input manager: each frame it reads the controllers, keeps the
// players' input records (PlayerInput) of the first controller and of the
// second remote's current and mirrors the first's shakes, gestures and stick
// rotation into the script input table.
//
// It owns the script input manager (InputMgr) and drives its update, and
// reports to the log when player 1's controller is connected or lost (and how
// it is at the first read). The update also counts its calls so that tests
// see when the run loop updates input.
#pragma once

#include "host/types.h"

struct Input;
class PlayerInput;

class PlayerInputMgr {
 public:
  // Creates the script input manager, then the PlayerInput bound to the
  // system pad and the one bound to the second remote's pad (when that is a
  // pad of its own). Nothing when it exists.
  static void Create();
  // Deletes the PlayerInputs, then destroys the script input manager.
  static void Destroy();
  static bool Exists();

  // The per-frame controller update; the frame body calls it each frame, and
  // the run loop calls it instead while the Home Button Menu is open or the
  // program is leaving. While the manager exists it reads the controllers
  // (InputMgr::Update), reports a change of player 1's connection and, while
  // each pad is connected, updates its PlayerInput (and the system pad's
  // script fields).
  static void Update(float dt);

  // The PlayerInput bound to input, else null. Every controller slot of the
  // system but the second is the system pad.
  static PlayerInput* GetPlayerInput(const Input* input);
  // Writes the PlayerInput's fields into the controller's script input table
  // (only the system pad, index 0, has one).
  static void UpdateScriptInput(int index);

  static u32 snUpdateCalls;     // calls of Update so far
  static float svLastUpdateDt;  // the dt of the last call
};
