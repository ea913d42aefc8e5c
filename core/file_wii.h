// The file layer over the content manager: open files keep a read position;
// Load reads a whole file into a 32-byte aligned buffer.
#pragma once

#include "core/contentmgr.h"
#include "core/file.h"
#include "host/types.h"

// An open file; made by FileWII::OpenFile from the current heap.
struct WiiFile {
  u32 position = 0;  // bytes
  ContentFileInfo info;
};

class FileWII : public CFile {
 public:
  WiiFile* NewFile(const char* name) override;
  WiiFile* OpenFile(const char* name, u32 mode) override;
  void CloseFile(WiiFile* file) override;
  int isEmpty(WiiFile*) override { return 0; }
  int Modified(const char*) override { return 0; }
  int Created(const char*) override { return 0; }
  // Reads up to n bytes at the position (no further than the end of the
  // file) and moves the position on by the bytes read.
  u32 Read(WiiFile* file, char* buffer, u32 n) override;
  u32 Write(WiiFile*, const char*, u32 n) override { return n; }  // the disc is read-only
  int GetRow(WiiFile*, char*, u32) override { return 0; }
  u32 Seek(WiiFile* file, u32 position, int whence) override;
  u32 Length(WiiFile* file) override;
  // The start of the file on the disc in 16-byte units, the unit of the
  // stream layer's read requests.
  u32 DiskOffset(WiiFile* file) override;
  // The whole file in a buffer of its length rounded up to 32 bytes, 32-byte
  // aligned, from the current heap; its length in *size. Null when it does not
  // open, there is no memory, or it cannot be read.
  void* Load(const char* name, u32* size) override;
  int ReadIOP(WiiFile*, void*, u32) override { return 0; }
  void SetErrorCB(ContentErrorCB callback, void* arg) override;
  void SetReturnOnError(int on) override { mbReturnOnError = on; }

 private:
  ContentErrorCB mpErrorCB = nullptr;
  void* mpErrorArg = nullptr;
  int mbReturnOnError = 0;
};
