/*
 * Keeps the player's options, settings, profile and save slot choice, and turns requests to save,
 * load, delete or check into work for the SaveGame machine. Callers queue one request at a time;
 * Update advances the machine each frame and, when it is idle, Dispatch starts the pending
 * request. The busy flag spans the time from a started job to the update that sees it finished,
 * and new requests are refused meanwhile. Create must succeed first: until then pGS is null and
 * the calls do nothing or return zero or null. Create also lends the entity and sound layers
 * access to this state, which Destroy withdraws before freeing it.
 */
#include "game/gamestate.h"

#include <cstring>

#include "entity/persistentstore.h"
#include "game/mcmgr_wii.h"
#include "game/persistencemgr.h"
#include "game/savegame_wii.h"
#include "host/os.h"
#include "sound/soundoptions.h"
#include "ui/overlay.h"

// Null before Create, after Destroy and after a failed Create, so callers need no separate success
// flag.
GameState* GameState::pGS = nullptr;

namespace {

constexpr const char* kDefaultProfileName = "_default";

// The stores the entity framework keeps objects' state in.
PersistentStore* MissionStore() { return GameState::GetMissionPersistence(); }
PersistentStore* GameStore() { return GameState::GetGamePersistence(); }
u32 GlobalSaveId() { return GameState::GetGlobalSaveID(); }
// Holds functions instead of store pointers, so the stores and the save id are looked up through
// pGS at the time of the call.
constexpr PersistenceSource kPersistenceSource = {MissionStore, GameStore, GlobalSaveId};

// What the sound layer reads of the options: the volumes its groups start
// from and the language of the voice-over.
int SoundLanguage() { return static_cast<int>(GameState::Language()); }
// Filled by position: effects, music, voice, then language. SoundLanguage exists to give the
// language as a plain int.
constexpr Halvoran::Sound::SoundGameOptions kSoundOptions = {GameState::VolumeSfx, GameState::VolumeBgm,
                                                              GameState::VolumeVo, SoundLanguage};

// Returns raw memory without running a constructor, or null when there is none. Create must test
// the result and then run the matching Init before the record is used.
template <class T>
T* NewRecord128() {
  return static_cast<T*>(_Mem_AllocAlign(sizeof(T), ALIGN_128));
}

// At most 11 characters of name, always terminated.
void CopyProfileName(char* to, const char* name) {
  // Clearing the whole field first leaves the last byte zero even when strncpy fills the rest, and
  // a null name ends as an empty one. The name must not point into the destination, since it would
  // be wiped before the copy.
  std::memset(to, 0, GameState::kProfileNameSize);
  if (name != nullptr) std::strncpy(to, name, GameState::kProfileNameSize - 1);
}

// Takes long long so that both int and unsigned callers keep their value: -1 stays negative, and
// an unsigned 4294967295 stays a large number, so both are rejected.
bool SlotInRange(long long slot) { return slot >= 0 && slot < GameState::kNumSaveSlots; }

bool CheckSlot(long long slot, const char* what) {
  if (SlotInRange(slot)) return true;
  OSReport("GameState::%s - slot %lld is not one of the %d save slots; ignored\n", what, slot,
           GameState::kNumSaveSlots);
  return false;
}

}  // namespace

// ---- life cycle ----

void GameState::Create(SystemCnf*, int heapKB, const char*, int) {
  // A second call keeps the existing state and its contents.
  if (pGS != nullptr) return;
  auto* gs = new GameState;
  if (gs == nullptr) {
    OSReport("GameState::Create - no memory for the game state; nothing will be saved\n");
    return;
  }
  gs->mpLiveOptions = NewRecord128<GameOptions>();
  gs->mpCommittedOptions = NewRecord128<GameOptions>();
  gs->mpLiveSettings = NewRecord128<GameSettings>();
  gs->mpCommittedSettings = NewRecord128<GameSettings>();
  // pGS is still null here, so Destroy would return at once; the object is deleted directly
  // instead.
  if (!gs->mpLiveOptions || !gs->mpCommittedOptions || !gs->mpLiveSettings || !gs->mpCommittedSettings) {
    OSReport("GameState::Create - no memory for the options; nothing will be saved\n");
    delete gs;
    return;
  }
  // Set before the rest is built, because the failure branch further down cleans up through
  // Destroy, which works on pGS.
  pGS = gs;
  GameOptions_Init(gs->mpLiveOptions);
  GameOptions_Init(gs->mpCommittedOptions);
  GameSettings_Init(gs->mpLiveSettings);
  GameSettings_Init(gs->mpCommittedSettings);
  AudioDefaultsRestore();
  CopyProfileName(gs->maProfileName, kDefaultProfileName);

  gs->mpSaveGame = new SaveGame(nullptr, nullptr, 0, SavedataSizeof, GetSaveData, SetSaveData, GlobalSavedataSizeof,
                                GetGlobalSaveData, SetGlobalSaveData);
  // 64 KB gives 65536 bytes. Zero or a negative size makes no heap, so the four stores are not
  // created and the test below ends in failure.
  const u32 heapBytes = heapKB > 0 ? static_cast<u32>(heapKB) * 1024u : 0;
  gs->mpPersistenceHeap = heapBytes > 0 ? Heap_NewInMem2(heapBytes, "PersistenceMgr Heap", ALIGN_8) : nullptr;
  if (gs->mpPersistenceHeap != nullptr) {
    Heap_DisableTracking(gs->mpPersistenceHeap);
    // The stores' objects live on their heap with their records.
    Mem_SetHeap(gs->mpPersistenceHeap);
    gs->mpMissionStore = new PersistenceMgr(gs->mpPersistenceHeap);
    gs->mpGameStore = new PersistenceMgr(gs->mpPersistenceHeap);
    gs->mpOptionsStore = new PersistenceMgr(gs->mpPersistenceHeap);
    gs->mpGlobalsStore = new PersistenceMgr(gs->mpPersistenceHeap);
    // Ends the redirection, so that later allocations don't land on the persistence heap.
    Mem_SetHeap(nullptr);
  }
  if (!gs->mpSaveGame || !gs->mpMissionStore || !gs->mpGameStore || !gs->mpOptionsStore || !gs->mpGlobalsStore) {
    OSReport("GameState::Create - no memory for the save machine or a %d KB persistence heap; nothing will be saved\n",
             heapKB);
    Destroy();
    return;
  }
  // Both hooks go in last, when the stores they give access to exist and no failure can follow.
  Persistence_SetSource(&kPersistenceSource);
  Halvoran::Sound::SoundOptions_Install(kSoundOptions);
}

// The stores go before their heap, because the objects themselves live on it.
GameState::~GameState() {
  delete mpSaveGame;
  delete mpMissionStore;
  delete mpGameStore;
  delete mpOptionsStore;
  delete mpGlobalsStore;
  Heap_Delete(mpPersistenceHeap);
  Mem_Free(mpLiveSettings);
  Mem_Free(mpCommittedSettings);
  Mem_Free(mpLiveOptions);
  Mem_Free(mpCommittedOptions);
}

void GameState::Destroy() {
  if (pGS == nullptr) return;
  // Other layers are unhooked while the stores still exist. pGS is cleared after the delete, so it
  // stays set while the destructor runs.
  Persistence_SetSource(nullptr);
  Halvoran::Sound::SoundOptions_Reset();
  delete pGS;
  pGS = nullptr;
}

// ---- the request queue ----

void GameState::Update(Input* input, float dt) {
  GameState* gs = pGS;
  if (gs == nullptr) return;
  McMgr_Wii::Update();
  SaveGame* save = gs->mpSaveGame;
  // The machine moves first, so a job that finishes in this step is noticed in the same frame by
  // the idle tests below.
  save->Update(input, dt);
  if (gs->mbBusy) {
    if (!save->isIdle()) return;
    // Completed: a load brings the profile name and description of its slot.
    const u8 loaded = save->mbLoaded;
    // Read and cleared together, so one load updates the profile just once. An empty name or a
    // zero description id in the slot leaves the present value alone.
    save->mbLoaded = 0;
    if (loaded) {
      const char* name = save->GetSaveNameString(static_cast<unsigned>(gs->mnCurrentSlot));
      if (name != nullptr && name[0] != '\0') CopyProfileName(gs->maProfileName, name);
      if (const u32 desc = save->GetSaveDescID(static_cast<unsigned>(gs->mnCurrentSlot))) gs->mvDescriptionId = desc;
    }
    // A request accepted while an automatic save ran is dispatched next, not
    // dropped: its caller was told it would be done.
    if (!gs->mbRequestWaits) gs->mnRequest = REQUEST_NONE;
    gs->mbRequestWaits = 0;
    gs->mbBusy = 0;
  } else if (!save->isIdle()) {
    gs->mbBusy = 1;  // an automatic save still running; the pending request waits
    gs->mbRequestWaits = gs->mnRequest != REQUEST_NONE ? 1 : 0;
  } else {
    gs->Dispatch();
  }
}

// Runs just when busy is clear and the machine is idle. With nothing pending it falls to the
// default case and changes nothing.
void GameState::Dispatch() {
  const int slot = mnCurrentSlot;
  int answer = 0;
  switch (mnRequest) {
    case REQUEST_AUTO_SAVE:
      // Not kept: an automatic save leaves busy clear; the next update sees
      // the machine working and sets it.
      mpSaveGame->Save(slot, 1, static_cast<int>(mvSaveNameId), 0);
      break;
    case REQUEST_SAVE:
      answer = mpSaveGame->Save(slot, 0, static_cast<int>(mvSaveNameId), 0);
      break;
    case REQUEST_SAVE_NO_CONFIRM:
      answer = mpSaveGame->Save(slot, 0, static_cast<int>(mvSaveNameId), 1);
      break;
    case REQUEST_LOAD:
      // The option is inverted on the way: 0 passes 1, and any other value passes 0. It is then
      // put back to 0 so that it doesn't carry over to another load.
      answer = mpSaveGame->Load(slot, mnLoadOption == 0 ? 1 : 0);
      mnLoadOption = 0;
      break;
    case REQUEST_LOAD_GLOBALS:
      answer = mpSaveGame->LoadGlobals();
      break;
    case REQUEST_DELETE:
      answer = mpSaveGame->Delete(mnDeleteSlot);
      break;
    case REQUEST_BOOT_CHECK:
      answer = mpSaveGame->BootCheck();
      break;
    case REQUEST_CHECK_FOR_LOADING:
      answer = mpSaveGame->CheckGames(0, 1);
      break;
    case REQUEST_CHECK_FOR_SAVING:
      answer = mpSaveGame->CheckGames(1, 1);
      break;
    default:
      break;
  }
  // A zero answer leaves busy clear, and the request is cleared either way, so it is not tried
  // again by itself.
  if (answer != 0) mbBusy = 1;
  mnRequest = REQUEST_NONE;
}

void GameState::Render() {
  if (pGS != nullptr) pGS->mpSaveGame->Render(0);
}

// A new request replaces a pending one that has not been dispatched yet.
int GameState::Queue(s32 request) {
  // Refuses while a job runs, and the caller has to ask again. A return of 1 means accepted, not
  // finished.
  if (mbBusy) return 0;
  mnRequest = request;
  return 1;
}

int GameState::McAutoSave() { return pGS ? pGS->Queue(REQUEST_AUTO_SAVE) : 0; }

int GameState::McSave(unsigned slot, int confirm) {
  if (pGS == nullptr || !CheckSlot(slot, "McSave")) return 0;
  // The slot stays current after the save, so later automatic saves go to it as well.
  pGS->mnCurrentSlot = static_cast<s8>(slot);
  return pGS->Queue(confirm ? REQUEST_SAVE : REQUEST_SAVE_NO_CONFIRM);
}

int GameState::McLoad(unsigned slot, int option) {
  if (pGS == nullptr || !CheckSlot(slot, "McLoad")) return 0;
  // Update reads this slot again once the load completes, to fetch the profile name and
  // description.
  pGS->mnCurrentSlot = static_cast<s8>(slot);
  pGS->mnLoadOption = option;
  return pGS->Queue(REQUEST_LOAD);
}

int GameState::McLoadGlobal(int option) {
  if (pGS == nullptr) return 0;
  pGS->mnLoadOption = option;
  return pGS->Queue(REQUEST_LOAD_GLOBALS);
}

void GameState::DeleteProfile(int slot) {
  if (pGS == nullptr) return;
  // -1 stands for the current slot. The target is kept apart in mnDeleteSlot, so deleting another
  // profile doesn't move the current slot.
  if (slot == -1) slot = pGS->mnCurrentSlot;
  if (!CheckSlot(slot, "DeleteProfile")) return;
  pGS->mnDeleteSlot = static_cast<s8>(slot);
  pGS->Queue(REQUEST_DELETE);
}

int GameState::McBootCheck() { return pGS ? pGS->Queue(REQUEST_BOOT_CHECK) : 0; }
int GameState::McStatusLoading() { return pGS ? pGS->Queue(REQUEST_CHECK_FOR_LOADING) : 0; }
int GameState::McStatusSaving() { return pGS ? pGS->Queue(REQUEST_CHECK_FOR_SAVING) : 0; }
// A new game asks for the same check as saving does.
int GameState::McStatusNewGame() { return pGS ? pGS->Queue(REQUEST_CHECK_FOR_SAVING) : 0; }

void GameState::TellSaveCancelled() {
  if (pGS != nullptr) pGS->mpSaveGame->CallSave(0);
}

// ---- save slots, headers and the profile ----

int GameState::isSaveUsed(unsigned slot) { return pGS && SlotInRange(slot) ? pGS->mpSaveGame->IsFileUsed(slot) : 0; }

u32 GameState::GetSaveGameName(unsigned slot) {
  return pGS && SlotInRange(slot) ? pGS->mpSaveGame->GetSaveGameName(slot) : 0;
}

u32 GameState::GetSaveDescID(unsigned slot) {
  return pGS && SlotInRange(slot) ? pGS->mpSaveGame->GetSaveDescID(slot) : 0;
}

const char* GameState::GetSaveNameString(unsigned slot) {
  return pGS && SlotInRange(slot) ? pGS->mpSaveGame->GetSaveNameString(slot) : nullptr;
}

int GameState::IsSaveStatusOK() { return pGS && pGS->mpSaveGame->mnStatus == 0; }

// A request that is queued but not yet dispatched doesn't count as work: right after McSave this
// can still return 1 until the next Update. Without a game state it returns 0, as it does while
// the overlay has a system condition.
int GameState::isIdle() {
  if (pGS == nullptr) return 0;
  if (Overlay::mpOverlay != nullptr && Overlay::mpOverlay->mnSystemCondition != 0) return 0;
  if (!pGS->mbBusy) return 1;
  return pGS->mnRequest == REQUEST_AUTO_SAVE && pGS->mpSaveGame->isIdle();
}

int GameState::isAutoSaving() { return pGS && pGS->mpSaveGame->isAutoSaving(); }

int GameState::isWritingAutosave() { return pGS && pGS->mpSaveGame->isWritingAutosave(); }

int GameState::SaveDialogHoldsPlayers() { return pGS && pGS->mpSaveGame->HoldsPlayers() ? 1 : 0; }

int GameState::isSaving() { return pGS ? pGS->mpSaveGame->mbSaving : 0; }

void GameState::SetSaveGameName(int id) {
  if (pGS) pGS->mvSaveNameId = static_cast<u32>(id);
}

// Writes the same field as SetCurrentDescID, so the later call wins, and a completed load replaces
// it when the slot has a nonzero id.
void GameState::SetDefaultSaveDescription(int id) {
  if (pGS) pGS->mvDescriptionId = static_cast<u32>(id);
}

void GameState::SetCurrentDescID(int id) {
  if (pGS) pGS->mvDescriptionId = static_cast<u32>(id);
}

// Points into the game state and is no copy: the text changes with the profile, and the pointer
// ends with Destroy.
const char* GameState::GetDefaultSaveString() { return pGS ? pGS->maProfileName : nullptr; }

void GameState::SetDefaultSaveString(const char* name) {
  if (pGS) CopyProfileName(pGS->maProfileName, name);
}

// The name is taken even when the slot is out of range; in that case the current slot stays as it
// was.
void GameState::SetProfile(const char* name, int slot) {
  if (pGS == nullptr) return;
  CopyProfileName(pGS->maProfileName, name);
  SetCurrentSaveIndex(slot);
}

void GameState::SetCurrentSaveIndex(int slot) {
  if (pGS && CheckSlot(slot, "SetCurrentSaveIndex")) pGS->mnCurrentSlot = static_cast<s8>(slot);
}

int GameState::GetCurrentSaveIndex() { return pGS ? pGS->mnCurrentSlot : 0; }

void GameState::SetGlobalSaveID(int id) {
  if (pGS) pGS->mvGlobalSaveId = static_cast<u32>(id);
}

u32 GameState::GetGlobalSaveID() { return pGS ? pGS->mvGlobalSaveId : 0; }

// Ids, slot numbers and profile name are reset whatever the slot; the range test guards just the
// clearing of that slot's header. Afterwards the current slot is 0, not the slot passed in, so a
// caller that wants to go on with it must select it again. The description id is left alone.
void GameState::FlushHeader(unsigned slot) {
  if (pGS == nullptr) return;
  pGS->mvSaveNameId = 0;
  pGS->mvGlobalSaveId = 0;
  pGS->mnCurrentSlot = 0;
  pGS->mnDeleteSlot = 0;
  if (CheckSlot(slot, "FlushHeader")) pGS->mpSaveGame->InitSaveGame(slot);
  CopyProfileName(pGS->maProfileName, kDefaultProfileName);
}
