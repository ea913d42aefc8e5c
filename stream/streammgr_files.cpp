// The stream manager's files and the placing of entries: which file holds an
// id (or which dataset), the memory its data goes into and its read.
#include <cstdio>

#include "core/db.h"
#include "core/hashfixed.h"
#include "core/snipheap.h"
#include "host/os.h"
#include "stream/duplic_file.h"
#include "stream/stream_mem_alloc.h"
#include "stream/streamdataentry.h"
#include "stream/streammgr.h"
#include "stream/vararraycd.h"

// ---- the list of files ----

WiiFile* StreamMgr::FileOf(const StreamFileEntry& record) {
  // The pointer in a record is untyped and kind alone tells its class: kKindDuplicatedData means a
  // CDuplDataFile, each other kind a VarArrayCd. A new class of file needs its own branch wherever
  // record.file is cast.
  if (record.file == nullptr) return nullptr;
  if (record.kind == kKindDuplicatedData) return static_cast<CDuplDataFile*>(record.file)->GetFile();
  return static_cast<VarArrayCd*>(record.file)->GetFile();
}

namespace {

// Unlike FileOf this makes no null test, so the record must hold a file object. GetFileName tests
// for it first, and RetireFile gets here only when FileOf gave a file.
const char* NameOf(const StreamMgr::StreamFileEntry& record) {
  if (record.kind == StreamMgr::kKindDuplicatedData) return static_cast<CDuplDataFile*>(record.file)->GetName();
  return static_cast<VarArrayCd*>(record.file)->GetName();
}

}  // namespace

void StreamMgr::DeleteFileObject(const StreamFileEntry& record) {
  if (record.kind == kKindDuplicatedData) {
    delete static_cast<CDuplDataFile*>(record.file);
  } else {
    delete static_cast<VarArrayCd*>(record.file);
  }
}

void StreamMgr::SortFiles() {
  // Ascending priority; ten records at most.
  for (int i = 1; i < mnFiles; ++i) {
    const StreamFileEntry record = maFiles[i];
    int j = i;
    // Strictly greater keeps records of equal priority in their order. Priorities 1, 3, 2 become
    // 1, 2, 3: the 3 moves up one place and the 2 drops into the gap. FindInFiles walks from the
    // front, so the lowest number is searched first.
    for (; j > 0 && maFiles[j - 1].priority > record.priority; --j) maFiles[j] = maFiles[j - 1];
    maFiles[j] = record;
  }
}

void StreamMgr::RemoveFileAt(int i, bool retire) {
  if (retire) {
    RetireFile(maFiles[i]);
  } else {
    DeleteFileObject(maFiles[i]);
  }
  // The last record fills the gap, which can break the priority order, so AddStreamFile sorts
  // after its removals. Removing index 1 of 4 moves record 3 to index 1, clears slot 3 and leaves
  // a count of 3.
  maFiles[i] = maFiles[--mnFiles];
  maFiles[mnFiles] = {};
}

bool StreamMgr::HasStreamFile(u32 kind, u32 priority) {
  if (mpMgr == nullptr) return false;
  for (int i = 0; i < mpMgr->mnFiles; ++i) {
    if (mpMgr->maFiles[i].kind == kind && mpMgr->maFiles[i].priority == priority) return true;
  }
  return false;
}

void StreamMgr::AddStreamFile(u32 kind, const char* name, u32 priority) {
  StreamMgr* mgr = mpMgr;
  if (mgr == nullptr) return;
  if (kind >= STREAM_NUM_DATA_TYPES && kind != kKindDuplicatedData) {
    OSReport("StreamMgr::AddStreamFile - %s: no stream file is of kind %u\n", name ? name : "(null)", kind);
    return;
  }
  // A file of the same kind and priority is replaced. The old one goes before the count is tested,
  // so a replacement fits even when the list was full.
  for (int i = 0; i < mgr->mnFiles; ++i) {
    if (mgr->maFiles[i].kind != kind || mgr->maFiles[i].priority != priority) continue;
    mgr->RemoveFileAt(i, true);
    mgr->SortFiles();
    break;
  }
  if (mgr->mnFiles >= kMaxStreamFiles) {
    OSReport("StreamMgr::AddStreamFile - %d stream files are registered; %s is not\n", kMaxStreamFiles,
             name ? name : "(null)");
    return;
  }
  StreamFileEntry record{kind, 0, 0, priority, nullptr};
  bool opened;
  if (kind == kKindDuplicatedData) {
    auto* file = new CDuplDataFile(name, mgr->mpQueue);
    record.file = file;
    record.blocked = 1;
    opened = file != nullptr && file->GetState() != CDuplDataFile::kStateNotOpen;
  } else {
    auto* file = new VarArrayCd(name, mgr->mpQueue);
    record.file = file;
    opened = file != nullptr && file->GetState() != VarArrayCd::kStateNotOpen;
  }
  if (record.file == nullptr) {
    OSReport("StreamMgr::AddStreamFile - no memory for the stream file %s\n", name ? name : "(null)");
    return;
  }
  mgr->maFiles[mgr->mnFiles++] = record;
  if (!opened) {
    // Its data comes from the other files or the datasets.
    OSReport("StreamMgr::AddStreamFile - %s.wii does not open; it is not used\n", name ? name : "(null)");
    mgr->RemoveFileAt(mgr->mnFiles - 1);
  }
  mgr->SortFiles();
}

void StreamMgr::UpdateFiles() {
  for (int i = 0; i < mnFiles; ++i) {
    StreamFileEntry& record = maFiles[i];
    if (record.kind == kKindDuplicatedData) {
      // blocked follows each call's result, while ready, once set, stays set here. That is why
      // FindInFiles also asks the file itself with IsReady.
      if (static_cast<CDuplDataFile*>(record.file)->Update()) {
        record.ready = 1;
        record.blocked = 0;
      } else {
        record.blocked = 1;
      }
    } else if (static_cast<VarArrayCd*>(record.file)->Update()) {
      // Ready means that opening is over, not that it went well: Update also returns 1 for a
      // refused file, whose Find then finds nothing.
      record.ready = 1;
    }
  }
}

const char* StreamMgr::GetFileName(const WiiFile* file) {
  StreamMgr* mgr = mpMgr;
  if (mgr != nullptr && file != nullptr) {
    // Replaced files are searched too, since entries may still point at one that has left the
    // list, and messages need its name.
    const struct {
      const StreamFileEntry* records;
      int count;
    } lists[] = {{mgr->maFiles, mgr->mnFiles}, {mgr->mpRetired, mgr->mnRetired}};
    for (const auto& list : lists) {
      for (int i = 0; i < list.count; ++i) {
        const StreamFileEntry& record = list.records[i];
        if (record.file != nullptr && FileOf(record) == file) return NameOf(record);
      }
    }
  }
  return "(a stream file)";
}

int StreamMgr::GetNumStreamFiles() { return mpMgr != nullptr ? mpMgr->mnFiles : 0; }

const StreamMgr::StreamFileEntry* StreamMgr::GetStreamFile(int i) {
  // The result points into maFiles, so adding, removing or sorting files can put another record in
  // that place.
  return mpMgr != nullptr && i >= 0 && i < mpMgr->mnFiles ? &mpMgr->maFiles[i] : nullptr;
}

// ---- replaced files ----

bool StreamMgr::IsFileInUse(WiiFile* file) const {
  if (file == nullptr) return false;
  struct Search {
    WiiFile* file;
    bool found;
  } search{file, false};
  for (HashFixed* table : mapTables) {
    if (table == nullptr || search.found) continue;
    HashFixed_Call(
        table,
        [](HashFixed*, u32, void* value, void* user) {
          auto* s = static_cast<Search*>(user);
          if (static_cast<StreamDataEntry*>(value)->mpFile == s->file) s->found = true;
        },
        &search);
  }
  return search.found;
}

void StreamMgr::RetireFile(const StreamFileEntry& record) {
  // Entries of the replaced file may still wait for their reads from it, or
  // read it again after a city memory lock: the file stays open for them.
  if (!IsFileInUse(FileOf(record))) {
    DeleteFileObject(record);
    return;
  }
  // Retired files that no entry uses any more make room first; the array grows only if it is still
  // full after that.
  if (mnRetired >= mnRetiredCapacity) DeleteUnusedRetiredFiles();
  if (mnRetired >= mnRetiredCapacity) {
    const int capacity = mnRetiredCapacity > 0 ? 2 * mnRetiredCapacity : kMaxStreamFiles;
    auto* grown = static_cast<StreamFileEntry*>(_Mem_Alloc(sizeof(StreamFileEntry) * static_cast<u32>(capacity)));
    if (grown == nullptr) {
      // Closing it would pull the file from under its entries' reads.
      OSReport("StreamMgr - no memory to keep a replaced stream file in use; %s stays open for good\n",
               NameOf(record));
      return;
    }
    // Every slot is written, old records first and empty ones after, so nothing depends on what
    // the new block contained. Capacity starts at kMaxStreamFiles and doubles with each growth.
    for (int i = 0; i < capacity; ++i) grown[i] = i < mnRetired ? mpRetired[i] : StreamFileEntry{};
    Mem_Free(mpRetired);
    mpRetired = grown;
    mnRetiredCapacity = capacity;
  }
  mpRetired[mnRetired++] = record;
}

void StreamMgr::DeleteUnusedRetiredFiles() {
  // Going backwards, a removal shifts only records that were already looked at. With A, B, C and
  // only B unused, C moves to index 1 and the next one tested is A.
  for (int i = mnRetired - 1; i >= 0; --i) {
    if (IsFileInUse(FileOf(mpRetired[i]))) continue;
    DeleteFileObject(mpRetired[i]);
    for (int j = i + 1; j < mnRetired; ++j) mpRetired[j - 1] = mpRetired[j];
    mpRetired[--mnRetired] = {};
  }
}

// ---- placing an entry ----

bool StreamMgr::FindInFiles(StreamDataEntry* entry) {
  // The first hit ends the search, and files are in ascending priority: an id held at priorities 0
  // and 2 is taken from the file at 0.
  for (int i = 0; i < mnFiles; ++i) {
    const StreamFileEntry& record = maFiles[i];
    if (!record.ready) continue;
    u32 position = 0;
    u32 size = 0;
    WiiFile* file = nullptr;
    if (record.kind == kKindDuplicatedData) {
      auto* dupl = static_cast<CDuplDataFile*>(record.file);
      const int dataType = CDuplDataFile::DataTypeOf(entry->mvType);
      if (!dupl->IsReady() || dataType < 0 || !dupl->FindData(dataType, entry->mvId, &position, &size)) continue;
      file = dupl->GetFile();
    } else {
      auto* index = static_cast<VarArrayCd*>(record.file);
      if (record.kind != entry->mvType || !index->Find(entry->mvId, &position, &size)) continue;
      file = index->GetFile();
    }
    entry->mnOffset = position;
    entry->mnSize = size;
    entry->mpFile = file;
    return true;
  }
  return false;
}

namespace {

void* FindInDatasets(u32 type, u32 id) {
  switch (type) {
    case STREAM_TYPE_INSTANCE: return DB_GetInstance(id);
    case STREAM_TYPE_MESH: return DB_GetMesh3d(id);
    case STREAM_TYPE_TEXTURE: return DB_GetTex(id);
    case STREAM_TYPE_COLLISION: return DB_GetICS(id);
    default: return nullptr;  // never held by a dataset
  }
}

}  // namespace

void StreamMgr::StreamEntry(StreamDataEntry* entry) {
  StreamMgr* mgr = mpMgr;
  if (mgr == nullptr) {
    entry->mvFlags |= StreamDataEntry::FLAG_NOT_FOUND;
    return;
  }
  // Stream files come before datasets, so an id that both hold is read from its file. An id found
  // in neither is marked FLAG_NOT_FOUND and returns without reaching Enter.
  if (!mgr->FindInFiles(entry)) {
    entry->mpData = FindInDatasets(entry->mvType, entry->mvId);
    if (entry->mpData == nullptr) {
      entry->mvFlags |= StreamDataEntry::FLAG_NOT_FOUND;
      return;
    }
    entry->mvFlags |= StreamDataEntry::FLAG_DATASET;
    mgr->Enter(entry);
    return;
  }
  const int locked = (entry->mvFlags & StreamDataEntry::FLAG_LOCKED) ? 1 : 0;
  entry->mpData = nullptr;
  // VarArrayCd::Find rounds sizes up to a multiple of 128 but leaves 0 at 0, so an empty element
  // still shows here as 0.
  if (entry->mnSize == 0) {
    // An element without bytes holds no record (and a block of no bytes is no
    // place to write one): it is not read and the entry never becomes ready.
    OSReport("StreamMgr - entry %08X of type %d in %s has no bytes; refused\n", entry->mvId, entry->mvType,
             GetFileName(entry->mpFile));
  } else if ((entry->mpData = mgr->mpMemory != nullptr ? mgr->mpMemory->AllocEntryMemory(entry->mnSize, locked)
                                                       : nullptr) == nullptr) {
    // No read without a destination: the entry stays without data and never
    // becomes ready.
    OSReport("StreamMgr - no stream memory for entry %08X of type %d (%u bytes); it is not read\n", entry->mvId,
             entry->mvType, entry->mnSize);
  } else if (mgr->mpQueue != nullptr &&
             mgr->mpQueue->AddRequest(entry->mpFile, entry->mvId, entry->mnOffset, entry->mnSize, entry->mpData,
                                      StreamDataEntry_StreamCB, entry, entry->mnPriority == 1 ? 1 : 0)) {
    AddData(0, 1, entry);
    entry->mvFlags |= StreamDataEntry::FLAG_READ_QUEUED;
  } else {
    // The queue refused the read (it reported why): the memory would serve
    // nothing.
    mgr->mpMemory->FreeEntryMemory(entry->mpData);
    // mpMemory cannot be null in this branch, because only its allocation gives mpData a value.
    // The pointer is cleared so that nothing uses the freed block.
    entry->mpData = nullptr;
  }
  // Reached with or without a queued read: an entry whose memory or read was refused is entered
  // too, with mpData null.
  mgr->Enter(entry);
}
