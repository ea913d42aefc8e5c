#include "core/db_fix.h"

#include "core/database.h"
#include "core/datafile.h"
#include "core/dataset.h"
#include "core/descmgr.h"
#include "core/snipheap.h"
#include "host/os.h"

namespace {

DatasetFileLoader sLoaders[DATASET_NUM_FILE_KINDS] = {};

struct TypeFixers {
  DatasetRecordFixer fixup;
  DatasetRecordFixer fixdown;
};
TypeFixers sFixers[DATASET_NUM_TYPES] = {};

// Records refer to records of types fixed before them: mesh data before the
// meshes that use it, meshes and collision records before the instances
// and the limbs, tracks before the skeletal animations.
constexpr int kFixupOrder[] = {DATASET_TEXTURE,  DATASET_MESH3DDATA, DATASET_MESH3D, DATASET_INSTANCE,
                               DATASET_ANIMTRACK, DATASET_SKIN4ROM,  DATASET_BONES,  DATASET_LIMBS,
                               DATASET_SKELANIM, DATASET_CITYGRID};

void CallType(Dataset* dataset, int type, DatasetRecordFixer fixer) {
  if (fixer == nullptr) return;
  if (VarArray* array = Dataset_Type(dataset, type)) VarArray_Call(array, fixer, dataset);
}

// Hands the file to the installed loader of its kind, then frees it.
void LoadAndFree(DatasetFileKind kind, const DBFileQEntry* entry, const char* what) {
  if (DatasetFileLoader loader = sLoaders[kind]) {
    // A file whose loader takes nothing from it is named: a script with a
    // syntax error, for one, installs nothing and says nothing itself.
    if (loader(static_cast<const char*>(entry->buffer), static_cast<int>(entry->size), entry->name) == 0)
      OSReport("Dataset: the %s file %s does not load; it is refused\n", what, entry->name);
  } else {
    OSReport("Dataset: no loader of %s files is installed; %s is dropped\n", what, entry->name);
  }
  Mem_Free(entry->buffer);
}

}  // namespace

void Dataset_Fixup(Dataset* dataset, void*) {
  for (int type : kFixupOrder) CallType(dataset, type, sFixers[type].fixup);
}

void Dataset_Fixdown(Dataset* dataset, void*) {
  for (int type : kFixupOrder) CallType(dataset, type, sFixers[type].fixdown);
}

void Dataset_SetTypeFixer(int type, DatasetRecordFixer fixup, DatasetRecordFixer fixdown) {
  if (type < 0 || type >= DATASET_NUM_TYPES) return;
  sFixers[type] = TypeFixers{fixup, fixdown};
}

bool Dataset_RecordFits(Dataset* dataset, const void* record, u64 bytes, int type, u32 key) {
  if (bytes <= Dataset_BytesAfter(dataset, record)) return true;
  OSReport("Dataset_Fixup: %s: record %08x of type %d does not fit in the file; refused\n", dataset->name, key, type);
  Dataset_RefuseRecord(dataset, type, record);
  return false;
}

void Dataset_ExtensionCB_ddf(const DBFileQEntry* entry, const char*, void*) {
  const auto* text = static_cast<const char*>(entry->buffer);
  const int size = static_cast<int>(entry->size);
  if (DescMgr::mpMgr == nullptr) {
    OSReport("Dataset: no descriptor manager; %s is dropped\n", entry->name);
  } else if (DataFile_IsBinary(text, entry->size)) {
    DescMgr::LoadFile(text, size, entry->name);
  } else {
    DescMgr::AddXML(text, size, entry->group, entry->name);
  }
  Mem_Free(entry->buffer);
}

void Dataset_ExtensionCB_ds(const DBFileQEntry* entry, const char*, void*) {
  LoadAndFree(DATASET_FILE_SCRIPT, entry, "script");
}

void Dataset_ExtensionCB_at(const DBFileQEntry* entry, const char*, void*) {
  const bool binary = DataFile_IsBinary(entry->buffer, entry->size);
  LoadAndFree(binary ? DATASET_FILE_ARCHETYPES_BINARY : DATASET_FILE_ARCHETYPES_TEXT, entry, "archetype");
}

void Dataset_ExtensionCB_cre(const DBFileQEntry* entry, const char*, void*) {
  LoadAndFree(DATASET_FILE_CREDITS, entry, "credits");
}

void Dataset_SetFileLoader(DatasetFileKind kind, DatasetFileLoader loader) {
  if (kind >= 0 && kind < DATASET_NUM_FILE_KINDS) sLoaders[kind] = loader;
}
