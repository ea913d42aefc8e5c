/*
 * Implements two tables that pick a bucket by key modulo bucket count: one that grows on the
 * engine heap and one packed image that is read where it lies. In the first, inserts and removals
 * relink chains whose heads share a block with the header. In the second, a lookup turns the key
 * into a range of element indices and scans it, trusting offsets that the validity check must have
 * accepted beforehand. The image writer groups elements with the same modulo, so what it lays out
 * is what the lookups expect.
 */
#include "core/sniphash.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "core/snipheap.h"

using host::ArenaRef;

// ---- HashTab ----

namespace {

// Relies on numBuckets being at least 1, which HashTab_New ensures. Key 23 in 7 buckets goes to
// bucket 2.
ArenaRef<HashTabEntry>* BucketOf(const HashTab* table, u32 key) {
  return table->buckets.get() + key % table->numBuckets;
}

}  // namespace

HashTab* HashTab_New(u32 buckets) {
  if (buckets == 0) buckets = 1;  // a key modulo 0 has no bucket
  const u64 bytes = sizeof(HashTab) + static_cast<u64>(buckets) * sizeof(ArenaRef<HashTabEntry>);
  // The size is computed in 64 bits and checked before the cast, so a huge bucket count fails
  // instead of getting a block that is too small.
  if (bytes > UINT32_MAX) return nullptr;
  auto* table = static_cast<HashTab*>(_Mem_Alloc(static_cast<u32>(bytes)));
  if (table == nullptr) return nullptr;
  table->flags = 0;
  table->numBuckets = buckets;
  table->numEntries = 0;
  auto* heads = reinterpret_cast<ArenaRef<HashTabEntry>*>(table + 1);
  // The block is raw memory, so each head has to be constructed before it is used.
  for (u32 b = 0; b < buckets; ++b) new (&heads[b]) ArenaRef<HashTabEntry>();
  table->buckets.set(heads);
  return table;
}

// Affects later inserts only; entries that already share a key stay, and an insert then updates
// the newest of them.
void HashTab_DuplicatesDisable(HashTab* table) { table->flags &= ~HASH_FLAG_DUPLICATES; }

void HashTab_Insert(HashTab* table, u32 key, void* value) {
  ArenaRef<HashTabEntry>* bucket = BucketOf(table, key);
  if (!(table->flags & HASH_FLAG_DUPLICATES)) {
    for (HashTabEntry* e = bucket->get(); e != nullptr; e = e->next.get()) {
      if (e->key == key) {
        // The entry keeps its place in the chain and numEntries does not change. The old value is
        // not freed; it belongs to the caller.
        e->value = value;
        return;
      }
    }
  }
  auto* entry = static_cast<HashTabEntry*>(_Mem_Alloc(sizeof(HashTabEntry)));
  if (entry == nullptr) return;
  // The old head must be saved in the new entry before the bucket is redirected, or the rest of
  // the chain would be lost.
  entry->next = *bucket;
  entry->key = key;
  entry->value = value;
  bucket->set(entry);
  ++table->numEntries;
}

void* HashTab_Find(const HashTab* table, u32 key) {
  for (HashTabEntry* e = BucketOf(table, key)->get(); e != nullptr; e = e->next.get()) {
    if (e->key == key) return e->value;
  }
  return nullptr;
}

void HashTab_Remove(HashTab* table, u32 key) {
  // link is the reference that leads to the current entry, either the bucket head or the previous
  // entry's next, so removing the first entry needs no special case.
  for (ArenaRef<HashTabEntry>* link = BucketOf(table, key); *link; link = &link->get()->next) {
    HashTabEntry* e = link->get();
    if (e->key == key) {
      *link = e->next;
      // Freed only after its next was copied into the link.
      Mem_Free(e);
      --table->numEntries;
      return;
    }
  }
}

void HashTab_Flush(HashTab* table) {
  ArenaRef<HashTabEntry>* heads = table->buckets.get();
  for (u32 b = 0; b < table->numBuckets; ++b) {
    HashTabEntry* e = heads[b].get();
    while (e != nullptr) {
      // Read before the entry is freed. Values are left alone, and the emptied table can be filled
      // again.
      HashTabEntry* next = e->next.get();
      Mem_Free(e);
      e = next;
    }
    heads[b].set(nullptr);
  }
  table->numEntries = 0;
}

void HashTab_Delete(HashTab* table) {
  if (table == nullptr) return;
  // Must precede freeing the table, since the heads that lead to the entries are in the same
  // block.
  HashTab_Flush(table);
  Mem_Free(table);
}

u32 HashTab_NumEntries(const HashTab* table) { return table->numEntries; }

void HashTab_Call(HashTab* table, HashTabCallback fn, void* user) {
  ArenaRef<HashTabEntry>* heads = table->buckets.get();
  for (u32 b = 0; b < table->numBuckets; ++b) {
    HashTabEntry* e = heads[b].get();
    while (e != nullptr) {
      // Entries that fn inserts are visited only if they land in a later bucket; the current
      // bucket gets them at its head, already passed.
      HashTabEntry* next = e->next.get();
      fn(table, e->key, e->value, user);
      e = next;
    }
  }
}

// ---- HashCompact ----

namespace {

const be_u32* BucketStarts(const HashCompact* image) {
  return reinterpret_cast<const be_u32*>(reinterpret_cast<const u8*>(image) + image->bucketOffset);
}

u32 KeyOf(const void* element) { return host::ReadBig<u32>(element); }

// Elements [first, last) of the key's bucket; empty without buckets.
void BucketRange(const HashCompact* image, u32 key, u32* first, u32* last) {
  // With 4 buckets, 10 elements and starts 0, 3, 3, 7, key 6 falls in bucket 2 and gives [3, 7),
  // key 5 gives the empty [3, 3), and key 7 gives [7, 10), closed by the element count.
  const u32 buckets = image->numBuckets;
  const u32 count = image->numElements;
  *first = *last = 0;
  if (buckets == 0) return;
  const u32 b = key % buckets;
  const be_u32* starts = BucketStarts(image);
  *first = starts[b];
  *last = b + 1 < buckets ? starts[b + 1].get() : count;
  if (*last > count) *last = count;
}

}  // namespace

bool HashCompact_IsValid(const void* image, u32 size) {
  // Checked before any header field is read.
  if (image == nullptr || reinterpret_cast<uintptr_t>(image) % 4 != 0 || size < sizeof(HashCompact)) return false;
  const auto* h = static_cast<const HashCompact*>(image);
  const u64 buckets = h->numBuckets;
  const u64 count = h->numElements;
  const u64 elementSize = h->elementSize;
  if (sizeof(HashCompact) + 4 * buckets + elementSize * count > size) return false;
  // An image without elements may carry any element size and offset.
  if (count > 0 && (elementSize < 4 || h->elementOffset + elementSize * count > size)) return false;
  if (buckets > 0) {
    if (h->bucketOffset % 4 != 0 || h->bucketOffset + 4 * buckets > size) return false;
    const be_u32* starts = BucketStarts(h);
    u32 previous = 0;
    for (u64 b = 0; b < buckets; ++b) {
      const u32 start = starts[b];
      // Equal neighbours are allowed and mean an empty bucket. A falling start would give a range
      // whose end lies before its beginning.
      if (start < previous || start > count) return false;
      previous = start;
    }
  }
  return true;
}

u32 HashCompact_Sizeof(const HashCompact* image) {
  return static_cast<u32>(sizeof(HashCompact)) + 4 * image->numBuckets + image->elementSize * image->numElements;
}

u32 HashCompact_Size(const HashCompact* image) { return image->numBuckets; }

u32 HashCompact_NumElements(const HashCompact* image) { return image->numElements; }

void* HashCompact_Element(const HashCompact* image, u32 i) {
  // i is not checked against numElements; the caller keeps it in range.
  const u8* base = reinterpret_cast<const u8*>(image);
  return const_cast<u8*>(base + image->elementOffset + static_cast<u64>(i) * image->elementSize);
}

void* HashCompact_Find(const HashCompact* image, u32 key) {
  u32 first, last;
  BucketRange(image, key, &first, &last);
  for (u32 i = first; i < last; ++i) {
    void* element = HashCompact_Element(image, i);
    // Different keys can share a bucket, so each element's own key is compared.
    if (KeyOf(element) == key) return element;
  }
  return nullptr;
}

int HashCompact_FindAll(const HashCompact* image, u32 key, int max, void** out, u32* indices) {
  u32 first, last;
  BucketRange(image, key, &first, &last);
  int found = 0;
  // A result equal to max does not tell whether more matches follow. The indices count from the
  // image's first element, not from the bucket's.
  for (u32 i = first; i < last && found < max; ++i) {
    void* element = HashCompact_Element(image, i);
    if (KeyOf(element) != key) continue;
    out[found] = element;
    if (indices != nullptr) indices[found] = i;
    ++found;
  }
  return found;
}

void HashCompact_Delete(HashCompact* image) {
  if (image != nullptr) Mem_Free(image);
}

u32 HashCompact_ImageSize(u32 buckets, u32 count, u32 elementSize) {
  const u64 bytes = sizeof(HashCompact) + 4 * static_cast<u64>(buckets) + static_cast<u64>(elementSize) * count;
  return bytes <= UINT32_MAX ? static_cast<u32>(bytes) : 0;
}

u32 HashCompact_Write(void* out, u32 outSize, u32 buckets, const void* elements, u32 count, u32 elementSize) {
  const u32 size = HashCompact_ImageSize(buckets, count, elementSize);
  // All checks come before the first write, so a refused call leaves the buffer untouched.
  if (size == 0 || size > outSize || elementSize < 4 || reinterpret_cast<uintptr_t>(out) % 4 != 0) return 0;
  // The sort below counts in the bucket table and needs it to start at zero; with no elements
  // those zeros are already the right starts.
  std::memset(out, 0, size);
  auto* h = static_cast<HashCompact*>(out);
  h->numBuckets = buckets;
  h->numElements = count;
  h->bucketOffset = static_cast<u32>(sizeof(HashCompact));
  h->elementOffset = static_cast<u32>(sizeof(HashCompact)) + 4 * buckets;
  h->elementSize = elementSize;

  const auto* source = static_cast<const u8*>(elements);
  // HashCompact_Element reads the header, so elementOffset must be set by now.
  u8* target = static_cast<u8*>(HashCompact_Element(h, 0));
  auto* starts = reinterpret_cast<be_u32*>(static_cast<u8*>(out) + h->bucketOffset);
  if (count == 0) return size;
  // Without buckets the elements keep their input order and can be reached by index, though not by
  // key.
  if (buckets == 0) {
    std::memcpy(target, source, static_cast<size_t>(elementSize) * count);
    return size;
  }
  // A counting sort, stable, so each bucket keeps the input order. The bucket
  // table first holds the counts, then each bucket's next free slot, which
  // ends as the start of the bucket after it.
  for (u32 i = 0; i < count; ++i) {
    const u32 b = KeyOf(source + static_cast<size_t>(i) * elementSize) % buckets;
    starts[b] = starts[b] + 1;
  }
  u32 start = 0;
  for (u32 b = 0; b < buckets; ++b) {
    // The count is read before its slot is overwritten: counts 3, 0, 4, 3 become starts 0, 3, 3,
    // 7.
    const u32 n = starts[b];
    starts[b] = start;
    start += n;
  }
  for (u32 i = 0; i < count; ++i) {
    const u8* element = source + static_cast<size_t>(i) * elementSize;
    const u32 b = KeyOf(element) % buckets;
    std::memcpy(target + static_cast<size_t>(starts[b].get()) * elementSize, element, elementSize);
    starts[b] = starts[b] + 1;
  }
  // After the copy each slot holds its bucket's end, such as 3, 3, 7, 10. Moving them up by one
  // restores 0, 3, 3, 7; going from the last bucket down reads each value before it is replaced.
  for (u32 b = buckets; b-- > 0;) starts[b] = b > 0 ? starts[b - 1].get() : 0;
  return size;
}
