#include "game/mcmgr_wii.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/crc32.h"
#include "core/descmgr.h"
#include "game/savefile.h"
#include "host/os.h"

void (*McMgr_Wii::mpfReturnToMenu)() = nullptr;

const char kMcMgrBannerTPL[] = "global/icons/wii_banner.tpl";
const char kMcMgrIconTPL[] = "global/icons/wii_icons.tpl";

namespace {

// The one request in flight. The I/O thread writes its result here and
// nothing else; McMgr_Wii::Update takes it on the main thread. They live
// outside the manager so that a completion after the manager has gone
// touches nothing freed.
std::atomic<bool> gCompleted{false};
std::atomic<s32> gCompletionResult{0};

constexpr Align_t kAlign32 = 5;

u32 CeilDiv(u32 value, u32 by) { return (value + by - 1) / by; }

}  // namespace

// The manager's blocks come from the core heap, which lives as long as the
// program: the manager outlives the heaps of the game that first used it.
u8* McMgr_Wii::NewBlock(u32 size) { return static_cast<u8*>(Heap_AllocAlign(Mem_GetCore2Heap(), size, kAlign32)); }

McMgr_Wii::McMgr_Wii() {
  mpHeaders = reinterpret_cast<SaveGameHdr*>(NewBlock(kSlots * sizeof(SaveGameHdr)));
  if (mpHeaders != nullptr)
    for (u32 slot = 0; slot < kSlots; ++slot) SaveGameHdr_Init(&mpHeaders[slot]);
}

McMgr_Wii::~McMgr_Wii() {
  Abandon();
  Mem_Free(mpHeaders);
}

void McMgr_Wii::Abandon() {
  mpfCallback = nullptr;
  mpUserData = nullptr;
  // A request in flight may still read the buffers freed below: every
  // request issued finishes first, on the I/O thread or (completed by hand)
  // here.
  host::NANDWaitIdle();
  host::NANDRunPending();
  gCompleted.store(false);
  meInFlight = CB_NONE;
  if (mFile.file != nullptr) {
    NANDCloseAsync(&mFile, [](s32, NANDCommandBlock*) {}, &mCloseBlock);
    host::NANDWaitIdle();
    host::NANDRunPending();
  }
  FreeWorkBuffer();
  FreeTextures();
  mnOperation = OP_IDLE;
  mnChainedOperation = OP_IDLE;
  mpUserBuffer = nullptr;
}

const McMgr_WiiDesc* McMgr_Wii::FindDesc() {
  return DescMgr::mpMgr != nullptr ? static_cast<const McMgr_WiiDesc*>(DescMgr::FindName("mcmgr_wii", -1)) : nullptr;
}

McMgr_Wii* McMgr_Wii::Get() { return McMgr_WiiSingleton::Instance(); }

// ---- starting and ending ----

int McMgr_Wii::Start(s32 operation, s32 step, Callback callback, void* user) {
  if (mnOperation != OP_IDLE) return 0;
  mnOperation = operation;
  mnStep = step;
  mpfCallback = callback;
  mpUserData = user;
  return 1;
}

int McMgr_Wii::CheckSavedTitle(Callback callback, void* user, bool everyFile, unsigned globalsSize) {
  if (!Start(OP_CHECK_SAVED_TITLE, CHECK_BANNER_STATUS, callback, user)) return 0;
  mnAttempts = 0;
  mbCheckEveryFile = everyFile ? 1 : 0;
  mnGlobalFileSize = everyFile ? globalsSize : 0;
  return 1;
}

int McMgr_Wii::ReserveSpace(unsigned gameSize, unsigned globalSize, Callback callback, void* user) {
  if (!Start(OP_RESERVE_SPACE, RESERVE_BANNER_STATUS, callback, user)) return 0;
  mnGameFileSize = gameSize;
  mnGlobalFileSize = globalSize;
  mnAttempts = 0;
  mnFileKind = KIND_GLOBALS;
  mnSlot = 0;
  mnStepsDone = 0;
  mnStepsTotal = 8;
  mvMissing = 0;
  return 1;
}

int McMgr_Wii::Load(unsigned slot, void* buffer, unsigned size, Callback callback, void* user) {
  if (slot >= kSlots || !Start(OP_LOAD, LOAD_FIRST, callback, user)) return 0;
  mnSlot = static_cast<u8>(slot);
  mpUserBuffer = buffer;
  mnGameFileSize = size;
  return 1;
}

int McMgr_Wii::Save(unsigned slot, void* buffer, unsigned size, Callback callback, void* user) {
  if (slot >= kSlots || !Start(OP_SAVE, SAVE_FIRST, callback, user)) return 0;
  mnSlot = static_cast<u8>(slot);
  mpUserBuffer = buffer;
  mnGameFileSize = size;
  return 1;
}

int McMgr_Wii::LoadGlobalFile(void* buffer, unsigned size, Callback callback, void* user) {
  if (!Start(OP_LOAD_GLOBAL, LOAD_GLOBAL_FIRST, callback, user)) return 0;
  mpUserBuffer = buffer;
  mnGlobalFileSize = size;
  return 1;
}

int McMgr_Wii::SaveGlobalFile(void* buffer, unsigned size, Callback callback, void* user) {
  if (!Start(OP_SAVE_GLOBAL, SAVE_GLOBAL_FIRST, callback, user)) return 0;
  mpUserBuffer = buffer;
  mnGlobalFileSize = size;
  return 1;
}

int McMgr_Wii::LoadHeaders(Callback callback, void* user) {
  if (!Start(OP_LOAD_HEADERS, HEADERS_PATH, callback, user)) return 0;
  mnAttempts = 0;
  mnSlot = 0;
  return 1;
}

int McMgr_Wii::ReformatGameFile(unsigned slot, unsigned size, Callback callback, void* user) {
  if (slot >= kSlots || !Start(OP_REFORMAT_GAME_FILE, REFORMAT_GAME_FIRST, callback, user)) return 0;
  mnSlot = static_cast<u8>(slot);
  mnGameFileSize = size;
  return 1;
}

int McMgr_Wii::ReformatGlobalFile(unsigned size, Callback callback, void* user) {
  if (!Start(OP_REFORMAT_GLOBAL_FILE, REFORMAT_GLOBAL_FIRST, callback, user)) return 0;
  mnGlobalFileSize = size;
  mnAttempts = 0;
  return 1;
}

int McMgr_Wii::DeleteTitle(Callback callback, void* user) {
  if (!Start(OP_DELETE_TITLE, DELETE_PATH, callback, user)) return 0;
  mnAttempts = 0;
  mnFileKind = KIND_BANNER;
  mnSlot = 0;
  return 1;
}

void McMgr_Wii::End(int code) {
  // An operation that failed between its open and its close leaves the file
  // open; the close goes before any request of the next operation.
  if (mFile.file != nullptr) NANDCloseAsync(&mFile, [](s32, NANDCommandBlock*) {}, &mCloseBlock);
  FreeWorkBuffer();
  mnOperation = OP_IDLE;
  mnChainedOperation = OP_IDLE;
  mpUserBuffer = nullptr;
  Report(code);
}

void McMgr_Wii::Report(int code) {
  if (mpfCallback != nullptr) mpfCallback(code, mpUserData);
}

void McMgr_Wii::FreeWorkBuffer() {
  Mem_Free(mpWorkBuffer);
  mpWorkBuffer = nullptr;
}

void McMgr_Wii::FreeTextures() {
  Mem_Free(mpBannerTPL);
  Mem_Free(mpIconTPL);
  mpBannerTPL = mpIconTPL = nullptr;
  mnBannerTPLSize = mnIconTPLSize = 0;
}

// ---- requests and their completions ----

void McMgr_Wii::Issue(s32 success, s32 failure, s32 retry, s32 wait, Completion completion) {
  ++mnAttempts;
  mnSuccessStep = success;
  mnFailureStep = failure;
  mnRetryStep = retry;
  mnStep = wait;
  meInFlight = completion;
  mBlock.userData = this;
}

bool McMgr_Wii::Issued(s32 accepted) {
  if (accepted == NAND_RESULT_OK) return true;
  meInFlight = CB_NONE;
  End(MC_RESULT_FAILED);
  return false;
}

void McMgr_Wii::NANDDone(s32 result, NANDCommandBlock*) {
  gCompletionResult.store(result, std::memory_order_relaxed);
  gCompleted.store(true, std::memory_order_release);
}

void McMgr_Wii::BusyRule() {
  if (mnAttempts > 2) {
    mnResult = MC_RESULT_BUSY;
    mnStep = mnFailureStep;
  } else {
    mnStep = mnRetryStep;
  }
}

// What a request's result makes of the machine: the next step, the result
// the failure step reports, the failed slot and the attempts.
void McMgr_Wii::Complete(s32 result) {
  const Completion completion = meInFlight;
  meInFlight = CB_NONE;
  auto fail = [this](s8 code) {
    mnResult = code;
    mnStep = mnFailureStep;
  };
  auto succeed = [this] {
    mnAttempts = 0;
    mnStep = mnSuccessStep;
  };
  // A folder that refuses the request is no fault of the data or of the
  // file system: the player is told so by its own code, whatever was asked.
  auto other = [&](s8 code) { return result == NAND_RESULT_ACCESS ? s8{MC_RESULT_ACCESS} : code; };
  // Creates, deletes and moves: busy is asked again, corruption is 2.
  auto succeedOrFail = [&](bool ok) {
    if (ok)
      succeed();
    else if (result == NAND_RESULT_BUSY)
      BusyRule();
    else
      fail(result == NAND_RESULT_CORRUPT ? s8{MC_RESULT_CORRUPT} : other(MC_RESULT_FAILED));
  };
  switch (completion) {
    case CB_NONE:
      break;
    case CB_TITLE_STATUS:
      if (result == NAND_RESULT_OK) {
        mnResult = MC_RESULT_TITLE_EXISTS;
        mnStep = mnSuccessStep;
      } else if (result == NAND_RESULT_BUSY) {
        BusyRule();
      } else if (result == NAND_RESULT_CORRUPT) {
        fail(MC_RESULT_CORRUPT);
      } else if (result == NAND_RESULT_NOEXISTS) {
        if (mnOperation == OP_RESERVE_SPACE)
          mnStep = RESERVE_NO_BANNER;
        else
          fail(MC_RESULT_NOFILE);
      } else {
        fail(other(MC_RESULT_FAILED));
      }
      break;
    case CB_CHECK: {
      const u32 answer = mvCheckAnswer;
      mnStep = RESERVE_FAILED;
      if (result == NAND_RESULT_OK) {
        if (answer == 0)
          mnStep = RESERVE_SPACE_FOUND;
        else if (answer & NAND_CHECK_SYS_NOSPACE)
          mnResult = MC_RESULT_SYS_NOSPACE;
        else if (answer & NAND_CHECK_HOME_NOSPACE)
          mnResult = MC_RESULT_HOME_NOSPACE;
        else if (answer & (NAND_CHECK_HOME_NOINODE | NAND_CHECK_SYS_NOINODE))
          mnResult = MC_RESULT_NOINODE;
        else
          mnResult = MC_RESULT_FAILED;
      } else if (result == NAND_RESULT_BUSY) {
        mnRetryStep = RESERVE_SPACE_CHECK;
        mnFailureStep = RESERVE_FAILED;
        BusyRule();
      } else if (result == NAND_RESULT_ALLOC_FAILED) {
        if (answer & (NAND_CHECK_HOME_NOSPACE | NAND_CHECK_SYS_NOSPACE))
          mnResult = MC_RESULT_SYS_NOSPACE;
        else if (answer & (NAND_CHECK_HOME_NOINODE | NAND_CHECK_SYS_NOINODE))
          mnResult = MC_RESULT_NOINODE;
        else
          mnResult = MC_RESULT_FAILED;
      } else {
        mnResult = MC_RESULT_FAILED;
      }
      break;
    }
    case CB_CREATE:
      // A file of the name left in "/tmp" by an earlier attempt that failed
      // half-way is written over whole by the steps that follow: it counts
      // as made, or no later attempt could get past it.
      succeedOrFail(result == NAND_RESULT_OK || result == NAND_RESULT_EXISTS);
      break;
    case CB_DELETE:
      succeedOrFail(result == NAND_RESULT_OK || result == NAND_RESULT_NOEXISTS);
      break;
    case CB_PRESENCE:
      if (result == NAND_RESULT_NOEXISTS) mvMissing |= FileBit(mnFileKind, mnSlot);
      succeedOrFail(result == NAND_RESULT_OK || result == NAND_RESULT_NOEXISTS);
      break;
    case CB_OPEN:
      if (result == NAND_RESULT_OK) {
        succeed();
      } else if (result == NAND_RESULT_BUSY) {
        OSReport("OpenCB - RC=NAND_RESULT_BUSY\n");
        BusyRule();
      } else if (result == NAND_RESULT_NOEXISTS) {
        mnFailedSlot = FileSlot();
        fail(MC_RESULT_NOFILE);
      } else {
        fail(other(MC_RESULT_FAILED));
      }
      break;
    case CB_SEEK:
      if (result == NAND_RESULT_OK)
        mnStep = mnSuccessStep;
      else if (result == NAND_RESULT_BUSY)
        BusyRule();
      else
        fail(other(MC_RESULT_FAILED));
      break;
    case CB_CLOSE:
      // Every write has been committed whole before its own completion, so
      // a close has nothing left to lose.
      succeed();
      break;
    case CB_MOVE:
      // A move that failed leaves the file outside the home directory: that
      // is no success (the banner moved last is what says the data exists).
      succeedOrFail(result == NAND_RESULT_OK);
      break;
    case CB_TRANSFER:
      if (result >= 0 && static_cast<u32>(result) == mnRequested) {
        succeed();
      } else if (result == NAND_RESULT_ACCESS) {
        // The write was refused before it began: the file holds what it held.
        fail(MC_RESULT_ACCESS);
      } else if (mbWriting != 0) {
        // A write replaces the file whole or not at all: one that failed
        // left it as it was, and nothing in it is damaged.
        fail(result == NAND_RESULT_MAXBLOCKS ? MC_RESULT_WRITE_NOSPACE : MC_RESULT_WRITE_FAILED);
      } else {
        mnFailedSlot = FileSlot();
        fail(MC_RESULT_DATA);
      }
      break;
  }
}

// ---- the frame ----

void McMgr_Wii::Update() {
  McMgr_Wii* mgr = McMgr_WiiSingleton::Instance();
  if (mgr == nullptr) return;
  if (mgr->meInFlight != CB_NONE && gCompleted.exchange(false, std::memory_order_acquire))
    mgr->Complete(gCompletionResult.load(std::memory_order_relaxed));
  switch (mgr->mnOperation) {
    case OP_IDLE:
      mgr->State_Idle();
      break;
    case OP_CHECK_SAVED_TITLE:
      mgr->State_CheckSavedTitle();
      break;
    case OP_RESERVE_SPACE:
      mgr->State_ReserveSpace();
      break;
    case OP_LOAD:
      mgr->State_Load();
      break;
    case OP_SAVE:
      mgr->State_Save();
      break;
    case OP_LOAD_GLOBAL:
      mgr->State_Load_Global();
      break;
    case OP_SAVE_GLOBAL:
      mgr->State_Save_Global();
      break;
    case OP_LOAD_HEADERS:
      mgr->State_Load_Headers();
      break;
    case OP_REFORMAT_GAME_FILE:
      mgr->State_Reformat_Game_File();
      break;
    case OP_REFORMAT_GLOBAL_FILE:
      mgr->State_Reformat_Global_File();
      break;
    case OP_DELETE_TITLE:
      mgr->State_Delete_Title();
      break;
    default:
      mgr->End(MC_RESULT_FAILED);
      break;
  }
}

// ---- queries ----

void McMgr_Wii::InitHeader(unsigned slot) {
  if (slot < kSlots && mpHeaders != nullptr) SaveGameHdr_Init(&mpHeaders[slot]);
}

void McMgr_Wii::ForgetHeaders() {
  for (u32 slot = 0; slot < kSlots; ++slot) InitHeader(slot);
  mvHeadersRead = 0;
}

float McMgr_Wii::GetPercentageDone() const {
  return static_cast<float>(mnStepsTotal != 0 ? mnStepsDone / mnStepsTotal : 0);
}

unsigned McMgr_Wii::GetNeededFsBlocks(unsigned gameSize, unsigned globalSize) {
  // Four game files, the globals file and four blocks for the banner.
  return kSlots * CeilDiv(gameSize, NAND_FS_BLOCK_SIZE) + CeilDiv(globalSize, NAND_FS_BLOCK_SIZE) + 4;
}

unsigned McMgr_Wii::GetNeededUserBlockSize(unsigned gameSize, unsigned globalSize) {
  return CeilDiv(GetNeededFsBlocks(gameSize, globalSize), kUserBlockSize / NAND_FS_BLOCK_SIZE);
}

int McMgr_Wii::QuitToMenu() {
  if (mpfReturnToMenu != nullptr) mpfReturnToMenu();
  return 0;
}
