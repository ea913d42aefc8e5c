#include "game/persistencemgr.h"

#include "core/sniphash.h"

namespace {

// Pushes the store's heap around its allocations and frees.
class StoreHeap {
 public:
  explicit StoreHeap(Heap* heap) : mpHeap(heap) {
    if (mpHeap != nullptr) Mem_SetHeap(mpHeap);
  }
  ~StoreHeap() {
    if (mpHeap != nullptr) Mem_SetHeap(nullptr);
  }
  StoreHeap(const StoreHeap&) = delete;
  StoreHeap& operator=(const StoreHeap&) = delete;

 private:
  Heap* mpHeap;
};

}  // namespace

PersistenceMgr::PersistenceMgr(Heap* heap) : mpHeap(heap) {
  StoreHeap scope(mpHeap);
  mpTable = HashTab_New(kBuckets);
}

PersistenceMgr::~PersistenceMgr() {
  Flush();
  StoreHeap scope(mpHeap);
  if (mpTable != nullptr) HashTab_Delete(mpTable);
}

PersistenceMgr::Record* PersistenceMgr::Find(unsigned id) const {
  return mpTable ? static_cast<Record*>(HashTab_Find(mpTable, id)) : nullptr;
}

void* PersistenceMgr::Save(unsigned id, unsigned size, u32* recordSize) {
  Record* record = Find(id);
  if (record == nullptr && mpTable != nullptr) {
    StoreHeap scope(mpHeap);
    record = static_cast<Record*>(_Mem_Alloc(static_cast<u32>(sizeof(Record)) + size));
    if (record != nullptr) {
      record->id = id;
      record->size = size;
      HashTab_Insert(mpTable, id, record);
      if (Find(id) != record) {
        Mem_Free(record);
        record = nullptr;
      } else {
        mvTotalBytes += size;
      }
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
  HashTab_Call(mpTable, [](HashTab*, u32, void* value, void*) { Mem_Free(value); }, nullptr);
  HashTab_Flush(mpTable);
  mvTotalBytes = 0;
}

u32 PersistenceMgr::NumRecords() const { return mpTable ? HashTab_NumEntries(mpTable) : 0; }
