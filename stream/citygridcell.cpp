/*
 * Validates a cell record as read, turns its offsets into arena offsets, and gives access to its
 * view lists and bounds. The check goes from the header's size to the view table and then to the
 * lists, so that no count or offset is read before the bytes holding it are known to exist.
 */
#include "stream/citygridcell.h"

#include "host/arena.h"

namespace {

// A list of count elements of elementSize bytes at offset lies inside the
// record behind its header and view table (which relocation rewrites), on its
// element's alignment. Offsets of empty lists are not read.
bool ListFits(u32 offset, u64 count, u32 elementSize, u32 size, u32 bodyStart) {
  // An empty list's offset is still bounded, because relocation adds the base to it too.
  if (count == 0) return offset <= size;
  // Alignment is capped at 4, so 16-byte planes need only 4. The 64-bit count keeps the sum from
  // wrapping. Five ids at offset 120 end at 140, which must not exceed size.
  return offset >= bodyStart && offset % (elementSize >= 4 ? 4 : elementSize) == 0 &&
         offset + count * elementSize <= size;
}

}  // namespace

const char* CityGridCell_Check(const CityGridCell* cell, u32 size) {
  if (size < sizeof(CityGridCell)) return "it is shorter than a cell header";
  if (cell->numViews > CELL_MAX_VIEWS) return "it has more than 8 views";
  if (u64{sizeof(CityGridCell)} + 4u * cell->numViews > size) return "its view table lies outside it";
  if (cell->numPhysicalNeighbours > cell->numNeighbours) return "it has more physical neighbours than neighbours";
  // The first byte a list may occupy: with 3 views, 108 + 12 = 120.
  const u32 body = static_cast<u32>(sizeof(CityGridCell)) + 4u * cell->numViews;
  if (!ListFits(cell->planes.offset(), cell->numPlanes, sizeof(CellPlane), size, body)) return "its planes lie outside it";
  if (!ListFits(cell->neighbours.offset(), cell->numNeighbours, 4, size, body)) return "its neighbours lie outside it";
  for (int i = 0; i < CELL_NUM_LISTS; ++i) {
    if (cell->counts[i].difference > cell->counts[i].total) return "a difference count exceeds its list";
    if (!ListFits(cell->lists[i].offset(), cell->counts[i].total, 4, size, body)) return "an id list lies outside it";
    if (!ListFits(cell->releaseLists[i].offset(), cell->releaseLengths[i], 4, size, body)) {
      return "a release list lies outside it";
    }
  }
  if (!ListFits(cell->extras.offset(), cell->numExtras, 2, size, body)) return "its extra objects lie outside it";
  for (u32 v = 0; v < cell->numViews; ++v) {
    const u32 offset = CityGridCell_ViewOffset(cell, v);
    // The two bytes of the count have to be inside before the count can be read; at offset 200
    // with 3 indices, the indices then run from 202 up to 208.
    if (!ListFits(offset, 1, 2, size, body)) return "a view list lies outside it";
    const auto* view = reinterpret_cast<const CellView*>(reinterpret_cast<const u8*>(cell) + offset);
    if (!ListFits(offset + 2, view->count, 2, size, body)) return "a view list lies outside it";
  }
  return nullptr;
}

void CityGridCell_Relocate(CityGridCell* cell) {
  // Run this once per read: a second pass over the same bytes would add the base twice.
  const u32 base = host::Arena_ToOffset(cell);
  auto relocate = [base](auto& field) { field.setOffset(base + field.offset()); };
  relocate(cell->planes);
  relocate(cell->neighbours);
  for (auto& list : cell->lists) relocate(list);
  for (auto& list : cell->releaseLists) relocate(list);
  relocate(cell->extras);
}

u32 CityGridCell_ViewOffset(const CityGridCell* cell, u32 view) {
  const auto* table = reinterpret_cast<const be_u32*>(cell + 1);
  return table[view];
}

const CellView* CityGridCell_View(const CityGridCell* cell, u32 view) {
  return reinterpret_cast<const CellView*>(reinterpret_cast<const u8*>(cell) + CityGridCell_ViewOffset(cell, view));
}

const be_u16* CityGridCell_ViewIndices(const CellView* view) { return reinterpret_cast<const be_u16*>(view + 1); }

int CityGridCell_IsInside(const CityGridCell* cell, const V_t* point) {
  const CellPlane* planes = cell->planes.get();
  for (u32 i = 0; i < cell->numPlanes; ++i) {
    const CellPlane& plane = planes[i];
    // With normal (1, 0, 0) and distance 10, x = 10.05 gives 0.05 and passes, while x = 10.5 gives
    // 0.5 and is outside. A cell without planes contains every point.
    const f32 distance =
        point->x * plane.normal[0] + point->y * plane.normal[1] + point->z * plane.normal[2] - plane.distance;
    if (distance > CELL_PLANE_TOLERANCE) return 0;
  }
  return 1;
}
