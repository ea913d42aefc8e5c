#include "core/dataset.h"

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

// Records are runs of 32-bit words used in place, so each must start on a
// 4-byte boundary.
bool RecordsAligned(VarArray* array) {
  for (int i = 0; i < VarArray_NumElements(array); ++i) {
    if (reinterpret_cast<uintptr_t>(VarArray_Element(array, i, nullptr, nullptr)) % 4 != 0) return false;
  }
  return true;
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

  VarArray* byType[DATASET_NUM_TYPES] = {};
  const u8* end = static_cast<const u8*>(image) + size;
  bool refused = false;
  for (int i = 0; i < VarArray_NumElements(top) && !refused; ++i) {
    u32 key = 0;
    auto* element = static_cast<u8*>(VarArray_Element(top, i, &key, nullptr));
    const u32 room = static_cast<u32>(end - element);
    if (!VarArray_IsValidImage(element, room)) {
      OSReport("Dataset: %s: element %d is not a usable type array; refused\n", dataset->name, i);
      refused = true;
      break;
    }
    const u32 type = static_cast<const VarArrayHeader*>(static_cast<void*>(element))->type;
    if (type >= DATASET_NUM_TYPES) {
      OSReport("Dataset: %s: element %d has type %u (the types end at %d); left out\n", dataset->name, i, type,
               DATASET_NUM_TYPES - 1);
      continue;
    }
    if (byType[type] != nullptr) {
      OSReport("Dataset: %s: a second array of type %u; left out\n", dataset->name, type);
      continue;
    }
    VarArray* array = VarArray_NewROM(element, 0);
    if (array == nullptr) {
      refused = true;  // no memory (reported by the heap)
    } else if (!RecordsAligned(array)) {
      OSReport("Dataset: %s: a record of type %u is not on a 4-byte boundary; the type is left out\n",
               dataset->name, type);
      VarArray_Delete(array);
    } else {
      byType[type] = array;
    }
  }
  if (refused) {
    for (VarArray* array : byType) VarArray_Delete(array);
    VarArray_Delete(top);
    return 0;
  }

  // The dataset takes the image: the top array frees it when deleted.
  top->flags |= VARARRAY_FLAG_OWNS;
  dataset->top = top;
  std::memcpy(dataset->byType, byType, sizeof byType);
  dataset->imageSize = size;
  return 1;
}

void Dataset_Delete(Dataset* dataset) {
  if (dataset == nullptr) return;
  Node_Remove(&dataset->link);
  for (VarArray*& array : dataset->byType) {
    VarArray_Delete(array);
    array = nullptr;
  }
  VarArray_Delete(dataset->top);
  Mem_Free(dataset);
}

void* Dataset_Find(Dataset* dataset, int type, u32 key) {
  VarArray* array = Dataset_Type(dataset, type);
  return array != nullptr ? VarArray_Find(array, key, nullptr) : nullptr;
}

int Dataset_FindAll(Dataset* dataset, int type, u32 key, int max, void** out) {
  VarArray* array = Dataset_Type(dataset, type);
  return array != nullptr ? VarArray_FindAll(array, key, max, out, nullptr) : 0;
}

void* Dataset_GetICS(Dataset* dataset, u32 key) { return Dataset_Find(dataset, DATASET_ICS, key); }

void* Dataset_GetMesh3d(Dataset* dataset, u32 key) { return Dataset_Find(dataset, DATASET_MESH3D, key); }

VarArray* Dataset_Type(Dataset* dataset, int type) {
  if (dataset == nullptr || type < 0 || type >= DATASET_NUM_TYPES) return nullptr;
  return dataset->byType[type];
}

u32 Dataset_BytesAfter(const Dataset* dataset, const void* p) {
  if (dataset == nullptr || dataset->top == nullptr) return 0;
  const auto* start = static_cast<const u8*>(dataset->top->image);
  const auto* at = static_cast<const u8*>(p);
  if (at < start || at > start + dataset->imageSize) return 0;
  return static_cast<u32>(start + dataset->imageSize - at);
}

bool Data_isDataset(const void* image, u32 size) {
  return image != nullptr && size >= 4 && host::ReadBig<u32>(image) == DATASET_MAGIC;
}

void Dataset_GenName(char* out, u32 outSize, const char* a, const char* b, const char* c) {
  if (outSize == 0) return;
  std::snprintf(out, outSize, "%s%s%s", a ? a : "", b ? b : "", c ? c : "");
}
