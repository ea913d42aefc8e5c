/*
 * Keeps elements as raw bytes in one block that is replaced whenever it must get larger. Add calls
 * Grow when count reaches capacity, and Grow moves the contents and frees the old block, so
 * addresses obtained from Element go stale. Elements are moved with memcpy and qsort, so they must
 * be plain data.
 */
#include "core/dynarray.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/snipheap.h"

namespace {

constexpr int kGrowStep = 10;

// No bounds check: Add uses it for the slot just past the last element. Widening before the
// multiplication keeps large offsets from overflowing int.
u8* ElementAt(const DynArray* array, int i) {
  return array->data + static_cast<size_t>(i) * static_cast<size_t>(array->elementSize);
}

}  // namespace

DynArray* DynArray_New(int elementSize) {
  if (elementSize < 0) return nullptr;
  auto* array = static_cast<DynArray*>(_Mem_Alloc(sizeof(DynArray)));
  if (array == nullptr) return nullptr;
  array->elementSize = elementSize;
  array->capacity = 0;
  array->count = 0;
  array->data = nullptr;
  return array;
}

void DynArray_Delete(DynArray* array) {
  if (array == nullptr) return;
  DynArray_Flush(array);
  Mem_Free(array);
}

void DynArray_Flush(DynArray* array) {
  if (array->data != nullptr) Mem_Free(array->data);
  array->data = nullptr;
  array->capacity = 0;
  array->count = 0;
}

void DynArray_Empty(DynArray* array) { array->count = 0; }

int DynArray_NumElements(const DynArray* array) { return array->count; }

void* DynArray_Element(const DynArray* array, int i) {
  if (i < 0 || i >= array->count) return nullptr;
  return ElementAt(array, i);
}

int DynArray_Grow(DynArray* array, int n) {
  if (n < 1) return 0;
  const u64 capacity = static_cast<u64>(array->capacity) + static_cast<u64>(n);
  const u64 bytes = capacity * static_cast<u64>(array->elementSize);
  // The sums are done in 64 bits so that this test sees the true totals before they are narrowed.
  if (capacity > INT32_MAX || bytes > UINT32_MAX) return 0;
  auto* data = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(bytes), ALIGN_16));
  if (data == nullptr) return 0;
  if (array->data != nullptr) {
    std::memcpy(data, array->data, static_cast<size_t>(array->count) * static_cast<size_t>(array->elementSize));
    Mem_Free(array->data);
  }
  array->data = data;
  array->capacity = static_cast<int>(capacity);
  return 1;
}

int DynArray_Add(DynArray* array, const void* element) {
  // An empty array gets room for 10 here, and the eleventh element raises it to 20. The element
  // must not lie in this array's storage, which Grow frees before the copy.
  if (array->count >= array->capacity && !DynArray_Grow(array, kGrowStep)) return 0;
  std::memcpy(ElementAt(array, array->count), element, static_cast<size_t>(array->elementSize));
  ++array->count;
  return 1;
}

void DynArray_Remove(DynArray* array, int i) {
  if (i < 0 || i >= array->count) return;
  const int last = array->count - 1;
  // With 5 elements, removing 1 puts element 4 in slot 1, so a forward loop must look at the same
  // index again.
  if (i != last) std::memcpy(ElementAt(array, i), ElementAt(array, last), static_cast<size_t>(array->elementSize));
  array->count = last;
}

void DynArray_Sort(DynArray* array, int (*compare)(const void*, const void*)) {
  if (array->count == 0) return;
  std::qsort(array->data, static_cast<size_t>(array->count), static_cast<size_t>(array->elementSize), compare);
}
