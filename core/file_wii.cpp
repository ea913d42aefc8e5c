/*
 * Gives each open file a heap record holding the content manager's file information and a read
 * position. Opening, reading and closing are passed on to the content manager, which must exist
 * before a file is read or measured. Load chains open, length, read and close into one call. The
 * error callback and return-on-error setting are shared by the reads of all files.
 */
#include "core/file_wii.h"

#include <new>

#include "core/filedev.h"
#include "host/os.h"

namespace {

WiiFile* NewWiiFile() {
  void* memory = _Mem_Alloc(sizeof(WiiFile));
  if (memory == nullptr) return nullptr;
  // Constructed in place on heap memory, so FreeWiiFile runs the destructor by hand before
  // Mem_Free.
  auto* file = new (memory) WiiFile();
  file->info.info.entryNum = -1;  // not open: reads of it are refused
  return file;
}

void FreeWiiFile(WiiFile* file) {
  file->~WiiFile();
  Mem_Free(file);
}

}  // namespace

WiiFile* FileWII::NewFile(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  return NewWiiFile();
}

WiiFile* FileWII::OpenFile(const char* name, u32) {
  ContentMgr* content = ContentMgr::GetInstance();
  if (name == nullptr || name[0] == '\0' || content == nullptr) return nullptr;
  char remapped[FILEDEV_MAX_PATH];
  if (!FileDev_Remap(name, remapped, sizeof remapped)) {
    OSReport("FileWII::OpenFile - the path %.64s... is too long\n", name);
    return nullptr;
  }
  WiiFile* file = NewWiiFile();
  if (file == nullptr) return nullptr;
  if (!content->OpenFile(remapped, &file->info, nullptr)) {
    FreeWiiFile(file);
    return nullptr;
  }
  file->position = 0;
  return file;
}

void FileWII::CloseFile(WiiFile* file) {
  if (file == nullptr) return;
  if (ContentMgr* content = ContentMgr::GetInstance()) content->CloseFile(&file->info);
  FreeWiiFile(file);
}

u32 FileWII::Read(WiiFile* file, char* buffer, u32 n) {
  if (n == 0 || file == nullptr) return 0;
  ContentMgr* content = ContentMgr::GetInstance();
  const u32 length = content->GetFileLength(&file->info);
  if (file->position >= length) return 0;
  // Cut to what remains: at position 90 of a 100-byte file, a request for 32 becomes 10.
  const u32 wanted = n < length - file->position ? n : length - file->position;
  const u32 got = content->ReadFile(&file->info, buffer, wanted, static_cast<int>(file->position), mbReturnOnError,
                                    mpErrorCB, mpErrorArg);
  // A failed read that returns 0 leaves the position alone, so a retry asks for the same bytes.
  file->position += got;
  return got;
}

// The position is absolute and not checked here; Read returns 0 for one at or past the end.
u32 FileWII::Seek(WiiFile* file, u32 position, int) {
  file->position = position;
  return position;
}

u32 FileWII::Length(WiiFile* file) { return ContentMgr::GetInstance()->GetFileLength(&file->info); }

u32 FileWII::DiskOffset(WiiFile* file) {
  return static_cast<u32>(ContentMgr::GetInstance()->GetStartAddr(&file->info) / 16);
}

void* FileWII::Load(const char* name, u32* size) {
  WiiFile* file = OpenFile(name, 0);
  if (file == nullptr) return nullptr;
  const u32 length = Length(file);
  // Rounded up to whole 32-byte units, so 33 bytes take 64; 64-bit arithmetic keeps a length near
  // 4 GB from wrapping to a tiny buffer. An empty file still gets 32 bytes, so its result differs
  // from the null of a failure.
  const u64 rounded = (static_cast<u64>(length) + 31) & ~u64{31};
  void* buffer = rounded <= 0xFFFFFFFFu ? _Mem_AllocAlign(rounded > 0 ? static_cast<u32>(rounded) : 32, ALIGN_32)
                                        : nullptr;
  if (buffer != nullptr && Read(file, static_cast<char*>(buffer), length) != length) {
    OSReport("FileWII::Load - %s could not be read\n", name);
    Mem_Free(buffer);
    buffer = nullptr;
  }
  // On failure the caller's size is left untouched, so test the returned pointer first.
  if (buffer != nullptr && size != nullptr) *size = length;
  CloseFile(file);
  return buffer;
}

void FileWII::SetErrorCB(ContentErrorCB callback, void* arg) {
  mpErrorCB = callback;
  mpErrorArg = arg;
}
