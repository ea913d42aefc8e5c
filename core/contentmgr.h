// The content manager: the program's access to the files of its disc (open by
// path, synchronous reads that watch the drive for disc errors, asynchronous
// reads). DVDContentMgr (core/dvdcontentmgr.h) is the one implementation.
#pragma once

#include <atomic>

#include "core/snipheap.h"
#include "host/dvd.h"
#include "host/types.h"

// The drive's file information of one open file, with the progress of the
// synchronous read under way. The state byte is written by the drive's
// callbacks on the I/O thread, so it is atomic.
struct ContentFileInfo {
  DVDFileInfo info;
  std::atomic<u8> state{0};  // step of the read; 0x6F once a read of the file was cancelled
  u8 open = 0;               // 1 when opened
  // 1 when the last synchronous read gave up because the bytes cannot be read
  // (outside the file, or an I/O error), as opposed to a disc error.
  std::atomic<u8> failed{0};
  u8 spare = 0;
};

constexpr u8 CONTENTFILE_CANCELLED = 0x6F;

using ContentHandle = void*;
using ContentErrorCB = void (*)(int status, void* arg);

class ContentMgr : public HeapAllocated {
 public:
  // Once: the singleton, a DVDContentMgr (which starts the drive).
  static void Create();
  static void Destroy();
  static ContentMgr* GetInstance() { return mpInstance; }

  virtual int AddContent(int) = 0;
  virtual void RemoveContent(int) = 0;
  virtual ContentHandle GetContentHandle(int) = 0;
  virtual int OpenFile(const char* path, ContentFileInfo* info, ContentHandle* handle) = 0;
  virtual void CloseFile(ContentFileInfo* info) = 0;
  virtual u32 ReadFile(ContentFileInfo* info, void* buffer, u32 size, int offset, int returnOnError,
                       ContentErrorCB errorCB, void* arg) = 0;
  // Reads the bytes from offset on into the pieces in turn, as one transfer:
  // their total must be whole 32-byte units. The total, or 0 as ReadFile.
  virtual u32 ReadFileScattered(ContentFileInfo* info, const host::DiscReadPiece* pieces, u32 count, int offset,
                                int returnOnError, ContentErrorCB errorCB, void* arg) = 0;
  virtual int ReadFileAsync(ContentFileInfo* info, void* buffer, u32 size, int offset, void (*done)(int result)) = 0;
  virtual u32 GetFileLength(ContentFileInfo* info) = 0;
  virtual u64 GetStartAddr(ContentFileInfo* info) = 0;
  virtual ~ContentMgr() = default;

  static ContentMgr* mpInstance;
  // The last drive error status, 0 when none. Written by whichever thread
  // reads when the drive reports an error (main or reader thread).
  static std::atomic<int> mErrorCode;
};
