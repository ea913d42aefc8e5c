// The file layer: files with a read position and whole-file loading, over the
// content manager. FileWII (core/file_wii.h) is the one implementation; the
// game root creates it.
#pragma once

#include "core/contentmgr.h"
#include "core/snipheap.h"
#include "host/types.h"

struct WiiFile;

class CFile : public HeapAllocated {
 public:
  // Once: the singleton, a FileWII.
  static void Create();
  // Deletes it through its virtual destructor.
  static void Destroy();
  static CFile* GetInstance() { return mpInstance; }

  virtual WiiFile* NewFile(const char* name) = 0;
  virtual WiiFile* OpenFile(const char* name, u32 mode) = 0;
  virtual void CloseFile(WiiFile* file) = 0;
  virtual int isEmpty(WiiFile* file) = 0;
  virtual int Modified(const char* name) = 0;
  virtual int Created(const char* name) = 0;
  virtual u32 Read(WiiFile* file, char* buffer, u32 n) = 0;
  virtual u32 Write(WiiFile* file, const char* buffer, u32 n) = 0;
  virtual int GetRow(WiiFile* file, char* out, u32 size) = 0;
  virtual u32 Seek(WiiFile* file, u32 position, int whence) = 0;
  virtual u32 Length(WiiFile* file) = 0;
  virtual u32 DiskOffset(WiiFile* file) = 0;
  virtual void* Load(const char* name, u32* size) = 0;
  virtual int ReadIOP(WiiFile* file, void* buffer, u32 n) = 0;
  virtual void SetErrorCB(ContentErrorCB callback, void* arg) = 0;
  virtual void SetReturnOnError(int on) = 0;
  virtual ~CFile() = default;

  static CFile* mpInstance;
};
