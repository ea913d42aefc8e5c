// The skeletal-animation entry (stream data type 7): one animation of the
// global animation stream, read on demand for the animation cache
// (character/skelanimcache.h), which sees it as a SkelAnimStreamRef. On
// arrival the record's track offsets become references; a record that fails
// its checks is kept without bones, with a message.
//
// Until world streaming exists the records come from the stand-in below, as
// the stream files would deliver them.
//
// STANDIN for the stream manager's delivery of skeletal-animation records.
#pragma once

#include "character/skelanimstream.h"
#include "host/types.h"
#include "stream/streamdataentry.h"

struct SkelAnim;

class SkelAnimStr : public StreamDataEntry, public SkelAnimStreamRef {
 public:
  static constexpr u8 kType = 7;
  static constexpr int kMaxResolveCallbacks = 4;

  // The entry of the animation id with one more reference; a new entry asks
  // for its record. Null only when there is no memory.
  static SkelAnimStr* Create(unsigned id, int locked, unsigned priority);
  // Frees the animation's memory.
  ~SkelAnimStr() override;

  // The resolved animation, else null.
  ::SkelAnim* SkelAnim() const;

  // Copies the record that arrived into the entry's own memory, resolves it
  // and runs the resolve callbacks.
  void Resolve(int reloaded) override;

  ::SkelAnim* GetSkelAnim() override { return SkelAnim(); }
  bool IsResolved() override { return (mvFlags & FLAG_RESOLVED) != 0; }
  int GetRefCount() override { return mnRefCount; }
  void AddRef() override { ++mnRefCount; }
  void Release() override { Delete(0); }
  // At most kMaxResolveCallbacks; one more is refused with a message.
  void AddResolveCallback(ResolveFn fn, void* user, unsigned tag) override;
  void DeleteResolveCallback(unsigned tag) override;

  const void* mpRecord = nullptr;  // the record as delivered
  u32 mnSize = 0;

 private:
  struct ResolveCallback {
    ResolveFn fn;
    void* user;
    unsigned tag;
  };

  explicit SkelAnimStr(u32 id) : StreamDataEntry(id, kType) {}

  ResolveCallback maCallbacks[kMaxResolveCallbacks] = {};
  int mnCallbacks = 0;
};

// The stand-in's records: the streamed record of an animation id (it must
// stay valid while entries may read it). An entry already waiting for that
// id gets its read queued; reads complete with StreamStandIn_CompleteReads.
void SkelAnimStr_AddRecord(u32 id, const void* record, u32 size);
// Forgets the records (entries keep what they have).
void SkelAnimStr_ResetRecords();

// Makes these entries the animation cache's source of streamed animations
// (installed at start-up).
void SkelAnimStr_InstallAnimSource();
