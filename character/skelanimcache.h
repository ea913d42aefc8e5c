// The skeletal-animation cache: characters ask for animations by id and may
// not wait for them. Static animations (type 13 of the loaded datasets) are
// always resident and answered at once; any other id is streamed on demand
// from the global animation stream (character/skelanimstream.h) into one of
// 32 entries, and the caller's callback runs when it arrives.
//
// Entries count their users. A streamed entry that nobody but the cache
// holds goes to the head of the reuse list: still resident and found again
// without a new read, until a new id needs its slot and the one released
// longest ago (the tail) is evicted.
//
// Requests that cannot be served are refused with a message instead of
// being lost: GetAnim returns 0 when all 32 entries are in use, or when the
// 32 records of waiting callbacks are all taken, and the caller then holds
// nothing. Main thread only.
#pragma once

#include "host/types.h"

class SkelAnimStreamRef;
struct SkelAnim;

class SkelAnimCache {
 public:
  static constexpr u32 kBuckets = 251;
  static constexpr int kMaxStatic = 128;
  static constexpr int kMaxStreamed = 32;
  static constexpr int kMaxCallbacks = 32;
  static constexpr unsigned kResolveTag = 42;

  using Callback = void (*)(void* arg, SkelAnim* anim);

  struct PendingCallback {
    Callback fn;
    void* arg;
    PendingCallback* next;
  };

  struct CacheEntry {
    SkelAnimStreamRef* stream;  // null for a static entry
    SkelAnim* anim;             // a static entry's animation
    CacheEntry* prev;           // the reuse list, while idle
    CacheEntry* next;
    PendingCallback* pending;   // most recently queued first
    u32 id;
    u8 idle;                    // on the reuse list
  };

  struct Stats {
    int staticEntries;
    int streamedEntries;
    int idleEntries;
    u32 streamedBytes;  // of the resolved streamed animations
    int pendingCallbacks;
  };

  // Pools, hash and the static animations of the loaded datasets; registers
  // the script function "skelanimcache_printstats". Nothing when created.
  static void Create();
  // Releases every streamed entry and frees the pools. Entries still in use
  // lose their callbacks (with a message): their users must not release them.
  static void Destroy();
  static bool IsCreated();
  // After datasets have come or gone: the static entries are collected anew.
  // Streamed entries stay as they are (their users still hold them); a static
  // animation whose id a streamed entry already serves is left to it.
  static void CollectAnim();

  // Takes a reference on the animation of id for the caller. cb(arg, anim)
  // runs when the animation is there: before GetAnim returns for a static or
  // already streamed one, else on the main thread when it arrives (the most
  // recently queued first). Returns 1, or 0 (logged) when the request was
  // refused and no reference was taken.
  static int GetAnim(int id, Callback cb, void* arg);
  // Gives the caller's reference back; a callback {cb, arg} still waiting is
  // removed first, so it never runs. When only the cache holds the entry it
  // goes to the reuse list, or with freeNow it is freed at once. Static and
  // unknown ids are ignored.
  static void ReleaseAnim(int id, Callback cb, void* arg, int freeNow);

  // The stream entry's resolve callback: runs the waiting callbacks.
  static void AnimResolveCB(SkelAnimStreamRef* entry, void* cacheEntry);

  static Stats GetStats();
  // skelanimcache_printstats(): counts the entries and their bytes; prints
  // nothing and returns nil.
  static void DPrintStats(int nArgs, int retSlot);
};
