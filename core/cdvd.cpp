/*
 * Hands out slots of a fixed table to open files and tracks how far each read has got. CDVD_Open
 * claims a slot, the reader reports through CDVD_CompleteRead, and CDVD_Close zeroes the slot for
 * reuse. No lock guards the table or the counter.
 */
#include "core/cdvd.h"

#include <cstring>

#include "core/file.h"
#include "core/sifstreamer_ee_stream.h"
#include "host/os.h"

CDVDFile CDVD_aFiles[CDVD_MAX_FILES];
int CDVD_nOpen = -1;

namespace {
constexpr int kMaxRequestsPerBatch = 400;
constexpr int kSectors = 16;
}  // namespace

void CDVD_Create(int a, int b) {
  if (CDVD_nOpen != -1) return;
  streamCreateEx(kMaxRequestsPerBatch, kSectors, static_cast<u32>(a), b);
  CDVD_nOpen = 0;
  std::memset(CDVD_aFiles, 0, sizeof CDVD_aFiles);
}

CDVDFile* CDVD_Open(const char* name, u32 mode) {
  CFile* files = CFile::GetInstance();
  if (files == nullptr) return nullptr;
  CDVDFile* slot = nullptr;
  for (CDVDFile& candidate : CDVD_aFiles) {
    if (candidate.state == CDVD_FREE) {
      slot = &candidate;
      break;
    }
  }
  if (slot == nullptr) {
    OSReport("CDVD_Open - all %d files are open; %s is not opened\n", CDVD_MAX_FILES, name ? name : "(null)");
    return nullptr;
  }
  // The state stays CDVD_FREE until the open has succeeded, so a failed open leaves the slot
  // reusable.
  std::memset(slot, 0, sizeof *slot);
  slot->file = files->OpenFile(name, mode);
  if (slot->file == nullptr) return nullptr;
  slot->bytesRead = 0;
  slot->length = files->Length(slot->file);
  slot->state = CDVD_OPEN;
  // Stays at -1 for an open before CDVD_Create, which would otherwise see 0 and skip its setup.
  if (CDVD_nOpen >= 0) ++CDVD_nOpen;
  return slot;
}

void CDVD_Close(CDVDFile* handle) {
  if (handle == nullptr || handle->state == CDVD_FREE) return;
  if (handle->file != nullptr) {
    if (CFile* files = CFile::GetInstance()) files->CloseFile(handle->file);
  }
  std::memset(handle, 0, sizeof *handle);
  if (CDVD_nOpen > 0) --CDVD_nOpen;
}

int CDVD_isDone(const CDVDFile* handle) { return handle->state == CDVD_DONE; }

u32 CDVD_Pos(const CDVDFile* handle) { return handle->bytesRead; }

u32 CDVD_Length(const CDVDFile* handle) { return handle->length; }

WiiFile* CDVD_GetFileP(const CDVDFile* handle) { return handle->file; }

void CDVD_CompleteRead(CDVDFile* handle, u32 bytes) {
  // The cap below keeps bytesRead within length, so this cannot wrap: with length 100 and 60 read,
  // a report of 64 adds 40 and completes the slot.
  const u32 room = handle->length - handle->bytesRead;
  const u32 added = bytes < room ? bytes : room;
  handle->bytesRead += added;
  if (handle->destination != nullptr) handle->destination += added;
  if (handle->file != nullptr) {
    if (CFile* files = CFile::GetInstance()) files->CloseFile(handle->file);
    handle->file = nullptr;
  }
  if (handle->bytesRead >= handle->length) handle->state = CDVD_DONE;
}
