/*
 * Lays a keyed array over a big-endian image without copying it, and also builds such images.
 * Reading goes through a small record made by VarArray_NewROM, whose entries and data pointers
 * lead into the image, so the image must outlive the record's use. Lookups by index or key find an
 * entry first and then add its offset to the data area. The writer plans all offsets before it
 * touches the output, and the reader derives the same data area position from the hash image's
 * size and the alignment exponent.
 */
#include "core/vararray.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/snipheap.h"
#include "host/os.h"

namespace {

const VarArrayHeader* HeaderOf(const void* image) { return static_cast<const VarArrayHeader*>(image); }

HashCompact* HashOf(void* image) {
  return reinterpret_cast<HashCompact*>(static_cast<u8*>(image) + sizeof(VarArrayHeader));
}

// Rounds up to a multiple of 1 << alignExp by adding the mask and clearing the low bits. With
// alignExp 5, 132 becomes 163 and then 160. The 64-bit type keeps sums near the 32-bit limit from
// wrapping.
u64 AlignUp(u64 value, u32 alignExp) {
  const u64 mask = (u64{1} << alignExp) - 1;
  return (value + mask) & ~mask;
}

// Offset of the data area from the image start.
u64 DataOffset(const void* image, u32 alignExp) {
  const auto* hash = reinterpret_cast<const HashCompact*>(static_cast<const u8*>(image) + sizeof(VarArrayHeader));
  return AlignUp(sizeof(VarArrayHeader) + static_cast<u64>(HashCompact_Sizeof(hash)), alignExp);
}

const VarArrayEntry* EntryAt(const VarArray* array, u32 i) {
  return static_cast<const VarArrayEntry*>(HashCompact_Element(array->entries, i));
}

void* DataOf(const VarArray* array, const VarArrayEntry* entry, u32* key, u32* aux) {
  if (key != nullptr) *key = entry->key;
  if (aux != nullptr) *aux = entry->aux;
  return array->data + entry->offset;
}

}  // namespace

bool VarArray_IsValidIndex(const void* image, u32 size) {
  // The size test comes before the header is read, and it also keeps the subtraction below from
  // wrapping.
  if (image == nullptr || reinterpret_cast<uintptr_t>(image) % 4 != 0 || size < sizeof(VarArrayHeader)) return false;
  const VarArrayHeader* header = HeaderOf(image);
  if (header->alignExp > VARARRAY_MAX_ALIGN_EXP) return false;
  const auto* hash = reinterpret_cast<const HashCompact*>(static_cast<const u8*>(image) + sizeof(VarArrayHeader));
  if (!HashCompact_IsValid(hash, size - static_cast<u32>(sizeof(VarArrayHeader)))) return false;
  const u32 entries = hash->numElements;
  // EntryAt casts elements straight to VarArrayEntry, so their size and alignment must match that
  // type. An empty table has no entry to read and skips the test.
  if (entries > 0 && (hash->elementSize != sizeof(VarArrayEntry) || hash->elementOffset % 4 != 0)) return false;
  // The header's count becomes the loop limit of the record, so it may not exceed the stored
  // entries; it may be lower. The INT32_MAX limit is there because the record keeps the count as
  // an int.
  return header->numElements <= entries && entries <= INT32_MAX;
}

bool VarArray_IsValidImage(const void* image, u32 size) {
  if (!VarArray_IsValidIndex(image, size)) return false;
  const u64 dataOffset = DataOffset(image, HeaderOf(image)->alignExp);
  // Aligning can push the data area past the end of a buffer that holds the whole index.
  if (dataOffset > size) return false;
  const auto* hash = reinterpret_cast<const HashCompact*>(static_cast<const u8*>(image) + sizeof(VarArrayHeader));
  // The bucket and entry tables must lie in the index, before the data area:
  // records are fixed up in place, and a record over the index would change
  // the entries of records not yet visited.
  const u64 indexSize = HashCompact_Sizeof(hash);
  if (u64{hash->bucketOffset} + 4 * u64{hash->numBuckets} > indexSize ||
      u64{hash->elementOffset} + u64{hash->elementSize} * hash->numElements > indexSize) {
    return false;
  }
  for (u32 i = 0; i < hash->numElements; ++i) {
    const auto* entry = static_cast<const VarArrayEntry*>(HashCompact_Element(hash, i));
    // An offset equal to the end passes: VarArray_WriteImage gives an empty last element such an
    // offset when no padding follows the previous data.
    if (dataOffset + entry->offset > size) return false;
  }
  return true;
}

// On either null return after the image test the image has not been taken over, so the caller
// still has to free it, even with ownsImage set.
VarArray* VarArray_NewROM(void* image, int ownsImage) {
  if (image == nullptr) return nullptr;
  const VarArrayHeader* header = HeaderOf(image);
  if (header->alignExp > VARARRAY_MAX_ALIGN_EXP) {
    OSReport("VarArray_NewROM: image with data alignment 1 << %u refused\n", header->alignExp.get());
    return nullptr;
  }
  auto* array = static_cast<VarArray*>(_Mem_Alloc(sizeof(VarArray)));
  if (array == nullptr) return nullptr;
  array->type = static_cast<int>(header->type.get());
  array->flags = VARARRAY_FLAG_ROM | VARARRAY_FLAG_HASHED | (ownsImage ? VARARRAY_FLAG_OWNS : 0);
  // This is the header's count, not the hash image's. VarArray_Element, VarArray_FindNext and
  // VarArray_Call stop at it, while the hash lookups search through the entry table itself.
  array->count = static_cast<int>(header->numElements.get());
  array->capacity = array->count;
  array->kept = header->kept;
  array->conversionId = header->conversionId;
  array->alignExp = static_cast<int>(header->alignExp.get());
  array->entries = HashOf(image);
  array->data = static_cast<u8*>(image) + DataOffset(image, header->alignExp);
  array->image = image;
  return array;
}

void VarArray_Delete(VarArray* array) {
  if (array == nullptr) return;
  // Flushing comes first because the record holds the only flags and pointer that tell whether the
  // image has to be freed.
  VarArray_Flush(array);
  Mem_Free(array);
}

// The record itself survives and acts as an empty array: count 0 stops the index walks, and the
// null entries pointer stops the hash lookups. With image cleared, a second flush frees nothing.
void VarArray_Flush(VarArray* array) {
  if ((array->flags & VARARRAY_FLAG_ROM) && (array->flags & VARARRAY_FLAG_OWNS) && array->image != nullptr) {
    Mem_Free(array->image);
  }
  array->data = nullptr;
  array->image = nullptr;
  array->entries = nullptr;
  array->count = 0;
  array->capacity = 0;
}

int VarArray_NumElements(const VarArray* array) { return array->count; }

u32 VarArray_ConvertionID(const void* image) { return HeaderOf(image)->conversionId; }

void* VarArray_Element(VarArray* array, int i, u32* key, u32* aux) {
  if (i < 0 || i >= array->count) return nullptr;
  return DataOf(array, EntryAt(array, static_cast<u32>(i)), key, aux);
}

void* VarArray_Find(VarArray* array, u32 key, u32* aux) {
  if (array->entries == nullptr) return nullptr;
  const auto* entry = static_cast<const VarArrayEntry*>(HashCompact_Find(array->entries, key));
  return entry != nullptr ? DataOf(array, entry, nullptr, aux) : nullptr;
}

// Scans linearly instead of using the hash, so that duplicates come in index order. With keys 7,
// 9, 7 and *index 0, a search for 7 gives element 0 and sets *index to 1, then gives element 2 and
// sets it to 3, then returns null.
void* VarArray_FindNext(VarArray* array, int* index, u32 key, u32* aux) {
  for (int i = *index < 0 ? 0 : *index; i < array->count; ++i) {
    const VarArrayEntry* entry = EntryAt(array, static_cast<u32>(i));
    if (entry->key != key) continue;
    *index = i + 1;
    return DataOf(array, entry, nullptr, aux);
  }
  *index = array->count;
  return nullptr;
}

int VarArray_FindAll(VarArray* array, u32 key, int max, void** out, u32* indices) {
  if (array->entries == nullptr) return 0;
  const int found = HashCompact_FindAll(array->entries, key, max, out, indices);
  // The hash lookup leaves entry pointers in out; each is replaced in place by the pointer to its
  // data.
  for (int k = 0; k < found; ++k) out[k] = DataOf(array, static_cast<const VarArrayEntry*>(out[k]), nullptr, nullptr);
  return found;
}

void VarArray_Call(VarArray* array, VarArrayCallback fn, void* user) {
  for (int i = 0; i < array->count; ++i) {
    const VarArrayEntry* entry = EntryAt(array, static_cast<u32>(i));
    if (fn(array->data + entry->offset, entry->key, entry->aux, user) == 0) return;
  }
}

// ---- Writing images ----

namespace {

// The data area's offset from the image start, and each item's data offset
// from the data area; false when over 32 bits.
bool PlanImage(const VarArrayImageLayout& layout, const VarArrayImageItem* items, u32 count, u64* dataOffset,
               u64* total, std::vector<u32>* offsets) {
  if (layout.alignExp > VARARRAY_MAX_ALIGN_EXP) return false;
  const u32 hashSize = HashCompact_ImageSize(layout.buckets, count, sizeof(VarArrayEntry));
  if (hashSize == 0) return false;
  *dataOffset = AlignUp(sizeof(VarArrayHeader) + static_cast<u64>(hashSize), layout.alignExp);
  u64 cursor = 0;
  for (u32 i = 0; i < count; ++i) {
    // The cursor counts from the data area, which is itself aligned, so each element is aligned
    // from the image start too. With alignExp 2, sizes 5 and 3 get offsets 0 and 8, and the area
    // ends at 11.
    cursor = AlignUp(cursor, layout.alignExp);
    // VarArray_ImageSize needs only the total and passes null here.
    if (offsets != nullptr) offsets->push_back(static_cast<u32>(cursor));
    cursor += items[i].size;
    // Testing after each item means a cursor too big for the 32-bit cast above makes the whole
    // plan fail, so no cut-off offset is used.
    if (*dataOffset + cursor > UINT32_MAX) return false;
  }
  *total = *dataOffset + cursor;
  return *total <= UINT32_MAX;
}

}  // namespace

u32 VarArray_ImageSize(const VarArrayImageLayout& layout, const VarArrayImageItem* items, u32 count) {
  u64 dataOffset, total;
  return PlanImage(layout, items, count, &dataOffset, &total, nullptr) ? static_cast<u32>(total) : 0;
}

u32 VarArray_WriteImage(void* out, u32 outSize, const VarArrayImageLayout& layout, const VarArrayImageItem* items,
                        u32 count) {
  u64 dataOffset, total;
  std::vector<u32> offsets;
  if (!PlanImage(layout, items, count, &dataOffset, &total, &offsets) || total > outSize ||
      reinterpret_cast<uintptr_t>(out) % 4 != 0) {
    return 0;
  }
  auto* image = static_cast<u8*>(out);
  // Clears the gaps between elements and the unused header word, so equal input gives equal bytes
  // there.
  std::memset(image, 0, static_cast<size_t>(total));

  auto* header = static_cast<VarArrayHeader*>(out);
  header->magic = layout.magic;
  header->numElements = count;
  header->alignExp = layout.alignExp;
  header->kept = layout.kept;
  header->type = layout.type;
  header->conversionId = layout.conversionId;
  // Ends with the hash image, before the padding that leads to the data area.
  header->indexSize = static_cast<u32>(sizeof(VarArrayHeader)) +
                      HashCompact_ImageSize(layout.buckets, count, sizeof(VarArrayEntry));

  std::vector<VarArrayEntry> entries(count);
  for (u32 i = 0; i < count; ++i) {
    entries[i].key = items[i].key;
    entries[i].aux = items[i].aux;
    // The offset travels inside the entry, so the data can stay in item order while the hash image
    // orders entries by bucket.
    entries[i].offset = offsets[i];
    if (items[i].size > 0) std::memcpy(image + dataOffset + offsets[i], items[i].data, items[i].size);
  }
  HashCompact_Write(image + sizeof(VarArrayHeader), static_cast<u32>(total - sizeof(VarArrayHeader)), layout.buckets,
                    entries.data(), count, sizeof(VarArrayEntry));
  return static_cast<u32>(total);
}
