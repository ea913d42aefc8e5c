// The base of the streamed data entries: a piece of world data keyed by its
// name id and data type, shared by reference count, read on demand and
// resolved when the read completes.
//
// This is the part of the entry protocol that its users rely on: Create
// (by each entry class) finds the entry or makes one and asks for its data;
// every holder gives its reference back with Delete(0). The stream manager
// that places entries and reads their data comes with world streaming; until
// then the stand-in (stream/streamstandin.h) keeps the entries by id and
// completes their reads.
//
// STANDIN for the stream manager's placing and reading of entries.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

class StreamDataEntry : public HeapAllocated {
 public:
  // Flag bits.
  static constexpr u8 FLAG_READ_QUEUED = 0x01;
  static constexpr u8 FLAG_LOADED = 0x02;
  static constexpr u8 FLAG_RESOLVED = 0x04;
  static constexpr u8 FLAG_NOT_FOUND = 0x08;
  static constexpr u8 FLAG_DATASET = 0x10;  // the data belongs to a loaded dataset
  static constexpr u8 FLAG_READY = 0x20;

  StreamDataEntry(u32 id, u8 type);
  // Leaves the entry table (and a queued read).
  virtual ~StreamDataEntry();

  StreamDataEntry(const StreamDataEntry&) = delete;
  StreamDataEntry& operator=(const StreamDataEntry&) = delete;

  // Drops one reference (unlock 0); the last one deletes the entry. Locked
  // entries belong to world streaming: unlock != 0 does nothing here.
  virtual void Delete(int unlock);
  // After the first read (0) or a re-read (1); the base does nothing.
  virtual void Resolve(int reloaded);

  // The read has completed (or the data came from a dataset): resolve.
  void ResolveEntry();

  u16 mnRefCount = 1;
  u8 mvFlags = 0;
  u8 mvType;
  u32 mvId;
  void* mpData = nullptr;
};
