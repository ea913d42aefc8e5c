/*
 * Makes cell entries and turns the bytes read for them into usable records in place. Resolve runs
 * CityGridCell_Check before CityGridCell_Relocate, because relocation takes the offsets as they
 * are.
 */
#include "stream/cellstr.h"

#include "host/os.h"
#include "stream/streammgr.h"

CellStr* CellStr::Create(u32 id, int physical, int locked) {
  if (!locked) {
    if (auto* existing = static_cast<CellStr*>(StreamMgr::FindEntry(id, kType))) existing->mnPhysical = physical ? 1 : 0;
  }
  // Cells never come from a dataset.
  return CreateShared<CellStr>(
      id, locked, [&] { return new CellStr(id, physical, locked); }, [](CellStr*) {});
}

void CellStr::Resolve(int reloaded) {
  if (reloaded && !IsReady()) return;
  if (mpData == nullptr) return;
  auto* cell = static_cast<::CityGridCell*>(mpData);
  if (const char* why = CityGridCell_Check(cell, mnSize)) {
    OSReport("CellStr: cell %08X of %s refused: %s\n", mvId, StreamMgr::GetFileName(mpFile), why);
    // Resolved without ready marks a refusal: a later reload stops at the first test above, and
    // CityGridCell() keeps returning null.
    mvFlags &= static_cast<u8>(~FLAG_READY);
    mvFlags |= FLAG_RESOLVED;
    return;
  }
  CityGridCell_Relocate(cell);
  mvFlags |= FLAG_RESOLVED | FLAG_READY;
}

::CityGridCell* CellStr::CityGridCell() const {
  return (mvFlags & FLAG_RESOLVED) && IsReady() ? static_cast<::CityGridCell*>(mpData) : nullptr;
}
