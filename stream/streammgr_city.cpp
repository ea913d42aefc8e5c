// What the stream manager does for the city: the cell phase of a move (only
// priority reads while it runs), the city's request limits, its size-class
// memory, and lending part of that memory out with the data that lived there
// read back afterwards.
#include "host/os.h"
#include "stream/duplic_file.h"
#include "stream/stream_mem_alloc.h"
#include "stream/streamdataentry.h"
#include "stream/streammgr.h"

// ---- the cell phase ----

CDuplDataFile* StreamMgr::FirstDuplicatedDataFile() const {
  return mnFiles > 0 && maFiles[0].kind == kKindDuplicatedData ? static_cast<CDuplDataFile*>(maFiles[0].file)
                                                                : nullptr;
}

void StreamMgr::SetGameCell(u32 cell, u32 previousCell) {
  StreamMgr* mgr = mpMgr;
  if (mgr == nullptr) return;
  CDuplDataFile* dupl = mgr->FirstDuplicatedDataFile();
  // The city's requests wait while the move's table is read.
  if (dupl != nullptr && dupl->OnCellChange(cell, previousCell)) mgr->maFiles[0].blocked = 1;
  mgr->mbCellPhase = 1;
  mgr->mbCellRequestsOpen = 1;
  if (mgr->mpQueue == nullptr) return;
  mgr->mpQueue->SetCellMode(1);
  mgr->mpQueue->SetPriorityByteLimit(dupl != nullptr && dupl->GetCurrentCell() != 0 ? 1 : 0);
}

void StreamMgr::PreloadDuplicatedDataHash(u32 previousCell, const u32* cells, int count) {
  if (mpMgr == nullptr) return;
  if (CDuplDataFile* dupl = mpMgr->FirstDuplicatedDataFile()) dupl->OnPreloadCellHash(previousCell, cells, count);
}

int StreamMgr::IsBlockCellRequests() {
  return mpMgr != nullptr && mpMgr->mnFiles > 0 ? static_cast<int>(mpMgr->maFiles[0].blocked) : 0;
}

void StreamMgr::EndCellPhaseWhenIdle() {
  // The move's priority reads are all in: ordinary reads may follow.
  if (mpQueue != nullptr && !mpQueue->isIdle(1)) return;
  mbCellPhase = 0;
  mbCellHold = 0;
  if (mpQueue != nullptr) mpQueue->SetCellMode(0);
}

void StreamMgr::StopCellReq() {
  StreamMgr* mgr = mpMgr;
  if (mgr == nullptr) return;
  mgr->mbCellRequestsOpen = 0;
  if (!mgr->mbCellHold && mgr->mbCellPhase) mgr->EndCellPhaseWhenIdle();
}

void StreamMgr::SetCellHold(int hold) {
  if (mpMgr != nullptr) mpMgr->mbCellHold = hold ? 1 : 0;
}

int StreamMgr::IsCellRequestsOpen() { return mpMgr != nullptr ? static_cast<int>(mpMgr->mbCellRequestsOpen) : 0; }

int StreamMgr::IsCellPhaseActive() { return mpMgr != nullptr ? static_cast<int>(mpMgr->mbCellPhase) : 0; }

int StreamMgr::IsAddCityRequest() {
  IopStreamer* queue = GetRequestQueue();
  if (queue == nullptr) return 0;
  if (queue->GetNumRequests() >= kMaxCityRequests) return 0;
  return !queue->GetPriorityByteLimit() || queue->GetPriorityBytes() <= kMaxCityPriorityBytes ? 1 : 0;
}

// ---- city memory ----

void StreamMgr::InitCityMemory(const GridDefinition* grid) {
  if (StreamMgrMemory* memory = GetMemory()) memory->InitMemPools(grid);
}

void StreamMgr::ReleaseCityMemory() {
  if (StreamMgrMemory* memory = GetMemory()) memory->DestroyPools();
}

void* StreamMgr::LockCityMemory(u32 bytes, int prepareForStreaming, u32 elementBytes) {
  StreamMgr* mgr = mpMgr;
  if (mgr == nullptr || mgr->mpMemory == nullptr) return nullptr;
  if (mgr->mapDisplaced != nullptr) {
    // The data lent out by the last lock is not all back yet.
    OSReport("StreamMgr::LockCityMemory - the last lock's entries are still being read back; refused\n");
    return nullptr;
  }
  StreamMgrMemory* memory = mgr->mpMemory;
  void* start = memory->LockPoolMemory(bytes, 0);
  if (start == nullptr) return nullptr;
  // Only pool elements lie in the lent region: the elements in use bound the
  // entries displaced.
  const u32 room = static_cast<u32>(memory->GetNumEntriesInPools());
  if (room > 0) {
    mgr->mapDisplaced = static_cast<StreamDataEntry**>(_Mem_Alloc(room * static_cast<u32>(sizeof(StreamDataEntry*))));
    if (mgr->mapDisplaced == nullptr) {
      // Data lent out without a list would never be read back.
      OSReport("StreamMgr::LockCityMemory - no memory to list %u entries; refused\n", room);
      memory->UnlockPoolMemory();
      return nullptr;
    }
    mgr->mnDisplacedRoom = room;
    mgr->mnDisplaced = 0;
    u32 count = 0;
    StreamDataEntry** lent = mgr->CollectEntries(
        [](const StreamDataEntry* e) {
          return !e->IsDatasetData() && e->mpData != nullptr &&
                 StreamMgr::GetMemory()->IsInLockedMemory(e->mpData, e->mnSize) != 0;
        },
        &count);
    for (u32 i = 0; i < count; ++i) {
      StreamDataEntry* entry = lent[i];
      if (mgr->mnDisplaced >= mgr->mnDisplacedRoom) {
        OSReport("StreamMgr::LockCityMemory - entry %08X lies in the lent memory beyond the list\n", entry->mvId);
        continue;
      }
      entry->OnFlushData();
      entry->mvBookkeeping |= StreamDataEntry::BOOK_DISPLACED;
      mgr->mapDisplaced[mgr->mnDisplaced++] = entry;
    }
    Mem_Free(lent);
  }
  if (prepareForStreaming) memory->PrepLockedForStraming(bytes, elementBytes);
  return start;
}

int StreamMgr::UnlockCityMemory() {
  StreamMgr* mgr = mpMgr;
  if (mgr == nullptr) return 1;
  if (mgr->mpMemory != nullptr) mgr->mpMemory->UnlockPoolMemory();
  if (mgr->mapDisplaced == nullptr) return 1;
  IopStreamer* queue = mgr->mpQueue;
  if (queue == nullptr) {
    mgr->FreeDisplacedList();
    return 1;
  }
  while (mgr->mnDisplaced > 0) {
    if (!queue->isIdle(0)) return 0;
    // One data type per pass, from the end of the list.
    const u8 type = mgr->mapDisplaced[mgr->mnDisplaced - 1]->mvType;
    while (mgr->mnDisplaced > 0) {
      StreamDataEntry* entry = mgr->mapDisplaced[mgr->mnDisplaced - 1];
      if (entry->mvType != type || queue->GetNumFreeRequests() < kReloadFreeRequests) return 0;
      if (!queue->AddRequest(entry->mpFile, entry->mvId, entry->mnOffset, entry->mnSize, entry->mpData,
                             StreamDataEntry_ReloadedCB, entry, 0)) {
        return 0;
      }
      // Read queued: deleting it now takes the read back, or waits for it.
      entry->mvFlags |= StreamDataEntry::FLAG_READ_QUEUED;
      entry->mvBookkeeping &= static_cast<u8>(~StreamDataEntry::BOOK_DISPLACED);
      --mgr->mnDisplaced;
    }
  }
  if (!queue->isIdle(0)) return 0;
  mgr->FreeDisplacedList();
  return 1;
}

void StreamMgr::ForgetDisplaced(StreamDataEntry* entry) {
  entry->mvBookkeeping &= static_cast<u8>(~StreamDataEntry::BOOK_DISPLACED);
  for (u32 i = 0; i < mnDisplaced; ++i) {
    if (mapDisplaced[i] != entry) continue;
    // The order of the rest decides which type comes back next.
    for (u32 j = i + 1; j < mnDisplaced; ++j) mapDisplaced[j - 1] = mapDisplaced[j];
    --mnDisplaced;
    return;
  }
}

void StreamMgr::FreeDisplacedList() {
  for (u32 i = 0; i < mnDisplaced; ++i) {
    mapDisplaced[i]->mvBookkeeping &= static_cast<u8>(~StreamDataEntry::BOOK_DISPLACED);
  }
  Mem_Free(mapDisplaced);
  mapDisplaced = nullptr;
  mnDisplaced = 0;
  mnDisplacedRoom = 0;
}
