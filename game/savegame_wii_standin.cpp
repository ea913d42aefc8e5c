// STANDIN for the save-game state machine: see savegame_wii.h.
#include <cstring>

#include "game/savegame_wii.h"
#include "host/os.h"

// Handles save-game requests one at a time and keeps the resulting files in memory. A request such
// as Save or Load goes through Start, which logs it and leaves STATE_IDLE only when no other
// request is pending; the request then stores its slot and flags. No file data moves until
// StandInFinish reads that state and those flags, does the work, sets mnStatus and returns to
// idle. Update only counts its calls and does not advance a request.
SaveGame* SaveGame::mpInstance = nullptr;

SaveGame::SaveGame(const char*, const char*, int, SizeFn gameSize, WriteFn getGame, ReadFn setGame, SizeFn globalsSize,
                   WriteFn getGlobals, ReadFn setGlobals)
    : mpfGameSize(gameSize),
      mpfGetGame(getGame),
      mpfSetGame(setGame),
      mpfGlobalsSize(globalsSize),
      mpfGetGlobals(getGlobals),
      mpfSetGlobals(setGlobals) {
  for (SaveGameHdr& header : maHeaders) SaveGameHdr_Init(&header);
  mpInstance = this;
}

SaveGame::~SaveGame() {
  for (u8* file : mapFiles) Mem_Free(file);
  Mem_Free(mpGlobalsFile);
  // A newer instance may have taken over mpInstance in its constructor, so only the current holder
  // clears it.
  if (mpInstance == this) mpInstance = nullptr;
}

// Calls past kMaxCalls are still counted but not stored, so mnCalls can exceed the number of valid
// entries in maCalls.
void SaveGame::Record(Call::Kind kind, s32 a, s32 b, s32 c, bool started) {
  if (mnCalls < kMaxCalls) maCalls[mnCalls] = {kind, a, b, c, started};
  ++mnCalls;
}

// Refused calls are logged too: a Load during a pending save is recorded with started false, gets
// 0 and leaves mnState alone. Callers must set their own fields only after a 1, or they would
// change the slot or flags of the pending request.
int SaveGame::Start(State state, Call::Kind kind, s32 a, s32 b, s32 c) {
  const bool started = mnState == STATE_IDLE;
  Record(kind, a, b, c, started);
  if (!started) return 0;
  mnState = state;
  return 1;
}

int SaveGame::BootCheck() { return Start(STATE_BOOT_CHECK, Call::kBootCheck, 0, 0, 0); }

int SaveGame::CheckGames(unsigned forSaving, unsigned withMessages) {
  if (!Start(STATE_CHECK_GAMES, Call::kCheckGames, static_cast<s32>(forSaving), static_cast<s32>(withMessages), 0))
    return 0;
  mnMode = static_cast<u8>(withMessages);
  // Save refuses every slot while this is zero, so a game check has to be started before the first
  // save.
  mbAutosaveOn = 1;
  return 1;
}

int SaveGame::Load(int slot, int mode) {
  if (!SlotInRange(slot)) {
    Record(Call::kLoad, slot, mode, 0, false);
    return 0;
  }
  if (!Start(STATE_LOAD_FILE, Call::kLoad, slot, mode, 0)) return 0;
  mnSlot = slot;
  mbGameFile = 1;
  mnMode = static_cast<u8>(mode);
  return 1;
}

int SaveGame::LoadGlobals() {
  if (!Start(STATE_LOAD_FILE, Call::kLoadGlobals, 0, 0, 0)) return 0;
  mbGameFile = 0;
  return 1;
}

int SaveGame::Save(int slot, int autosave, int, int noConfirm) {
  if (!mbAutosaveOn || !SlotInRange(slot)) {
    Record(Call::kSave, slot, autosave, noConfirm, false);
    return 0;
  }
  if (!Start(STATE_SAVE_FILE, Call::kSave, slot, autosave, noConfirm)) return 0;
  mnSlot = slot;
  mbAutosave = autosave != 0;
  mbGameFile = 1;
  mbSaving = 1;
  return 1;
}

int SaveGame::SaveGlobals(int inUse) {
  if (!Start(STATE_SAVE_FILE, Call::kSaveGlobals, inUse, 0, 0)) return 0;
  mbAutosave = 0;
  mbGameFile = 0;
  mbSaving = 1;
  return 1;
}

int SaveGame::Delete(int slot) {
  if (!SlotInRange(slot)) {
    Record(Call::kDelete, slot, 0, 0, false);
    return 0;
  }
  if (!Start(STATE_FORMAT_FILE, Call::kDelete, slot, 0, 0)) return 0;
  mnSlot = slot;
  mbGameFile = 1;
  return 1;
}

void SaveGame::Update(Input*, float) { ++mnUpdates; }

void SaveGame::Render(int) {}

void SaveGame::InitSaveGame(unsigned slot) {
  // The slot is unsigned, so a negative value passed in becomes a huge one and fails this single
  // comparison.
  if (slot < kNumSlots) SaveGameHdr_Init(&maHeaders[slot]);
}

void SaveGame::InitSaveGame(void* buffer) { SaveGameHdr_Init(static_cast<SaveGameHdr*>(buffer)); }

int SaveGame::IsFileUsed(unsigned slot) const { return slot < kNumSlots ? maHeaders[slot].used != 0 : 0; }
u32 SaveGame::GetSaveGameName(unsigned slot) const { return slot < kNumSlots ? maHeaders[slot].saveNameId.get() : 0; }
u32 SaveGame::GetSaveDescID(unsigned slot) const { return slot < kNumSlots ? maHeaders[slot].descriptionId.get() : 0; }
const char* SaveGame::GetSaveNameString(unsigned slot) const {
  return slot < kNumSlots ? maHeaders[slot].name : nullptr;
}

bool SaveGame::FinishSave() {
  const int size = mbGameFile ? mpfGameSize() : mpfGlobalsSize();
  // A reference to the stored pointer, so that the assignment below replaces the slot's or the
  // globals' own entry.
  u8*& file = mbGameFile ? mapFiles[mnSlot] : mpGlobalsFile;
  auto* buffer = static_cast<u8*>(_Mem_Alloc(static_cast<u32>(size)));
  if (buffer == nullptr) return false;
  if (!(mbGameFile ? mpfGetGame(buffer) : mpfGetGlobals(buffer))) {
    Mem_Free(buffer);
    return false;
  }
  // The old file is released only once the new buffer has been filled, so a failed allocation or
  // callback leaves the earlier save intact.
  Mem_Free(file);
  file = buffer;
  // A game's data must start with its SaveGameHdr; this copy is what IsFileUsed and the name
  // queries read.
  if (mbGameFile) std::memcpy(&maHeaders[mnSlot], buffer, sizeof(SaveGameHdr));
  return true;
}

bool SaveGame::FinishLoad() {
  const u8* file = mbGameFile ? mapFiles[mnSlot] : mpGlobalsFile;
  // Nothing has been saved here, or the slot was deleted: the load fails before the game's
  // callback runs.
  if (file == nullptr) return false;
  const u32 size = static_cast<u32>(mbGameFile ? mpfGameSize() : mpfGlobalsSize());
  if (!(mbGameFile ? mpfSetGame(file, size) : mpfSetGlobals(file, size))) return false;
  mbLoaded = 1;
  return true;
}

void SaveGame::StandInFinish() {
  bool ok = true;
  switch (mnState) {
    case STATE_SAVE_FILE:
      ok = FinishSave();
      break;
    case STATE_LOAD_FILE:
      ok = FinishLoad();
      break;
    case STATE_FORMAT_FILE:
      Mem_Free(mapFiles[mnSlot]);
      mapFiles[mnSlot] = nullptr;
      SaveGameHdr_Init(&maHeaders[mnSlot]);
      break;
    default:
      break;
  }
  mnStatus = ok ? 0 : 1;
  mbSaving = 0;
  mnState = STATE_IDLE;
}
