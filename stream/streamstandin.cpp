/*
 * Keeps lookup tables for entries and records and a first-in, first-out list of reads, which
 * finish only when StreamStandIn_CompleteReads is called. Tables and list are made on first use
 * and hold bare pointers, so an entry or record must stay alive for as long as it is in them. A
 * reset drops the containers, not the objects they point at.
 */
#include "stream/streamstandin.h"

#include <cstring>

#include "core/dynarray.h"
#include "core/sniphash.h"
#include "stream/rominstance.h"
#include "stream/streamdataentry.h"

namespace {

constexpr int kNumTypes = 8;
constexpr u32 kBuckets = 251;

HashTab* saEntries[kNumTypes];  // per data type: id -> StreamDataEntry*
HashTab* spRecords = nullptr;   // id -> RomInstance*
DynArray* spReads = nullptr;    // StreamDataEntry*, in queue order

// Taking the slot by reference stores the new table in place. The result is still null if none
// could be made, and callers then skip the insert.
HashTab* Table(HashTab*& table) {
  if (table == nullptr) table = HashTab_New(kBuckets);
  return table;
}

StreamDataEntry* ReadAt(int i) {
  StreamDataEntry* entry;
  std::memcpy(&entry, DynArray_Element(spReads, i), sizeof entry);
  return entry;
}

}  // namespace

StreamDataEntry* StreamStandIn_FindEntry(u32 id, u8 type) {
  if (type >= kNumTypes || saEntries[type] == nullptr) return nullptr;
  return static_cast<StreamDataEntry*>(HashTab_Find(saEntries[type], id));
}

void StreamStandIn_EnterEntry(StreamDataEntry* entry) {
  if (entry->mvType >= kNumTypes) return;
  if (HashTab* table = Table(saEntries[entry->mvType])) HashTab_Insert(table, entry->mvId, entry);
}

void StreamStandIn_RemoveEntry(StreamDataEntry* entry) {
  // Removes only if the table still holds this very entry, so another entry under the same id and
  // type stays findable.
  if (StreamStandIn_FindEntry(entry->mvId, entry->mvType) == entry) HashTab_Remove(saEntries[entry->mvType], entry->mvId);
}

void StreamStandIn_AddRecord(RomInstance* record) {
  if (HashTab* table = Table(spRecords)) HashTab_Insert(table, record->id, record);
}

RomInstance* StreamStandIn_FindRecord(u32 id) {
  return spRecords ? static_cast<RomInstance*>(HashTab_Find(spRecords, id)) : nullptr;
}

void StreamStandIn_QueueRead(StreamDataEntry* entry) {
  if (spReads == nullptr) spReads = DynArray_New(static_cast<int>(sizeof entry));
  if (spReads != nullptr && DynArray_Add(spReads, &entry)) entry->mvFlags |= StreamDataEntry::FLAG_READ_QUEUED;
}

void StreamStandIn_CancelRead(StreamDataEntry* entry) {
  entry->mvFlags &= static_cast<u8>(~StreamDataEntry::FLAG_READ_QUEUED);
  if (spReads == nullptr) return;
  const int n = DynArray_NumElements(spReads);
  for (int i = 0; i < n; ++i) {
    if (ReadAt(i) != entry) continue;
    // Keep the queue order: later reads move down one place.
    for (int j = i + 1; j < n; ++j) std::memcpy(DynArray_Element(spReads, j - 1), DynArray_Element(spReads, j), sizeof entry);
    DynArray_Remove(spReads, n - 1);
    return;
  }
}

int StreamStandIn_CompleteReads() {
  if (spReads == nullptr) return 0;
  int done = 0;
  // Reads queued by the resolves below wait for the next call.
  for (int n = DynArray_NumElements(spReads); n > 0 && DynArray_NumElements(spReads) > 0; --n) {
    StreamDataEntry* entry = ReadAt(0);
    // Taken off the list before it resolves, so the front is free for the next read and a resolve
    // may queue this entry again.
    StreamStandIn_CancelRead(entry);
    entry->mvFlags |= StreamDataEntry::FLAG_LOADED;
    entry->ResolveEntry();
    ++done;
  }
  return done;
}

void StreamStandIn_Reset() {
  for (HashTab*& table : saEntries) {
    if (table != nullptr) HashTab_Delete(table);
    table = nullptr;
  }
  if (spRecords != nullptr) HashTab_Delete(spRecords);
  spRecords = nullptr;
  if (spReads != nullptr) {
    for (int i = 0; i < DynArray_NumElements(spReads); ++i) {
      // The entries outlive the list, so none may go on claiming a queued read.
      ReadAt(i)->mvFlags &= static_cast<u8>(~StreamDataEntry::FLAG_READ_QUEUED);
    }
    DynArray_Delete(spReads);
  }
  spReads = nullptr;
}
