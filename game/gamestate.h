// The game state: options, save requests and the persistence stores.
//
// Game flow builds it with the save layer. Until then no game state exists and
// nothing is ever saved; `mbSaveBusy` stands for the save-game object's busy
// byte, so that tests can hold a save in progress, and the stores are set by
// whoever makes them.
//
// STANDIN for the game state with its save requests.
#pragma once

#include "host/types.h"

class PersistenceMgr;

class GameState {
 public:
  // Non-zero while a save to flash memory is in progress; 0 when no game state
  // exists. The run loop holds back every exit while it is non-zero.
  static int isSaving();

  // The persistence stores: the current mission's (never null while a game
  // runs) and the game's, saved with the game; null while there is no game
  // state. The id of the current save game, which the entity framework XORs
  // into the keys of records in the game store.
  static PersistenceMgr* GetMissionPersistence() { return mpMissionPersistence; }
  static PersistenceMgr* GetGamePersistence() { return mpGamePersistence; }
  static u32 GetGlobalSaveID() { return mvGlobalSaveID; }

  static u8 mbSaveBusy;
  static PersistenceMgr* mpMissionPersistence;
  static PersistenceMgr* mpGamePersistence;
  static u32 mvGlobalSaveID;
};
