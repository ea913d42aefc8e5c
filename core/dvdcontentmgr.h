// The content manager over the console's disc library.
//
// A synchronous read (ReadFile) reads the body of the request (its size
// rounded down to 32 bytes) into the caller's buffer and the tail through a
// 32-byte buffer of its own, as the disc transfers in 32-byte units, and
// watches the drive while it waits. Drive errors (no disc, wrong disc, retry,
// fatal) are recorded in ContentMgr::mErrorCode and reported to the caller's
// error callback when the status changes, and with 0 when the drive recovers.
// Without return-on-error the read waits for the disc and then completes;
// with it the read gives up with 0 at the first error and the caller retries.
//
// A scattered read (ReadFileScattered) is one transfer into several pieces,
// with the same watching of the drive; its pieces must add up to whole
// transfer units, as it has no tail.
//
// A read whose bytes cannot be had at all (outside the file padded to 32
// bytes, or an I/O error) gives up with 0 whatever the flag, and marks the
// file information `failed`, so a caller that retries on disc errors can tell
// it apart.
#pragma once

#include <atomic>

#include "core/contentmgr.h"

class DVDContentMgr : public ContentMgr {
 public:
  DVDContentMgr();  // starts the drive (DVDInit)

  int AddContent(int) override { return 0; }
  void RemoveContent(int) override {}
  ContentHandle GetContentHandle(int) override { return nullptr; }
  int OpenFile(const char* path, ContentFileInfo* info, ContentHandle* handle) override;
  void CloseFile(ContentFileInfo* info) override;
  u32 ReadFile(ContentFileInfo* info, void* buffer, u32 size, int offset, int returnOnError, ContentErrorCB errorCB,
               void* arg) override;
  u32 ReadFileScattered(ContentFileInfo* info, const host::DiscReadPiece* pieces, u32 count, int offset,
                        int returnOnError, ContentErrorCB errorCB, void* arg) override;
  int ReadFileAsync(ContentFileInfo* info, void* buffer, u32 size, int offset, void (*done)(int result)) override;
  u32 GetFileLength(ContentFileInfo* info) override;
  u64 GetStartAddr(ContentFileInfo* info) override;

  // The drive's callback of the synchronous reads, on the I/O thread.
  static void DVDReadCallback(s32 result, DVDFileInfo* info);

  // Reads issued and not yet called back (the run loop clears it on reset).
  static std::atomic<int> mReadsInProgress;

 private:
  static u32 ReadSync(const char* caller, ContentFileInfo* info, const host::DiscReadPiece* body, u32 bodyCount,
                      u32 size, u8* tailBuffer, int offset, int returnOnError, ContentErrorCB errorCB, void* arg);
};
