// The step functions of the flash-memory save manager: each operation is a
// run of numbered steps; a step that issues a request names where its
// completion goes on success, on failure and when the file system was busy,
// and waits meanwhile.
#include <cstdio>
#include <cstring>

#include "core/database.h"
#include "core/db.h"
#include "game/mcmgr_wii.h"
#include "game/savefile.h"
#include "host/os.h"

namespace {

constexpr u8 kPermissions = NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE;

}  // namespace

// ---- paths ----

bool McMgr_Wii::HomePath(const char* name) {
  char home[NAND_MAX_PATH] = {};
  if (NANDGetHomeDir(home) != NAND_RESULT_OK) {
    End(MC_RESULT_FAILED);
    return false;
  }
  std::snprintf(maPath, sizeof maPath, "%.40s/%.20s", home, name);
  return true;
}

bool McMgr_Wii::HomeGamePath(u32 slot) {
  char home[NAND_MAX_PATH] = {};
  if (NANDGetHomeDir(home) != NAND_RESULT_OK) {
    End(MC_RESULT_FAILED);
    return false;
  }
  std::snprintf(maPath, sizeof maPath, "%.40s/%s%u%s", home, "game", slot + 1, ".dat");
  return true;
}

void McMgr_Wii::TmpPath(s8 kind, u32 slot) {
  if (kind == KIND_GAME)
    std::snprintf(maPath, sizeof maPath, "/tmp/%s%u%s", "game", slot + 1, ".dat");
  else
    std::snprintf(maPath, sizeof maPath, "/tmp/%s", kind == KIND_BANNER ? kSaveBannerFileName : kSaveGlobalsFileName);
}

u8 McMgr_Wii::FileBit(s8 kind, u32 slot) {
  return static_cast<u8>(kind == KIND_GLOBALS ? 1u : kind == KIND_GAME ? 2u << slot : 0x20u);
}

u32 McMgr_Wii::MissingFileBlocks() const {
  u32 blocks = 0;
  if (mvMissing & FileBit(KIND_GLOBALS, 0)) blocks += (mnGlobalFileSize + NAND_FS_BLOCK_SIZE - 1) / NAND_FS_BLOCK_SIZE;
  for (u32 slot = 0; slot < kSlots; ++slot)
    if (mvMissing & FileBit(KIND_GAME, slot)) blocks += (mnGameFileSize + NAND_FS_BLOCK_SIZE - 1) / NAND_FS_BLOCK_SIZE;
  if (mvMissing & FileBit(KIND_BANNER, 0)) blocks += 4;  // 61,600 bytes
  return blocks;
}

u8 McMgr_Wii::FileSlot() const {
  switch (mnOperation) {
    case OP_LOAD:
    case OP_SAVE:
    case OP_LOAD_HEADERS:
    case OP_REFORMAT_GAME_FILE:
      return mnSlot;
    case OP_CHECK_SAVED_TITLE:
    case OP_RESERVE_SPACE:
    case OP_DELETE_TITLE:
      return mnFileKind == KIND_GAME ? mnSlot : kNoSlot;
    default:  // the globals file's own operations
      return kNoSlot;
  }
}

u32 McMgr_Wii::MissingFileCount() const { return static_cast<u32>(__builtin_popcount(mvMissing)); }

void McMgr_Wii::NextFile() {
  if (mnFileKind == KIND_GAME && mnSlot + 1u < kSlots) {
    ++mnSlot;
  } else {
    if (mnFileKind == KIND_GLOBALS) mnSlot = 0;
    ++mnFileKind;
  }
}

u8* McMgr_Wii::NewBlankFile(u32 size, bool gameFile) {
  u8* file = NewBlock(size);
  if (file != nullptr) SaveFile_FillBlank(file, size, gameFile);
  return file;
}

// ---- transfers ----

// The immediate answer of a transfer the layer did not take: busy is tried
// again next frame (three attempts), the rest ends the operation.
// A write that fails changes nothing (the file is replaced whole or not at
// all): it is never reported as damaged data, which only a read finds.
static int TransferRefusal(s32 accepted, bool writing) {
  switch (accepted) {
    case NAND_RESULT_ECC_CRIT:
      return writing ? MC_RESULT_WRITE_FAILED : MC_RESULT_DATA;
    case NAND_RESULT_CORRUPT:
      return MC_RESULT_CORRUPT;
    case NAND_RESULT_ACCESS:
      return MC_RESULT_ACCESS;
    case NAND_RESULT_MAXBLOCKS:
      return writing ? MC_RESULT_WRITE_NOSPACE : MC_RESULT_FAILED;
    default:
      return writing ? MC_RESULT_WRITE_FAILED : MC_RESULT_FAILED;
  }
}

bool McMgr_Wii::Transfer(s32 accepted) {
  if (accepted == NAND_RESULT_OK) return true;
  meInFlight = CB_NONE;
  if (accepted == NAND_RESULT_BUSY) {
    if (mnAttempts > 2)
      End(MC_RESULT_BUSY);
    else
      mnStep = mnRetryStep;
    return false;
  }
  if (accepted == NAND_RESULT_ECC_CRIT && mbWriting == 0) mnFailedSlot = FileSlot();
  End(TransferRefusal(accepted, mbWriting != 0));
  return false;
}

bool McMgr_Wii::ReadFile(void* buffer, u32 length) {
  mnRequested = length;
  mbWriting = 0;
  return Transfer(NANDReadAsync(&mFile, buffer, length, NANDDone, &mBlock));
}

bool McMgr_Wii::WriteFile(const void* buffer, u32 length) {
  mnRequested = length;
  mbWriting = 1;
  return Transfer(NANDWriteAsync(&mFile, buffer, length, NANDDone, &mBlock));
}

// ---- 1: CheckSavedTitle ----

void McMgr_Wii::State_CheckSavedTitle() {
  switch (mnStep) {
    case CHECK_BANNER_STATUS:
      if (!HomePath(kSaveBannerFileName)) return;
      Issue(mbCheckEveryFile ? CHECK_FILES : CHECK_END, CHECK_END, CHECK_BANNER_STATUS, CHECK_WAIT, CB_TITLE_STATUS);
      Issued(NANDGetStatusAsync(maPath, &mStatus, NANDDone, &mBlock));
      break;
    case CHECK_FILES:  // the banner is there: now the globals file and game1-4
      mvMissing = 0;
      mnFileKind = KIND_GLOBALS;
      mnSlot = 0;
      mnAttempts = 0;
      mnStep = CHECK_FILE_STATUS;
      break;
    case CHECK_FILE_STATUS:
      if (mnFileKind == KIND_BANNER) {
        if (mnGlobalFileSize != 0) {
          mnStep = CHECK_GLOBALS_OPEN;
          return;
        }
        End(MC_RESULT_TITLE_EXISTS);
        return;
      }
      if (!(mnFileKind == KIND_GAME ? HomeGamePath(mnSlot) : HomePath(kSaveGlobalsFileName))) return;
      Issue(CHECK_NEXT_FILE, CHECK_END, CHECK_FILE_STATUS, CHECK_WAIT, CB_PRESENCE);
      Issued(NANDGetStatusAsync(maPath, &mStatus, NANDDone, &mBlock));
      break;
    case CHECK_NEXT_FILE:
      if (mvMissing != 0) {
        // A file lost beside its banner: the save data is incomplete, and
        // every save into that file would fail. Reported as a missing banner
        // is, the save data is then made whole again.
        mnFailedSlot = FileSlot();
        if (mnFileKind == KIND_GAME) {
          OSReport("McMgr_Wii: game%u.dat is not there beside the banner; the save data is to be made whole again\n",
                   mnSlot + 1u);
        } else {
          OSReport("McMgr_Wii: %s is not there beside the banner; the save data is to be made whole again\n",
                   kSaveGlobalsFileName);
        }
        End(MC_RESULT_NOFILE);
        return;
      }
      NextFile();
      mnStep = CHECK_FILE_STATUS;
      break;
    // globals.dat is there; it is read whole into a block of its size, for
    // its length only (the game reads what it holds when it loads it).
    case CHECK_GLOBALS_OPEN:
      if (!HomePath(kSaveGlobalsFileName)) return;
      Issue(CHECK_GLOBALS_READ, CHECK_END, CHECK_GLOBALS_OPEN, CHECK_WAIT, CB_OPEN);
      Issued(NANDOpenAsync(maPath, &mFile, NAND_ACCESS_READ, NANDDone, &mBlock));
      break;
    case CHECK_GLOBALS_READ:
      if (mpWorkBuffer == nullptr) mpWorkBuffer = NewBlock(mnGlobalFileSize);
      if (mpWorkBuffer == nullptr) {
        OSReport("McMgr_Wii: no memory to read %s (%u bytes)\n", kSaveGlobalsFileName, mnGlobalFileSize);
        mnResult = MC_RESULT_FAILED;
        mnStep = CHECK_GLOBALS_CLOSE;
        return;
      }
      mnResult = MC_RESULT_TITLE_EXISTS;
      Issue(CHECK_GLOBALS_CLOSE, CHECK_GLOBALS_READ_FAILED, CHECK_GLOBALS_READ, CHECK_WAIT, CB_TRANSFER);
      ReadFile(mpWorkBuffer, mnGlobalFileSize);
      break;
    case CHECK_GLOBALS_READ_FAILED:
      if (mnResult == MC_RESULT_DATA) {
        mnFailedSlot = kNoSlot;
        OSReport("McMgr_Wii: %s is cut short or empty (not its %u bytes); it is reported damaged\n",
                 kSaveGlobalsFileName, mnGlobalFileSize);
      }
      mnStep = CHECK_GLOBALS_CLOSE;
      break;
    case CHECK_GLOBALS_CLOSE:
      // The file is closed whatever the read found; the check ends with that.
      Issue(CHECK_END, CHECK_END, CHECK_GLOBALS_CLOSE, CHECK_WAIT, CB_CLOSE);
      Issued(NANDCloseAsync(&mFile, NANDDone, &mBlock));
      break;
    case CHECK_WAIT:
      break;
    case CHECK_END:
      End(mnResult);
      break;
    default:
      End(MC_RESULT_FAILED);
      break;
  }
}

// ---- 2: ReserveSpace: globals.dat, game1-4.dat and banner.bin, each made in
// "/tmp" at its full size and moved home, the banner last ----
//
// The files that are there already are kept and only the missing ones are
// made (the space check counts only those): with the banner and every other
// file there, nothing is made. A file reaches the home directory only whole
// (made in "/tmp", or written atomically by a save), so one that is there is
// a save data file as it was left: a lost banner costs no game, and a game
// file lost beside its banner is made again blank. A file damaged by other
// means is found by its load and offered for deletion there.

void McMgr_Wii::State_ReserveSpace() {
  switch (mnStep) {
    case RESERVE_BANNER_STATUS:
      if (!HomePath(kSaveBannerFileName)) return;
      Issue(RESERVE_BANNER_FOUND, RESERVE_FAILED, RESERVE_BANNER_STATUS, RESERVE_WAIT, CB_TITLE_STATUS);
      Issued(NANDGetStatusAsync(maPath, &mStatus, NANDDone, &mBlock));
      break;
    case RESERVE_NO_BANNER:  // which of the other files are there, then the space check
    case RESERVE_BANNER_FOUND:
      FreeWorkBuffer();
      mvMissing = mnStep == RESERVE_NO_BANNER ? FileBit(KIND_BANNER, 0) : 0;
      mnFileKind = KIND_GLOBALS;
      mnSlot = 0;
      mnAttempts = 0;
      mnStep = RESERVE_FILE_STATUS;
      break;
    case RESERVE_FILE_STATUS:
      if (mnFileKind == KIND_BANNER) {
        if (mvMissing == 0) {  // the whole save data is there: nothing is made
          End(MC_RESULT_TITLE_EXISTS);
          return;
        }
        mnFileKind = KIND_GLOBALS;
        mnSlot = 0;
        mnAttempts = 0;
        mnStep = RESERVE_SPACE_CHECK;
        return;
      }
      if (!(mnFileKind == KIND_GAME ? HomeGamePath(mnSlot) : HomePath(kSaveGlobalsFileName))) return;
      Issue(RESERVE_NEXT_FILE, RESERVE_FAILED, RESERVE_FILE_STATUS, RESERVE_WAIT, CB_PRESENCE);
      Issued(NANDGetStatusAsync(maPath, &mStatus, NANDDone, &mBlock));
      break;
    case RESERVE_NEXT_FILE:
      NextFile();
      mnStep = RESERVE_FILE_STATUS;
      break;
    case RESERVE_SPACE_CHECK:
      mvCheckAnswer = 0;
      Issue(RESERVE_SPACE_FOUND, RESERVE_FAILED, RESERVE_SPACE_CHECK, RESERVE_WAIT, CB_CHECK);
      Issued(NANDCheckAsync(MissingFileBlocks(), MissingFileCount(), &mvCheckAnswer, NANDDone, &mBlock));
      break;
    case RESERVE_SPACE_FOUND:
      mnAttempts = 0;
      mnStep = RESERVE_CREATE;
      Report(MC_RESULT_CREATING);
      break;
    case RESERVE_CREATE:
      if (mnFileKind < KIND_GLOBALS || mnFileKind > KIND_BANNER) {
        mnStep = RESERVE_DONE;
        return;
      }
      if (!(mvMissing & FileBit(mnFileKind, mnSlot))) {  // kept as it is
        // A banner kept counts its two texture loads as done too.
        mnStepsDone = static_cast<u8>(mnStepsDone + (mnFileKind == KIND_BANNER ? 3 : 1));
        NextFile();
        return;
      }
      // The slot's header is the blank one its new file holds.
      if (mnFileKind == KIND_GAME) {
        InitHeader(mnSlot);
        mvHeadersRead = static_cast<u8>(mvHeadersRead | 1u << mnSlot);
      }
      TmpPath(mnFileKind, mnSlot);
      Issue(RESERVE_OPEN, RESERVE_FAILED, RESERVE_CREATE, RESERVE_WAIT, CB_CREATE);
      Issued(NANDCreateAsync(maPath, kPermissions, 0, NANDDone, &mBlock));
      break;
    case RESERVE_OPEN:
      // The banner is made from two texture files, loaded first.
      Issue(mnFileKind == KIND_BANNER ? RESERVE_LOAD_TEXTURES : RESERVE_WRITE, RESERVE_FAILED, RESERVE_OPEN,
            RESERVE_WAIT, CB_OPEN);
      Issued(NANDOpenAsync(maPath, &mFile, NAND_ACCESS_WRITE, NANDDone, &mBlock));
      break;
    case RESERVE_LOAD_TEXTURES:
      mbBannerTPLLoaded = mbIconTPLLoaded = 0;
      FreeTextures();
      if (!DB_QFile(MCMGR_LOAD_GROUP, kMcMgrBannerTPL, BannerTPLReady, this)) BannerTPLReady(nullptr, nullptr, 0, this);
      if (!DB_QFile(MCMGR_LOAD_GROUP, kMcMgrIconTPL, IconTPLReady, this)) IconTPLReady(nullptr, nullptr, 0, this);
      mnStep = RESERVE_AWAIT_TEXTURES;
      break;
    case RESERVE_AWAIT_TEXTURES:
      if (mbBannerTPLLoaded && mbIconTPLLoaded) mnStep = RESERVE_WRITE;
      break;
    case RESERVE_WRITE: {
      // A retried write sends the contents already made.
      if (mpWorkBuffer == nullptr) {
        switch (mnFileKind) {
          case KIND_GAME:
            mnWorkSize = mnGameFileSize;
            mpWorkBuffer = NewBlankFile(mnWorkSize, true);
            break;
          case KIND_GLOBALS:
            mnWorkSize = mnGlobalFileSize;
            mpWorkBuffer = NewBlankFile(mnWorkSize, false);
            break;
          case KIND_BANNER:
            mnWorkSize = sizeof(NANDBanner);
            mpWorkBuffer = NewBlock(mnWorkSize);
            if (mpWorkBuffer != nullptr) SetupBannerData(mpWorkBuffer);
            break;
          default:
            End(MC_RESULT_FAILED);
            return;
        }
        if (mpWorkBuffer == nullptr) {
          OSReport("McMgr_Wii: no memory for a file of %u bytes\n", mnWorkSize);
          End(MC_RESULT_FAILED);
          return;
        }
      }
      Issue(RESERVE_CLOSE, RESERVE_FAILED, RESERVE_WRITE, RESERVE_WAIT, CB_TRANSFER);
      WriteFile(mpWorkBuffer, mnWorkSize);
      break;
    }
    case RESERVE_CLOSE:
      Issue(RESERVE_FREE, RESERVE_FAILED, RESERVE_CLOSE, RESERVE_WAIT, CB_CLOSE);
      Issued(NANDCloseAsync(&mFile, NANDDone, &mBlock));
      break;
    case RESERVE_FREE:
      FreeWorkBuffer();
      mnStep = RESERVE_MOVE_HOME;
      break;
    case RESERVE_MOVE_HOME: {
      char home[NAND_MAX_PATH] = {};
      if (NANDGetHomeDir(home) != NAND_RESULT_OK) {
        End(MC_RESULT_FAILED);
        return;
      }
      // A move tried again moves the same file: count and advance once.
      const bool first = mnAttempts == 0;
      Issue(RESERVE_CREATE, RESERVE_FAILED, RESERVE_MOVE_HOME, RESERVE_WAIT, CB_MOVE);
      if (!Issued(NANDMoveAsync(maPath, home, NANDDone, &mBlock)) || !first) return;
      ++mnStepsDone;
      NextFile();
      break;
    }
    case RESERVE_WAIT:
      break;
    case RESERVE_DONE:
      End(MC_RESULT_OK);
      break;
    case RESERVE_FAILED:
      End(mnResult);
      break;
    default:
      End(MC_RESULT_FAILED);
      break;
  }
}

// ---- 3 Load (40-46) and 5 Load_Global (80-86) ----

void McMgr_Wii::LoadSteps(s32 first, bool gameFile) {
  const s32 wait = first + LOAD_WAIT, failure = first + LOAD_FAILED;
  const u32 size = gameFile ? mnGameFileSize : mnGlobalFileSize;
  switch (mnStep - first) {
    case LOAD_PATH:
      if (!(gameFile ? HomeGamePath(mnSlot) : HomePath(kSaveGlobalsFileName))) return;
      mnStep = first + LOAD_OPEN;
      break;
    case LOAD_OPEN:
      Issue(first + LOAD_READ, failure, first + LOAD_OPEN, wait, CB_OPEN);
      Issued(NANDOpenAsync(maPath, &mFile, NAND_ACCESS_READ, NANDDone, &mBlock));
      break;
    case LOAD_READ:
      Issue(first + LOAD_CLOSE, failure, first + LOAD_READ, wait, CB_TRANSFER);
      ReadFile(mpUserBuffer, size);
      break;
    case LOAD_CLOSE:
      Issue(first + LOAD_DONE, failure, first + LOAD_CLOSE, wait, CB_CLOSE);
      Issued(NANDCloseAsync(&mFile, NANDDone, &mBlock));
      break;
    case LOAD_DONE:
      End(MC_RESULT_OK);
      break;
    case LOAD_WAIT:
      break;
    case LOAD_FAILED:
      End(mnResult);
      break;
    default:
      End(MC_RESULT_FAILED);
      break;
  }
}

void McMgr_Wii::State_Load() { LoadSteps(LOAD_FIRST, true); }
void McMgr_Wii::State_Load_Global() { LoadSteps(LOAD_GLOBAL_FIRST, false); }

// ---- 4 Save (60-67) and 6 Save_Global (100-107): the file exists at its
// full size; a save opens, seeks to 0, writes it whole and closes ----

void McMgr_Wii::SaveSteps(s32 first, bool gameFile) {
  const s32 wait = first + SAVE_WAIT, failure = first + SAVE_FAILED;
  const u32 size = gameFile ? mnGameFileSize : mnGlobalFileSize;
  switch (mnStep - first) {
    case SAVE_PATH:
      if (!(gameFile ? HomeGamePath(mnSlot) : HomePath(kSaveGlobalsFileName))) return;
      mnStep = first + SAVE_OPEN;
      break;
    case SAVE_OPEN:
      Issue(first + SAVE_SEEK, failure, first + SAVE_OPEN, wait, CB_OPEN);
      Issued(NANDOpenAsync(maPath, &mFile, NAND_ACCESS_WRITE, NANDDone, &mBlock));
      break;
    case SAVE_SEEK:
      Issue(first + SAVE_WRITE, failure, first + SAVE_SEEK, wait, CB_SEEK);
      Issued(NANDSeekAsync(&mFile, 0, NAND_SEEK_SET, NANDDone, &mBlock));
      break;
    case SAVE_WRITE:
      Issue(first + SAVE_CLOSE, failure, first + SAVE_WRITE, wait, CB_TRANSFER);
      WriteFile(mpUserBuffer, size);
      break;
    case SAVE_CLOSE:
      Issue(first + SAVE_DONE, failure, first + SAVE_CLOSE, wait, CB_CLOSE);
      Issued(NANDCloseAsync(&mFile, NANDDone, &mBlock));
      break;
    case SAVE_DONE:
      if (gameFile) mvHeadersRead = static_cast<u8>(mvHeadersRead | 1u << mnSlot);
      End(MC_RESULT_OK);
      break;
    case SAVE_WAIT:
      break;
    case SAVE_FAILED:
      End(mnResult);
      break;
    default:
      End(MC_RESULT_FAILED);
      break;
  }
}

void McMgr_Wii::State_Save() { SaveSteps(SAVE_FIRST, true); }
void McMgr_Wii::State_Save_Global() { SaveSteps(SAVE_GLOBAL_FIRST, false); }

// ---- 7 Load_Headers (120-126): the first 64 bytes of game1-4.dat; the first
// missing or damaged file ends it ----

void McMgr_Wii::State_Load_Headers() {
  switch (mnStep) {
    case HEADERS_PATH:
      if (!HomeGamePath(mnSlot)) return;
      mnStep = HEADERS_OPEN;
      break;
    case HEADERS_OPEN:
      Issue(HEADERS_READ, HEADERS_FAILED, HEADERS_OPEN, HEADERS_WAIT, CB_OPEN);
      Issued(NANDOpenAsync(maPath, &mFile, NAND_ACCESS_READ, NANDDone, &mBlock));
      break;
    case HEADERS_READ:
      Issue(HEADERS_CLOSE, HEADERS_FAILED, HEADERS_READ, HEADERS_WAIT, CB_TRANSFER);
      ReadFile(&mReadHeader, sizeof mReadHeader);
      break;
    case HEADERS_CLOSE:
      // What flash held is shown on the load and save screens: its name
      // ends within its 12 bytes and its clock is a date.
      if (mnAttempts == 0) {
        // The `used` word lies outside the checksum: a header that says the
        // slot is empty but is not the header an empty slot is made with was
        // damaged over whatever the slot holds. It is shown as a game, whose
        // load then finds it damaged, rather than as an empty slot that a
        // save would silently write over.
        SaveGameHdr blank;
        SaveGameHdr_Init(&blank);
        if (mReadHeader.used.get() == 0 && std::memcmp(&mReadHeader, &blank, sizeof blank) != 0) {
          OSReport("McMgr_Wii: the header of slot %u says the slot is empty, but it is not an empty slot's; "
                   "the slot is shown as a damaged game\n",
                   mnSlot + 1u);
          mReadHeader.used = 1;
        }
        if (!SaveGameHdr_Check(&mReadHeader))
          OSReport("McMgr_Wii: the header of slot %u was damaged and is shown mended\n", mnSlot + 1u);
        mpHeaders[mnSlot] = mReadHeader;
        mvHeadersRead = static_cast<u8>(mvHeadersRead | 1u << mnSlot);
      }
      Issue(HEADERS_NEXT_SLOT, HEADERS_FAILED, HEADERS_CLOSE, HEADERS_WAIT, CB_CLOSE);
      Issued(NANDCloseAsync(&mFile, NANDDone, &mBlock));
      break;
    case HEADERS_NEXT_SLOT:
      if (++mnSlot < kSlots)
        mnStep = HEADERS_PATH;
      else
        End(MC_RESULT_OK);
      break;
    case HEADERS_WAIT:
      break;
    case HEADERS_FAILED:
      End(mnResult);
      break;
    default:
      End(MC_RESULT_FAILED);
      break;
  }
}

// ---- 8 Reformat_Game_File (140-149) and 9 Reformat_Global_File (160-169):
// the file is deleted, made blank in "/tmp" and moved home ----

void McMgr_Wii::ReformatSteps(s32 first, bool gameFile) {
  const s32 wait = first + REFORMAT_WAIT, failure = first + REFORMAT_FAILED;
  switch (mnStep - first) {
    case REFORMAT_PATH:
      if (!(gameFile ? HomeGamePath(mnSlot) : HomePath(kSaveGlobalsFileName))) return;
      mnStep = first + REFORMAT_DELETE;
      break;
    case REFORMAT_DELETE:
      Issue(first + REFORMAT_CREATE, failure, first + REFORMAT_DELETE, wait, CB_DELETE);
      Issued(NANDDeleteAsync(maPath, NANDDone, &mBlock));
      break;
    case REFORMAT_CREATE:
      TmpPath(gameFile ? KIND_GAME : KIND_GLOBALS, mnSlot);
      Issue(first + REFORMAT_OPEN, failure, first + REFORMAT_CREATE, wait, CB_CREATE);
      Issued(NANDCreateAsync(maPath, kPermissions, 0, NANDDone, &mBlock));
      break;
    case REFORMAT_OPEN:
      Issue(first + REFORMAT_WRITE, failure, first + REFORMAT_OPEN, wait, CB_OPEN);
      Issued(NANDOpenAsync(maPath, &mFile, NAND_ACCESS_WRITE, NANDDone, &mBlock));
      break;
    case REFORMAT_WRITE:
      if (mpWorkBuffer == nullptr) {
        mnWorkSize = gameFile ? mnGameFileSize : mnGlobalFileSize;
        mpWorkBuffer = NewBlankFile(mnWorkSize, gameFile);
        if (mpWorkBuffer == nullptr) {
          OSReport("McMgr_Wii: no memory for a file of %u bytes\n", mnWorkSize);
          End(MC_RESULT_FAILED);
          return;
        }
      }
      Issue(first + REFORMAT_CLOSE, failure, first + REFORMAT_WRITE, wait, CB_TRANSFER);
      WriteFile(mpWorkBuffer, mnWorkSize);
      break;
    case REFORMAT_CLOSE:
      Issue(first + REFORMAT_MOVE_HOME, failure, first + REFORMAT_CLOSE, wait, CB_CLOSE);
      Issued(NANDCloseAsync(&mFile, NANDDone, &mBlock));
      break;
    case REFORMAT_MOVE_HOME: {
      char home[NAND_MAX_PATH] = {};
      if (NANDGetHomeDir(home) != NAND_RESULT_OK) {
        End(MC_RESULT_FAILED);
        return;
      }
      Issue(first + REFORMAT_DONE, failure, first + REFORMAT_MOVE_HOME, wait, CB_MOVE);
      Issued(NANDMoveAsync(maPath, home, NANDDone, &mBlock));
      break;
    }
    case REFORMAT_DONE:
      if (gameFile) mvHeadersRead = static_cast<u8>(mvHeadersRead | 1u << mnSlot);
      End(MC_RESULT_OK);
      break;
    case REFORMAT_WAIT:
      break;
    case REFORMAT_FAILED:
      End(mnResult);
      break;
    default:
      End(MC_RESULT_FAILED);
      break;
  }
}

void McMgr_Wii::State_Reformat_Game_File() { ReformatSteps(REFORMAT_GAME_FIRST, true); }
void McMgr_Wii::State_Reformat_Global_File() { ReformatSteps(REFORMAT_GLOBAL_FIRST, false); }

// ---- 10 Delete_Title (180-185): banner.bin first (the save data no longer
// exists from then on), game1-4.dat, globals.dat ----

void McMgr_Wii::State_Delete_Title() {
  switch (mnStep) {
    case DELETE_PATH:
      if (mnFileKind == KIND_BANNER) {
        if (!HomePath(kSaveBannerFileName)) return;
      } else if (mnFileKind == KIND_GAME) {
        if (!HomeGamePath(mnSlot)) return;
      } else if (mnFileKind == KIND_GLOBALS) {
        if (!HomePath(kSaveGlobalsFileName)) return;
      } else {
        mnStep = DELETE_DONE;
        return;
      }
      mnStep = DELETE_FILE;
      break;
    case DELETE_FILE:
      Issue(DELETE_NEXT_FILE, DELETE_FAILED, DELETE_FILE, DELETE_WAIT, CB_DELETE);
      Issued(NANDDeleteAsync(maPath, NANDDone, &mBlock));
      break;
    case DELETE_NEXT_FILE:
      if (mnFileKind == KIND_GAME && mnSlot + 1u < kSlots) {
        ++mnSlot;
      } else {
        if (mnFileKind == KIND_BANNER) mnSlot = 0;
        --mnFileKind;
      }
      mnStep = DELETE_PATH;
      break;
    case DELETE_DONE:
      FreeWorkBuffer();
      if (mnChainedOperation != OP_IDLE) {
        mnAttempts = 0;
        mnFileKind = KIND_GLOBALS;
        mnSlot = 0;
        mnOperation = mnChainedOperation;
        mnStep = mnChainedStep;
        mnChainedOperation = OP_IDLE;
        mnChainedStep = 0;
      } else {
        End(MC_RESULT_OK);
      }
      break;
    case DELETE_WAIT:
      break;
    case DELETE_FAILED:
      End(mnResult);
      break;
    default:
      End(MC_RESULT_FAILED);
      break;
  }
}
