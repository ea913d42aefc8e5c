// Loaded save files over any bytes: the store images a save carries, the
// globals payload and the game payload.
//
// The first byte is a selector, the rest an image. The image is parsed in an
// area of each size a save gives it (mission, game, options and globals
// areas) and whatever parses is loaded into a store, which must save back
// into its area as an image that parses. The globals payload carries the
// image with a checksum that matches, so that the parser behind the checksum
// is reached. With bits 6 and 7 of the selector the image also goes into the
// game payload's store images chosen by bits 0 to 4 (mission, game, options,
// mission checkpoint, game checkpoint), checksum made to match; what the game
// state accepts is rebuilt into its stores and committed again, and every
// step must succeed. (The game payload's checksum covers 128 KB, which under
// coverage costs more than all the rest, so only a quarter of the inputs take
// that path.) The input as a
// whole is also handed over untouched, as a file of the wrong size or
// checksum would be.
#include <cstdint>
#include <cstring>

#include "core/crc32.h"
#include "core/snipheap.h"
#include "game/gamestate.h"
#include "game/persistencemgr.h"
#include "host/os.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

GameSavePayload* spGame = nullptr;
GlobalSavePayload* spGlobals = nullptr;
u8* spArea = nullptr;  // one area of the largest size
u8* spSaved = nullptr;
constexpr u32 kLargestArea = GAMESTATE_GAME_IMAGE_SIZE;

void Setup() {
  if (GameState::pGS != nullptr) return;
  host::SetLogFile("/dev/null");  // refusals are expected and many
  Mem_InitCoreHeaps();
  GameState::Create(nullptr, 96, "Brisvane", 15);
  spGame = static_cast<GameSavePayload*>(_Mem_AllocAlign(sizeof(GameSavePayload), ALIGN_32));
  spGlobals = static_cast<GlobalSavePayload*>(_Mem_AllocAlign(sizeof(GlobalSavePayload), ALIGN_32));
  spArea = static_cast<u8*>(_Mem_Alloc(kLargestArea));
  spSaved = static_cast<u8*>(_Mem_Alloc(kLargestArea));
  Check(GameState::pGS != nullptr && spGame && spGlobals && spArea && spSaved);
}

void Lay(u8* area, u32 areaSize, const uint8_t* data, size_t size) {
  std::memset(area, 0, areaSize);
  std::memcpy(area, data, size < areaSize ? size : areaSize);
}

// The image in an area of areaSize bytes: checked, loaded, saved back.
void ParseInArea(const uint8_t* image, size_t size, u32 areaSize) {
  Lay(spArea, areaSize, image, size);
  PersistenceMgr* store = GameState::GetMissionPersistence();
  const bool parses = PersistenceMgr::SavegameCheck(spArea, areaSize, "fuzz");
  const bool loaded = store->SavegameLoad(spArea, areaSize, "fuzz");
  Check(loaded ? parses : true);
  if (parses) {
    // Loaded whole or in part (the heap may run out): it saves back within its area.
    Check(store->SavegameSizeof() <= areaSize);
    store->SavegameSave(spSaved);
    Check(PersistenceMgr::SavegameCheck(spSaved, areaSize, "fuzz"));
  }
  store->Flush();
}

// Rebuilds every store from the accepted images, then commits them again.
void RebuildAndSaveAgain() {
  GameState::CancelMission(1);
  GameState::CancelGame(1);
  Check(GameState::CommitMission(1) == 1 && GameState::CommitGame(1) == 1);
  GameState::CancelMission(0);
  GameState::CancelGame(0);
  GameState::CancelOptions();
  Check(GameState::CommitMission(0) == 1 && GameState::CommitGame(0) == 1 && GameState::CommitOptions() == 1);
  GameState::FlushMission();
  GameState::FlushGame();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size == 0) return 0;
  const u32 length = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(size);

  // Untouched: any size, any checksum.
  if (size <= sizeof(GameSavePayload)) {
    std::memcpy(spGame, data, size);
    if (GameState::SetSaveData(spGame, length) == 1) RebuildAndSaveAgain();
  }
  if (size <= sizeof(GlobalSavePayload)) {
    std::memcpy(spGlobals, data, size);
    if (GameState::SetGlobalSaveData(spGlobals, length) == 1) GameState::CancelGlobal();
  }

  const u8 selector = data[0];
  const uint8_t* image = data + 1;
  const size_t imageSize = size - 1;
  for (u32 areaSize : {GAMESTATE_MISSION_IMAGE_SIZE, GAMESTATE_GAME_IMAGE_SIZE, GAMESTATE_OPTIONS_IMAGE_SIZE}) {
    ParseInArea(image, imageSize, areaSize);
  }

  std::memset(spGlobals, 0, sizeof(GlobalSavePayload));
  GameSettings_Init(&spGlobals->settings);
  Lay(spGlobals->globalsImage, GAMESTATE_GLOBALS_IMAGE_SIZE, image, imageSize);
  spGlobals->checksum = Halvoran::Crc32(spGlobals, sizeof(GlobalSavePayload), false).Value();
  const bool globalsParse =
      PersistenceMgr::SavegameCheck(spGlobals->globalsImage, GAMESTATE_GLOBALS_IMAGE_SIZE, "fuzz");
  Check(GameState::SetGlobalSaveData(spGlobals, sizeof(GlobalSavePayload)) == (globalsParse ? 1 : 0));
  if (globalsParse) GameState::CancelGlobal();

  if ((selector & 0xC0) != 0xC0) return 0;
  std::memset(spGame, 0, sizeof(GameSavePayload));
  GameOptions_Init(&spGame->options);
  struct Area {
    u8 bit;
    u8* at;
    u32 size;
  };
  const Area game[] = {
      {1, spGame->missionImage, GAMESTATE_MISSION_IMAGE_SIZE},
      {2, spGame->gameImage, GAMESTATE_GAME_IMAGE_SIZE},
      {4, spGame->optionsImage, GAMESTATE_OPTIONS_IMAGE_SIZE},
      {8, spGame->missionCheckpointImage, GAMESTATE_MISSION_IMAGE_SIZE},
      {16, spGame->gameCheckpointImage, GAMESTATE_GAME_IMAGE_SIZE},
  };
  bool allParse = true;
  for (const Area& a : game) {
    if (!(selector & a.bit)) continue;
    Lay(a.at, a.size, image, imageSize);
    allParse = allParse && PersistenceMgr::SavegameCheck(a.at, a.size, "fuzz");
  }
  spGame->header.checksum = Halvoran::Crc32(reinterpret_cast<const u8*>(spGame) + sizeof(SaveGameHdr),
                                            sizeof(GameSavePayload) - sizeof(SaveGameHdr), false)
                                .Value();
  const int accepted = GameState::SetSaveData(spGame, sizeof(GameSavePayload));
  Check(accepted == (allParse ? 1 : 0));
  if (accepted) RebuildAndSaveAgain();
  return 0;
}
