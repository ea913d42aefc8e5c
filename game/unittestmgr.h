// The registry of game roots. A game root is a named top-level object that the
// game root job drives frame by frame through its virtual operations; every
// root enters the registry when it is constructed and leaves it when it is
// destroyed. The job finds the root it runs by name here, and its developer
// list shows and picks from the same entries.
//
// Invariant: entries 0 to gnUnittests - 1 are the live roots, without gaps.
// At most kMaxUnittests roots are registered: a root constructed when the
// registry is full stays out of it (and says so in the log).
#pragma once

#include "host/types.h"

struct CamGame;

class UnittestRoot {
 public:
  static constexpr u32 kNameBytes = 128;  // names hold at most 127 characters

  // Named "noname" and appended to the registry.
  UnittestRoot();
  // Leaves the registry: the last entry moves into its slot (the next sort
  // puts the order right again).
  virtual ~UnittestRoot();

  UnittestRoot(const UnittestRoot&) = delete;
  UnittestRoot& operator=(const UnittestRoot&) = delete;

  // Builds the root; returns the root that the caller drives from then on.
  virtual UnittestRoot* Create() = 0;
  virtual void Destroy() = 0;
  virtual void Update(float dt) = 0;
  virtual void Render() = 0;
  // The camera the frame is drawn with; null for the scene's own.
  virtual CamGame* GetCamera();
  // Non-zero when the root has finished and the caller is to destroy it.
  virtual int IsDone();

  // Null stores "noname". A name longer than 127 characters is refused (the
  // old name stays, and the log says so): false.
  bool SetName(const char* name);
  const char* Name() const { return mName; }

 private:
  char mName[kNameBytes];
};

constexpr u32 kMaxUnittests = 32;
extern UnittestRoot* gapUnittests[kMaxUnittests];
extern u32 gnUnittests;

// Sorting order of arrays of root pointers: byte-wise by name, so ascending
// and case-sensitive ("A" before "a").
int UnittestRoot_Cmp(const void* a, const void* b);
void UnittestMgr_Sort();
u32 UnittestMgr_NumEntries();
// The root at index; null when the index is not below the count.
UnittestRoot* UnittestMgr_Entry(u32 index);
// The first root, in registry order, whose name contains `name` ignoring
// case; its index goes through `index` when that is not null. Null (index
// untouched) when none matches, and for a null name or one of 512 characters
// or more.
UnittestRoot* UnittestMgr_FindName(const char* name, u32* index);
