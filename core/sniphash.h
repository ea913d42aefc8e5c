// Hash tables keyed by 32-bit ids (usually name ids); bucket = key % bucket
// count, unsigned. Values are untyped pointers supplied by callers; a stored
// value of 0 cannot be told from a missing key by the finds.
//
// HashTab: chained, one heap allocation per entry; new entries go to the head
// of their bucket, so the newest entry of a key is found first.
//
// HashCompact: a read-only big-endian image inside loaded data whose elements
// are grouped by bucket; used in place. Validate an image with
// HashCompact_IsValid before using it.
#pragma once

#include <cstddef>

#include "host/arena.h"
#include "host/bigendian.h"
#include "host/types.h"

// ---- HashTab ----

constexpr u32 HASH_FLAG_DUPLICATES = 1;  // several entries may share a key

struct HashTabEntry {
  host::ArenaRef<HashTabEntry> next;
  u32 key;
  void* value;
};

// One block: this header, then the bucket heads.
struct HashTab {
  u32 flags;       // HASH_FLAG_DUPLICATES
  u32 numBuckets;
  u32 numEntries;
  host::ArenaRef<host::ArenaRef<HashTabEntry>> buckets;  // directly behind the header
};

// A table with `buckets` empty buckets (at least 1), duplicates off; null when
// there is no memory.
HashTab* HashTab_New(u32 buckets);
void HashTab_DuplicatesDisable(HashTab* table);

// With duplicates off an existing entry of the key gets the new value; else a
// new entry goes to the head of the key's bucket. Dropped when no memory.
void HashTab_Insert(HashTab* table, u32 key, void* value);
// The value of the newest entry with the key, or null.
void* HashTab_Find(const HashTab* table, u32 key);
// Removes and frees the newest entry with the key; nothing when absent.
void HashTab_Remove(HashTab* table, u32 key);
// Frees every entry; HashTab_Delete also frees the table.
void HashTab_Flush(HashTab* table);
void HashTab_Delete(HashTab* table);
u32 HashTab_NumEntries(const HashTab* table);

// Calls fn for every entry, bucket by bucket from bucket 0 and from the head of
// each bucket. The next entry is taken before fn runs, so fn may remove the
// entry it was given (and no other).
using HashTabCallback = void (*)(HashTab* table, u32 key, void* value, void* user);
void HashTab_Call(HashTab* table, HashTabCallback fn, void* user);

// ---- HashCompact ----

// The image header; B u32 bucket starts at bucketOffset, N elements of E bytes
// at elementOffset, grouped by bucket in bucket order. The first word of an
// element is its key. Bucket b holds elements start[b] up to start[b + 1] (N for
// the last bucket).
struct HashCompact {
  be_u32 numBuckets;     // B
  be_u32 numElements;    // N
  be_u32 bucketOffset;   // from the image start
  be_u32 elementOffset;  // from the image start
  be_u32 elementSize;    // E
  be_u32 unused[3];
};

static_assert(sizeof(HashCompact) == 32);
static_assert(offsetof(HashCompact, numBuckets) == 0 && offsetof(HashCompact, numElements) == 4 &&
              offsetof(HashCompact, bucketOffset) == 8 && offsetof(HashCompact, elementOffset) == 12 &&
              offsetof(HashCompact, elementSize) == 16);

// True when an image of `size` bytes can be used: 4-byte aligned, header,
// bucket table and elements inside the buffer (and 32 + 4B + E × N bytes no
// more than size), bucket starts non-decreasing and at most N, elements of at
// least 4 bytes.
bool HashCompact_IsValid(const void* image, u32 size);

// 32 + 4 × B + E × N.
u32 HashCompact_Sizeof(const HashCompact* image);
u32 HashCompact_Size(const HashCompact* image);  // B
u32 HashCompact_NumElements(const HashCompact* image);
void* HashCompact_Element(const HashCompact* image, u32 i);

// The first element of the key's bucket whose key matches, or null (always
// null with no buckets).
void* HashCompact_Find(const HashCompact* image, u32 key);
// Up to max matching elements of the key's bucket, in order, into out, and
// their indices into `indices` when it is not null; returns how many.
int HashCompact_FindAll(const HashCompact* image, u32 key, int max, void** out, u32* indices);
// Frees an image that was allocated from a heap.
void HashCompact_Delete(HashCompact* image);

// Writing images (disc builder, test fixtures). The bytes an image of `count`
// elements of `elementSize` bytes over `buckets` buckets takes; 0 when that
// does not fit in 32 bits.
u32 HashCompact_ImageSize(u32 buckets, u32 count, u32 elementSize);
// Lays out an image at out (4-byte aligned, outSize bytes): header at 0, bucket
// table at 32, then the elements grouped by bucket, each bucket keeping the
// order of `elements` (count elements of elementSize >= 4 bytes, each starting
// with its big-endian key). Returns the image size, or 0 when it does not fit.
u32 HashCompact_Write(void* out, u32 outSize, u32 buckets, const void* elements, u32 count, u32 elementSize);
