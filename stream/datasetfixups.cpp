#include "stream/datasetfixups.h"

#include "core/dataset.h"
#include "core/db_fix.h"
#include "host/bigendian.h"
#include "host/os.h"
#include "stream/citygrid.h"
#include "stream/rominstance.h"

namespace {

int Dataset_FixInstance(void* data, u32 key, u32, void* user) {
  auto* record = static_cast<RomInstance*>(data);
  Dataset* dataset = Dataset_OfFixer(user);
  if (!Dataset_RecordFits(dataset, data, sizeof(RomInstance), DATASET_INSTANCE, key) ||
      !Dataset_RecordFits(dataset, data, sizeof(RomInstance) + u64{4} * record->streamWords, DATASET_INSTANCE, key)) {
    return 1;
  }
  if (const char* damage = RomInstance_Damage(record, sizeof(RomInstance) + 4 * record->streamWords.get())) {
    OSReport("Dataset_Fixup: %s: instance record %08x is damaged: %s; refused\n", dataset->name, key, damage);
    Dataset_RefuseRecord(dataset, DATASET_INSTANCE, data);
    return 1;
  }
  RomInstance_FindTracks(record);
  // Mesh and collision entries name their record by key; it becomes the
  // record of this dataset (null when it has none).
  RomInstance_WalkStream(record, [dataset](be_u32* entry) {
    const u32 type = entry[0];
    if (entry[1] >= 3) {
      auto* slot = reinterpret_cast<be_ref<void>*>(&entry[2]);
      if (type == ROMINSTANCE_ENTRY_MESH || type == ROMINSTANCE_ENTRY_MESH2) {
        slot->set(Dataset_GetMesh3d(dataset, entry[2]));
      } else if (type == ROMINSTANCE_ENTRY_ICS) {
        slot->set(Dataset_GetICS(dataset, entry[2]));
      }
    }
    return false;
  });
  return 1;
}

// The grid instances follow the record's header, the size-class rows follow
// them; both must lie inside the record. An instance's reference count, drawn
// frame and object belong to the running city: whatever the file holds there
// is cleared, or the city would take a value from the file for a live object.
int Dataset_FixGrid(void* data, u32 key, u32, void* user) {
  auto* grid = static_cast<GridDefinition*>(data);
  Dataset* dataset = Dataset_OfFixer(user);
  if (!Dataset_RecordFits(dataset, data, sizeof(GridDefinition), DATASET_CITYGRID, key)) return 1;
  const u64 instanceBytes = u64{sizeof(CityGridInstance)} * grid->numInstances;
  const u64 rowBytes = u64{sizeof(GridSizeClassRow)} * grid->numSizeRows;
  if (!Dataset_RecordFits(dataset, data, sizeof(GridDefinition) + instanceBytes + rowBytes, DATASET_CITYGRID, key)) {
    return 1;
  }
  auto* first = reinterpret_cast<CityGridInstance*>(static_cast<u8*>(data) + sizeof(GridDefinition));
  for (u32 i = 0; i < grid->numInstances; ++i) {
    first[i].refCount = 0;
    first[i].drawnFrame = 0;
    first[i].object.set(nullptr);
  }
  grid->instances.set(first);
  grid->sizeRows.set(reinterpret_cast<GridSizeClassRow*>(first + grid->numInstances.get()));
  return 1;
}

}  // namespace

void Stream_InstallDatasetFixers() {
  Dataset_SetTypeFixer(DATASET_INSTANCE, Dataset_FixInstance, nullptr);
  Dataset_SetTypeFixer(DATASET_CITYGRID, Dataset_FixGrid, nullptr);
}
