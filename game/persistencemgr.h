// A persistence store: records of bytes keyed by a 32-bit id (an object's
// persistence key or a name id), allocated on the store's heap so that the
// store can be emptied as a whole. Objects write their state into a store and
// read it back when they are made again; the game state keeps four stores and
// serialises each into a flat image that a save game carries.
//
// Image (big-endian, a save format): u32 record count, then the records one
// after the other, each {u32 id, u32 size, size bytes of data}, no padding.
// Records appear in the table's walk order: bucket 0 to 122 (id modulo 123),
// newest first within a bucket. Image size = 4 + 8 x count + total bytes.
#pragma once

#include "core/snipheap.h"
#include "entity/persistentstore.h"
#include "host/types.h"

struct Heap;
struct HashTab;

class PersistenceMgr final : public HeapAllocated, public PersistentStore {
 public:
  static constexpr u32 kBuckets = 123;
  static constexpr u32 kImageHeaderBytes = 4;   // the record count
  static constexpr u32 kRecordHeaderBytes = 8;  // id and size

  // Records and the table go on heap (the current heap when null).
  explicit PersistenceMgr(Heap* heap);
  // Frees every record and the table.
  ~PersistenceMgr();

  PersistenceMgr(const PersistenceMgr&) = delete;
  PersistenceMgr& operator=(const PersistenceMgr&) = delete;

  // The data of record id; when there is none, a record of size bytes (not
  // cleared) is made. An existing record of at least size bytes is returned
  // as it is; a smaller one (saved by another version of its object, or
  // loaded from a save) is grown to size, its data kept at the start, so the
  // caller never writes past it. Null, with a message, when the record
  // cannot be allocated: the caller then keeps no state.
  void* Save(unsigned id, unsigned size, u32* recordSize) override;
  void* Save(unsigned id, unsigned size) { return Save(id, size, nullptr); }
  // The data of record id and its size, or null.
  const void* Load(unsigned id, u32* recordSize) const override;
  const void* Load(unsigned id) const { return Load(id, nullptr); }
  // Frees every record.
  void Flush();

  // The size of the store's image.
  u32 SavegameSizeof() const;
  // Writes the image into buffer, which holds at least SavegameSizeof bytes.
  void SavegameSave(void* buffer) const;
  // Checks an image inside an area of areaSize bytes: its count and every
  // record lie inside the area. False, and a message naming what (when not
  // null), for an image that does not.
  static bool SavegameCheck(const void* image, u32 areaSize, const char* what);
  // Empties the store and makes it hold the records of the image, read
  // within areaSize bytes. An image that fails SavegameCheck is refused
  // before anything changes. False when it was refused or a record could not
  // be allocated (reported; the records read so far stay).
  bool SavegameLoad(const void* image, u32 areaSize, const char* what);

  u32 TotalBytes() const { return mvTotalBytes; }
  u32 NumRecords() const;

 private:
  struct Record {
    u32 id;
    u32 size;  // bytes of data, directly behind this header
  };
  Record* Find(unsigned id) const;
  Record* NewRecord(unsigned id, unsigned size);

  Heap* mpHeap;
  u32 mvTotalBytes = 0;
  HashTab* mpTable = nullptr;
};
