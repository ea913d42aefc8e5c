/*
 * Keeps the streamed entries in one fixed-size hash table per data type and drives their reads,
 * deletion and byte counts once per frame. Enter puts an entry in its table; OnEntryDeleted takes
 * it out again, clears it from the waiting lists and gives back its memory. An entry whose read is
 * still under way cannot simply lose its buffer, so the deletion paths either wait for the read or
 * hand the freeing to the queue. The static functions go through mpMgr and do nothing, or return a
 * neutral value, while it is null, so the order in Create and Destroy matters.
 */
#include "stream/streammgr.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "core/dynarray.h"
#include "core/hashfixed.h"
#include "host/os.h"
#include "render/extlightmgr.h"
#include "render/texanimmgr.h"
#include "script/dscriptmgr.h"
#include "stream/stream_mem_alloc.h"
#include "stream/streamdataentry.h"

StreamMgr* StreamMgr::mpMgr = nullptr;

namespace {

// Elements are raw bytes to the array, so the stored pointer is copied out with memcpy.
StreamDataEntry* DelayedAt(const DynArray* list, int i) {
  StreamDataEntry* entry;
  std::memcpy(&entry, DynArray_Element(list, i), sizeof entry);
  return entry;
}

// Keeps the order of the others: the flush walks the list from its end.
void RemoveDelayedAt(DynArray* list, int i) {
  // Closes the gap by shifting the later pointers down one place and then dropping the last slot.
  // Removing index 1 of A B C D gives A C D.
  const int last = DynArray_NumElements(list) - 1;
  for (int j = i; j < last; ++j) std::memcpy(DynArray_Element(list, j), DynArray_Element(list, j + 1), sizeof(void*));
  DynArray_Remove(list, last);
}

// Subtraction that stops at 0, since a u32 counter would otherwise wrap to a huge value: Sub(3, 5)
// is 0, Sub(5, 3) is 2.
u32 Sub(u32 from, u32 amount) { return from > amount ? from - amount : 0; }

// A read of an entry deleted with its read under way: its memory goes back
// once the reader no longer writes into it.
void FreeAfterRead(void* data) {
  // Runs as the callback given to CancelRequests. Once mpMgr is cleared GetMemory gives null and
  // the block is left alone, because the whole stream memory is deleted with the manager.
  if (StreamMgrMemory* memory = StreamMgr::GetMemory()) memory->FreeEntryMemory(data);
}

}  // namespace

// ---- life ----

void StreamMgr::Create(u32 blockHeapKB, u32 poolKB, const DataTypeInfo* dataTypeInfo) {
  // A second call leaves the existing manager and its sizes as they are.
  if (mpMgr != nullptr) return;
  auto* mgr = new StreamMgr;
  if (mgr == nullptr) {
    OSReport("StreamMgr::Create - no memory for the stream manager; nothing is streamed\n");
    return;
  }
  mgr->mpQueue = new IopStreamer;
  mgr->mpMemory = new StreamMgrMemory(blockHeapKB, poolKB, dataTypeInfo);
  // Without dataTypeInfo, or with a row of 0 entries, a type gets no table: FindEntry then gives
  // null for it and Enter does nothing.
  for (u32 type = 0; type < STREAM_NUM_DATA_TYPES && dataTypeInfo != nullptr; ++type) {
    const u32 most = dataTypeInfo[type].maxEntries;
    if (most == 0) continue;
    // The first argument is a third of the capacity but at least 1: 3000 entries give 1000, and 2
    // entries give 1 where the division alone would give 0.
    mgr->mapTables[type] = HashFixed_New(most / 3 > 0 ? most / 3 : 1, most);
    if (mgr->mapTables[type] == nullptr) OSReport("StreamMgr::Create - no memory for the table of type %u\n", type);
  }
  mgr->mpDelayed = DynArray_New(static_cast<int>(sizeof(StreamDataEntry*)));
  if (mgr->mpDelayed != nullptr) DynArray_Grow(mgr->mpDelayed, kDelayedListRoom);
  StreamDataEntry::CreateCBMemPool();
  // Published only once the tables and the delayed list have been set up, so the static functions
  // do not see a half-built manager.
  mpMgr = mgr;
  if (mgr->mpQueue == nullptr) OSReport("StreamMgr::Create - no memory for the request queue; nothing is read\n");
  IopStreamer::SetStreamMgrQueue(mgr->mpQueue);
  TexAnimMgr::Create();
  ExtLightMgr::Create();
}

void StreamMgr::Destroy() {
  if (StreamMgr* mgr = mpMgr) {
    // Must come before the delete, since the walk needs the tables to reach the entries and the
    // destructor frees the tables first.
    mgr->CutEntriesLoose();
    // Cleared before the delete so that calls made during the teardown find no manager;
    // OnEntryDeleted, for one, then returns at once.
    mpMgr = nullptr;
    delete mgr;
  }
  TexAnimMgr::Destroy();
  ExtLightMgr::Destroy();
}

// Tears down from users to what they use: tables and lists, then files, then the queue, then the
// memory that queued reads write into.
StreamMgr::~StreamMgr() {
  for (HashFixed*& table : mapTables) {
    HashFixed_Delete(table);
    table = nullptr;
  }
  DynArray_Delete(mpDelayed);
  mpDelayed = nullptr;
  FreeDisplacedList();
  // The files before the queue: a file cancels its own reads on it.
  while (mnFiles > 0) RemoveFileAt(mnFiles - 1);
  // Retired files are deleted here without asking whether an entry still names them;
  // CutEntriesLoose has already cleared those names.
  while (mnRetired > 0) {
    --mnRetired;
    DeleteFileObject(mpRetired[mnRetired]);
  }
  Mem_Free(mpRetired);
  mpRetired = nullptr;
  mnRetiredCapacity = 0;
  // Unregisters the queue only while it is still the registered one, so that another queue set in
  // the meantime stays in place.
  if (IopStreamer::GetStreamMgrQueue() == mpQueue) IopStreamer::SetStreamMgrQueue(nullptr);
  delete mpQueue;
  mpQueue = nullptr;
  delete mpMemory;
  mpMemory = nullptr;
  StreamDataEntry::DestroyCBMemPool();
}

void StreamMgr::CutEntriesLoose() {
  // Holders may still give entries back after the manager has gone: they must
  // find neither memory, callback nodes nor files that went with it.
  for (HashFixed* table : mapTables) {
    if (table == nullptr) continue;
    HashFixed_Call(
        table,
        [](HashFixed*, u32, void* value, void*) {
          // Dataset entries keep their data pointer and flags. The others lose both the pointer
          // and the ready flag, so that a holder asking IsReady is not led to memory that is gone.
          auto* entry = static_cast<StreamDataEntry*>(value);
          if (!entry->IsDatasetData()) {
            entry->mpData = nullptr;
            entry->mvFlags &= static_cast<u8>(~(StreamDataEntry::FLAG_READY | StreamDataEntry::FLAG_READ_QUEUED));
          }
          entry->mpFile = nullptr;
          entry->mpCallbacks = nullptr;
          // With the bookkeeping bits cleared, a later deletion does not look for the entry in the
          // delayed or displaced lists.
          entry->mvBookkeeping = 0;
        },
        nullptr);
  }
}

void StreamMgr::RegisterTalmyrFunctions() { DScriptMgr::AddFunction("citymgr_streaming", 0, DRederStreamingInfo, nullptr); }

// ---- the frame ----

void StreamMgr::Update(float) {
  StreamMgr* mgr = mpMgr;
  if (mgr == nullptr) return;
  // Finished reads are taken in first, so the flush further down can already delete entries whose
  // reads have just landed.
  if (mgr->mpQueue != nullptr) mgr->mpQueue->ReceiveRequests();
  // Reports only the change from no error to an error. Codes 0, 5, 5, 0, 5 over five frames call
  // back twice; going straight from one non-zero code to another does not call again.
  if (mgr->mpfDVDError != nullptr) {
    const int error = mgr->mpQueue != nullptr ? mgr->mpQueue->IsDVDError() : 0;
    if (error == 0) {
      mgr->mbDVDErrorReported = 0;
    } else if (!mgr->mbDVDErrorReported) {
      mgr->mbDVDErrorReported = 1;
      mgr->mpfDVDError(error, mgr->mpDVDErrorUser);
    }
  }
  // State 0 is the frame of creation: the files are first stepped a frame later.
  if (mgr->mnUpdateState == 0) {
    mgr->mnUpdateState = 1;
  } else {
    mgr->UpdateFiles();
    mgr->DeleteUnusedRetiredFiles();
    FlushDelayedDelete();
  }
  // Comes after the files and the flush, so that requests queued in this frame go out in this
  // frame.
  if (mgr->mpQueue != nullptr) mgr->mpQueue->SendRequests();
  // Waits until StopCellReq has closed the requests. Otherwise a moment without priority reads
  // would end the phase while the city is still asking for data.
  if (mgr->mbCellPhase && !mgr->mbCellRequestsOpen) mgr->EndCellPhaseWhenIdle();
}

// ---- entry tables ----

StreamDataEntry* StreamMgr::FindEntry(u32 id, u32 type) {
  if (mpMgr == nullptr || type >= STREAM_NUM_DATA_TYPES || mpMgr->mapTables[type] == nullptr) return nullptr;
  return static_cast<StreamDataEntry*>(HashFixed_Find(mpMgr->mapTables[type], id));
}

void StreamMgr::ForEachEntry(u32 type, void (*fn)(StreamDataEntry* entry, void* user), void* user) {
  if (mpMgr == nullptr || type >= STREAM_NUM_DATA_TYPES || mpMgr->mapTables[type] == nullptr) return;
  // The table walk passes on a single user pointer, so function and argument travel together in
  // this struct. It lives on the stack and is valid only during the walk.
  struct Call {
    void (*fn)(StreamDataEntry*, void*);
    void* user;
  } call{fn, user};
  HashFixed_Call(
      mpMgr->mapTables[type],
      [](HashFixed*, u32, void* value, void* data) {
        const auto* c = static_cast<const Call*>(data);
        c->fn(static_cast<StreamDataEntry*>(value), c->user);
      },
      &call);
}

void StreamMgr::Enter(StreamDataEntry* entry) {
  HashFixed* table = entry->mvType < STREAM_NUM_DATA_TYPES ? mapTables[entry->mvType] : nullptr;
  if (table == nullptr) return;
  // Success is judged by whether the table's entry count grew. If it did not, manNumEntries stays
  // as it was and so keeps matching the table.
  const u32 before = HashFixed_NumEntries(table);
  HashFixed_Insert(table, entry->mvId, entry);
  if (HashFixed_NumEntries(table) == before) {
    // The next Create of the id makes another entry; this one still works.
    OSReport("StreamMgr - the table of type %d is full; entry %08X is not shared\n", entry->mvType, entry->mvId);
    return;
  }
  u32& count = manNumEntries[entry->mvType];
  ++count;
  // The high-water mark of the type; removals do not lower it.
  if (count > manMostEntries[entry->mvType]) manMostEntries[entry->mvType] = count;
}

void StreamMgr::Remove(u32 id, u32 type) {
  if (mpMgr == nullptr || type >= STREAM_NUM_DATA_TYPES || mpMgr->mapTables[type] == nullptr) return;
  // The counter falls only when the table really held the id. CollectEntries sizes its block from
  // these counters, so they must follow the tables.
  if (HashFixed_Remove(mpMgr->mapTables[type], id)) mpMgr->manNumEntries[type] = Sub(mpMgr->manNumEntries[type], 1);
}

void StreamMgr::LeaveTable(StreamDataEntry* entry) {
  StreamMgr* mgr = mpMgr;
  const u32 type = entry->mvType;
  if (mgr == nullptr || type >= STREAM_NUM_DATA_TYPES || mgr->mapTables[type] == nullptr) return;
  // Removes by entry as well as by id. An entry that found the table full is not in it, and
  // removing by id alone could take out another entry with the same id.
  if (HashFixed_RemoveSpecific(mgr->mapTables[type], entry->mvId, entry)) {
    mgr->manNumEntries[type] = Sub(mgr->manNumEntries[type], 1);
  }
}

// Cleans up in a fixed order: table, delayed list, displaced list, then the memory. The list steps
// come before the early return for entries without own data, because such entries may be listed
// too.
void StreamMgr::OnEntryDeleted(StreamDataEntry* entry) {
  StreamMgr* mgr = mpMgr;
  if (mgr == nullptr) return;
  LeaveTable(entry);
  if (entry->mvBookkeeping & StreamDataEntry::BOOK_DELAYED) mgr->ForgetDelayed(entry);
  // Worked out before ForgetDisplaced, which clears the bit tested here. The result is needed at
  // the end, when the memory is given back.
  const bool lentToLock = (entry->mvBookkeeping & StreamDataEntry::BOOK_DISPLACED) != 0 && mgr->mpMemory != nullptr &&
                          mgr->mpMemory->IsLocked();
  if (entry->mvBookkeeping & StreamDataEntry::BOOK_DISPLACED) mgr->ForgetDisplaced(entry);
  if (entry->mpData == nullptr || entry->IsDatasetData()) return;
  // Only the requested bytes are taken off here; the locked counters are left untouched.
  DeleteData(0, 1, entry);
  if (entry->mvFlags & StreamDataEntry::FLAG_READ_QUEUED) {
    // Deleted with its read on the way: a read the reader already has lands
    // in the memory first.
    if (mgr->mpQueue != nullptr && mgr->mpQueue->CancelRequests(entry, FreeAfterRead, entry->mpData) > 0) return;
  }
  if (mgr->mpMemory != nullptr) mgr->mpMemory->FreeEntryMemory(entry->mpData, lentToLock ? 1 : 0);
}

// ---- delayed deletion ----

bool StreamMgr::DelayDelete(StreamDataEntry* entry) {
  StreamMgr* mgr = mpMgr;
  if (mgr == nullptr || mgr->mpDelayed == nullptr) return false;
  // The bit makes repeated calls harmless: an entry is on the list at most once, which is why
  // ForgetDelayed can stop at its first match.
  if (entry->mvBookkeeping & StreamDataEntry::BOOK_DELAYED) return true;
  // On false the bit stays clear and the entry is not listed, so the caller still has to deal with
  // it.
  if (!DynArray_Add(mgr->mpDelayed, &entry)) return false;
  entry->mvBookkeeping |= StreamDataEntry::BOOK_DELAYED;
  return true;
}

void StreamMgr::ForgetDelayed(StreamDataEntry* entry) {
  entry->mvBookkeeping &= static_cast<u8>(~StreamDataEntry::BOOK_DELAYED);
  if (mpDelayed == nullptr) return;
  for (int i = DynArray_NumElements(mpDelayed) - 1; i >= 0; --i) {
    if (DelayedAt(mpDelayed, i) != entry) continue;
    RemoveDelayedAt(mpDelayed, i);
    return;
  }
}

int StreamMgr::FlushDelayedDelete() {
  StreamMgr* mgr = mpMgr;
  if (mgr == nullptr || mgr->mpDelayed == nullptr) return 0;
  DynArray* list = mgr->mpDelayed;
  // A deletion may release other entries: some join the list's end, some
  // leave it; the walk goes on from where it is.
  for (int i = DynArray_NumElements(list) - 1; i >= 0; --i) {
    // One deletion can remove several entries. If deleting index 5 of 6 also takes out two others,
    // 3 remain: indices 4 and 3 are skipped and the walk resumes at 2. Entries appended at or
    // above the current index wait for the next flush.
    if (i >= DynArray_NumElements(list)) continue;
    StreamDataEntry* entry = DelayedAt(list, i);
    // An entry referenced or locked again since it was listed is taken off the list but not
    // deleted.
    const bool held = entry->mnRefCount != 0 || (entry->mvFlags & StreamDataEntry::FLAG_LOCKED);
    if (!held && (entry->mvFlags & StreamDataEntry::FLAG_READ_QUEUED)) continue;  // its read still lands
    // Off the list and unmarked before the delete, so OnEntryDeleted does not search the list for
    // it. An entry that lives on can be listed again later.
    RemoveDelayedAt(list, i);
    entry->mvBookkeeping &= static_cast<u8>(~StreamDataEntry::BOOK_DELAYED);
    if (!held) delete entry;
  }
  return DynArray_NumElements(list);
}

// ---- statistics ----

void StreamMgr::AddData(int counted, int requested, const StreamDataEntry* entry) {
  StreamMgr* mgr = mpMgr;
  if (mgr == nullptr || entry == nullptr) return;
  Statistics& s = mgr->mStats;
  if (counted && entry->mvType < STREAM_NUM_DATA_TYPES) {
    s.lockedBytes[entry->mvType] += entry->mnSize;
    ++s.lockedCount[entry->mvType];
    s.lockedBytesTotal += entry->mnSize;
    ++s.lockedCountTotal;
    // DeleteData repeats this test on the same pointer. The entry's mpData must therefore be the
    // same at both calls, or the pair would change different counters.
    if (mgr->mpMemory != nullptr && mgr->mpMemory->IsInPoolBlock(entry->mpData)) {
      ++s.inPoolBlock;
    } else {
      ++s.outsidePoolBlock;
    }
  }
  if (requested) s.requestedBytes += entry->mnSize;
}

// The mirror of AddData: it must be called with the same switches and an unchanged mnSize for the
// sums to return to their former values. Each subtraction stops at 0.
void StreamMgr::DeleteData(int counted, int requested, const StreamDataEntry* entry) {
  StreamMgr* mgr = mpMgr;
  if (mgr == nullptr || entry == nullptr) return;
  Statistics& s = mgr->mStats;
  if (counted && entry->mvType < STREAM_NUM_DATA_TYPES) {
    s.lockedBytes[entry->mvType] = Sub(s.lockedBytes[entry->mvType], entry->mnSize);
    s.lockedCount[entry->mvType] = Sub(s.lockedCount[entry->mvType], 1);
    s.lockedBytesTotal = Sub(s.lockedBytesTotal, entry->mnSize);
    s.lockedCountTotal = Sub(s.lockedCountTotal, 1);
    if (mgr->mpMemory != nullptr && mgr->mpMemory->IsInPoolBlock(entry->mpData)) {
      s.inPoolBlock = Sub(s.inPoolBlock, 1);
    } else {
      s.outsidePoolBlock = Sub(s.outsidePoolBlock, 1);
    }
  }
  if (requested) s.requestedBytes = Sub(s.requestedBytes, entry->mnSize);
}

const StreamMgr::Statistics* StreamMgr::GetStatistics() { return mpMgr != nullptr ? &mpMgr->mStats : nullptr; }

void StreamMgr::DRederStreamingInfo(int, int) {
  if (mpMgr != nullptr) mpMgr->mbShowStatistics ^= 1;
}

int StreamMgr::IsStatisticsShown() { return mpMgr != nullptr ? static_cast<int>(mpMgr->mbShowStatistics) : 0; }

void StreamMgr::RenderStreamingStatistics() {}
void StreamMgr::PrintCellLoadingTime(const char*) {}
void StreamMgr::PrintDataNames() {}

void StreamMgr::ReportEntries(const char* what, int most) {
  StreamMgr* mgr = mpMgr;
  if (mgr == nullptr) return;
  u32 count = 0;
  StreamDataEntry** list = mgr->CollectEntries([](const StreamDataEntry*) { return true; }, &count);
  OSReport("%s: %d stream entries held\n", what, GetNumEntries(-1));
  // A negative limit shows no entries. With 250 collected and a limit of 20, 20 lines are written
  // and then "and 230 more".
  const u32 shown = most < 0 ? 0u : count < static_cast<u32>(most) ? count : static_cast<u32>(most);
  for (u32 i = 0; i < shown; ++i) {
    const StreamDataEntry* e = list[i];
    OSReport("%s:   type %u id %08X, %u references%s\n", what, static_cast<unsigned>(e->mvType),
             static_cast<unsigned>(e->mvId), static_cast<unsigned>(e->mnRefCount), e->IsReady() ? "" : ", not ready");
  }
  if (count > shown) OSReport("%s:   and %u more\n", what, static_cast<unsigned>(count - shown));
  Mem_Free(list);
}

// ---- locks of all entries ----

StreamDataEntry** StreamMgr::CollectEntries(bool (*keep)(const StreamDataEntry*), u32* count) const {
  *count = 0;
  // The sum of the counters is the upper bound for the block. If entries are held but keep accepts
  // none, count is 0 and the block is still returned, so the caller frees it whatever the count.
  u32 total = 0;
  for (const u32 n : manNumEntries) total += n;
  if (total == 0) return nullptr;
  auto** list = static_cast<StreamDataEntry**>(_Mem_Alloc(total * static_cast<u32>(sizeof(StreamDataEntry*))));
  if (list == nullptr) return nullptr;
  struct Walk {
    StreamDataEntry** list;
    u32 room;
    u32 count;
    bool (*keep)(const StreamDataEntry*);
  } walk{list, total, 0, keep};
  for (HashFixed* table : mapTables) {
    if (table == nullptr) continue;
    HashFixed_Call(
        table,
        [](HashFixed*, u32, void* value, void* user) {
          auto* w = static_cast<Walk*>(user);
          auto* entry = static_cast<StreamDataEntry*>(value);
          // The room test keeps the walk inside the block even if a table holds more entries than
          // its counter says.
          if (w->count < w->room && w->keep(entry)) w->list[w->count++] = entry;
        },
        &walk);
  }
  *count = walk.count;
  return list;
}

void StreamMgr::DeletePrestreamedData(int) {
  StreamMgr* mgr = mpMgr;
  if (mgr == nullptr) return;
  u32 count = 0;
  // The locked entries are listed first and released afterwards, because releasing may remove
  // entries from the tables, which must not happen during a table walk.
  StreamDataEntry** locked = mgr->CollectEntries(
      [](const StreamDataEntry* e) { return (e->mvFlags & StreamDataEntry::FLAG_LOCKED) != 0; }, &count);
  // A null list also comes back when no entry is held at all; the entry count tells that case from
  // a failed allocation.
  if (locked == nullptr && count == 0 && GetNumEntries(-1) > 0) {
    OSReport("StreamMgr::DeletePrestreamedData - no memory to list the locked entries; their locks stay\n");
  }
  for (u32 i = 0; i < count; ++i) {
    // Releasing one lock never deletes another locked entry (that takes its
    // own Delete(1)), but each is looked up again all the same.
    StreamDataEntry* entry = locked[i];
    if (FindEntry(entry->mvId, entry->mvType) == entry) entry->Delete(1);
  }
  Mem_Free(locked);
}

// ---- queries ----

int StreamMgr::isIdle() { return mpMgr == nullptr || mpMgr->mpQueue == nullptr ? 1 : mpMgr->mpQueue->isIdle(0); }

void StreamMgr::WaitForReads(double maxSeconds) {
  IopStreamer* queue = GetRequestQueue();
  if (queue == nullptr) return;
  // The steady clock keeps the limit independent of changes to the system time. With maxSeconds 0
  // the function gives up at its first check unless the queue is already settled.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
  queue->BeginWait();
  while (!queue->IsSettled()) {
    // Leaves by break, not return, so that EndWait still matches BeginWait.
    if (queue->IsDVDError() != 0) break;
    if (std::chrono::steady_clock::now() >= end) {
      OSReport("StreamMgr::WaitForReads - the reads are not in after %.0f s; going on\n", maxSeconds);
      break;
    }
    // Only sends; finished reads are not received here. Their callbacks run at ReceiveRequests in
    // the next Update.
    queue->SendRequests();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  queue->EndWait();
}

int StreamMgr::isReady() {
  if (mpMgr == nullptr) return 1;
  for (int i = 0; i < mpMgr->mnFiles; ++i) {
    if (!mpMgr->maFiles[i].ready) return 0;
  }
  return 1;
}

int StreamMgr::GetNumEntries(int type) {
  if (mpMgr == nullptr) return 0;
  // Any negative type gives the total over all types; a type beyond the last gives 0.
  if (type >= 0) return type < STREAM_NUM_DATA_TYPES ? static_cast<int>(mpMgr->manNumEntries[type]) : 0;
  u32 total = 0;
  for (const u32 n : mpMgr->manNumEntries) total += n;
  return static_cast<int>(total);
}

void StreamMgr::SetDVDErrorCB(DVDErrorCB callback, void* user) {
  if (mpMgr == nullptr) return;
  mpMgr->mpfDVDError = callback;
  mpMgr->mpDVDErrorUser = user;
}

void StreamMgr::CallDVDError(int code) {
  // Calls back directly, without looking at or setting mbDVDErrorReported, so Update may still
  // report the same error itself.
  if (mpMgr != nullptr && mpMgr->mpfDVDError != nullptr) mpMgr->mpfDVDError(code, mpMgr->mpDVDErrorUser);
}

IopStreamer* StreamMgr::GetRequestQueue() { return mpMgr != nullptr ? mpMgr->mpQueue : nullptr; }

StreamMgrMemory* StreamMgr::GetMemory() { return mpMgr != nullptr ? mpMgr->mpMemory : nullptr; }
