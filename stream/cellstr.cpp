#include "stream/cellstr.h"

#include "host/os.h"
#include "stream/streammgr.h"

namespace {

constexpr float kInsideTolerance = 0.1f;

const be_u32* ViewOffsets(const CityGridCell* cell) {
  return reinterpret_cast<const be_u32*>(reinterpret_cast<const u8*>(cell) + sizeof(CityGridCell));
}

// True when [offset, offset + bytes) lies inside size bytes.
bool Inside(u64 offset, u64 bytes, u64 size) { return offset <= size && bytes <= size - offset; }

// The record's lists all lie inside the bytes read, and its counts fit the
// city's arrays.
bool CellFits(const CityGridCell* cell, u32 size) {
  if (size < sizeof(CityGridCell) || cell->numViews > CELL_MAX_VIEWS) return false;
  if (!Inside(sizeof(CityGridCell), u64{4} * cell->numViews, size)) return false;
  if (cell->numPhysicalNeighbours > cell->numNeighbours) return false;
  if (!Inside(cell->planes.offset(), u64{sizeof(CityCellPlane)} * cell->numPlanes, size)) return false;
  if (!Inside(cell->neighbours.offset(), u64{4} * cell->numNeighbours, size)) return false;
  for (u32 i = 0; i < CELL_NUM_LISTS; ++i) {
    if (cell->counts[i].diff > cell->counts[i].total) return false;
    if (!Inside(cell->idLists[i].offset(), u64{4} * cell->counts[i].total, size)) return false;
    if (!Inside(cell->releaseLists[i].offset(), u64{4} * cell->releaseLengths[i], size)) return false;
  }
  if (!Inside(cell->extraObjects.offset(), u64{2} * cell->numExtraObjects, size)) return false;
  const be_u32* views = ViewOffsets(cell);
  for (u32 v = 0; v < cell->numViews; ++v) {
    const u32 offset = views[v];
    if (!Inside(offset, 2, size) || (offset & 1) != 0) return false;
    const u16 count = *reinterpret_cast<const be_u16*>(reinterpret_cast<const u8*>(cell) + offset);
    if (!Inside(offset + 2, u64{2} * count, size)) return false;
  }
  return true;
}

template <class T>
void Relocate(be_ref<T>& field, void* base) {
  field.set(reinterpret_cast<T*>(static_cast<u8*>(base) + field.offset()));
}

}  // namespace

int CityGridCell_Contains(const CityGridCell* cell, const float p[3]) {
  const CityCellPlane* planes = cell->planes.get();
  for (u32 i = 0; i < cell->numPlanes; ++i) {
    const CityCellPlane& plane = planes[i];
    const float d = p[0] * plane.normal[0].get() + p[1] * plane.normal[1].get() + p[2] * plane.normal[2].get() -
                    plane.distance.get();
    if (d > kInsideTolerance) return 0;
  }
  return 1;
}

const be_u16* CityGridCell_ViewList(const CityGridCell* cell, u32 view, u32* count) {
  *count = 0;
  if (cell == nullptr || view >= cell->numViews) return nullptr;
  const auto* list = reinterpret_cast<const be_u16*>(reinterpret_cast<const u8*>(cell) + ViewOffsets(cell)[view]);
  *count = list[0];
  return list + 1;
}

CellStr* CellStr::Create(u32 id, int physical, int locked) {
  if (!locked) {
    if (auto* existing = static_cast<CellStr*>(StreamMgr::FindEntry(id, kType))) {
      existing->mnPhysical = physical ? 1 : 0;
    }
  }
  return CreateShared<CellStr>(
      id, locked, [&] { return new CellStr(id, physical, locked); },
      [](CellStr* entry) {
        entry->mvFlags |= FLAG_LOADED;
        entry->ResolveEntry();
      });
}

::CityGridCell* CellStr::CityGridCell() const {
  return (mvFlags & FLAG_READY) && mpData != nullptr ? static_cast<::CityGridCell*>(mpData) : nullptr;
}

void CellStr::Resolve(int reloaded) {
  if (mpData == nullptr) return;
  if (reloaded && !(mvFlags & FLAG_READY)) return;
  if (!reloaded && (mvFlags & FLAG_RESOLVED)) return;
  auto* cell = static_cast<::CityGridCell*>(mpData);
  if (!CellFits(cell, mnSize)) {
    OSReport("CellStr - the record of cell %08X does not fit its %u bytes; it is not used\n", mvId, mnSize);
    mvFlags |= FLAG_RESOLVED;
    mvFlags &= static_cast<u8>(~FLAG_READY);
    return;
  }
  Relocate(cell->planes, cell);
  Relocate(cell->neighbours, cell);
  for (u32 i = 0; i < CELL_NUM_LISTS; ++i) {
    Relocate(cell->idLists[i], cell);
    Relocate(cell->releaseLists[i], cell);
  }
  Relocate(cell->extraObjects, cell);
  mvFlags |= FLAG_RESOLVED | FLAG_READY;
}
