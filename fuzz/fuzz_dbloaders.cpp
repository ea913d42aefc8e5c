// The database's loaders over any file: the descriptor loader (text or binary
// by its first word), the string file loader, the script, archetype and
// credits loaders (with stand-ins for their subsystems) and the dataset path
// with its fix-ups. Each loader is handed its own heap copy, which it frees.
#include <climits>
#include <cstdint>
#include <cstring>

#include "character/datasetfixups.h"
#include "core/database.h"
#include "core/dataset.h"
#include "core/db.h"
#include "core/db_fix.h"
#include "core/descmgr.h"
#include "core/snipheap.h"
#include "core/stringmgr.h"
#include "render/datasetfixups.h"
#include "stream/datasetfixups.h"
#include "tests/render/quietlayer.h"
#include "tests/core/desc_test_types.h"

namespace {

int ReadAll(const char* data, int size, const char*) {
  static volatile u8 sink;
  for (int i = 0; i < size; ++i) sink = sink + static_cast<u8>(data[i]);
  return 1;
}

void* Copy(const uint8_t* data, size_t size) {
  void* buffer = _Mem_AllocAlign(static_cast<u32>(size > 0 ? size : 1), ALIGN_128);
  if (buffer != nullptr && size > 0) std::memcpy(buffer, data, size);
  return buffer;
}

DBFileQEntry Entry(const char* name, void* buffer, size_t size) {
  DBFileQEntry entry{};
  entry.group = 1;
  entry.buffer = buffer;
  entry.size = static_cast<u32>(size);
  std::strncpy(entry.name, name, sizeof entry.name - 1);
  return entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    Mem_InitCoreHeaps();
    StartQuietDrawingLayer();  // valid textures register with it
    DescMgr::Create(DescMgr::kGameHeapSize);
    DescTestTypes_Register();
    Render_InstallDatasetFixers();
    Character_InstallDatasetFixers();
    Stream_InstallDatasetFixers();
    DB_New(Dataset_Fixup, Dataset_Fixdown);
    for (int kind = 0; kind < DATASET_NUM_FILE_KINDS; ++kind) {
      Dataset_SetFileLoader(static_cast<DatasetFileKind>(kind), ReadAll);
    }
    started = true;
  }
  if (size > 0x100000) return 0;

  using Loader = void (*)(const DBFileQEntry*, const char*, void*);
  const struct {
    const char* name;
    Loader loader;
  } loaders[] = {
      {"fuzz.ddf", Dataset_ExtensionCB_ddf},
      {"fuzz.ds", Dataset_ExtensionCB_ds},
      {"fuzz.at", Dataset_ExtensionCB_at},
      {"fuzz.cre", Dataset_ExtensionCB_cre},
  };
  for (const auto& l : loaders) {
    void* buffer = Copy(data, size);
    if (buffer == nullptr) return 0;
    const DBFileQEntry entry = Entry(l.name, buffer, size);
    l.loader(&entry, l.name, nullptr);
  }
  DescMgr::Flush(1);

  // A fresh string table each time, so that a full one does not hide faults.
  delete DB_pDB->mpStrings;
  DB_pDB->mpStrings = new StringMgr(128, 2000);
  if (void* buffer = Copy(data, size)) {
    DBSingleton::LoadStringFileCB(DB_pDB->mpDatabase, buffer, static_cast<u32>(size), const_cast<char*>("fuzz.txt"));
  }

  if (Data_isDataset(data, static_cast<u32>(size))) {
    void* image = Copy(data, size);
    Dataset* dataset = image != nullptr ? Dataset_New() : nullptr;
    if (dataset != nullptr && Dataset_NewROM(dataset, image, static_cast<u32>(size), "fuzz.wii")) {
      Dataset_Fixup(dataset, nullptr);
      Dataset_Fixdown(dataset, nullptr);
      Dataset_Delete(dataset);
    } else {
      if (image != nullptr) Mem_Free(image);
      if (dataset != nullptr) Dataset_Delete(dataset);
    }
  }
  return 0;
}
