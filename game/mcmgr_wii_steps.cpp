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
static int TransferRefusal(s32 accepted) {
  switch (accepted) {
    case NAND_RESULT_ECC_CRIT:
      return MC_RESULT_DATA;
    case NAND_RESULT_CORRUPT:
      return MC_RESULT_CORRUPT;
    case NAND_RESULT_ACCESS:
      return MC_RESULT_ACCESS;
    default:
      return MC_RESULT_FAILED;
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
  if (accepted == NAND_RESULT_ECC_CRIT) mnFailedSlot = mnSlot;
  End(TransferRefusal(accepted));
  return false;
}

bool McMgr_Wii::ReadFile(void* buffer, u32 length) {
  mnRequested = length;
  return Transfer(NANDReadAsync(&mFile, buffer, length, NANDDone, &mBlock));
}

bool McMgr_Wii::WriteFile(const void* buffer, u32 length) {
  mnRequested = length;
  return Transfer(NANDWriteAsync(&mFile, buffer, length, NANDDone, &mBlock));
}

// ---- 1: CheckSavedTitle ----

void McMgr_Wii::State_CheckSavedTitle() {
  switch (mnStep) {
    case 0:
      if (!HomePath(kSaveBannerFileName)) return;
      Issue(2, 2, 0, 1, CB_TITLE_STATUS);
      Issued(NANDGetStatusAsync(maPath, &mStatus, NANDDone, &mBlock));
      break;
    case 1:
      break;
    case 2:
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
// Without a banner, the files that are there already are kept and only the
// missing ones are made (the space check counts only those). A file reaches
// the home directory only whole (made in "/tmp", or written atomically by a
// save), so one that is there is a save data file as it was left: a lost
// banner costs no game. A file damaged by other means is found by its load
// and offered for deletion there.

void McMgr_Wii::State_ReserveSpace() {
  switch (mnStep) {
    case 20:
      if (!HomePath(kSaveBannerFileName)) return;
      Issue(32, 32, 20, 21, CB_TITLE_STATUS);
      Issued(NANDGetStatusAsync(maPath, &mStatus, NANDDone, &mBlock));
      break;
    case 33:  // no banner: which of the other files are there (35, 36), then go on at 22
      FreeWorkBuffer();
      mvMissing = FileBit(KIND_BANNER, 0);
      mnFileKind = KIND_GLOBALS;
      mnSlot = 0;
      mnAttempts = 0;
      mnStep = 35;
      break;
    case 35:
      if (mnFileKind == KIND_BANNER) {
        mnFileKind = KIND_GLOBALS;
        mnSlot = 0;
        mnAttempts = 0;
        mnStep = 22;
        return;
      }
      if (!(mnFileKind == KIND_GAME ? HomeGamePath(mnSlot) : HomePath(kSaveGlobalsFileName))) return;
      Issue(36, 32, 35, 21, CB_PRESENCE);
      Issued(NANDGetStatusAsync(maPath, &mStatus, NANDDone, &mBlock));
      break;
    case 36:
      NextFile();
      mnStep = 35;
      break;
    case 22:
      mvCheckAnswer = 0;
      Issue(34, 32, 22, 21, CB_CHECK);
      Issued(NANDCheckAsync(MissingFileBlocks(), MissingFileCount(), &mvCheckAnswer, NANDDone, &mBlock));
      break;
    case 34:
      mnAttempts = 0;
      mnStep = 23;
      Report(MC_RESULT_CREATING);
      break;
    case 23:
      if (mnFileKind < KIND_GLOBALS || mnFileKind > KIND_BANNER) {
        mnStep = 31;
        return;
      }
      if (!(mvMissing & FileBit(mnFileKind, mnSlot))) {  // kept as it is
        ++mnStepsDone;
        NextFile();
        return;
      }
      // The slot's header is the blank one its new file holds.
      if (mnFileKind == KIND_GAME) InitHeader(mnSlot);
      TmpPath(mnFileKind, mnSlot);
      Issue(24, 32, 23, 21, CB_CREATE);
      Issued(NANDCreateAsync(maPath, kPermissions, 0, NANDDone, &mBlock));
      break;
    case 24:
      Issue(mnFileKind == KIND_BANNER ? 25 : 27, 32, 24, 21, CB_OPEN);
      Issued(NANDOpenAsync(maPath, &mFile, NAND_ACCESS_WRITE, NANDDone, &mBlock));
      break;
    case 25:
      mbBannerTPLLoaded = mbIconTPLLoaded = 0;
      FreeTextures();
      if (!DB_QFile(MCMGR_LOAD_GROUP, kMcMgrBannerTPL, BannerTPLReady, this)) BannerTPLReady(nullptr, nullptr, 0, this);
      if (!DB_QFile(MCMGR_LOAD_GROUP, kMcMgrIconTPL, IconTPLReady, this)) IconTPLReady(nullptr, nullptr, 0, this);
      mnStep = 26;
      break;
    case 26:
      if (mbBannerTPLLoaded && mbIconTPLLoaded) mnStep = 27;
      break;
    case 27: {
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
      Issue(28, 32, 27, 21, CB_TRANSFER);
      WriteFile(mpWorkBuffer, mnWorkSize);
      break;
    }
    case 28:
      Issue(29, 32, 28, 21, CB_CLOSE);
      Issued(NANDCloseAsync(&mFile, NANDDone, &mBlock));
      break;
    case 29:
      FreeWorkBuffer();
      mnStep = 30;
      break;
    case 30: {
      char home[NAND_MAX_PATH] = {};
      if (NANDGetHomeDir(home) != NAND_RESULT_OK) {
        End(MC_RESULT_FAILED);
        return;
      }
      // A move tried again moves the same file: count and advance once.
      const bool first = mnAttempts == 0;
      Issue(23, 32, 30, 21, CB_MOVE);
      if (!Issued(NANDMoveAsync(maPath, home, NANDDone, &mBlock)) || !first) return;
      ++mnStepsDone;
      NextFile();
      break;
    }
    case 21:
      break;
    case 31:
      End(MC_RESULT_OK);
      break;
    case 32:
      End(mnResult);
      break;
    default:
      End(MC_RESULT_FAILED);
      break;
  }
}

// ---- 3 Load (40-46) and 5 Load_Global (80-86) ----

void McMgr_Wii::LoadSteps(s32 first, bool gameFile) {
  const s32 wait = first + 5, failure = first + 6;
  const u32 size = gameFile ? mnGameFileSize : mnGlobalFileSize;
  switch (mnStep - first) {
    case 0:
      if (!(gameFile ? HomeGamePath(mnSlot) : HomePath(kSaveGlobalsFileName))) return;
      mnStep = first + 1;
      break;
    case 1:
      Issue(first + 2, failure, first + 1, wait, CB_OPEN);
      Issued(NANDOpenAsync(maPath, &mFile, NAND_ACCESS_READ, NANDDone, &mBlock));
      break;
    case 2:
      Issue(first + 3, failure, first + 2, wait, CB_TRANSFER);
      ReadFile(mpUserBuffer, size);
      break;
    case 3:
      Issue(first + 4, failure, first + 3, wait, CB_CLOSE);
      Issued(NANDCloseAsync(&mFile, NANDDone, &mBlock));
      break;
    case 4:
      End(MC_RESULT_OK);
      break;
    case 5:
      break;
    case 6:
      End(mnResult);
      break;
    default:
      End(MC_RESULT_FAILED);
      break;
  }
}

void McMgr_Wii::State_Load() { LoadSteps(40, true); }
void McMgr_Wii::State_Load_Global() { LoadSteps(80, false); }

// ---- 4 Save (60-67) and 6 Save_Global (100-107): the file exists at its
// full size; a save opens, seeks to 0, writes it whole and closes ----

void McMgr_Wii::SaveSteps(s32 first, bool gameFile) {
  const s32 wait = first + 6, failure = first + 7;
  const u32 size = gameFile ? mnGameFileSize : mnGlobalFileSize;
  switch (mnStep - first) {
    case 0:
      if (!(gameFile ? HomeGamePath(mnSlot) : HomePath(kSaveGlobalsFileName))) return;
      mnStep = first + 1;
      break;
    case 1:
      Issue(first + 2, failure, first + 1, wait, CB_OPEN);
      Issued(NANDOpenAsync(maPath, &mFile, NAND_ACCESS_WRITE, NANDDone, &mBlock));
      break;
    case 2:
      Issue(first + 3, failure, first + 2, wait, CB_SEEK);
      Issued(NANDSeekAsync(&mFile, 0, NAND_SEEK_SET, NANDDone, &mBlock));
      break;
    case 3:
      Issue(first + 4, failure, first + 3, wait, CB_TRANSFER);
      WriteFile(mpUserBuffer, size);
      break;
    case 4:
      Issue(first + 5, failure, first + 4, wait, CB_CLOSE);
      Issued(NANDCloseAsync(&mFile, NANDDone, &mBlock));
      break;
    case 5:
      End(MC_RESULT_OK);
      break;
    case 6:
      break;
    case 7:
      End(mnResult);
      break;
    default:
      End(MC_RESULT_FAILED);
      break;
  }
}

void McMgr_Wii::State_Save() { SaveSteps(60, true); }
void McMgr_Wii::State_Save_Global() { SaveSteps(100, false); }

// ---- 7 Load_Headers (120-126): the first 64 bytes of game1-4.dat; the first
// missing or damaged file ends it ----

void McMgr_Wii::State_Load_Headers() {
  switch (mnStep) {
    case 120:
      if (!HomeGamePath(mnSlot)) return;
      mnStep = 121;
      break;
    case 121:
      Issue(122, 126, 121, 125, CB_OPEN);
      Issued(NANDOpenAsync(maPath, &mFile, NAND_ACCESS_READ, NANDDone, &mBlock));
      break;
    case 122:
      Issue(123, 126, 122, 125, CB_TRANSFER);
      ReadFile(&mReadHeader, sizeof mReadHeader);
      break;
    case 123:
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
      }
      Issue(124, 126, 123, 125, CB_CLOSE);
      Issued(NANDCloseAsync(&mFile, NANDDone, &mBlock));
      break;
    case 124:
      if (++mnSlot < kSlots)
        mnStep = 120;
      else
        End(MC_RESULT_OK);
      break;
    case 125:
      break;
    case 126:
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
  const s32 wait = first + 8, failure = first + 9;
  switch (mnStep - first) {
    case 0:
      if (!(gameFile ? HomeGamePath(mnSlot) : HomePath(kSaveGlobalsFileName))) return;
      mnStep = first + 1;
      break;
    case 1:
      Issue(first + 2, failure, first + 1, wait, CB_DELETE);
      Issued(NANDDeleteAsync(maPath, NANDDone, &mBlock));
      break;
    case 2:
      TmpPath(gameFile ? KIND_GAME : KIND_GLOBALS, mnSlot);
      Issue(first + 3, failure, first + 2, wait, CB_CREATE);
      Issued(NANDCreateAsync(maPath, kPermissions, 0, NANDDone, &mBlock));
      break;
    case 3:
      Issue(first + 4, failure, first + 3, wait, CB_OPEN);
      Issued(NANDOpenAsync(maPath, &mFile, NAND_ACCESS_WRITE, NANDDone, &mBlock));
      break;
    case 4:
      if (mpWorkBuffer == nullptr) {
        mnWorkSize = gameFile ? mnGameFileSize : mnGlobalFileSize;
        mpWorkBuffer = NewBlankFile(mnWorkSize, gameFile);
        if (mpWorkBuffer == nullptr) {
          OSReport("McMgr_Wii: no memory for a file of %u bytes\n", mnWorkSize);
          End(MC_RESULT_FAILED);
          return;
        }
      }
      Issue(first + 5, failure, first + 4, wait, CB_TRANSFER);
      WriteFile(mpWorkBuffer, mnWorkSize);
      break;
    case 5:
      Issue(first + 6, failure, first + 5, wait, CB_CLOSE);
      Issued(NANDCloseAsync(&mFile, NANDDone, &mBlock));
      break;
    case 6: {
      char home[NAND_MAX_PATH] = {};
      if (NANDGetHomeDir(home) != NAND_RESULT_OK) {
        End(MC_RESULT_FAILED);
        return;
      }
      Issue(first + 7, failure, first + 6, wait, CB_MOVE);
      Issued(NANDMoveAsync(maPath, home, NANDDone, &mBlock));
      break;
    }
    case 7:
      End(MC_RESULT_OK);
      break;
    case 8:
      break;
    case 9:
      End(mnResult);
      break;
    default:
      End(MC_RESULT_FAILED);
      break;
  }
}

void McMgr_Wii::State_Reformat_Game_File() { ReformatSteps(140, true); }
void McMgr_Wii::State_Reformat_Global_File() { ReformatSteps(160, false); }

// ---- 10 Delete_Title (180-185): banner.bin first (the save data no longer
// exists from then on), game1-4.dat, globals.dat ----

void McMgr_Wii::State_Delete_Title() {
  switch (mnStep) {
    case 180:
      if (mnFileKind == KIND_BANNER) {
        if (!HomePath(kSaveBannerFileName)) return;
      } else if (mnFileKind == KIND_GAME) {
        if (!HomeGamePath(mnSlot)) return;
      } else if (mnFileKind == KIND_GLOBALS) {
        if (!HomePath(kSaveGlobalsFileName)) return;
      } else {
        mnStep = 183;
        return;
      }
      mnStep = 181;
      break;
    case 181:
      Issue(182, 185, 181, 184, CB_DELETE);
      Issued(NANDDeleteAsync(maPath, NANDDone, &mBlock));
      break;
    case 182:
      if (mnFileKind == KIND_GAME && mnSlot + 1u < kSlots) {
        ++mnSlot;
      } else {
        if (mnFileKind == KIND_BANNER) mnSlot = 0;
        --mnFileKind;
      }
      mnStep = 180;
      break;
    case 183:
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
    case 184:
      break;
    case 185:
      End(mnResult);
      break;
    default:
      End(MC_RESULT_FAILED);
      break;
  }
}
