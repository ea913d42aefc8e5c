/*
 * Keeps blocks of data under numeric ids in a hash table and turns the whole store into a
 * big-endian image and back. Each record is one allocation, a Record header followed directly by
 * its data, and callers get a pointer to the data. Save creates or grows records, and SavegameLoad
 * rebuilds the store through it after SavegameCheck has accepted the image. mvTotalBytes holds the
 * sum of the data sizes without headers, which SavegameSizeof relies on. If the table could not be
 * made, the store acts as empty and Save returns null.
 */
#include "game/persistencemgr.h"

#include <cstring>

#include "core/sniphash.h"
#include "host/bigendian.h"
#include "host/os.h"

namespace {

// Pushes the store's heap around its allocations and frees.
class StoreHeap {
 public:
  explicit StoreHeap(Heap* heap) : mpHeap(heap) {
    if (mpHeap != nullptr) Mem_SetHeap(mpHeap);
  }
  // Sets the null heap rather than a remembered one, so scopes are kept one after another here,
  // never nested.
  ~StoreHeap() {
    if (mpHeap != nullptr) Mem_SetHeap(nullptr);
  }
  // A copy would end the heap's scope a second time.
  StoreHeap(const StoreHeap&) = delete;
  StoreHeap& operator=(const StoreHeap&) = delete;

 private:
  Heap* mpHeap;
};

// Stands in for a null name, which must not reach a %s.
const char* Named(const char* what) { return what != nullptr ? what : "persistence"; }

}  // namespace

PersistenceMgr::PersistenceMgr(Heap* heap) : mpHeap(heap) {
  StoreHeap scope(mpHeap);
  mpTable = HashTab_New(kBuckets);
}

PersistenceMgr::~PersistenceMgr() {
  // Records are allocations of their own and are reachable only through the table, so they go
  // first.
  Flush();
  StoreHeap scope(mpHeap);
  if (mpTable != nullptr) HashTab_Delete(mpTable);
}

PersistenceMgr::Record* PersistenceMgr::Find(unsigned id) const {
  return mpTable ? static_cast<Record*>(HashTab_Find(mpTable, id)) : nullptr;
}

// Allocates a record (data not cleared) and enters it under id, replacing the
// table's value of an existing id; the caller keeps the total.
PersistenceMgr::Record* PersistenceMgr::NewRecord(unsigned id, unsigned size) {
  if (mpTable == nullptr) return nullptr;
  StoreHeap scope(mpHeap);
  Record* record = nullptr;
  // Header and data together must fit in 32 bits; a larger size counts as a failed allocation.
  if (size <= 0xFFFFFFFFu - sizeof(Record)) record = static_cast<Record*>(_Mem_Alloc(sizeof(Record) + size));
  if (record == nullptr) {
    OSReport("PersistenceMgr: no room for a record of %u bytes (id 0x%08x)\n", size, id);
    return nullptr;
  }
  record->id = id;
  record->size = size;
  HashTab_Insert(mpTable, id, record);
  if (Find(id) != record) {  // the table had no room for its entry
    OSReport("PersistenceMgr: no room to enter record 0x%08x\n", id);
    Mem_Free(record);
    return nullptr;
  }
  return record;
}

// Returns room for the caller to fill, or null on failure. Records never shrink: one of 16 bytes
// asked for 8 stays at 16. Asked for 24, it moves to a new block with its 16 bytes copied, the
// last 8 uncleared and the total raised by 8, and earlier pointers to its data become invalid. If
// growing fails, the old record stays entered although null is returned.
void* PersistenceMgr::Save(unsigned id, unsigned size, u32* recordSize) {
  Record* record = Find(id);
  if (record == nullptr) {
    record = NewRecord(id, size);
    if (record != nullptr) mvTotalBytes += size;
  } else if (record->size < size) {
    // Grown in place of the old one, which stays entered until the new one is.
    Record* old = record;
    const u32 oldSize = old->size;
    record = NewRecord(id, size);
    if (record != nullptr) {
      std::memcpy(record + 1, old + 1, oldSize);
      mvTotalBytes += size - oldSize;
      StoreHeap scope(mpHeap);
      Mem_Free(old);
    }
  }
  if (recordSize != nullptr) *recordSize = record ? record->size : 0;
  return record ? record + 1 : nullptr;
}

const void* PersistenceMgr::Load(unsigned id, u32* recordSize) const {
  const Record* record = Find(id);
  if (recordSize != nullptr) *recordSize = record ? record->size : 0;
  return record ? record + 1 : nullptr;
}

void PersistenceMgr::Flush() {
  if (mpTable == nullptr) return;
  StoreHeap scope(mpHeap);
  // Frees the records while the table can still reach them, then empties the table, which stays
  // ready for use.
  HashTab_Call(
      mpTable, [](HashTab*, u32, void* value, void*) { Mem_Free(value); }, nullptr);
  HashTab_Flush(mpTable);
  mvTotalBytes = 0;
}

u32 PersistenceMgr::NumRecords() const { return mpTable ? HashTab_NumEntries(mpTable) : 0; }

u32 PersistenceMgr::SavegameSizeof() const {
  return kImageHeaderBytes + kRecordHeaderBytes * NumRecords() + mvTotalBytes;
}

// The buffer must hold SavegameSizeof bytes, since nothing here checks its length. Records follow
// in the order the table is walked.
void PersistenceMgr::SavegameSave(void* buffer) const {
  auto* out = static_cast<u8*>(buffer);
  host::WriteBig<u32>(out, NumRecords());
  u8* cursor = out + kImageHeaderBytes;
  if (mpTable == nullptr) return;
  HashTab_Call(
      mpTable,
      [](HashTab*, u32, void* value, void* user) {
        auto* record = static_cast<const Record*>(value);
        u8*& at = *static_cast<u8**>(user);
        host::WriteBig<u32>(at, record->id);
        host::WriteBig<u32>(at + 4, record->size);
        std::memcpy(at + kRecordHeaderBytes, record + 1, record->size);
        at += kRecordHeaderBytes + record->size;
      },
      &cursor);
}

// Walks the image without changing the store. The offset never passes areaSize, so the
// subtractions cannot wrap. Bytes left after the last record are accepted.
bool PersistenceMgr::SavegameCheck(const void* image, u32 areaSize, const char* what) {
  const auto* in = static_cast<const u8*>(image);
  if (areaSize < kImageHeaderBytes) {
    OSReportDetail("%s image: an area of %u bytes cannot hold the record count\n", Named(what), areaSize);
    return false;
  }
  const u32 count = host::ReadBig<u32>(in);
  u32 at = kImageHeaderBytes;
  for (u32 i = 0; i < count; ++i) {
    if (areaSize - at < kRecordHeaderBytes) {
      OSReportDetail("%s image: record %u of %u starts past the end of its %u-byte area\n", Named(what), i, count,
                     areaSize);
      return false;
    }
    const u32 size = host::ReadBig<u32>(in + at + 4);
    at += kRecordHeaderBytes;
    // Compared with the room left rather than by adding: at offset 40 of 100, a size of 0xFFFFFFF0
    // would wrap the sum to 24 and pass, but it exceeds the 60 bytes left.
    if (size > areaSize - at) {
      OSReportDetail("%s image: record %u (id 0x%08x) of %u bytes runs past the end of its %u-byte area\n", Named(what),
                     i, host::ReadBig<u32>(in + at - kRecordHeaderBytes), size, areaSize);
      return false;
    }
    at += size;
  }
  return true;
}

// A rejected image leaves the present store untouched. Once the check passes the old records are
// dropped, so a later allocation failure returns false with only the records rebuilt so far.
bool PersistenceMgr::SavegameLoad(const void* image, u32 areaSize, const char* what) {
  if (!SavegameCheck(image, areaSize, what)) return false;
  Flush();
  const auto* in = static_cast<const u8*>(image);
  const u32 count = host::ReadBig<u32>(in);
  const u8* at = in + kImageHeaderBytes;
  for (u32 i = 0; i < count; ++i) {
    const u32 id = host::ReadBig<u32>(at);
    const u32 size = host::ReadBig<u32>(at + 4);
    at += kRecordHeaderBytes;
    void* data = Save(id, size);
    if (data == nullptr) {
      OSReport("%s image: record %u of %u (id 0x%08x) could not be rebuilt; the rest is not loaded\n", Named(what), i,
               count, id);
      return false;
    }
    // Copies the image's size, not the record's: if an id repeats with a smaller size, Save
    // returns the larger record and only its front is overwritten.
    std::memcpy(data, at, size);
    at += size;
  }
  return true;
}
