// An entry class for the tests of the entry protocol and the stream manager:
// any data type, the common create protocol, and counts of what was asked of
// it. Its first resolve makes it ready and runs its resolve callbacks.
#pragma once

#include "stream/streamdataentry.h"

class ProbeEntry : public StreamDataEntry {
 public:
  static ProbeEntry* Create(u8 type, u32 id, int locked, u32 priority = 0) {
    if (StreamDataEntry* found = FindShared(id, type, locked)) return static_cast<ProbeEntry*>(found);
    auto* entry = new ProbeEntry(id, type, locked, priority);
    if (entry->IsDatasetData()) entry->mvFlags |= FLAG_LOADED | FLAG_RESOLVED | FLAG_READY;
    return static_cast<ProbeEntry*>(FinishNew(entry, locked));
  }
  ~ProbeEntry() override { ++sDeleted; }

  void Resolve(int reloaded) override {
    ++resolves[reloaded ? 1 : 0];
    if (reloaded) return;
    mvFlags |= FLAG_RESOLVED | FLAG_READY;
    OnObjectReadyToUse();
  }
  void OnSuspend() override { ++suspends; }
  void OnResume() override { ++resumes; }
  void OnFlushData() override { ++flushes; }

  int resolves[2] = {};  // first resolves, reloads
  int suspends = 0;
  int resumes = 0;
  int flushes = 0;
  static inline int sDeleted = 0;

 private:
  ProbeEntry(u32 id, u8 type, int locked, u32 priority) : StreamDataEntry(id, type, locked, priority) {}
};
