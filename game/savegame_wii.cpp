#include "game/savegame_wii.h"

#include <bit>
#include <cstring>

#include "core/crc32.h"
#include "core/db.h"
#include "game/mcmgr_wii.h"
#include "game/savefile.h"
#include "host/os.h"
#include "player/inputmgr.h"
#include "script/dscriptmgr.h"
#include "script/interpreter.h"
#include "script/vm.h"
#include "script/vmglobals.h"
#include "script/vmobject.h"

SaveGame* SaveGame::mpInstance = nullptr;

namespace {

constexpr Align_t kSaveAlign32 = 5;

// Contexts, kinds and extras of the status calls.
constexpr u32 kContextBoot = 0xA3DA554D;
constexpr u32 kContextCheck = 0xCB54EF52;
constexpr u32 kContextLoad = 0x531D689E;
constexpr u32 kContextSave = 0x5CCB86E9;
constexpr u32 kContextDelete = 0xC99E9CCA;
constexpr u32 kKindResult = 0xCBD4FDE3;
constexpr u32 kKindLoad = 0xA7A56467;
constexpr u32 kKindLoaded = 0x576038B4;
constexpr u32 kKindSave = 0xB9DC3D0C;
constexpr u32 kKindCreate = 0x1FD9000A;
constexpr u32 kKindCreated = 0x3DA1F9BA;
constexpr u32 kExtraCheck = 0x4E4B0CE9;
constexpr u32 kExtraInUse = 0xDB89562E;
constexpr u32 kExtraAutosave = 0x3A61BE6B;
constexpr u32 kExtraDeleteMark = 0x345C4C5B;
constexpr u32 kExtraFormatResult = 0x0A3098E2;
constexpr u32 kExtraRecreate = 0x60767A39;
constexpr u32 kMessageOk = 0x907F6D01;
constexpr u32 kMessageChecking = 0xE9BEAB4D;
constexpr u32 kMessageDamaged = 0x442F1581;
constexpr u32 kMessageLoaded = 0xD461DB58;
constexpr u32 kMessageRecreate = 0xF0DDEB17;
constexpr u32 kMessageCreate = 0x2E126CD5;
constexpr u32 kMessageDeleted = 0xCCF10BE4;
// A folder that refuses writes, and any failure without a message of its own.
constexpr u32 kMessageNoAccess = Halvoran::Crc32("NoAccess").Value();
constexpr u32 kMessageFailed = Halvoran::Crc32("Failed").Value();
// A write that failed: the file is as it was, nothing is damaged.
constexpr u32 kMessageNoSpaceLeft = Halvoran::Crc32("NoSpaceLeft").Value();
constexpr u32 kMessageNotWritten = Halvoran::Crc32("NotWritten").Value();
constexpr u32 kResultSlotMissing = 0xF4A5B020;
constexpr u32 kResultOtherFailure = 0x34E10463;

u32 NameId(const char* text) { return Halvoran::Crc32(text).Value(); }

SaveGame* Self(void* user) { return static_cast<SaveGame*>(user); }

}  // namespace

u32 SaveGame_MessageOfCode(int code) {
  switch (code) {
    case MC_RESULT_OK:
    case MC_RESULT_TITLE_EXISTS:
      return kMessageOk;
    case MC_RESULT_DATA:
      return kMessageDamaged;
    case MC_RESULT_CORRUPT:
      return 0x205036AC;
    case MC_RESULT_BUSY:
      return 0x4666C1EC;
    case MC_RESULT_HOME_NOSPACE:
      return 0xCF35DDE9;
    case MC_RESULT_SYS_NOSPACE:
      return 0x67C60E1A;
    case MC_RESULT_NOINODE:
      return 0x5A1AC9A2;
    case MC_RESULT_NOFILE:
      return 0xCD7164B8;
    case MC_RESULT_ACCESS:
      return kMessageNoAccess;
    case MC_RESULT_WRITE_NOSPACE:
      return kMessageNoSpaceLeft;
    case MC_RESULT_WRITE_FAILED:
      return kMessageNotWritten;
    default:
      return kMessageFailed;
  }
}

// ---- life ----

SaveGame::SaveGame(const char*, const char*, int, SizeFn gameSize, WriteFn getGame, ReadFn setGame,
                   SizeFn globalsSize, WriteFn getGlobals, ReadFn setGlobals)
    : mpfGameSize(gameSize),
      mpfGetGame(getGame),
      mpfSetGame(setGame),
      mpfGlobalsSize(globalsSize),
      mpfGetGlobals(getGlobals),
      mpfSetGlobals(setGlobals),
      mvResultId(NameId("Success")) {
  mpInstance = this;
  maOptions[3] = {STATE_CREATE_TITLE, 0};
  maOptions[4] = {STATE_QUIT_GAME, 0};
  maOptions[5] = {STATE_DELETE_FILE, 0};
  if (!DB_QFile(MCMGR_LOAD_GROUP, kStatusScript, StaticDataReady, this))
    OSReport("SaveGame: %s could not be queued; no save dialog will be shown\n", kStatusScript);
  SaveGame_CreateClass();
}

SaveGame::~SaveGame() {
  // A flash-memory operation of this machine may still read or write its
  // buffers and would report to it: the manager drops it first.
  if (mbWaitingOnFlash) {
    if (McMgr_Wii* mgr = McMgr_Wii::Get()) mgr->Abandon();
  }
  Mem_Free(mpSaveBuffer);
  Mem_Free(mpLoadBuffer);
  if (VM::IsCreated()) {
    for (VM::VMObject** slot : {&mpDeleteCB, &mpLoadProfilesCB, &mpSaveCB}) HoldCallback(slot, nullptr);
    DScriptMgr::UnloadScript(kStatusScript, 0);
  }
  DB_Flush(MCMGR_LOAD_GROUP);
  if (mpInstance == this) mpInstance = nullptr;
  SaveGame_ReleaseClass();
}

void SaveGame::StaticDataReady(Database*, void* data, u32 size, void* user) {
  auto* save = static_cast<SaveGame*>(user);
  if (data != nullptr) {
    if (!DScriptMgr::LoadScript(static_cast<const char*>(data), static_cast<int>(size), kStatusScript))
      OSReport("SaveGame: %s did not compile (line %d: %s)\n", kStatusScript, DScriptMgr::GetLastLoadError().line,
               DScriptMgr::GetLastLoadError().message);
    Mem_Free(data);
  } else {
    OSReport("SaveGame: %s did not load; the save dialogs show nothing\n", kStatusScript);
  }
  if (save != nullptr) save->mbScriptReady = 1;
}

void SaveGame::HoldCallback(VM::VMObject** slot, VM::VMObject* fn) {
  if (fn != nullptr) VM::LockObject(fn);
  if (*slot != nullptr && VM::IsCreated() && VM::CheckObject(*slot) != nullptr) VM::UnlockObject(*slot);
  *slot = fn;
}

// ---- script calls ----

namespace {

// What the log calls a message; the status script decides what the player sees.
const char* MessageName(u32 kind, u32 message) {
  if (kind == kKindCreate && message == kKindSave) return "making the save data";
  if (message == Halvoran::Crc32("Deleting").Value()) return "delete?";
  switch (message) {
    case kMessageChecking:
      return "checking the save data";
    case kMessageOk:
      return "done";
    case 0xCD7164B8:
      return "a save file is not there";
    case 0x4666C1EC:
      return "flash memory is busy";
    case 0x205036AC:
      return "flash memory is damaged";
    case kMessageDamaged:
      return "the saved data is damaged";
    case 0xCF35DDE9:
    case 0x67C60E1A:
    case 0x5A1AC9A2:
      return "no room in flash memory";
    case kMessageLoaded:
      return "the game is loaded";
    case kMessageCreate:
    case kMessageRecreate:
      return "make the save data?";
    case kMessageDeleted:
      return "the old save data is deleted";
    case kMessageNoAccess:
      return "the save folder cannot be written";
    case kMessageFailed:
      return "the save data could not be used";
    case kMessageNoSpaceLeft:
      return "no space left; the save could not be written";
    case kMessageNotWritten:
      return "the save could not be written";
    case kKindSave:
      return "save?";
    case kKindLoad:
      return "load?";
    default:
      return "?";
  }
}

}  // namespace

void SaveGame::Show(u32 context, u32 kind, u32 extra, u32 message) {
  if (!mbScriptReady || !VM::IsCreated()) return;
  // Each step of the save machine, for the developer (--verbose, --log): the
  // player reads the dialog itself.
  OSReportDetail("SaveGame: %s (%08X %08X %08X %08X)\n", MessageName(kind, message), context, kind, extra, message);
  const VM::VarType* fn = VM::GetVar(kStatusFn);
  if (fn == nullptr || fn->type != VM::TYPE_FUNCTION) {
    OSReport("SaveGame: %s has no status function; nothing is shown\n", kStatusScript);
    return;
  }
  const int base = VM::mnSafeStackIndex;
  const u32 ids[4] = {context, kind, extra, message};
  for (int i = 0; i < 4; ++i) {
    VM::mpStack[base + i].type = VM::TYPE_USERDATA;
    VM::mpStack[base + i].value = ids[i];
  }
  VM::Call(kStatusFn, base, 4, -1);
}

namespace {

// Calls a held function with one argument.
void CallWith(VM::VMObject* fn, s16 type, u32 value) {
  if (fn == nullptr || !VM::IsCreated() || VM::CheckObject(fn) == nullptr) return;
  const int base = VM::mnSafeStackIndex;
  VM::mpStack[base] = VM::VarType{};
  VM::mpStack[base].type = type;
  VM::mpStack[base].value = value;
  VM::Call(fn, base, 1, -1);
}

}  // namespace

void SaveGame::CallLoadProfiles(u32 resultId) { CallWith(mpLoadProfilesCB, VM::TYPE_USERDATA, resultId); }
void SaveGame::CallSave(u32 value) { CallWith(mpSaveCB, VM::TYPE_USERDATA, value); }

void SaveGame::CallDelete(bool ok) {
  VM::VMObject* fn = mpDeleteCB;
  if (fn == nullptr) return;
  mpDeleteCB = nullptr;  // it fires once a registration
  CallWith(fn, VM::TYPE_BOOLEAN, ok ? 1 : 0);
  if (VM::IsCreated() && VM::CheckObject(fn) != nullptr) VM::UnlockObject(fn);
}

// ---- requests ----

void SaveGame::SetRecordStates(s32 state) {
  for (int i = 0; i < 3; ++i) maOptions[i].state = state;
}

int SaveGame::BootCheck() {
  if (mnState != STATE_IDLE) return 0;
  mnState = STATE_BOOT_CHECK;
  mnStep = STEP_BOOT_BEGIN;
  mvContextId = kContextBoot;
  // The one file the check may find damaged is globals.dat: the Delete its
  // message offers makes that file again blank.
  mbGameFile = 0;
  SetRecordStates(STATE_BOOT_CHECK);
  return 1;
}

int SaveGame::CheckGames(unsigned forSaving, unsigned withMessages) {
  if (mnState != STATE_IDLE) {
    CallLoadProfiles(NameId("Failed"));
    return 0;
  }
  mnState = STATE_CHECK_GAMES;
  mnStep = STEP_CHECK_TITLE;
  mbCheckForSaving = forSaving != 0;
  mnMode = withMessages != 0;
  mvContextId = kContextCheck;
  // Its files are the game slots: a damaged one offered for deletion is a
  // slot's, whatever file the request before concerned (the boot's check
  // leaves globals.dat as its file).
  mbGameFile = 1;
  SetRecordStates(STATE_CHECK_GAMES);
  mbAutosaveOn = 1;
  return 1;
}

int SaveGame::Load(int slot, int mode) {
  if (mnState != STATE_IDLE || slot < 0 || static_cast<u32>(slot) >= kNumSlots) return 0;
  mnState = STATE_LOAD_FILE;
  mnStep = STEP_LOAD_BEGIN;
  mnSlot = slot;
  mbGameFile = 1;
  mnMode = mode != 0;
  mvContextId = kContextLoad;
  SetRecordStates(STATE_LOAD_FILE);
  return 1;
}

int SaveGame::LoadGlobals() {
  if (mnState != STATE_IDLE) return 0;
  mnState = STATE_LOAD_FILE;
  mnStep = STEP_LOAD_BEGIN;
  mbGameFile = 0;
  SetRecordStates(STATE_LOAD_FILE);  // the options of an earlier dialog would name another state
  return 1;
}

int SaveGame::Save(int slot, int autosave, int, int noConfirm) {
  if (!mbAutosaveOn) {
    CallSave(0);
    return 0;
  }
  if (mnState != STATE_IDLE || slot < 0 || static_cast<u32>(slot) >= kNumSlots) return 0;
  const unsigned target = static_cast<unsigned>(slot);
  const bool known = McMgr_Wii::Get()->HeaderRead(target);
  // A slot whose unknown game the player would not save over is asked about
  // again, whatever the kind of save (a new game's caller has asked already
  // when the header shows the game); one whose header is not known is read
  // first, as below.
  const bool refused =
      known && Refused(target) && (autosave != 0 || noConfirm == 0 || IsFileUsed(target) == 0);
  const u8 inUse = refused || ((autosave == 0 && noConfirm == 0) && IsFileUsed(target) != 0) ? 1 : 0;
  mbAskedOverUnknown = refused ? 1 : 0;
  mnState = STATE_SAVE_FILE;
  mnStep = inUse ? STEP_SAVE_ASK_OVERWRITE : autosave != 0 ? STEP_SAVE_ASK_AUTOSAVE : STEP_SAVE_ASK;
  // A slot the headers' list shows empty is taken for empty only once its
  // header was read from flash (or this run made its file): until then the
  // list may simply not have been filled, and a game the slot holds would be
  // written over without a word. Its header is read first.
  if (!inUse && !known) {
    mnAskStep = mnStep;
    mnStep = STEP_SAVE_READ_SLOTS;
  }
  mbAutosave = autosave != 0;
  mbTargetInUse = inUse;
  mnSlot = slot;
  mbGameFile = 1;
  mvContextId = kContextSave;
  SetRecordStates(STATE_SAVE_FILE);
  return 1;
}

int SaveGame::SaveGlobals(int inUse) {
  if (mnState != STATE_IDLE) return 0;
  mnState = STATE_SAVE_FILE;
  mnStep = STEP_SAVE_ASK_OVERWRITE;
  mbTargetInUse = inUse != 0;
  mbAutosave = 0;
  mbGameFile = 0;
  SetRecordStates(STATE_SAVE_FILE);
  return 1;
}

int SaveGame::Delete(int slot) {
  if (mnState != STATE_IDLE || slot < 0 || static_cast<u32>(slot) >= kNumSlots) return 0;
  mnState = STATE_FORMAT_FILE;
  mnStep = STEP_FORMAT_ASK_MARKED;
  mnSlot = slot;
  mbGameFile = 1;
  mvContextId = kContextDelete;
  SetRecordStates(STATE_FORMAT_FILE);
  return 1;
}

// ---- the machine ----

void SaveGame::Offer(s32 a, s32 b) {
  maOptions[0].step = a;
  maOptions[2].step = b;
  mbOption1Offered = 0;
}

void SaveGame::OfferRetry(s32 a, s32 c) {
  maOptions[0].step = a;
  maOptions[1].step = c;
  mbOption1Offered = 1;
}

void SaveGame::End() {
  Mem_Free(mpSaveBuffer);
  Mem_Free(mpLoadBuffer);
  mpSaveBuffer = mpLoadBuffer = nullptr;
  mnState = STATE_IDLE;
  mbSaveAfterCreate = 0;
}

void SaveGame::Started(int started) {
  if (started) {
    mbWaitingOnFlash = 1;
    return;
  }
  // The manager runs an operation of no request of this machine: nothing
  // would ever report to this one.
  OSReport("SaveGame: the flash-memory manager is busy; the request fails\n");
  mnStatus = 1;
  mbSaving = 0;
  const bool save = mnState == STATE_SAVE_FILE || mbSaveAfterCreate != 0;
  End();
  // A save's caller waits for its answer: nothing was saved.
  if (save) CallSave(0);
}

void SaveGame::SetRefused(unsigned slot, bool refused) {
  if (slot >= kNumSlots) return;
  const u8 bit = static_cast<u8>(1u << slot);
  mvRefusedSlots = static_cast<u8>(refused ? mvRefusedSlots | bit : mvRefusedSlots & ~bit);
}

bool SaveGame::Finished() {
  mbWaitingOnFlash = 0;
  return mnState != STATE_IDLE;
}

bool SaveGame::DoAction(int option, u8 actionFlag) {
  if (option < 0 || option >= kNumOptions) {
    OSReport("SaveGame: doaction %d names no option\n", option);
    return false;
  }
  if (mnState == STATE_IDLE || mbWaitingOnFlash || (option == 1 && !mbOption1Offered)) {
    OSReport("SaveGame: doaction %d ignored (%s)\n", option,
             mnState == STATE_IDLE ? "no question" : mbWaitingOnFlash ? "flash memory is busy" : "not offered");
    return false;
  }
  if (option == 2 || option == 5) mnStatus = 1;
  // Make it on a save's failure (its write found no save data): the save
  // goes on once the save data is made, or ends unsaved, its caller told.
  if (option == 3) mbSaveAfterCreate = mnState == STATE_SAVE_FILE;
  mnState = maOptions[option].state;
  mnStep = maOptions[option].step;
  mbActionFlag = actionFlag;
  return true;
}

void SaveGame::Update(Input* input, float dt) {
  const u8 waitedBefore = mbWaiting;
  mbWaiting = 0;
  mbHoldsPlayers = 0;
  if (input == nullptr || !mbScriptReady || !mbUpdatesAllowed) return;
  if (VM::IsCreated()) {
    const VM::VarType* fn = VM::GetVar(kUpdateFn);
    if (fn != nullptr && fn->type == VM::TYPE_FUNCTION) {
      const int base = VM::mnSafeStackIndex;
      VM::mpStack[base] = VM::VarType{};
      VM::mpStack[base].type = VM::TYPE_NUMBER;
      VM::mpStack[base].value = std::bit_cast<u32>(dt);
      VM::mpStack[base + 1] = VM::VarType{};
      if (VM::VMObject* table = InputMgr::GetScriptInput(input)) VM::SetTable(&VM::mpStack[base + 1], table);
      VM::Call(kUpdateFn, base, 2, -1);
    }
  }
  switch (mnState) {
    case STATE_IDLE:
      State_Idle();
      break;
    case STATE_LOAD_FILE:
      State_LoadFile();
      break;
    case STATE_SAVE_FILE:
      State_SaveFile();
      break;
    case STATE_FORMAT_FILE:
      State_FormatFile();
      break;
    case STATE_FORMAT_ALL:
      State_FormatAll();
      break;
    case STATE_BOOT_CHECK:
      State_BootCheck();
      break;
    case STATE_CHECK_GAMES:
      State_CheckGames();
      break;
    case STATE_CREATE_TITLE:
      State_CreateTitle();
      break;
    case STATE_QUIT_GAME:
      State_QuitGame();
      break;
    case STATE_DELETE_FILE:
      State_DeleteFile();
      break;
    default:
      End();
      break;
  }
  // Only a request waits for an answer: a dialog the script still shows once
  // the machine is idle holds nobody.
  mbWaiting = !isIdle() && ScriptWaits() ? 1 : 0;
  mbHoldsPlayers = waitedBefore != 0 || mbWaiting != 0 ? 1 : 0;
}

bool SaveGame::ScriptWaits() {
  if (!VM::IsCreated()) return false;
  const VM::VarType* fn = VM::GetVar(kWaitingFn);
  if (fn == nullptr || fn->type != VM::TYPE_FUNCTION) return false;
  const int base = VM::mnSafeStackIndex;
  VM::mpStack[base] = VM::VarType{};
  VM::Call(kWaitingFn, base, 0, base);
  const VM::VarType& result = VM::mpStack[base];
  return result.type != VM::TYPE_NIL && !(result.type == VM::TYPE_BOOLEAN && result.value == 0);
}

void SaveGame::Render(int) {}

// ---- headers ----

namespace {

const SaveGameHdr* Header(unsigned slot) {
  if (slot >= SaveGame::kNumSlots) return nullptr;
  McMgr_Wii* mgr = McMgr_Wii::Get();
  return mgr != nullptr && mgr->GetHeaders() != nullptr ? &mgr->GetHeaders()[slot] : nullptr;
}

}  // namespace

void SaveGame::InitSaveGame(unsigned slot) {
  if (McMgr_Wii* mgr = McMgr_Wii::Get()) mgr->InitHeader(slot);
}

void SaveGame::InitSaveGame(void* buffer) { SaveGameHdr_Init(static_cast<SaveGameHdr*>(buffer)); }

int SaveGame::IsFileUsed(unsigned slot) const {
  const SaveGameHdr* h = Header(slot);
  return h != nullptr && h->used.get() != 0;
}

u32 SaveGame::GetSaveGameName(unsigned slot) const {
  const SaveGameHdr* h = Header(slot);
  return h != nullptr ? h->saveNameId.get() : 0;
}

u32 SaveGame::GetSaveDescID(unsigned slot) const {
  const SaveGameHdr* h = Header(slot);
  return h != nullptr ? h->descriptionId.get() : 0;
}

const char* SaveGame::GetSaveNameString(unsigned slot) const {
  const SaveGameHdr* h = Header(slot);
  return h != nullptr ? h->name : nullptr;
}

// ---- 5 BootCheck ----

void SaveGame::State_BootCheck() {
  switch (mnStep) {
    case STEP_BOOT_BEGIN:
      if (!mbScriptReady) return;
      Offer(STEP_BOOT_CHECK_TITLE, STEP_BOOT_END);
      mnStep = STEP_BOOT_WAIT;
      Show(kContextBoot, kKindResult, 0, kMessageChecking);
      break;
    case STEP_BOOT_CHECK_TITLE:
      // The boot's check asks after every file of the save data: one lost
      // beside its banner is reported missing, as a lost banner is, and the
      // save data is made whole again; a save's check looks at the banner.
      // globals.dat is read whole too: one cut short or empty is reported
      // damaged, as a damaged game is at its load, and kept until the player
      // chooses to delete it (made again blank) or cancels.
      OfferRetry(STEP_BOOT_END, STEP_BOOT_CHECK_TITLE);
      mnStep = STEP_BOOT_WAIT;
      Started(McMgr_Wii::Get()->CheckSavedTitle(CheckTitleCB, this, true, GlobalsCheckSize()));
      break;
    case STEP_BOOT_WAIT:
      break;
    case STEP_BOOT_END:
      End();
      break;
    default:
      mnStatus = 1;
      End();
      break;
  }
}

unsigned SaveGame::GlobalsCheckSize() const {
  constexpr int kMostBytes = 1 << 20;
  const int size = mpfGlobalsSize != nullptr ? mpfGlobalsSize() : 0;
  return size > 0 && size <= kMostBytes ? static_cast<unsigned>(size) : 0u;
}

void SaveGame::CheckTitleCB(int code, void* user) {
  SaveGame* s = Self(user);
  if (!s->Finished()) return;
  s->mbSaving = 0;
  switch (code) {
    case MC_RESULT_TITLE_EXISTS:
      s->mbTitleFound = 1;
      s->mnStatus = 0;
      s->Show(kContextBoot, kKindResult, 0, kMessageOk);
      break;
    default:
      if (code != MC_RESULT_BUSY && code != MC_RESULT_NOFILE && code != MC_RESULT_CORRUPT) s->mnStatus = 1;
      s->Show(kContextBoot, kKindResult, 0, SaveGame_MessageOfCode(code));
      break;
  }
}

// ---- 6 CheckGames ----

void SaveGame::State_CheckGames() {
  switch (mnStep) {
    case STEP_CHECK_TITLE:
      OfferRetry(STEP_CHECK_HEADERS, STEP_CHECK_TITLE);
      mnStep = STEP_CHECK_WAIT;
      Started(McMgr_Wii::Get()->CheckSavedTitle(CheckGames_TitleCB, this));
      break;
    case STEP_CHECK_HEADERS: {
      OfferRetry(STEP_CHECK_REPORT, STEP_CHECK_HEADERS);
      mnStatus = 0;
      mnStep = STEP_CHECK_WAIT;
      McMgr_Wii::Callback cb = !mnMode ? CheckGamesNoMsgCB : mbCheckForSaving ? CheckGamesSaveCB : CheckGamesLoadCB;
      Started(McMgr_Wii::Get()->LoadHeaders(cb, this));
      break;
    }
    case STEP_CHECK_WAIT:
      break;
    case STEP_CHECK_REPORT:
      CallLoadProfiles(mvResultId);
      End();
      break;
    default:
      CallLoadProfiles(kResultOtherFailure);
      mnStatus = 1;
      End();
      break;
  }
}

void SaveGame::CheckGames_TitleCB(int code, void* user) {
  SaveGame* s = Self(user);
  if (!s->Finished()) return;
  s->mbSaving = 0;
  switch (code) {
    case MC_RESULT_TITLE_EXISTS:
      s->mbTitleFound = 1;
      s->mnStatus = 0;
      break;
    case MC_RESULT_BUSY:
      s->mvResultId = NameId("busy");
      break;
    case MC_RESULT_NOFILE:
    case MC_RESULT_CORRUPT:
      s->mvResultId = kResultSlotMissing;
      break;
    default:
      s->mvResultId = kResultOtherFailure;
      s->mnStatus = 1;
      break;
  }
  s->Show(kContextCheck, kKindResult, kExtraCheck, SaveGame_MessageOfCode(code));
}

namespace {

// What the three header callbacks share: result id, status and failed slot
// by code, then the message or, for an end, the report.
void HeaderReport(SaveGame* s, u32 resultId, s32 status) {
  s->mvResultId = resultId;
  s->mnStatus = status;
}

}  // namespace

void SaveGame::CheckGamesSaveCB(int code, void* user) {
  SaveGame* s = Self(user);
  if (!s->Finished()) return;
  McMgr_Wii* mgr = McMgr_Wii::Get();
  switch (code) {
    case MC_RESULT_OK:
      HeaderReport(s, NameId("Success"), 0);
      break;
    case MC_RESULT_DATA:
      HeaderReport(s, kResultSlotMissing, 1);
      s->mnSlot = mgr->FailedSlot();
      break;
    case MC_RESULT_CORRUPT:
      HeaderReport(s, kResultSlotMissing, 1);
      break;
    case MC_RESULT_BUSY:
      HeaderReport(s, NameId("busy"), 1);
      break;
    case MC_RESULT_NOFILE:  // the slot is offered to save into; the status stays
      s->mvResultId = kResultSlotMissing;
      s->mnSlot = mgr->FailedSlot();
      break;
    default:  // shown like the rest; the load-profiles callback hears it when the player goes on
      HeaderReport(s, kResultOtherFailure, 1);
      break;
  }
  s->Show(kContextCheck, kKindResult, kKindSave, SaveGame_MessageOfCode(code));
}

void SaveGame::CheckGamesLoadCB(int code, void* user) {
  SaveGame* s = Self(user);
  if (!s->Finished()) return;
  switch (code) {
    case MC_RESULT_OK:
    case MC_RESULT_NOFILE:  // a missing game file is an empty slot to a load
      HeaderReport(s, NameId("Success"), 0);
      break;
    case MC_RESULT_DATA:
    case MC_RESULT_CORRUPT:
      HeaderReport(s, kResultSlotMissing, 1);
      break;
    case MC_RESULT_BUSY:
      HeaderReport(s, NameId("busy"), 1);
      break;
    default:
      HeaderReport(s, kResultOtherFailure, 1);
      break;
  }
  s->Show(kContextCheck, kKindResult, kKindLoaded, SaveGame_MessageOfCode(code));
}

void SaveGame::CheckGamesNoMsgCB(int code, void* user) {
  SaveGame* s = Self(user);
  if (!s->Finished()) return;
  u32 result = kResultOtherFailure;
  switch (code) {
    case MC_RESULT_OK:
      result = NameId("Success");
      break;
    case MC_RESULT_DATA:
    case MC_RESULT_CORRUPT:
    case MC_RESULT_NOFILE:
      result = kResultSlotMissing;
      break;
    case MC_RESULT_BUSY:
      result = NameId("busy");
      break;
    default:
      break;
  }
  HeaderReport(s, result, code == MC_RESULT_OK ? 0 : 1);
  s->End();
  s->CallLoadProfiles(result);
}

// ---- 1 LoadFile ----

void SaveGame::State_LoadFile() {
  switch (mnStep) {
    case STEP_LOAD_BEGIN:
      mnStep = mbGameFile && mnMode ? STEP_LOAD_ASK_IN_USE : STEP_LOAD_ASK;
      break;
    case STEP_LOAD_ASK_IN_USE:
    case STEP_LOAD_ASK:
      Offer(STEP_LOAD_READ, STEP_LOAD_END);
      {
        const u32 extra = mnStep == STEP_LOAD_ASK_IN_USE ? kExtraInUse : 0;
        mnStep = STEP_LOAD_WAIT;  // before the question: the script may answer at once
        Show(kContextLoad, kKindLoad, extra, kKindLoad);
      }
      break;
    case STEP_LOAD_READ: {
      OfferRetry(STEP_LOAD_HAND_OVER, STEP_LOAD_READ);
      const int size = mbGameFile ? mpfGameSize() : mpfGlobalsSize();
      Mem_Free(mpLoadBuffer);
      mpLoadBuffer = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(size), kSaveAlign32));
      mnStep = STEP_LOAD_WAIT;
      if (mpLoadBuffer == nullptr) {
        OSReport("SaveGame: no memory for a load of %d bytes\n", size);
        mnStatus = 1;
        Show(kContextLoad, kKindResult, 0, kMessageFailed);
        return;
      }
      std::memset(mpLoadBuffer, SAVEFILE_BLANK_BYTE, static_cast<u32>(size));
      McMgr_Wii* mgr = McMgr_Wii::Get();
      Started(mbGameFile ? mgr->Load(static_cast<unsigned>(mnSlot), mpLoadBuffer, static_cast<unsigned>(size), LoadCB, this)
                         : mgr->LoadGlobalFile(mpLoadBuffer, static_cast<unsigned>(size), LoadCB, this));
      break;
    }
    case STEP_LOAD_HAND_OVER: {
      OfferRetry(STEP_LOAD_END, STEP_LOAD_READ);
      mnStep = STEP_LOAD_WAIT;
      const u32 size = static_cast<u32>(mbGameFile ? mpfGameSize() : mpfGlobalsSize());
      // A game file is checked as the file of its slot before the game state
      // looks at what it holds.
      const bool accepted = mpLoadBuffer != nullptr &&
                            (mbGameFile ? SaveFile_OpenGameFile(mpLoadBuffer, size, static_cast<u32>(mnSlot)) &&
                                              mpfSetGame(mpLoadBuffer, size)
                                        : mpfSetGlobals(mpLoadBuffer, size));
      if (accepted) {
        mnStatus = 0;
        mbLoaded = 1;
        // The game loaded is the one in play: its saves go over it unasked.
        if (mbGameFile) SetRefused(static_cast<unsigned>(mnSlot), false);
        Show(kContextLoad, kKindLoaded, 0, kMessageLoaded);
      } else {
        mnStatus = 1;
        Show(kContextLoad, kKindResult, 0, kMessageDamaged);
      }
      break;
    }
    case STEP_LOAD_WAIT:
      break;
    case STEP_LOAD_END:
      End();
      break;
    default:
      break;
  }
}

// The result of a load, save or rewrite: done or the message of the failure,
// which the player answers (try again or cancel). No failure ends a request
// without a word.
void SaveGame::ShowResult(int code, u32 context, u32 okExtra, u32 failExtra) {
  if (code == MC_RESULT_OK) {
    mnStatus = 0;
    Show(context, kKindResult, okExtra, kMessageOk);
  } else {
    mnStatus = 1;
    Show(context, kKindResult, failExtra, SaveGame_MessageOfCode(code));
  }
}

void SaveGame::LoadCB(int code, void* user) {
  SaveGame* s = Self(user);
  if (s->Finished()) s->ShowResult(code, kContextLoad, 0, 0);
}

// ---- 2 SaveFile ----

void SaveGame::State_SaveFile() {
  switch (mnStep) {
    case STEP_SAVE_ASK:
    case STEP_SAVE_ASK_AUTOSAVE:
    case STEP_SAVE_ASK_OVERWRITE:
      Offer(STEP_SAVE_WRITE, STEP_SAVE_CANCELLED);
      {
        const u32 extra = mnStep == STEP_SAVE_ASK            ? kKindSave
                          : mnStep == STEP_SAVE_ASK_AUTOSAVE ? kExtraAutosave
                                                             : kExtraInUse;
        mnStep = STEP_SAVE_WAIT;
        Show(kContextSave, kKindSave, extra, kKindSave);
      }
      break;
    case STEP_SAVE_WRITE: {
      // Every way here says yes to the slot (the question, try again, the
      // save data made for the save): a refusal of it is over.
      if (mbGameFile) SetRefused(static_cast<unsigned>(mnSlot), false);
      mbAskedOverUnknown = 0;
      OfferRetry(STEP_SAVE_DONE, STEP_SAVE_WRITE);
      mnStep = STEP_SAVE_WAIT;
      const int size = mbGameFile ? mpfGameSize() : mpfGlobalsSize();
      Mem_Free(mpSaveBuffer);
      mpSaveBuffer = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(size), kSaveAlign32));
      const bool filled = mpSaveBuffer != nullptr && (mbGameFile ? mpfGetGame(mpSaveBuffer) : mpfGetGlobals(mpSaveBuffer));
      if (!filled) {
        // Nothing that may be saved (no memory, or a store's image is stale):
        // the save fails rather than writing old data as new.
        // The player sees it and may try again; cancelling tells the save
        // callback.
        OSReport("SaveGame: there is nothing to save; the save fails\n");
        mnStatus = 1;
        maOptions[0].step = STEP_SAVE_CANCELLED;  // nothing was saved, whichever way the player goes on
        Show(kContextSave, kKindResult, 0, kMessageFailed);
        return;
      }
      McMgr_Wii* mgr = McMgr_Wii::Get();
      mbSaving = 1;
      if (mbGameFile) {
        SaveFile_SealForSlot(reinterpret_cast<SaveGameHdr*>(mpSaveBuffer), static_cast<u32>(mnSlot));
        Started(mgr->Save(static_cast<unsigned>(mnSlot), mpSaveBuffer, static_cast<unsigned>(size), SaveCB, this));
      } else {
        Started(mgr->SaveGlobalFile(mpSaveBuffer, static_cast<unsigned>(size), SaveCB, this));
      }
      break;
    }
    case STEP_SAVE_READ_SLOTS:
      mnStep = STEP_SAVE_WAIT;
      Started(McMgr_Wii::Get()->LoadHeaders(SaveSlotsReadCB, this));
      break;
    case STEP_SAVE_WAIT:
      break;
    case STEP_SAVE_CANCELLED:
      // No to a save over a game the game did not know of: it stays refused.
      if (mbAskedOverUnknown && mbGameFile) SetRefused(static_cast<unsigned>(mnSlot), true);
      mbAskedOverUnknown = 0;
      CallSave(0);
      End();
      break;
    case STEP_SAVE_DONE:
      CallSave(1);
      End();
      break;
    default:
      End();
      break;
  }
}

void SaveGame::SaveCB(int code, void* user) {
  SaveGame* s = Self(user);
  if (!s->Finished()) return;
  s->mbSaving = 0;
  // The slot's header is now the one saved: the save screens show it.
  if (code == MC_RESULT_OK && s->mbGameFile && s->mpSaveBuffer != nullptr) {
    if (SaveGameHdr* headers = McMgr_Wii::Get()->GetHeaders()) {
      headers[s->mnSlot] = *reinterpret_cast<const SaveGameHdr*>(s->mpSaveBuffer);
      SaveFile_UnsealFromSlot(&headers[s->mnSlot], static_cast<u32>(s->mnSlot));
    }
  }
  s->ShowResult(code, kContextSave, s->mbAutosave ? kExtraAutosave : 0, 0);
}

// The slots' headers read for a save into a slot whose header was not known:
// one that holds a game (or could not be read, whatever it holds) is asked
// about as a save over a saved game, whatever kind of save it is; a slot
// whose file is not there goes on to the save's own question.
void SaveGame::SaveSlotsReadCB(int code, void* user) {
  SaveGame* s = Self(user);
  if (!s->Finished()) return;
  McMgr_Wii* mgr = McMgr_Wii::Get();
  const unsigned slot = static_cast<unsigned>(s->mnSlot);
  const bool noFile = code == MC_RESULT_NOFILE && mgr->FailedSlot() == slot;
  if (!noFile && (s->IsFileUsed(slot) != 0 || !mgr->HeaderRead(slot))) {
    OSReportDetail("SaveGame: slot %u holds a saved game the game did not know of; the player is asked before it is "
                   "written over\n",
                   slot + 1u);
    s->mbTargetInUse = 1;
    s->mbAskedOverUnknown = 1;
    s->mnStep = STEP_SAVE_ASK_OVERWRITE;
  } else {
    s->SetRefused(slot, false);  // the game refused is no longer there
    s->mnStep = s->mnAskStep;
  }
}

// ---- 3 FormatFile: the file of the request made blank ----

void SaveGame::State_FormatFile() {
  switch (mnStep) {
    case STEP_FORMAT_ASK_MARKED:
    case STEP_FORMAT_ASK:
      Offer(STEP_FORMAT_REWRITE, STEP_FORMAT_END);
      {
        const u32 extra = mnStep == STEP_FORMAT_ASK_MARKED ? kExtraDeleteMark : 0;
        mnStep = STEP_FORMAT_WAIT;
        Show(kContextDelete, NameId("Deleting"), extra, NameId("Deleting"));
      }
      break;
    case STEP_FORMAT_REWRITE: {
      OfferRetry(STEP_FORMAT_END, STEP_FORMAT_REWRITE);
      mbSaving = 1;
      mnStep = STEP_FORMAT_WAIT;
      McMgr_Wii* mgr = McMgr_Wii::Get();
      Started(mbGameFile ? mgr->ReformatGameFile(static_cast<unsigned>(mnSlot),
                                                 static_cast<unsigned>(mpfGameSize()), FormatFileCB, this)
                         : mgr->ReformatGlobalFile(static_cast<unsigned>(mpfGlobalsSize()), FormatFileCB, this));
      break;
    }
    case STEP_FORMAT_WAIT:
      break;
    default:  // STEP_FORMAT_END and any other
      End();
      break;
  }
}

void SaveGame::FormatFileCB(int code, void* user) {
  SaveGame* s = Self(user);
  if (!s->Finished()) return;
  s->mbSaving = 0;
  if (code == MC_RESULT_OK && s->mbGameFile) {
    McMgr_Wii::Get()->InitHeader(static_cast<unsigned>(s->mnSlot));
    s->SetRefused(static_cast<unsigned>(s->mnSlot), false);  // nothing is left there to keep
  }
  s->ShowResult(code, kContextDelete, kExtraFormatResult, kExtraFormatResult);
  s->CallDelete(code == MC_RESULT_OK);
}

// ---- 4 FormatAll: the save data made ----

void SaveGame::State_FormatAll() {
  switch (mnStep) {
    case STEP_CREATE_ASK:
      mbSaving = 1;
      SetRecordStates(STATE_FORMAT_ALL);
      maOptions[2].step = STEP_CREATE_END;
      mbOption1Offered = 0;
      mnStep = STEP_CREATE_WAIT;
      if (mbActionFlag) {
        maOptions[0].step = STEP_CREATE_DELETE_ALL;
        Show(mvContextId, kKindCreate, kExtraRecreate, kMessageRecreate);
      } else {
        maOptions[0].step = STEP_CREATE_RESERVE;
        Show(mvContextId, kKindCreate, NameId("message"), kMessageCreate);
      }
      break;
    case STEP_CREATE_DELETE_ALL:
      OfferRetry(STEP_CREATE_RESERVE, STEP_CREATE_DELETE_ALL);
      mnStep = STEP_CREATE_WAIT;
      Started(McMgr_Wii::Get()->DeleteTitle(FormatAllDeleteCB, this));
      break;
    case STEP_CREATE_RESERVE:
      // Trying again makes what is still missing: the files made or kept so
      // far stay (going through the delete of every file, at 81, would take
      // the saved games with it without asking).
      OfferRetry(STEP_CREATE_END, STEP_CREATE_RESERVE);
      mnStep = STEP_CREATE_WAIT;
      Started(McMgr_Wii::Get()->ReserveSpace(static_cast<unsigned>(mpfGameSize()),
                                             static_cast<unsigned>(mpfGlobalsSize()), FormatAllReserveCB, this));
      break;
    case STEP_CREATE_WAIT:
      break;
    default:  // STEP_CREATE_END and any other
      mbSaving = 0;
      if (mbSaveAfterCreate) {
        mbSaveAfterCreate = 0;
        if (mnStatus == 0) {
          // Made: the save that found none writes its game now.
          mnState = STATE_SAVE_FILE;
          mnStep = STEP_SAVE_WRITE;
          SetRecordStates(STATE_SAVE_FILE);
          maOptions[2].step = STEP_SAVE_CANCELLED;
          break;
        }
        CallSave(0);  // not made (cancelled or failed): the save ends unsaved
      }
      End();
      break;
  }
}

void SaveGame::FormatAllDeleteCB(int code, void* user) {
  SaveGame* s = Self(user);
  if (!s->Finished()) return;
  switch (code) {
    case MC_RESULT_OK:
      s->Show(s->mvContextId, kKindCreate, kExtraRecreate, kMessageDeleted);
      break;
    default:
      s->mbSaving = 0;
      s->mnStatus = 1;
      s->Show(s->mvContextId, kKindCreate, kExtraRecreate, SaveGame_MessageOfCode(code));
      break;
  }
}

void SaveGame::FormatAllReserveCB(int code, void* user) {
  SaveGame* s = Self(user);
  if (code == MC_RESULT_CREATING) {  // not an end: the files are being made
    if (!s->mbActionFlag) s->Show(s->mvContextId, kKindCreate, NameId("message"), kKindSave);
    return;
  }
  if (!s->Finished()) return;
  switch (code) {
    case MC_RESULT_OK:
      s->mbSaving = 0;
      s->mbTitleFound = 1;
      s->mnStatus = 0;
      // The manager made the headers of the game files it made blank; the
      // files it kept keep theirs.
      s->Show(s->mvContextId, s->mbActionFlag ? kKindCreated : kKindCreate, kKindResult, kMessageOk);
      break;
    case MC_RESULT_TITLE_EXISTS:  // made already: nothing was touched
      s->mbSaving = 0;
      s->mbTitleFound = 1;
      s->mnStatus = 0;
      s->Show(s->mvContextId, kKindCreate, kKindResult, kMessageOk);
      break;
    default:
      s->mbSaving = 0;
      s->mnStatus = 1;
      s->Show(s->mvContextId, kKindCreate, kKindResult, SaveGame_MessageOfCode(code));
      break;
  }
}

// ---- 7 CreateTitle, 8 QuitGame, 9 DeleteFile: options 3, 4 and 5 ----

void SaveGame::State_CreateTitle() {
  SetRecordStates(STATE_FORMAT_ALL);
  mnState = STATE_FORMAT_ALL;
  mnStep = STEP_CREATE_ASK;
}

void SaveGame::State_QuitGame() {
  McMgr_Wii::QuitToMenu();
  End();
}

void SaveGame::State_DeleteFile() {
  SetRecordStates(STATE_FORMAT_FILE);
  mnState = STATE_FORMAT_FILE;
  mnStep = STEP_FORMAT_ASK;
}
