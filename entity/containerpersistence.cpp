/*
 * Holds the persistence calls in use, starting with ones that do nothing, so callers need no null
 * test while no stores are installed.
 */
#include "entity/containerpersistence.h"

namespace {

ContainerStore* NoStore() { return nullptr; }
u32 NoGlobalSaveId() { return 0; }
const void* NothingLoaded(ContainerStore*, u32, u32* size) {
  *size = 0;
  return nullptr;
}
void* NothingSaved(ContainerStore*, u32, u32, u32* recordSize) {
  *recordSize = 0;
  return nullptr;
}

constexpr ContainerPersistenceHooks kNoPersistence = {NoGlobalSaveId, NoStore, NoStore, NothingLoaded, NothingSaved};
ContainerPersistenceHooks sHooks = kNoPersistence;

}  // namespace

// A given table is copied as it is, so it must fill every entry that gets called.
void ContainerPersistence_SetHooks(const ContainerPersistenceHooks* hooks) {
  sHooks = hooks != nullptr ? *hooks : kNoPersistence;
}

const ContainerPersistenceHooks& ContainerPersistence_Hooks() { return sHooks; }
