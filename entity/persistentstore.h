// Where objects keep their state between their lives: stores of records of
// bytes keyed by a 32-bit id (an object's persistence key or a name id).
//
// Game flow owns the stores (the persistence manager of the game state) and
// saves them with the game; it installs them here at start-up. The entity
// framework and the components below game flow only read and write records
// through this interface and never see how the stores are kept or saved.
#pragma once

#include "host/types.h"

class PersistentStore {
 public:
  // The data of record id. When there is none, or it holds fewer than size
  // bytes, a record of size bytes is made (the data of a smaller one is kept
  // at its start); *recordSize (when not null) is the record's size. Null
  // when the record cannot be allocated: the caller then keeps no state.
  virtual void* Save(unsigned id, unsigned size, u32* recordSize) = 0;
  // The data of record id and (when recordSize is not null) its size, or null.
  virtual const void* Load(unsigned id, u32* recordSize) const = 0;

 protected:
  ~PersistentStore() = default;
};

// The stores of the running game, installed by game flow at start-up.
struct PersistenceSource {
  PersistentStore* (*missionStore)();  // the current mission's store
  PersistentStore* (*gameStore)();     // the game's store, saved with the game
  u32 (*globalSaveId)();               // mixed into the keys of game-store records
};

// Installs the source (kept by address; null removes it).
void Persistence_SetSource(const PersistenceSource* source);

// The stores of the installed source; null when there is none. The global
// save id is 0 without a source.
PersistentStore* Persistence_MissionStore();
PersistentStore* Persistence_GameStore();
u32 Persistence_GlobalSaveID();
