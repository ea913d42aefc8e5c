// The save game state machine: turns the game state's save requests (check
// the save data at boot, check the slots, load, save, delete) into dialogs
// with the player and operations of the flash-memory save manager. It is a
// machine of ten states advanced once a frame; at every question or result
// it calls the status script's status function with the ids of the situation
// and waits, and the script answers by calling "doaction" with an option
// number, which moves the machine to the step that option names.
//
// Option records 0 to 2 are set for each question; 3, 4 and 5 always lead
// to creating the save data, returning to the console's menu and deleting
// the file of the request. Only option 1 is ever withdrawn.
#pragma once

#include "core/snipheap.h"
#include "game/savegamehdr.h"
#include "host/types.h"

struct Database;
struct Input;
namespace VM {
struct VMObject;
}

class SaveGame : public HeapAllocated {
 public:
  static constexpr u32 kNumSlots = 4;
  static constexpr const char* kStatusScript = "global/scripts/sgiistat.ds";
  static constexpr u32 kStatusFn = 0x46D63F85;  // status (context, kind, extra, message)
  static constexpr u32 kUpdateFn = 0xAF02A877;  // update (dt, input)
  // waiting (): true while a dialog of the script waits for the player's
  // answer, or keeps its panel for what the answer goes on to; asked once a
  // frame after the step. A script without it never holds the players.
  static constexpr u32 kWaitingFn = 0xD988CF89;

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
    STATE_FORMAT_ALL = 4,
    STATE_BOOT_CHECK = 5,
    STATE_CHECK_GAMES = 6,
    STATE_CREATE_TITLE = 7,
    STATE_QUIT_GAME = 8,
    STATE_DELETE_FILE = 9,
  };
  static constexpr int kNumOptions = 6;

  // The steps of the states that have steps. Each state numbers its steps in
  // a range of its own, so that an option record's step names one state's
  // step. A step that asks or starts a flash-memory operation moves on to its
  // state's wait step, which holds until the script answers with "doaction".
  enum Step : s32 {
    // LoadFile
    STEP_LOAD_BEGIN = 1,        // chooses the question
    STEP_LOAD_ASK_IN_USE = 2,   // asks, marked as a load over the game in play
    STEP_LOAD_ASK = 3,          // asks
    STEP_LOAD_READ = 4,         // reads the file
    STEP_LOAD_HAND_OVER = 5,    // hands what was read to the game state
    STEP_LOAD_WAIT = 6,
    STEP_LOAD_END = 7,
    // SaveFile
    STEP_SAVE_ASK = 20,            // asks
    STEP_SAVE_ASK_AUTOSAVE = 21,   // asks, marked as an automatic save
    STEP_SAVE_ASK_OVERWRITE = 22,  // asks, marked as a save over a used slot
    STEP_SAVE_WRITE = 23,          // fills the payload and writes the file
    STEP_SAVE_WAIT = 24,
    STEP_SAVE_CANCELLED = 25,      // tells the save callback 0 and ends
    STEP_SAVE_DONE = 26,           // tells the save callback 1 and ends
    STEP_SAVE_READ_SLOTS = 27,     // reads the slots' headers before a slot not yet read is asked about
    // BootCheck
    STEP_BOOT_BEGIN = 40,        // says the save data is being checked
    STEP_BOOT_CHECK_TITLE = 41,  // looks for the save data
    STEP_BOOT_WAIT = 42,
    STEP_BOOT_END = 43,
    // FormatFile
    STEP_FORMAT_ASK_MARKED = 60,  // asks, with the delete mark
    STEP_FORMAT_ASK = 61,         // asks
    STEP_FORMAT_REWRITE = 62,     // rewrites the file blank
    STEP_FORMAT_WAIT = 63,
    STEP_FORMAT_END = 64,
    // FormatAll
    STEP_CREATE_ASK = 80,         // asks whether to make (or remake) the save data
    STEP_CREATE_DELETE_ALL = 81,  // deletes every file first
    STEP_CREATE_RESERVE = 82,     // makes the files that are missing
    STEP_CREATE_WAIT = 83,
    STEP_CREATE_END = 84,
    // CheckGames
    STEP_CHECK_TITLE = 101,    // looks for the save data
    STEP_CHECK_HEADERS = 102,  // reads the slots' headers
    STEP_CHECK_WAIT = 103,
    STEP_CHECK_REPORT = 104,   // tells the load-profiles callback the result and ends
  };

  // Requests: each returns 1 when it started, which it does only while idle.
  int BootCheck();
  int CheckGames(unsigned forSaving, unsigned withMessages);
  int Load(int slot, int mode);
  int LoadGlobals();
  // Starts nothing while autosave is off (the save callback hears 0).
  int Save(int slot, int autosave, int, int noConfirm);
  int SaveGlobals(int inUse);
  int Delete(int slot);

  // Once a frame after the flash-memory manager's: the status script's
  // update, then the current step. Nothing without an input, before the
  // status script is ready or while updates are not allowed.
  void Update(Input* input, float dt);
  void Render(int);
  bool isIdle() const { return mnState == STATE_IDLE; }
  bool isAutoSaving() const { return mnState == STATE_SAVE_FILE && mbAutosave; }
  // An automatic save on its way to the file: before or during the write,
  // not once its result's message (or a question) shows.
  bool isWritingAutosave() const { return isAutoSaving() && (mnStep != STEP_SAVE_WAIT || mbWaitingOnFlash != 0); }
  // A request's dialog waits for the player, this frame or the last (the
  // frame its answer was given in): the players are held, so that the stick,
  // A and B that work the dialog never reach them.
  bool HoldsPlayers() const { return mbHoldsPlayers != 0; }

  // The script's answer to the current question: option 0 to 5. False (and
  // nothing changes) for an option outside them, option 1 while withdrawn,
  // no question (idle), or while a flash-memory operation runs: ending the
  // request then would free the buffer the operation reads or writes.
  bool DoAction(int option, u8 actionFlag);

  // Resets the header of a slot; writes a fresh header into a payload.
  void InitSaveGame(unsigned slot);
  static void InitSaveGame(void* buffer);
  // What a slot's header holds; 0 (null) for a slot outside the four.
  int IsFileUsed(unsigned slot) const;
  u32 GetSaveGameName(unsigned slot) const;
  u32 GetSaveDescID(unsigned slot) const;
  const char* GetSaveNameString(unsigned slot) const;
  static int SaveGameHdr_Sizeof() { return static_cast<int>(sizeof(SaveGameHdr)); }

  // The status script's load: compiled, and the machine may go on whatever
  // came of it.
  static void StaticDataReady(Database* database, void* data, u32 size, void* user);

  struct Option {
    s32 state;
    s32 step;
  };

  SizeFn mpfGameSize;
  WriteFn mpfGetGame;
  ReadFn mpfSetGame;
  SizeFn mpfGlobalsSize;
  WriteFn mpfGetGlobals;
  ReadFn mpfSetGlobals;
  u8 mbLoaded = 0;  // a load was applied; the game state reads and clears it
  u8 mbUpdatesAllowed = 1;
  u8 mbAutosaveOn = 1;
  s32 mnStatus = 0;  // 0: the last request succeeded; 1: it failed or was cancelled
  s32 mbScriptReady = 0;
  VM::VMObject* mpDeleteCB = nullptr;
  VM::VMObject* mpLoadProfilesCB = nullptr;
  VM::VMObject* mpSaveCB = nullptr;
  Option maOptions[kNumOptions] = {};
  u8 mbOption1Offered = 0;
  u8* mpSaveBuffer = nullptr;
  u8* mpLoadBuffer = nullptr;
  s32 mnState = STATE_IDLE;
  s32 mnStep = 0;
  s32 mnSlot = 0;
  u32 mvResultId;
  u32 mvContextId = 0xA3DA554D;
  u8 mbAutosave = 0;
  u8 mbTargetInUse = 0;
  u8 mbTitleFound = 0;
  u8 mbGameFile = 1;  // the request concerns a game slot, not the globals
  u8 mbSaving = 0;    // 1 while data is being written to flash
  u8 mnMode = 0;      // Load's mode; CheckGames' with-messages
  u8 mbActionFlag = 0;
  u8 mbCheckForSaving = 0;
  u8 mbWaitingOnFlash = 0;  // a flash-memory operation of the request runs
  s32 mnAskStep = 0;        // the question a save asks once its slot's header is read
  // The question over the slot is over a game the game did not know of (the
  // headers' read found it, or the player refused to save over it before).
  u8 mbAskedOverUnknown = 0;
  // Slots, a bit each, holding a game the game did not know of that the
  // player refused to save over: every save into one asks again, an
  // automatic one too, until the player says yes (or loads or deletes that
  // game). For this run only.
  u8 mvRefusedSlots = 0;
  u8 mbSaveAfterCreate = 0;  // the save data is made for a save whose write found none
  u8 mbWaiting = 0;         // at the end of the last update: a request's dialog waited for the player
  u8 mbHoldsPlayers = 0;    // it waited at the end of this update or the last

  // Calls the script's callbacks (each when set): the load-profiles callback
  // with a result id, the save callback with 0 or 1, the delete callback with
  // a Boolean (once: it is cleared first).
  void CallLoadProfiles(u32 resultId);
  void CallSave(u32 value);
  void CallDelete(bool ok);
  // Holds a script function in a callback slot (null clears it).
  static void HoldCallback(VM::VMObject** slot, VM::VMObject* fn);

 private:
  // The status script's waiting function says a dialog waits for the player.
  bool ScriptWaits();
  // Options 0 -> a and 2 -> b, option 1 withdrawn.
  void Offer(s32 a, s32 b);
  // Option 0 -> a, option 1 -> c offered.
  void OfferRetry(s32 a, s32 c);
  void SetRecordStates(s32 state);
  void End();
  // The size the boot's check reads globals.dat at: the globals payload's,
  // 0 (no read) without a size function or with a size out of reason.
  unsigned GlobalsCheckSize() const;
  void Show(u32 context, u32 kind, u32 extra, u32 message);
  void ShowResult(int code, u32 context, u32 okExtra, u32 failExtra);
  // A flash-memory operation started (or refused: then the request ends,
  // and a save's caller hears that nothing was saved).
  void Started(int started);
  bool Refused(unsigned slot) const { return slot < kNumSlots && (mvRefusedSlots >> slot & 1u) != 0; }
  void SetRefused(unsigned slot, bool refused);
  bool Finished();  // the operation's report arrived: false when no request waits any more

  void State_Idle() {}
  void State_LoadFile();
  void State_SaveFile();
  void State_FormatFile();
  void State_FormatAll();
  void State_BootCheck();
  void State_CheckGames();
  void State_CreateTitle();
  void State_QuitGame();
  void State_DeleteFile();

  static void CheckTitleCB(int code, void* user);
  static void CheckGames_TitleCB(int code, void* user);
  static void CheckGamesSaveCB(int code, void* user);
  static void CheckGamesLoadCB(int code, void* user);
  static void CheckGamesNoMsgCB(int code, void* user);
  static void LoadCB(int code, void* user);
  static void SaveCB(int code, void* user);
  static void SaveSlotsReadCB(int code, void* user);
  static void FormatFileCB(int code, void* user);
  static void FormatAllDeleteCB(int code, void* user);
  static void FormatAllReserveCB(int code, void* user);
};

// The message id the dialogs show for a flash-memory result code; a code
// without a message of its own gets the general failure message.
u32 SaveGame_MessageOfCode(int code);

// The script class savegame: its class table and the global "savegame".
void SaveGame_CreateClass();
void SaveGame_ReleaseClass();
