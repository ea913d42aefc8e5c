#include "core/dataset.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/snipheap.h"
#include "host/bigendian.h"
#include "host/os.h"

Dataset* Dataset_New() {
  auto* dataset = static_cast<Dataset*>(_Mem_Alloc(sizeof(Dataset)));
  if (dataset != nullptr) std::memset(dataset, 0, sizeof *dataset);
  return dataset;
}

namespace {

// Records are read as structs of 32-bit fields.
constexpr u32 kRecordAlign = 4;

// Where one type array lies in the image, as offsets from its start: its
// header and index run from start to dataStart, its records from dataStart
// to end (the next array's start, or the end of the image).
struct ArraySpan {
  u32 start;
  u32 dataStart;
  u32 end;
};

u32 OffsetIn(const void* image, const void* p) {
  return static_cast<u32>(static_cast<const u8*>(p) - static_cast<const u8*>(image));
}

// The span of each element of the top array: each ends where the next one
// (in image order) starts. The fix-ups write into records in place, so an
// array's index must end before the next array starts, and every record must
// start, aligned, inside its own array's data; else a fix-up could overwrite
// another array's index. False, with a message, when that does not hold.
bool LayOutArrays(VarArray* top, u32 size, const char* name, ArraySpan* spans) {
  const int count = VarArray_NumElements(top);
  const u32 topData = OffsetIn(top->image, top->data);
  for (int i = 0; i < count; ++i) {
    const u32 start = OffsetIn(top->image, VarArray_Element(top, i, nullptr, nullptr));
    u32 end = size;
    for (int k = 0; k < count; ++k) {
      const u32 other = OffsetIn(top->image, VarArray_Element(top, k, nullptr, nullptr));
      if (other > start && other < end) end = other;
    }
    if (start < topData || start % kRecordAlign != 0) {
      OSReport("Dataset: %s: element %d lies inside the top index or is misaligned; refused\n", name, i);
      return false;
    }
    spans[i] = ArraySpan{start, start, end};
  }
  return true;
}

// Every entry of the index counts, not only the first numElements: lookups
// by key can reach any of them.
bool RecordsInside(VarArray* array, const ArraySpan& span, const char* name, int element) {
  for (u32 r = 0; r < array->entries->numElements; ++r) {
    const auto* entry = static_cast<const VarArrayEntry*>(HashCompact_Element(array->entries, r));
    const u64 at = u64{span.dataStart} + entry->offset;
    if (at < span.dataStart || at > span.end || at % kRecordAlign != 0) {
      OSReport("Dataset: %s: record %u of element %d lies outside its array or is misaligned; refused\n", name, r,
               element);
      return false;
    }
  }
  return true;
}

// The distinct record starts of an array, ascending, from the image's start
// (heap block; null when there is no memory).
u32* SortedRecordStarts(const VarArray* array, const u8* image, u32* count) {
  const u32 n = array->entries->numElements;
  auto* starts = static_cast<u32*>(_Mem_Alloc(4 * (n > 0 ? n : 1)));
  if (starts == nullptr) return nullptr;
  const u32 dataStart = OffsetIn(image, array->data);
  for (u32 r = 0; r < n; ++r) {
    starts[r] = dataStart + static_cast<const VarArrayEntry*>(HashCompact_Element(array->entries, r))->offset;
  }
  std::sort(starts, starts + n);
  *count = static_cast<u32>(std::unique(starts, starts + n) - starts);
  return starts;
}

void FreeRecordStarts(Dataset* dataset) {
  for (u32*& starts : dataset->recordStarts) {
    if (starts != nullptr) Mem_Free(starts);
    starts = nullptr;
  }
  for (u8*& refused : dataset->refused) {
    if (refused != nullptr) Mem_Free(refused);
    refused = nullptr;
  }
}

// The refused mark of the record starting at p among the type's records, or
// null when no record of the type starts there.
u8* RefusedMark(const Dataset* dataset, int type, const void* p) {
  if (dataset == nullptr || dataset->top == nullptr || type < 0 || type >= DATASET_NUM_TYPES) return nullptr;
  const u32* starts = dataset->recordStarts[type];
  if (starts == nullptr || dataset->refused[type] == nullptr) return nullptr;
  const auto* image = static_cast<const u8*>(dataset->top->image);
  const auto* at = static_cast<const u8*>(p);
  if (at < image || at >= image + dataset->imageSize) return nullptr;
  const u32 offset = static_cast<u32>(at - image);
  const u32* end = starts + dataset->numRecordStarts[type];
  const u32* found = std::lower_bound(starts, end, offset);
  return found != end && *found == offset ? dataset->refused[type] + (found - starts) : nullptr;
}

bool IsRefused(const Dataset* dataset, int type, const void* record) {
  const u8* mark = RefusedMark(dataset, type, record);
  return mark != nullptr && *mark != 0;
}

}  // namespace

int Dataset_NewROM(Dataset* dataset, void* image, u32 size, const char* name) {
  std::snprintf(dataset->name, sizeof dataset->name, "%s", name != nullptr ? name : "");
  if (!Data_isDataset(image, size) || !VarArray_IsValidImage(image, size)) {
    OSReport("Dataset: %s is not a usable dataset image; refused\n", dataset->name);
    return 0;
  }
  VarArray* top = VarArray_NewROM(image, 0);
  if (top == nullptr) return 0;

  const int count = VarArray_NumElements(top);
  auto* spans = count > 0 ? static_cast<ArraySpan*>(_Mem_Alloc(sizeof(ArraySpan) * static_cast<u32>(count))) : nullptr;
  VarArray* byType[DATASET_NUM_TYPES] = {};
  u32 arrayEnd[DATASET_NUM_TYPES] = {};
  bool refused = (count > 0 && spans == nullptr) || (count > 0 && !LayOutArrays(top, size, dataset->name, spans));
  for (int i = 0; i < count && !refused; ++i) {
    auto* element = static_cast<u8*>(VarArray_Element(top, i, nullptr, nullptr));
    ArraySpan& span = spans[i];
    if (!VarArray_IsValidImage(element, span.end - span.start)) {
      OSReport("Dataset: %s: element %d is not a usable type array inside its span; refused\n", dataset->name, i);
      refused = true;
      break;
    }
    const u32 type = static_cast<const VarArrayHeader*>(static_cast<void*>(element))->type;
    if (type >= DATASET_NUM_TYPES) {
      OSReport("Dataset: %s: element %d has type %u (the types end at %d); left out\n", dataset->name, i, type,
               DATASET_NUM_TYPES - 1);
      continue;
    }
    VarArray* array = VarArray_NewROM(element, 0);
    if (array == nullptr) {
      refused = true;  // no memory (reported by the heap)
      break;
    }
    span.dataStart = span.start + OffsetIn(element, array->data);
    if (!RecordsInside(array, span, dataset->name, i)) {
      VarArray_Delete(array);
      refused = true;
      break;
    }
    if (byType[type] != nullptr) {
      // A later array of a type replaces the earlier one.
      OSReport("Dataset: %s: a second array of type %u replaces the first\n", dataset->name, type);
      VarArray_Delete(byType[type]);
    }
    byType[type] = array;
    arrayEnd[type] = span.end;
  }
  if (spans != nullptr) Mem_Free(spans);
  if (refused) {
    for (VarArray* array : byType) VarArray_Delete(array);
    VarArray_Delete(top);
    return 0;
  }

  for (int type = 0; type < DATASET_NUM_TYPES && !refused; ++type) {
    if (byType[type] == nullptr) continue;
    dataset->recordStarts[type] = SortedRecordStarts(byType[type], static_cast<const u8*>(image),
                                                     &dataset->numRecordStarts[type]);
    const u32 marks = dataset->numRecordStarts[type] > 0 ? dataset->numRecordStarts[type] : 1;
    dataset->refused[type] = static_cast<u8*>(_Mem_Alloc(marks));
    if (dataset->refused[type] != nullptr) std::memset(dataset->refused[type], 0, marks);
    // No memory: reported by the heap.
    refused = dataset->recordStarts[type] == nullptr || dataset->refused[type] == nullptr;
  }
  if (refused) {
    FreeRecordStarts(dataset);
    for (VarArray* array : byType) VarArray_Delete(array);
    VarArray_Delete(top);
    return 0;
  }

  // The dataset takes the image: the top array frees it when deleted.
  top->flags |= VARARRAY_FLAG_OWNS;
  dataset->top = top;
  std::memcpy(dataset->byType, byType, sizeof byType);
  std::memcpy(dataset->arrayEnd, arrayEnd, sizeof arrayEnd);
  dataset->imageSize = size;
  return 1;
}

void Dataset_Delete(Dataset* dataset) {
  if (dataset == nullptr) return;
  Node_Remove(&dataset->link);
  FreeRecordStarts(dataset);
  for (VarArray*& array : dataset->byType) {
    VarArray_Delete(array);
    array = nullptr;
  }
  VarArray_Delete(dataset->top);
  Mem_Free(dataset);
}

void* Dataset_Find(Dataset* dataset, int type, u32 key) {
  VarArray* array = Dataset_Type(dataset, type);
  if (array == nullptr) return nullptr;
  void* found = VarArray_Find(array, key, nullptr);
  if (found == nullptr || !IsRefused(dataset, type, found)) return found;
  // The first of that key was refused: a later one of the same key may serve.
  void* usable = nullptr;
  return Dataset_FindAll(dataset, type, key, 1, &usable) == 1 ? usable : nullptr;
}

int Dataset_FindAll(Dataset* dataset, int type, u32 key, int max, void** out) {
  VarArray* array = Dataset_Type(dataset, type);
  if (array == nullptr || max <= 0) return 0;
  int kept = 0;
  int skipped = 0;
  // Refused records take places in the array's answer: ask again for more
  // until the answer holds max usable ones or all there are.
  for (;;) {
    const int want = max + skipped;
    void* stack[64];
    void** all = want <= 64 ? stack : static_cast<void**>(_Mem_Alloc(sizeof(void*) * static_cast<u32>(want)));
    if (all == nullptr) return 0;
    const int count = VarArray_FindAll(array, key, want, all, nullptr);
    kept = 0;
    skipped = 0;
    for (int i = 0; i < count; ++i) {
      if (IsRefused(dataset, type, all[i])) {
        ++skipped;
      } else if (kept < max) {
        out[kept++] = all[i];
      }
    }
    if (all != stack) Mem_Free(all);
    if (kept == max || count < want) return kept;
  }
}

void Dataset_RefuseRecord(Dataset* dataset, int type, const void* record) {
  if (u8* mark = RefusedMark(dataset, type, record)) *mark = 1;
}

bool Dataset_IsRefused(const Dataset* dataset, int type, const void* record) {
  return IsRefused(dataset, type, record);
}

void* Dataset_GetICS(Dataset* dataset, u32 key) { return Dataset_Find(dataset, DATASET_ICS, key); }

void* Dataset_GetMesh3d(Dataset* dataset, u32 key) { return Dataset_Find(dataset, DATASET_MESH3D, key); }

VarArray* Dataset_Type(Dataset* dataset, int type) {
  if (dataset == nullptr || type < 0 || type >= DATASET_NUM_TYPES) return nullptr;
  return dataset->byType[type];
}

u32 Dataset_BytesAfter(const Dataset* dataset, const void* p) {
  if (dataset == nullptr || dataset->top == nullptr) return 0;
  const auto* image = static_cast<const u8*>(dataset->top->image);
  const auto* at = static_cast<const u8*>(p);
  for (int type = 0; type < DATASET_NUM_TYPES; ++type) {
    const VarArray* array = dataset->byType[type];
    if (array == nullptr) continue;
    const u8* end = image + dataset->arrayEnd[type];
    if (at < array->data || at > end) continue;
    // The next record of the array bounds this one.
    const u32 offset = static_cast<u32>(at - image);
    const u32* starts = dataset->recordStarts[type];
    const u32* next = std::upper_bound(starts, starts + dataset->numRecordStarts[type], offset);
    if (next != starts + dataset->numRecordStarts[type]) end = std::min(end, image + *next);
    return static_cast<u32>(end - at);
  }
  return 0;
}

bool Data_isDataset(const void* image, u32 size) {
  return image != nullptr && size >= 4 && host::ReadBig<u32>(image) == DATASET_MAGIC;
}

void Dataset_GenName(char* out, u32 outSize, const char* a, const char* b, const char* c) {
  if (outSize == 0) return;
  std::snprintf(out, outSize, "%s%s%s", a ? a : "", b ? b : "", c ? c : "");
}
