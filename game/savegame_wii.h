// The save-game state machine, as far as the game state drives it: requests
// (check the save data, check the slots, load, save, delete), whether it is
// idle, its status and saving bytes, and the headers of the slots.
//
// STANDIN for the save-game state machine and the flash-memory save manager
// below it. It has no dialogs and no flash memory: a request that starts is
// recorded and keeps the machine busy until StandInFinish completes it the
// way the machine would, against four slot files and a globals file held in
// memory. Tests drive it through the game state's request queue. The real
// machine replaces it with the same calls.
#pragma once

#include "core/snipheap.h"
#include "game/savegamehdr.h"
#include "host/types.h"

struct Input;

class SaveGame : public HeapAllocated {
 public:
  static constexpr u32 kNumSlots = 4;

  // The payload functions of the game state: the size of a payload; the
  // writer fills a buffer of that size and returns 0 when the payload must not
  // be saved (the save then fails); the reader returns non-zero when it
  // accepted the payload of size bytes.
  using SizeFn = int (*)();
  using WriteFn = int (*)(void* buffer);
  using ReadFn = int (*)(const void* buffer, u32 size);

  // The three leading arguments are not used.
  SaveGame(const char*, const char*, int, SizeFn gameSize, WriteFn getGame, ReadFn setGame, SizeFn globalsSize,
           WriteFn getGlobals, ReadFn setGlobals);
  ~SaveGame();
  SaveGame(const SaveGame&) = delete;
  SaveGame& operator=(const SaveGame&) = delete;

  static SaveGame* mpInstance;

  // The states of the machine (0 is idle).
  enum State : s32 {
    STATE_IDLE = 0,
    STATE_LOAD_FILE = 1,
    STATE_SAVE_FILE = 2,
    STATE_FORMAT_FILE = 3,
    STATE_BOOT_CHECK = 5,
    STATE_CHECK_GAMES = 6,
  };

  // Requests: each returns 1 when it started, which it does only while idle.
  int BootCheck();
  int CheckGames(unsigned forSaving, unsigned withMessages);
  int Load(int slot, int mode);
  int LoadGlobals();
  // Starts nothing while autosave is off.
  int Save(int slot, int autosave, int, int noConfirm);
  int SaveGlobals(int inUse);
  int Delete(int slot);

  void Update(Input* input, float dt);
  void Render(int);
  bool isIdle() const { return mnState == STATE_IDLE; }
  bool isAutoSaving() const { return mnState == STATE_SAVE_FILE && mbAutosave; }

  // Resets the header of a slot; writes a fresh header into a payload.
  void InitSaveGame(unsigned slot);
  static void InitSaveGame(void* buffer);
  // What a slot's header holds; 0 (null) for a slot outside the four.
  int IsFileUsed(unsigned slot) const;
  u32 GetSaveGameName(unsigned slot) const;
  u32 GetSaveDescID(unsigned slot) const;
  const char* GetSaveNameString(unsigned slot) const;

  u8 mbLoaded = 0;  // a load was applied; the game state reads and clears it
  u8 mbUpdatesAllowed = 1;
  u8 mbAutosaveOn = 1;
  s32 mnStatus = 0;  // 0: the last request succeeded; 1: it failed
  u8 mbSaving = 0;   // 1 while data is being written to flash
  s32 mnState = STATE_IDLE;
  s32 mnSlot = 0;
  u8 mbAutosave = 0;
  u8 mbGameFile = 1;  // the request concerns a game slot, not the globals
  u8 mnMode = 0;      // Load's mode; CheckGames' with-messages
  SaveGameHdr maHeaders[kNumSlots] = {};

  // ---- what the stand-in records ----
  struct Call {
    enum Kind : u8 { kBootCheck, kCheckGames, kLoad, kLoadGlobals, kSave, kSaveGlobals, kDelete } kind;
    s32 a, b, c;  // the arguments, in order
    bool started;
  };
  static constexpr u32 kMaxCalls = 32;
  Call maCalls[kMaxCalls] = {};
  u32 mnCalls = 0;    // requests made; only the first kMaxCalls are kept
  u32 mnUpdates = 0;  // calls of Update

  // Completes the running request as the machine would: a save writes the
  // payload into the slot's file (or fails when the writer refuses it), a
  // load hands the file to the reader and sets the loaded byte when accepted
  // (failing when the file is missing or refused), a delete removes the file
  // and resets its header; checks succeed. Sets the status and goes idle.
  void StandInFinish();
  // The slot files and the globals file: null while never written.
  u8* mapFiles[kNumSlots] = {};
  u8* mpGlobalsFile = nullptr;

 private:
  int Start(State state, Call::Kind kind, s32 a, s32 b, s32 c);
  void Record(Call::Kind kind, s32 a, s32 b, s32 c, bool started);
  bool SlotInRange(int slot) const { return slot >= 0 && static_cast<u32>(slot) < kNumSlots; }
  bool FinishSave();
  bool FinishLoad();

  SizeFn mpfGameSize;
  WriteFn mpfGetGame;
  ReadFn mpfSetGame;
  SizeFn mpfGlobalsSize;
  WriteFn mpfGetGlobals;
  ReadFn mpfSetGlobals;
};
