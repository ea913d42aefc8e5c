#include "tests/entity/teststores.h"

#include "entity/persistentstore.h"
#include "game/persistencemgr.h"

namespace {

PersistenceMgr* spMission = nullptr;
PersistenceMgr* spGame = nullptr;
u32 svGlobalSaveId = 0;

PersistentStore* MissionStore() { return spMission; }
PersistentStore* GameStore() { return spGame; }
u32 GlobalSaveId() { return svGlobalSaveId; }
constexpr PersistenceSource kSource = {MissionStore, GameStore, GlobalSaveId};

}  // namespace

TestStores::TestStores(u32 globalSaveId) : mpMission(new PersistenceMgr(nullptr)), mpGame(new PersistenceMgr(nullptr)) {
  spMission = mpMission;
  spGame = mpGame;
  svGlobalSaveId = globalSaveId;
  Persistence_SetSource(&kSource);
}

TestStores::~TestStores() {
  Persistence_SetSource(nullptr);
  spMission = nullptr;
  spGame = nullptr;
  delete mpMission;
  delete mpGame;
}
