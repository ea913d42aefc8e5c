#include "game/gamestate.h"

u8 GameState::mbSaveBusy = 0;
PersistenceMgr* GameState::mpMissionPersistence = nullptr;
PersistenceMgr* GameState::mpGamePersistence = nullptr;
u32 GameState::mvGlobalSaveID = 0;

int GameState::isSaving() { return mbSaveBusy; }
