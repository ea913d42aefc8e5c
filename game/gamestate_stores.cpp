// The game state's stores: commit, cancel and flush.
#include "game/gamestate.h"
#include "game/persistencemgr.h"
#include "host/os.h"

namespace {

// Serialises a store into its area when its image fits; otherwise keeps the
// area's previous image, reports, and marks the image stale so that saves fail
// until a commit of it succeeds.
int CommitStore(PersistenceMgr* store, u8* area, u32 areaSize, u32 staleBit, const char* what) {
  // Used without a check for null: the callers return before this when no state exists.
  GameState* gs = GameState::pGS;
  const u32 size = store->SavegameSizeof();
  // An exact fit is accepted: a mission store of 30720 bytes is committed, one of 30721 is not.
  if (size > areaSize) {
    OSReport(
        "GameState: the %s store needs %u bytes, its save area holds %u; not committed, and saving fails until "
        "it fits\n",
        what, size, areaSize);
    gs->mvStaleImages |= staleBit;
    return 0;
  }
  // SavegameSave is not told the area's size, so the comparison above must come first to keep it
  // from writing past the end.
  store->SavegameSave(area);
  // Clears this image's bit alone. With 5 set (mission and its checkpoint), a good mission commit
  // leaves 4, and saves are still refused.
  gs->mvStaleImages &= ~staleBit;
  return 1;
}

}  // namespace

PersistenceMgr* GameState::GetMissionPersistence() { return pGS ? pGS->mpMissionStore : nullptr; }
PersistenceMgr* GameState::GetGamePersistence() { return pGS ? pGS->mpGameStore : nullptr; }

int GameState::CommitMission(int checkpoint) {
  if (pGS == nullptr) return 0;
  if (checkpoint) {
    return CommitStore(pGS->mpMissionStore, pGS->maMissionCheckpointImage, GAMESTATE_MISSION_IMAGE_SIZE,
                       GAMESTATE_STALE_MISSION_CHECKPOINT, "mission checkpoint");
  }
  return CommitStore(pGS->mpMissionStore, pGS->maMissionImage, GAMESTATE_MISSION_IMAGE_SIZE, GAMESTATE_STALE_MISSION,
                     "mission");
}

int GameState::CommitGame(int checkpoint) {
  if (pGS == nullptr) return 0;
  if (checkpoint) {
    return CommitStore(pGS->mpGameStore, pGS->maGameCheckpointImage, GAMESTATE_GAME_IMAGE_SIZE,
                       GAMESTATE_STALE_GAME_CHECKPOINT, "game checkpoint");
  }
  return CommitStore(pGS->mpGameStore, pGS->maGameImage, GAMESTATE_GAME_IMAGE_SIZE, GAMESTATE_STALE_GAME, "game");
}

// The bound passed is the size of the whole area, not of the image in it, whose length is not kept
// here. The result is that of SavegameLoad.
int GameState::CancelMission(int checkpoint) {
  if (pGS == nullptr) return 0;
  return pGS->mpMissionStore->SavegameLoad(checkpoint ? pGS->maMissionCheckpointImage : pGS->maMissionImage,
                                           GAMESTATE_MISSION_IMAGE_SIZE, checkpoint ? "mission checkpoint" : "mission");
}

int GameState::CancelGame(int checkpoint) {
  if (pGS == nullptr) return 0;
  return pGS->mpGameStore->SavegameLoad(checkpoint ? pGS->maGameCheckpointImage : pGS->maGameImage,
                                        GAMESTATE_GAME_IMAGE_SIZE, checkpoint ? "game checkpoint" : "game");
}

// CancelMission can still bring the contents back, until a commit writes the emptied store over
// the image.
void GameState::FlushMission() {
  if (pGS) pGS->mpMissionStore->Flush();
}

void GameState::FlushGame() {
  if (pGS) pGS->mpGameStore->Flush();
}

int GameState::CommitOptions() {
  if (pGS == nullptr) return 0;
  const int committed = CommitStore(pGS->mpOptionsStore, pGS->maOptionsImage, GAMESTATE_OPTIONS_IMAGE_SIZE,
                                    GAMESTATE_STALE_OPTIONS, "options");
  // Done even when the store did not fit, so the result speaks for the store alone. The stale bit
  // then keeps GetSaveData from writing these options beside the old image.
  GameOptions_ApplyChanges(pGS->mpCommittedOptions, pGS->mpLiveOptions);
  return committed;
}

void GameState::CancelOptions() {
  if (pGS == nullptr) return;
  pGS->mpOptionsStore->SavegameLoad(pGS->maOptionsImage, GAMESTATE_OPTIONS_IMAGE_SIZE, "options");
  // The first argument receives: here committed goes to live, the reverse of CommitOptions.
  GameOptions_ApplyChanges(pGS->mpLiveOptions, pGS->mpCommittedOptions);
}

void GameState::FlushOptions() {
  if (pGS == nullptr) return;
  pGS->mpOptionsStore->Flush();
  // Only the live options are reset; the committed ones and the image stay, so CancelOptions
  // undoes a flush.
  GameOptions_Init(pGS->mpLiveOptions);
}

void GameState::CancelGlobal() {
  if (pGS == nullptr) return;
  pGS->mpGlobalsStore->SavegameLoad(pGS->maGlobalsImage, GAMESTATE_GLOBALS_IMAGE_SIZE, "globals");
  GameSettings_ApplyChanges(pGS->mpLiveSettings, pGS->mpCommittedSettings);
}
