#include "core/dvdcontentmgr.h"

#include <cstring>

#include "core/filedev.h"
#include "host/os.h"

std::atomic<int> DVDContentMgr::mReadsInProgress{0};

namespace {

constexpr s32 kReadPriority = 2;
constexpr u32 kTransfer = 32;        // the disc's transfer unit
constexpr u32 kPollMicroseconds = 2000;  // longest wait between looks at the drive

// Steps of a synchronous read, kept in the file information's state byte; the
// drive's callback moves a waiting step on by one.
enum : u8 {
  kCheckDrive = 0,
  kReadBody = 1,
  kWaitBody = 2,
  kReadTail = 3,
  kWaitTail = 4,
  kDone = 5,
};
static_assert(kWaitBody == kReadBody + 1 && kWaitTail == kReadTail + 1, "a transfer's wait follows its issue");

// Records a drive error: a status that differs from the recorded one is
// stored and reported.
void RecordError(int status, ContentErrorCB errorCB, void* arg) {
  if (ContentMgr::mErrorCode.exchange(status) != status && errorCB != nullptr) errorCB(status, arg);
}

// A good status after an error: the error is cleared and the caller told, so
// that it can take its error screen down.
void RecordRecovery(ContentErrorCB errorCB, void* arg) {
  if (ContentMgr::mErrorCode.exchange(0) != 0 && errorCB != nullptr) errorCB(0, arg);
}

// Moves the read's step from `from` on to `to`; false when the step is no
// longer `from`: a read of the file's other readers (the stream reader's) was
// cancelled meanwhile and left its mark, which no step of this read replaces.
bool MoveOn(ContentFileInfo* info, u8 from, u8 to) { return info->state.compare_exchange_strong(from, to); }

void ReadAsyncCallback(s32 result, DVDFileInfo* info) {
  auto done = reinterpret_cast<void (*)(int)>(info->cb.userData);
  if (done != nullptr) done(result);
}

}  // namespace

DVDContentMgr::DVDContentMgr() { DVDInit(); }

int DVDContentMgr::OpenFile(const char* path, ContentFileInfo* info, ContentHandle*) {
  char remapped[FILEDEV_MAX_PATH];
  info->open = 0;
  if (!FileDev_Remap(path, remapped, sizeof remapped)) return 0;
  const s32 entry = DVDConvertPathToEntrynum(remapped);
  if (entry < 0 || !DVDFastOpen(entry, &info->info)) return 0;
  info->state = 0;
  info->failed = 0;
  info->open = 1;
  return 1;
}

void DVDContentMgr::CloseFile(ContentFileInfo* info) { DVDClose(&info->info); }

void DVDContentMgr::DVDReadCallback(s32 result, DVDFileInfo* dvdInfo) {
  auto* info = static_cast<ContentFileInfo*>(dvdInfo->cb.userData);
  if (result == DVD_RESULT_CANCELED) {
    info->state = CONTENTFILE_CANCELLED;
  } else if (result < 0) {
    info->failed = 1;
  } else {
    // From the step that waits for this transfer to the next; a cancel mark
    // set meanwhile stays.
    const u8 step = info->state.load();
    if (step == kWaitBody || step == kWaitTail) MoveOn(info, step, static_cast<u8>(step + 1));
  }
  // Last, so that a thread that sees the count drop also sees the step.
  mReadsInProgress.fetch_sub(1);
}

// The steps below follow the console's synchronous read. One change: a read
// never gives up while its own transfer is still in the drive (a
// return-on-error exit takes the transfer back first, and so does a read that
// finds its file cancelled by the stream reader, which reads the same files
// with file information of its own: the cancel of every read, on a disc
// change or a reset, reaches the reader's read and leaves its mark here while
// this read's transfer may be under way), so every callback belongs to the
// read the file is waiting for, and nothing of the read reaches its buffer or
// its file information once it has returned; the console also required that
// no error be recorded, which could leave a read that completed just before
// the error was cleared waiting for ever.
//
// The body is one transfer into its pieces (size bytes in all, whole
// transfer units); the tail, when there is one, a second transfer of one unit
// into tailBuffer. `caller` names the read in reports.
u32 DVDContentMgr::ReadSync(const char* caller, ContentFileInfo* info, const host::DiscReadPiece* body, u32 bodyCount,
                            u32 size, u8* tailBuffer, int offset, int returnOnError, ContentErrorCB errorCB,
                            void* arg) {
  if (u8 last = info->state.load(); last == CONTENTFILE_CANCELLED || !MoveOn(info, last, kCheckDrive)) return 0;
  info->failed = 0;
  // The request must lie inside the file (padded to the transfer unit).
  const u64 paddedLength = (u64{info->info.length} + kTransfer - 1) / kTransfer * kTransfer;
  if (static_cast<u64>(offset) + size > paddedLength) {
    info->failed = 1;
    OSReport("%s - %u bytes at %d are outside disc entry %d\n", caller, size, offset,
             static_cast<int>(info->info.entryNum));
    return 0;
  }
  info->info.cb.userData = info;
  const u32 bodyBytes = size & ~(kTransfer - 1);
  const u32 tail = size - bodyBytes;

  // Issues one transfer; the step is set first, as the callback may run at
  // once (and not over a cancel mark: the loop then returns).
  bool issued = false;
  auto issue = [&](u8 step, const host::DiscReadPiece* pieces, u32 count, u64 at) {
    if (!MoveOn(info, step, static_cast<u8>(step + 1))) return;
    issued = true;
    mReadsInProgress.fetch_add(1);
    const bool queued =
        at <= 0x7FFFFFFF &&
        (count == 1 ? pieces[0].length <= 0x7FFFFFFF &&
                          DVDReadAsyncPrio(&info->info, pieces[0].to, static_cast<s32>(pieces[0].length),
                                           static_cast<s32>(at), DVDReadCallback, kReadPriority)
                    : host::DVDReadScatteredAsyncPrio(&info->info, pieces, count, static_cast<s32>(at), DVDReadCallback,
                                                      kReadPriority));
    if (!queued) {
      mReadsInProgress.fetch_sub(1);
      info->failed = 1;
    }
  };

  for (;;) {
    const u32 seen = host::DVDEventCount();
    const u32 seenOwn = host::DVDFileEventCount(&info->info);
    const u8 step = info->state.load();
    if (step == CONTENTFILE_CANCELLED) {
      // The transfer under way is waited for, one still queued taken back.
      if (issued && host::DVDWithdrawRead(&info->info)) mReadsInProgress.fetch_sub(1);
      return 0;
    }
    if (info->failed) {
      OSReport("%s - %u bytes at %d of disc entry %d cannot be read\n", caller, size, offset,
               static_cast<int>(info->info.entryNum));
      return 0;
    }
    if (step >= kDone) break;

    switch (step) {
      case kCheckDrive:
        if (returnOnError) {
          const s32 status = DVDGetDriveStatus();
          if (host::DVDIsErrorStatus(status)) {
            RecordError(status, errorCB, arg);
            return 0;
          }
          // After an error, reads of others still in the drive go first.
          if (mErrorCode != 0 && mReadsInProgress > 0) {
            host::DVDWaitForEvent(seen, kPollMicroseconds);
            continue;
          }
        }
        MoveOn(info, kCheckDrive, kReadBody);
        continue;
      case kReadBody:
        issue(kReadBody, body, bodyCount, static_cast<u64>(offset));
        continue;
      case kReadTail:
        if (tail == 0) {
          MoveOn(info, kReadTail, kDone);
        } else {
          const host::DiscReadPiece unit{tailBuffer, kTransfer};
          issue(kReadTail, &unit, 1, static_cast<u64>(offset) + bodyBytes);
        }
        continue;
      default: {  // waiting for a transfer
        const s32 status = DVDGetDriveStatus();
        if (host::DVDIsErrorStatus(status)) {
          RecordError(status, errorCB, arg);
          if (returnOnError) {
            if (host::DVDWithdrawRead(&info->info)) mReadsInProgress.fetch_sub(1);
            return 0;
          }
        } else {
          RecordRecovery(errorCB, arg);
        }
        host::DVDWaitForFileEvent(&info->info, seenOwn, kPollMicroseconds);
        continue;
      }
    }
  }

  // The transfers may have completed before a look at the drive saw it good
  // again: a read that succeeded tells the caller the error is over.
  if (mErrorCode != 0 && !host::DVDIsErrorStatus(DVDGetDriveStatus())) RecordRecovery(errorCB, arg);
  return size;
}

u32 DVDContentMgr::ReadFile(ContentFileInfo* info, void* buffer, u32 size, int offset, int returnOnError,
                            ContentErrorCB errorCB, void* arg) {
  if (info == nullptr || (buffer == nullptr && size > 0) || offset < 0) return 0;
  const host::DiscReadPiece body{buffer, size & ~(kTransfer - 1)};
  alignas(32) u8 tailBuffer[kTransfer];
  const u32 got =
      ReadSync("DVDContentMgr::ReadFile", info, &body, 1, size, tailBuffer, offset, returnOnError, errorCB, arg);
  if (got == size && size > body.length) {
    std::memcpy(static_cast<u8*>(buffer) + body.length, tailBuffer, size - body.length);
  }
  return got;
}

u32 DVDContentMgr::ReadFileScattered(ContentFileInfo* info, const host::DiscReadPiece* pieces, u32 count, int offset,
                                     int returnOnError, ContentErrorCB errorCB, void* arg) {
  if (info == nullptr || (pieces == nullptr && count > 0) || offset < 0) return 0;
  u64 size = 0;
  for (u32 i = 0; i < count; ++i) {
    if (pieces[i].to == nullptr && pieces[i].length > 0) return 0;
    size += pieces[i].length;
  }
  if (size % kTransfer != 0 || size > 0x7FFFFFFF) {
    info->failed = 1;
    OSReport("DVDContentMgr::ReadFileScattered - %llu bytes are not whole transfer units of the disc\n",
             static_cast<unsigned long long>(size));
    return 0;
  }
  return ReadSync("DVDContentMgr::ReadFileScattered", info, pieces, count, static_cast<u32>(size), nullptr, offset,
                  returnOnError, errorCB, arg);
}

int DVDContentMgr::ReadFileAsync(ContentFileInfo* info, void* buffer, u32 size, int offset,
                                 void (*done)(int result)) {
  if (size == 0) return 0;
  info->info.cb.userData = reinterpret_cast<void*>(done);
  return DVDReadAsyncPrio(&info->info, buffer, static_cast<s32>(size), offset, ReadAsyncCallback, kReadPriority);
}

u32 DVDContentMgr::GetFileLength(ContentFileInfo* info) { return info->info.length; }

u64 DVDContentMgr::GetStartAddr(ContentFileInfo* info) { return static_cast<u64>(info->info.startAddr) * 4; }
