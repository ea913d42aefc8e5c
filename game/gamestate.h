// The game state: everything a save carries and everything needed to ask for
// a save or a load. It holds the four persistence stores (mission, game,
// options, globals) with their committed images and the checkpoint images of
// the mission and game stores, the live and committed player options and
// console settings, the profile name, the ids written into the next save's
// header, the current save slot, and a one-slot queue of requests for the
// save-game state machine. It produces and checks the two payloads that the
// flash-memory layer writes and reads.
//
// Commit and cancel: the stores change freely during play; a commit freezes a
// store's image into the fixed area that saves carry, a cancel throws the live
// changes away by rebuilding the store from that image. The checkpoint images
// are a second frozen generation of the mission and game stores.
//
// Request cycle: idle (no request, not busy) -> queued (request set) ->
// dispatched by Update to the save-game machine when it is idle (busy set when
// the machine accepted it; an automatic save leaves busy clear) -> completed
// (the machine is idle again: busy and the request cleared). While busy every
// request is refused.
//
// The singleton is GameState::pGS; every operation is static and does
// nothing (or answers 0) while no state exists.
#pragma once

#include <cstddef>

#include "core/db.h"
#include "game/gameoptions.h"
#include "game/savegamehdr.h"
#include "host/types.h"

class PersistenceMgr;
class SaveGame;
struct Heap;
struct Input;
struct SystemCnf;
namespace VM {
struct VMObject;
}

// The areas the committed images of the stores are written into.
constexpr u32 GAMESTATE_MISSION_IMAGE_SIZE = 30720;
constexpr u32 GAMESTATE_GAME_IMAGE_SIZE = 32768;
constexpr u32 GAMESTATE_OPTIONS_IMAGE_SIZE = 1024;
constexpr u32 GAMESTATE_GLOBALS_IMAGE_SIZE = 1024;

// The payload of a game save slot (big-endian, a save format). The checksum
// in the header is the CRC-32 of every byte after the header.
struct GameSavePayload {
  SaveGameHdr header;
  GameOptions options;  // the committed options
  u8 missionImage[GAMESTATE_MISSION_IMAGE_SIZE];
  u8 gameImage[GAMESTATE_GAME_IMAGE_SIZE];
  u8 optionsImage[GAMESTATE_OPTIONS_IMAGE_SIZE];
  u8 missionCheckpointImage[GAMESTATE_MISSION_IMAGE_SIZE];
  u8 gameCheckpointImage[GAMESTATE_GAME_IMAGE_SIZE];
  u8 padding[28];  // to a multiple of 32; written as zero
};
static_assert(offsetof(GameSavePayload, options) == 64 && offsetof(GameSavePayload, missionImage) == 132 &&
              offsetof(GameSavePayload, gameImage) == 30852 && offsetof(GameSavePayload, optionsImage) == 63620 &&
              offsetof(GameSavePayload, missionCheckpointImage) == 64644 &&
              offsetof(GameSavePayload, gameCheckpointImage) == 95364 && offsetof(GameSavePayload, padding) == 128132 &&
              sizeof(GameSavePayload) == 128160);

// The payload of the console-wide globals file. The checksum is the CRC-32 of
// all of it computed while the checksum word holds 0.
struct GlobalSavePayload {
  be_u32 checksum;
  GameSettings settings;  // the committed settings
  u8 globalsImage[GAMESTATE_GLOBALS_IMAGE_SIZE];
  u8 padding[16];  // to a multiple of 32; written as zero
};
static_assert(offsetof(GlobalSavePayload, globalsImage) == 16 && sizeof(GlobalSavePayload) == 1056);

class GameState : public HeapAllocated {
 public:
  enum AudioOutput_t : int { AUDIO_OUTPUT_MONO = 0, AUDIO_OUTPUT_STEREO = 1, AUDIO_OUTPUT_SURROUND = 2 };

  // Request codes of the queue.
  enum : s32 {
    REQUEST_NONE = 0,
    REQUEST_AUTO_SAVE = 1,
    REQUEST_SAVE = 2,  // with the machine's confirmation
    REQUEST_SAVE_NO_CONFIRM = 3,
    REQUEST_LOAD = 4,
    REQUEST_LOAD_GLOBALS = 6,
    REQUEST_DELETE = 7,
    REQUEST_BOOT_CHECK = 8,
    REQUEST_CHECK_FOR_LOADING = 9,
    REQUEST_CHECK_FOR_SAVING = 11,
  };

  static constexpr int kNumSaveSlots = 4;
  static constexpr u32 kProfileNameSize = SAVEGAMEHDR_NAME_SIZE;  // 11 characters and a zero

  static GameState* pGS;

  // ---- life cycle ----
  // Once (nothing when it exists): the state, its options and settings, the
  // save-game machine and the stores on a heap of heapKB kilobytes in the
  // second memory area. cnf, gameName and count are not used. When a part
  // cannot be allocated the failure is reported and no state exists.
  static void Create(SystemCnf* cnf, int heapKB, const char* gameName, int count);
  static void Destroy();
  // Once per frame: advances the save-game machine and the request queue.
  static void Update(Input* input, float dt);
  static void Render();

  // ---- requests: 1 when queued, 0 when refused (busy, or a slot outside the
  // four); the slot and option are stored even when busy ----
  static int McAutoSave();
  static int McSave(unsigned slot, int confirm);
  static int McLoad(unsigned slot, int option);
  static int McLoadGlobal(int option);
  // slot -1 deletes the current slot.
  static void DeleteProfile(int slot);
  static int McBootCheck();
  static int McStatusLoading();
  static int McStatusSaving();
  static int McStatusNewGame();
  // The save machine's save callback hears 0, as after a save the player
  // cancelled: a save that ends before its question (its check of the save
  // data cancelled) ends for the script that asked for it too.
  static void TellSaveCancelled();

  // ---- stores ----
  static PersistenceMgr* GetMissionPersistence();
  static PersistenceMgr* GetGamePersistence();
  // Serialise a store into its image (the checkpoint image when checkpoint is
  // set). A store too large for its area is not committed: 0 is returned, the
  // area keeps its previous image, and every save fails until a later commit
  // of that image succeeds, so that no save carries a stale image as if it
  // were current.
  static int CommitMission(int checkpoint);
  static int CommitGame(int checkpoint);
  // Rebuild a store from its image (the checkpoint image when set).
  static int CancelMission(int checkpoint);
  static int CancelGame(int checkpoint);
  // Empty a store; the images stay.
  static void FlushMission();
  static void FlushGame();
  // Commits the options store, then makes the live options the committed ones.
  static int CommitOptions();
  // Rebuilds the options store, then makes the committed options live again.
  static void CancelOptions();
  static void FlushOptions();
  static void CancelGlobal();
  // Clears the save ids, the slots and the slot's header; profile "_default".
  static void FlushHeader(unsigned slot);

  // ---- options: the live options ----
  static TextLanguage_t Language();  // the console's language, not the option
  static void LanguageSet(TextLanguage_t language);
  static void SetStringLoadedCB(VM::VMObject* fn);
  static int isSubtitlesDisplayed();
  static void DisplaySubtitlesSet(int on);
  static int isVibrationOn();
  static void VibrationSet(int on, int rumbleNow);
  static float AimDeadZone();
  static int AudioOutput();
  static void AudioOutputSet(int mode);
  static float VolumeSfx();
  static void VolumeSfxSet(float v);
  static float VolumeBgm();
  static void VolumeBgmSet(float v);
  static float VolumeVo();
  static void VolumeVoSet(float v);
  // sfx 1.0, voice 1.0, music 0.6, audio output 1, each pushed to the sound manager.
  static void AudioDefaultsRestore();
  // Whether the player shows the HUD: a record of the options store, so that
  // it is committed, saved, loaded and cancelled with the other options (the
  // GameOptions record has no room for it). Shown when there is no record.
  static int isHUDShown();
  static void HUDShownSet(int on);

  // ---- save slots and headers ----
  static int NumSaveHeaders() { return kNumSaveSlots; }
  // What a slot's header holds; 0 (null) for a slot outside the four.
  static int isSaveUsed(unsigned slot);
  static u32 GetSaveGameName(unsigned slot);
  static u32 GetSaveDescID(unsigned slot);
  static const char* GetSaveNameString(unsigned slot);
  static int IsSaveStatusOK();
  static int isIdle();
  static int isAutoSaving();
  // An automatic save not yet at its result (SaveGame::isWritingAutosave).
  static int isWritingAutosave();
  // A save dialog waits for the player's answer (this frame or the last, the
  // answer's): the players stand, as under a modal menu.
  static int SaveDialogHoldsPlayers();
  // Non-zero while a save is being written; 0 when no state exists. The run
  // loop holds back every exit while it is set.
  static int isSaving();
  static void SetSaveGameName(int id);
  static void SetDefaultSaveDescription(int id);
  static void SetCurrentDescID(int id);
  static const char* GetDefaultSaveString();
  // Both copy at most 11 characters of the name.
  static void SetDefaultSaveString(const char* name);
  static void SetProfile(const char* name, int slot);
  // A slot outside the four is refused with a message.
  static void SetCurrentSaveIndex(int slot);
  static int GetCurrentSaveIndex();
  static void SetGlobalSaveID(int id);
  static u32 GetGlobalSaveID();

  // ---- payloads, for the save-game layer ----
  static int SavedataSizeof() { return static_cast<int>(sizeof(GameSavePayload)); }
  // Fills a game payload; 0 (nothing to save) while a commit has failed.
  static int GetSaveData(void* buffer);
  // Takes the options and images of a game payload of size bytes (4-byte
  // aligned). A payload of another size, a wrong checksum or an image that
  // does not parse inside its area is refused with 0 and changes nothing.
  static int SetSaveData(const void* buffer, u32 size);
  static int GlobalSavedataSizeof() { return static_cast<int>(sizeof(GlobalSavePayload)); }
  static int GetGlobalSaveData(void* buffer);
  static int SetGlobalSaveData(const void* buffer, u32 size);

  // ---- fields ----
  SaveGame* mpSaveGame = nullptr;
  s32 mbBusy = 0;           // a dispatched request is still running
  u32 mvSaveNameId = 0;     // written into the next save's header
  u32 mvDescriptionId = 0;  // likewise; taken from a loaded save's header
  s8 mnCurrentSlot = 0;     // slot of the next save or load
  s8 mnDeleteSlot = 0;      // slot of the pending delete
  char maProfileName[kProfileNameSize] = {};
  s32 mnRequest = REQUEST_NONE;
  // Busy only because an automatic save was still running when the pending
  // request was to be dispatched: the request waits for it, it is not done.
  u8 mbRequestWaits = 0;
  Heap* mpPersistenceHeap = nullptr;  // of all four stores
  PersistenceMgr* mpMissionStore = nullptr;
  u8 maMissionImage[GAMESTATE_MISSION_IMAGE_SIZE] = {};
  PersistenceMgr* mpGameStore = nullptr;
  u8 maGameImage[GAMESTATE_GAME_IMAGE_SIZE] = {};
  u8 maMissionCheckpointImage[GAMESTATE_MISSION_IMAGE_SIZE] = {};
  u8 maGameCheckpointImage[GAMESTATE_GAME_IMAGE_SIZE] = {};
  PersistenceMgr* mpOptionsStore = nullptr;
  u8 maOptionsImage[GAMESTATE_OPTIONS_IMAGE_SIZE] = {};
  PersistenceMgr* mpGlobalsStore = nullptr;
  u8 maGlobalsImage[GAMESTATE_GLOBALS_IMAGE_SIZE] = {};
  GameSettings* mpLiveSettings = nullptr;
  GameSettings* mpCommittedSettings = nullptr;
  GameOptions* mpLiveOptions = nullptr;       // the options in effect
  GameOptions* mpCommittedOptions = nullptr;  // the options of the last save or load
  s32 mnLoadOption = 0;                       // of the last McLoad or McLoadGlobal
  u32 mvGlobalSaveId = 0;                     // the current mission's globalsaveid

  // Images whose last commit failed (GAMESTATE_STALE_ bits): saves fail while
  // any is set.
  u32 mvStaleImages = 0;

 private:
  GameState() = default;
  ~GameState();
  int Queue(s32 request);
  void Dispatch();
};

// Bits of GameState::mvStaleImages.
enum : u32 {
  GAMESTATE_STALE_MISSION = 1,
  GAMESTATE_STALE_GAME = 2,
  GAMESTATE_STALE_MISSION_CHECKPOINT = 4,
  GAMESTATE_STALE_GAME_CHECKPOINT = 8,
  GAMESTATE_STALE_OPTIONS = 16,
};
