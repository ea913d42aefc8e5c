/*
 * Holds the installed source and asks it anew on each call, so a changed store is seen at once; a
 * missing source or function pointer yields null, or 0 for the id.
 */
#include "entity/persistentstore.h"

namespace {

const PersistenceSource* spSource = nullptr;

}  // namespace

void Persistence_SetSource(const PersistenceSource* source) { spSource = source; }

PersistentStore* Persistence_MissionStore() {
  return spSource != nullptr && spSource->missionStore != nullptr ? spSource->missionStore() : nullptr;
}

PersistentStore* Persistence_GameStore() {
  return spSource != nullptr && spSource->gameStore != nullptr ? spSource->gameStore() : nullptr;
}

u32 Persistence_GlobalSaveID() {
  return spSource != nullptr && spSource->globalSaveId != nullptr ? spSource->globalSaveId() : 0;
}
