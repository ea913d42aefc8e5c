// A dataset over any image, as the database loads one: laid over the image
// (in a heap block, as loaded files are), fixed up, searched, fixed down and
// deleted.
#include <cstdint>
#include <cstring>

#include "character/datasetfixups.h"
#include "core/dataset.h"
#include "core/db_fix.h"
#include "core/snipheap.h"
#include "render/datasetfixups.h"
#include "stream/datasetfixups.h"
#include "tests/render/quietlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  StartQuietDrawingLayer();  // valid textures register with it
  Render_InstallDatasetFixers();
  Character_InstallDatasetFixers();
  Stream_InstallDatasetFixers();
  if (size == 0 || size > 0x100000) return 0;
  auto* image = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(size), ALIGN_128));
  if (image == nullptr) return 0;
  std::memcpy(image, data, size);
  Dataset* dataset = Dataset_New();
  if (dataset == nullptr || !Dataset_NewROM(dataset, image, static_cast<u32>(size), "fuzz.wii")) {
    Mem_Free(image);
    if (dataset != nullptr) Dataset_Delete(dataset);
    return 0;
  }
  Dataset_Fixup(dataset, nullptr);
  for (int type = 0; type < DATASET_NUM_TYPES; ++type) {
    VarArray* array = Dataset_Type(dataset, type);
    if (array == nullptr) continue;
    for (int i = 0; i < VarArray_NumElements(array); ++i) {
      u32 key = 0;
      VarArray_Element(array, i, &key, nullptr);
      Dataset_Find(dataset, type, key);
    }
  }
  Dataset_Fixdown(dataset, nullptr);
  Dataset_Delete(dataset);
  return 0;
}
