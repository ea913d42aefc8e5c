// Where component containers keep their state between visits: the game's
// persistence stores (one for the whole game, one for the mission), keyed by
// the container's id (xored with the game's global save id for containers
// that save globally). The game installs the stores at start-up; without
// them no container keeps state, and each one starts afresh.
#pragma once

#include "host/types.h"

// A store is the game's; containers only hand it back to the calls below.
struct ContainerStore;

struct ContainerPersistenceHooks {
  u32 (*globalSaveId)();
  ContainerStore* (*gameStore)();     // containers that save globally
  ContainerStore* (*missionStore)();  // the others
  // The record under key and its size, or null.
  const void* (*load)(ContainerStore* store, u32 key, u32* size);
  // Room for size bytes under key (an existing record is reused; its size
  // goes to recordSize), or null when the store is full.
  void* (*save)(ContainerStore* store, u32 key, u32 size, u32* recordSize);
};

// Installs the stores (null removes them).
void ContainerPersistence_SetHooks(const ContainerPersistenceHooks* hooks);
const ContainerPersistenceHooks& ContainerPersistence_Hooks();
