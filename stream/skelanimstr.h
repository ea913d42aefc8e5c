// The skeletal-animation entry: one skeletal animation (stream data type 7,
// the elements of "global/a_strm_s"), whose track offsets are turned into
// references in place when it arrives. The animation cache of the character
// layer sees these entries as SkelAnimStreamRef.
#pragma once

#include "character/skelanimstream.h"
#include "host/types.h"
#include "stream/streamdataentry.h"
#include "stream/streamfiles.h"

struct SkelAnim;

class SkelAnimStr : public StreamDataEntry, public SkelAnimStreamRef {
 public:
  static constexpr u8 kType = STREAM_TYPE_SKELANIM;

  // The shared entry of the animation (the common create protocol). Null
  // when no file holds it.
  static SkelAnimStr* Create(u32 id, int locked, unsigned priority);
  ~SkelAnimStr() override;

  // Every resolve (the first, and a re-read) turns the note track's and each
  // bone's track offsets into references (an offset of -1 gives none); a
  // record that fails its checks is reported and emptied (an animation
  // without bones). The first makes the entry ready; then the resolve
  // callbacks run.
  void Resolve(int reloaded) override;

  // The animation once ready, else null.
  ::SkelAnim* SkelAnim() const;

  // SkelAnimStreamRef.
  ::SkelAnim* GetSkelAnim() override { return SkelAnim(); }
  bool IsResolved() override { return (mvFlags & FLAG_RESOLVED) != 0; }
  int GetRefCount() override { return mnRefCount; }
  void AddRef() override { TakeReference(); }
  void Release() override { Delete(0); }
  void AddResolveCallback(ResolveFn fn, void* user, unsigned tag) override;
  void DeleteResolveCallback(unsigned tag) override;

 private:
  SkelAnimStr(u32 id, int locked, u32 priority) : StreamDataEntry(id, kType, locked, priority) {}
  // A waiting callback of the animation cache: its function and argument,
  // passed through the entry's callback list.
  struct Waiting {
    ResolveFn fn;
    void* user;
  };
  static void RunWaiting(StreamDataEntry* entry, void* waiting);
};

// Makes these entries the animation cache's source of streamed skeletal
// animations (installed at start-up).
void SkelAnimStr_InstallSource();
