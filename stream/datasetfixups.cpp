#include "stream/datasetfixups.h"

#include "core/dataset.h"
#include "core/db_fix.h"
#include "host/bigendian.h"
#include "stream/rominstance.h"

namespace {

// A city grid record: a count, then pointers to the first entry and past the
// last, then count entries of 12 bytes.
struct CityGridRom {
  be_u32 count;
  be_ref<u8> entries;
  be_u32 unused8;
  be_ref<u8> end;
};
static_assert(sizeof(CityGridRom) == 16);
constexpr u32 kGridEntrySize = 12;

int Dataset_FixInstance(void* data, u32 key, u32, void* user) {
  auto* record = static_cast<RomInstance*>(data);
  Dataset* dataset = Dataset_OfFixer(user);
  if (!Dataset_RecordFits(dataset, data, sizeof(RomInstance), DATASET_INSTANCE, key) ||
      !Dataset_RecordFits(dataset, data, sizeof(RomInstance) + u64{4} * record->streamWords, DATASET_INSTANCE, key)) {
    return 1;
  }
  RomInstance_FindTracks(record);
  // Mesh and collision entries name their record by key; it becomes the
  // record of this dataset (null when it has none).
  be_u32* entry = RomInstance_FirstStreamEntry(record);
  const be_u32* end = entry != nullptr ? entry + record->streamWords.get() : nullptr;
  while (entry != nullptr && entry + 2 <= end) {
    const u32 words = entry[1];
    if (words < 2 || words > static_cast<u64>(end - entry)) break;  // a broken stream ends the walk
    const u32 type = entry[0];
    if (words >= 3) {
      auto* slot = reinterpret_cast<be_ref<void>*>(&entry[2]);
      if (type == ROMINSTANCE_ENTRY_MESH || type == ROMINSTANCE_ENTRY_MESH2) {
        slot->set(Dataset_GetMesh3d(dataset, entry[2]));
      } else if (type == ROMINSTANCE_ENTRY_ICS) {
        slot->set(Dataset_GetICS(dataset, entry[2]));
      }
    }
    entry = SkipStreamEntry(entry);
  }
  return 1;
}

int Dataset_FixGrid(void* data, u32 key, u32, void* user) {
  auto* grid = static_cast<CityGridRom*>(data);
  Dataset* dataset = Dataset_OfFixer(user);
  if (!Dataset_RecordFits(dataset, data, sizeof(CityGridRom), DATASET_CITYGRID, key) ||
      !Dataset_RecordFits(dataset, data, sizeof(CityGridRom) + u64{kGridEntrySize} * grid->count, DATASET_CITYGRID, key)) {
    return 1;
  }
  u8* first = static_cast<u8*>(data) + sizeof(CityGridRom);
  grid->entries.set(first);
  grid->end.set(first + kGridEntrySize * grid->count);
  return 1;
}

}  // namespace

void Stream_InstallDatasetFixers() {
  Dataset_SetTypeFixer(DATASET_INSTANCE, Dataset_FixInstance, nullptr);
  Dataset_SetTypeFixer(DATASET_CITYGRID, Dataset_FixGrid, nullptr);
}
