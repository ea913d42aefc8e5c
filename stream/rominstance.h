// Instance entries: the instance records of datasets and of a city's
// instance stream file (entity/instancerecord.h), held by reference.
#pragma once

#include "entity/instancerecord.h"
#include "entity/streamedinstance.h"
#include "host/bigendian.h"
#include "host/types.h"
#include "stream/streamdataentry.h"

// A streamed (or dataset) instance record held by reference, keyed by the
// instance id. Until world streaming exists, records come from the loaded
// datasets, or from records offered to the stand-in (stream/streamstandin.h)
// as the stream files would deliver them (STANDIN for the stream manager's
// instance entries).
class RomInstanceStr : public StreamDataEntry, public StreamedInstance {
 public:
  static constexpr u8 kType = 0;

  // The instance's entry, one more reference on it; a new entry reads the
  // record (a dataset record is resolved at once). Null when neither a
  // dataset nor the stream files hold the instance.
  static RomInstanceStr* Create(unsigned instanceId, int locked, unsigned priority);

  // Releases the references it took on its children.
  ~RomInstanceStr() override;

  // The record once the entry is ready, else null.
  ::RomInstance* RomInstance() const override;
  // 1 when the record and, recursively, all its child instances are resident.
  int isReady() const override;
  // References are counted as for every entry.
  void AddReference() override { ++mnRefCount; }
  void Delete(int unlock) override { StreamDataEntry::Delete(unlock); }
  u32 InstanceId() const override { return mvId; }

  // Takes a reference on every child (the first resolve only).
  void Resolve(int reloaded) override;

 private:
  explicit RomInstanceStr(u32 id) : StreamDataEntry(id, kType) {}
};

// 1 for a null entry or one not yet resolved; 0 for a resolved record without
// children; else the sum over its children.
int RomInstanceStr_CountPending(const RomInstanceStr* entry);

// Makes these entries the containers' source of instance records (installed
// at start-up).
void RomInstanceStr_InstallInstanceSource();
