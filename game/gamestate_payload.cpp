// The game state's payloads: what the save-game layer writes into a game slot
// and into the globals file, and reads back.
#include <cstring>

#include "core/crc32.h"
#include "core/snipsys_wii.h"
#include "game/gamestate.h"
#include "game/persistencemgr.h"
#include "game/savegame_wii.h"
#include "host/os.h"

namespace {

// The CRC-32 of the game payload after its header.
u32 GamePayloadChecksum(const GameSavePayload* payload) {
  // A byte pointer makes the offset count bytes. The range is 128160 - 64 = 128096 bytes, from the
  // options to the end of the padding.
  const auto* bytes = reinterpret_cast<const u8*>(payload);
  return Halvoran::Crc32(bytes + sizeof(SaveGameHdr), sizeof(GameSavePayload) - sizeof(SaveGameHdr), false).Value();
}

// The CRC-32 of a globals payload whose checksum word holds 0.
u32 GlobalsPayloadChecksum(const GlobalSavePayload* payload) {
  // The checksum word itself lies in the range, so a caller must clear it first, or writing and
  // checking would give different values.
  return Halvoran::Crc32(payload, sizeof(GlobalSavePayload), false).Value();
}

}  // namespace

// Builds the payload from the committed images and options only. Changes in the live stores since
// their last commit are not in it. The buffer must have room for SavedataSizeof() bytes.
int GameState::GetSaveData(void* buffer) {
  GameState* gs = pGS;
  if (gs == nullptr || buffer == nullptr) return 0;
  // One set bit is enough to refuse: a failed checkpoint commit alone (4) blocks the save although
  // the other images are current. The buffer is not touched.
  if (gs->mvStaleImages != 0) {
    OSReport(
        "GameState::GetSaveData - a store could not be committed (images 0x%x); the save is refused rather than "
        "written with an old image\n",
        gs->mvStaleImages);
    return 0;
  }
  auto* payload = static_cast<GameSavePayload*>(buffer);
  // Comes before the header fields are filled in below, so that it cannot overwrite them.
  SaveGame::InitSaveGame(&payload->header);
  std::memcpy(&payload->options, gs->mpCommittedOptions, sizeof(GameOptions));
  std::memcpy(payload->missionImage, gs->maMissionImage, sizeof payload->missionImage);
  std::memcpy(payload->gameImage, gs->maGameImage, sizeof payload->gameImage);
  std::memcpy(payload->optionsImage, gs->maOptionsImage, sizeof payload->optionsImage);
  std::memcpy(payload->missionCheckpointImage, gs->maMissionCheckpointImage, sizeof payload->missionCheckpointImage);
  std::memcpy(payload->gameCheckpointImage, gs->maGameCheckpointImage, sizeof payload->gameCheckpointImage);
  // The padding is inside the checksummed range, and the buffer's old contents would otherwise go
  // into the save.
  std::memset(payload->padding, 0, sizeof payload->padding);
  // Must follow the last write to the options, images and padding; a later change to any of them
  // would make SetSaveData refuse the save.
  payload->header.checksum = GamePayloadChecksum(payload);
  // The rest of the header is not covered by the checksum.
  payload->header.used = 1;
  payload->header.saveNameId = gs->mvSaveNameId;
  payload->header.descriptionId = gs->mvDescriptionId;
  RealClock now;
  RealClock_Copy(&now, &Sys_RealTime);
  SaveGameClock_Set(&payload->header.clock, &now);
  // The profile name is kept terminated in a field of the header's size; the
  // header's name gets its characters and zeros after them.
  static_assert(sizeof payload->header.name == sizeof gs->maProfileName);
  std::memset(payload->header.name, 0, sizeof payload->header.name);
  // Copies at most 11 of the field's 12 bytes, so the last zero stays. "_default" gives 8
  // characters and 4 zeros.
  std::memcpy(payload->header.name, gs->maProfileName, strnlen(gs->maProfileName, sizeof payload->header.name - 1));
  return 1;
}

// Makes every check before the first copy, so a refused save leaves the state as it was. It
// replaces only committed data; the live stores and options follow when CancelMission, CancelGame
// and CancelOptions rebuild them. The header's name, ids and clock are not taken here.
int GameState::SetSaveData(const void* buffer, u32 size) {
  GameState* gs = pGS;
  if (gs == nullptr || buffer == nullptr) return 0;
  // Has to come first, since the checksum reads a whole payload whatever size the caller gave.
  if (size != sizeof(GameSavePayload)) {
    OSReportDetail("GameState::SetSaveData - a game save of %u bytes, not %u; refused\n", size,
             static_cast<u32>(sizeof(GameSavePayload)));
    return 0;
  }
  const auto* payload = static_cast<const GameSavePayload*>(buffer);
  if (GamePayloadChecksum(payload) != payload->header.checksum) {
    OSReportDetail("GameState::SetSaveData - the game save's checksum does not match; refused\n");
    return 0;
  }
  // Every image must parse before any is taken.
  if (!PersistenceMgr::SavegameCheck(payload->missionImage, GAMESTATE_MISSION_IMAGE_SIZE, "saved mission") ||
      !PersistenceMgr::SavegameCheck(payload->gameImage, GAMESTATE_GAME_IMAGE_SIZE, "saved game") ||
      !PersistenceMgr::SavegameCheck(payload->optionsImage, GAMESTATE_OPTIONS_IMAGE_SIZE, "saved options") ||
      !PersistenceMgr::SavegameCheck(payload->missionCheckpointImage, GAMESTATE_MISSION_IMAGE_SIZE,
                                     "saved mission checkpoint") ||
      !PersistenceMgr::SavegameCheck(payload->gameCheckpointImage, GAMESTATE_GAME_IMAGE_SIZE,
                                     "saved game checkpoint")) {
    OSReportDetail("GameState::SetSaveData - the game save holds a damaged image; refused\n");
    return 0;
  }
  std::memcpy(gs->mpCommittedOptions, &payload->options, sizeof(GameOptions));
  std::memcpy(gs->maMissionImage, payload->missionImage, sizeof gs->maMissionImage);
  std::memcpy(gs->maGameImage, payload->gameImage, sizeof gs->maGameImage);
  std::memcpy(gs->maOptionsImage, payload->optionsImage, sizeof gs->maOptionsImage);
  std::memcpy(gs->maMissionCheckpointImage, payload->missionCheckpointImage, sizeof gs->maMissionCheckpointImage);
  std::memcpy(gs->maGameCheckpointImage, payload->gameCheckpointImage, sizeof gs->maGameCheckpointImage);
  // The images are now those of the save, whatever commit failed before.
  gs->mvStaleImages = 0;
  return 1;
}

int GameState::GetGlobalSaveData(void* buffer) {
  GameState* gs = pGS;
  if (gs == nullptr || buffer == nullptr) return 0;
  // The committed settings are marked before they are copied, so that the file carries the mark.
  // Marking the live ones too keeps both copies in step.
  GameSettings_InUseSet(gs->mpLiveSettings, 1);
  GameSettings_InUseSet(gs->mpCommittedSettings, 1);
  auto* payload = static_cast<GlobalSavePayload*>(buffer);
  std::memcpy(&payload->settings, gs->mpCommittedSettings, sizeof(GameSettings));
  std::memcpy(payload->globalsImage, gs->maGlobalsImage, sizeof payload->globalsImage);
  std::memset(payload->padding, 0, sizeof payload->padding);
  // Cleared because the checksum covers its own word; SetGlobalSaveData does the same before it
  // compares.
  payload->checksum = 0;
  payload->checksum = GlobalsPayloadChecksum(payload);
  return 1;
}

int GameState::SetGlobalSaveData(const void* buffer, u32 size) {
  GameState* gs = pGS;
  if (gs == nullptr || buffer == nullptr) return 0;
  if (size != sizeof(GlobalSavePayload)) {
    OSReportDetail("GameState::SetGlobalSaveData - a globals save of %u bytes, not %u; refused\n", size,
             static_cast<u32>(sizeof(GlobalSavePayload)));
    return 0;
  }
  // A local copy is needed because the checksum word must be cleared and the caller's buffer is
  // const. It also means that the buffer needs no alignment, unlike the one given to SetSaveData.
  GlobalSavePayload payload;
  std::memcpy(&payload, buffer, sizeof payload);
  // Taken before the word is cleared, as it is the value to compare with.
  const u32 stored = payload.checksum;
  payload.checksum = 0;
  if (GlobalsPayloadChecksum(&payload) != stored) {
    OSReportDetail("GameState::SetGlobalSaveData - the globals save's checksum does not match; refused\n");
    return 0;
  }
  if (!PersistenceMgr::SavegameCheck(payload.globalsImage, GAMESTATE_GLOBALS_IMAGE_SIZE, "saved globals")) {
    OSReportDetail("GameState::SetGlobalSaveData - the globals save holds a damaged image; refused\n");
    return 0;
  }
  // Only the committed settings and image change; CancelGlobal makes them live. No stale bit is
  // cleared, as the globals image has none.
  std::memcpy(gs->mpCommittedSettings, &payload.settings, sizeof(GameSettings));
  std::memcpy(gs->maGlobalsImage, payload.globalsImage, sizeof gs->maGlobalsImage);
  return 1;
}
