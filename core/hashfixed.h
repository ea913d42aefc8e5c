// A chained hash table keyed by 32-bit ids whose nodes come from a pool
// allocated up front: nothing is allocated after creation, and an insert that
// finds every node in use is dropped. Bucket = key % bucket count; new entries
// go to the head of their bucket, so the newest entry of a key is found first.
// Values are untyped pointers supplied by callers.
#pragma once

#include "host/arena.h"
#include "host/types.h"

struct HashFixedNode {
  host::ArenaRef<HashFixedNode> next;
  u32 key;
  void* value;
};

// The node pool: stack slots from `used` upwards hold the free nodes.
struct HashFixedPool {
  u32 numNodes;
  u32 used;
  host::ArenaRef<host::ArenaRef<HashFixedNode>> stack;  // numNodes slots
  host::ArenaRef<HashFixedNode> nodes;                  // numNodes nodes
};

// One block: this header, then the bucket heads.
struct HashFixed {
  u32 flags;  // HASH_FLAG_DUPLICATES (core/sniphash.h)
  u32 numBuckets;
  u32 numEntries;
  host::ArenaRef<host::ArenaRef<HashFixedNode>> buckets;  // directly behind the header
  host::ArenaRef<HashFixedPool> pool;
};

// A table of `buckets` buckets (at least 1) and `nodes` nodes, duplicates off;
// null when there is no memory.
HashFixed* HashFixed_New(u32 buckets, u32 nodes);
void HashFixed_DuplicatesEnable(HashFixed* table);

// With duplicates off an existing entry of the key gets the new value; else a
// pool node goes to the head of the key's bucket. Dropped when the pool is empty.
void HashFixed_Insert(HashFixed* table, u32 key, void* value);
// The newest value with the key, or null.
void* HashFixed_Find(const HashFixed* table, u32 key);
// The values of up to max entries with the key, newest first; returns how many.
u32 HashFixed_FindAll(const HashFixed* table, u32 key, void** out, u32 max);

// Remove the newest entry with the key (and, for RemoveSpecific, the value);
// 1 when one was removed, else 0. Remove1 gives the removed value when value is
// not null.
int HashFixed_Remove(HashFixed* table, u32 key);
int HashFixed_Remove1(HashFixed* table, u32 key, void** value);
int HashFixed_RemoveSpecific(HashFixed* table, u32 key, void* value);

// Gives every node back; HashFixed_Delete also frees the pool and the table.
void HashFixed_Flush(HashFixed* table);
void HashFixed_Delete(HashFixed* table);
u32 HashFixed_NumEntries(const HashFixed* table);

// As HashTab_Call: fn may remove the entry it was given (and no other).
using HashFixedCallback = void (*)(HashFixed* table, u32 key, void* value, void* user);
void HashFixed_Call(HashFixed* table, HashFixedCallback fn, void* user);
