// The game state: options, save requests and the persistence stores.
//
// Game flow builds it with the save layer. Until then no game state exists and
// nothing is ever saved; `mbSaveBusy` stands for the save-game object's busy
// byte, so that tests can hold a save in progress.
#pragma once

#include "host/types.h"

class GameState {
 public:
  // Non-zero while a save to flash memory is in progress; 0 when no game state
  // exists. The run loop holds back every exit while it is non-zero.
  static int isSaving();

  static u8 mbSaveBusy;
};
