// A persistence store: records of bytes keyed by a 32-bit id (an object's
// persistence key or a name id), allocated on the store's heap. Objects write
// their state into a store and read it back when they are made again.
//
// Game flow owns the stores and serialises them into save games; what is here
// is what the objects that persist need of a store.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

struct Heap;
struct HashTab;

class PersistenceMgr : public HeapAllocated {
 public:
  static constexpr u32 kBuckets = 123;

  // Records and the table go on heap (the current heap when null).
  explicit PersistenceMgr(Heap* heap);
  // Frees the table and every record.
  ~PersistenceMgr();

  PersistenceMgr(const PersistenceMgr&) = delete;
  PersistenceMgr& operator=(const PersistenceMgr&) = delete;

  // The data of record id; when there is none, a record of size bytes (not
  // cleared) is made. An existing record is returned as it is, whatever its
  // size: *recordSize (when not null) tells the caller how much it holds.
  // Null when a new record cannot be allocated.
  void* Save(unsigned id, unsigned size, u32* recordSize = nullptr);
  // The data of record id and its size, or null.
  const void* Load(unsigned id, u32* recordSize = nullptr) const;
  // Frees every record.
  void Flush();

  u32 TotalBytes() const { return mvTotalBytes; }
  u32 NumRecords() const;

 private:
  struct Record {
    u32 id;
    u32 size;  // bytes of data, directly behind this header
  };
  Record* Find(unsigned id) const;

  Heap* mpHeap;
  u32 mvTotalBytes = 0;
  HashTab* mpTable = nullptr;
};
