// A streamed skeletal animation as the animation cache holds it: world
// streaming's entry of stream type 7, reference-counted, whose animation
// arrives some frames after it was asked for. World streaming installs where
// these entries come from at start-up (it lies above this library); until its
// skeletal-animation entries exist no source is installed and the cache gets
// no streamed animation.
#pragma once

#include "host/types.h"

struct SkelAnim;

class SkelAnimStreamRef {
 public:
  using ResolveFn = void (*)(SkelAnimStreamRef* entry, void* user);

  // The animation once the entry has resolved, else null. A record that
  // failed its checks resolves to an animation without bones.
  virtual SkelAnim* GetSkelAnim() = 0;
  virtual bool IsResolved() = 0;
  virtual int GetRefCount() = 0;
  virtual void AddRef() = 0;
  // Drops one reference; the last one deletes the entry.
  virtual void Release() = 0;
  // fn(entry, user) runs on the main thread when the entry resolves; tag
  // names it for DeleteResolveCallback.
  virtual void AddResolveCallback(ResolveFn fn, void* user, unsigned tag) = 0;
  virtual void DeleteResolveCallback(unsigned tag) = 0;

 protected:
  ~SkelAnimStreamRef() = default;
};

// The entry of an animation id with one more reference (a new entry asks
// for its data); null only when there is no memory.
using SkelAnimStreamSource = SkelAnimStreamRef* (*)(u32 id, int locked, unsigned priority);
void SkelAnimStream_SetSource(SkelAnimStreamSource source);
// The entry from the installed source; null while none is installed.
SkelAnimStreamRef* SkelAnimStream_Create(u32 id, int locked, unsigned priority);
