/*
 * Hands the entity layer a table of five functions through which it reaches the game's and the
 * mission's persistence managers. The getters pass a PersistenceMgr out as an opaque
 * ContainerStore, and Load and Save cast it back before they forward the call.
 */
#include "game/containerstores.h"

#include "entity/containerpersistence.h"
#include "game/gamestate.h"
#include "game/persistencemgr.h"

namespace {

// A container store is a persistence manager seen from the entity layer.
ContainerStore* AsStore(PersistenceMgr* mgr) { return reinterpret_cast<ContainerStore*>(mgr); }
PersistenceMgr* AsMgr(ContainerStore* store) { return reinterpret_cast<PersistenceMgr*>(store); }

u32 GlobalSaveId() { return GameState::GetGlobalSaveID(); }
ContainerStore* GameStore() { return AsStore(GameState::GetGamePersistence()); }
ContainerStore* MissionStore() { return AsStore(GameState::GetMissionPersistence()); }

const void* Load(ContainerStore* store, u32 key, u32* size) { return AsMgr(store)->Load(key, size); }

void* Save(ContainerStore* store, u32 key, u32 size, u32* recordSize) {
  return AsMgr(store)->Save(key, size, recordSize);
}

}  // namespace

void GameState_InstallContainerStores() {
  // Static storage keeps the table's address valid after this function returns.
  static const ContainerPersistenceHooks hooks = {GlobalSaveId, GameStore, MissionStore, Load, Save};
  ContainerPersistence_SetHooks(&hooks);
}
