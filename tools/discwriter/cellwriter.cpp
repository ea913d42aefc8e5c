/*
 * Writes a cell record straight into one growing buffer. Room for the header and the view table is
 * set aside as zeros, each list is appended after its offset has been noted, and the counts,
 * budgets and view offsets are filled in at the end. A description that breaks a limit gives an
 * empty vector before any of this starts.
 */
#include "tools/discwriter/cellwriter.h"

#include "tools/discwriter/bytes.h"

namespace discwriter {

namespace {

// Rounds the size up to a multiple of 4 with zero bytes: 14 becomes 16, and 16 stays.
void Align4(std::vector<u8>& out) { out.resize((out.size() + 3) & ~size_t{3}, 0); }

}  // namespace

std::vector<u8> CellRecordBytes(const CellDescription& cell) {
  if (cell.planes.size() > 255 || cell.neighbours.size() > 255 || cell.views.size() > CELL_MAX_VIEWS ||
      cell.physicalNeighbours > cell.neighbours.size() || cell.extras.size() > 0xFFFF) {
    return {};
  }
  for (int i = 0; i < CELL_NUM_LISTS; ++i) {
    if (cell.lists[i].ids.size() > 0xFFFF || cell.releases[i].size() > 0xFFFF ||
        cell.lists[i].difference > cell.lists[i].ids.size()) {
      return {};
    }
  }
  for (const std::vector<u16>& view : cell.views) {
    if (view.size() > 0xFFFF) return {};
  }

  std::vector<u8> out(sizeof(CityGridCell) + 4 * cell.views.size(), 0);
  // Looked up afresh at each use, because appending may move the buffer and leave an older header
  // pointer dangling.
  auto header = [&out] { return reinterpret_cast<CityGridCell*>(out.data()); };
  auto here = [&out] { return static_cast<u32>(out.size()); };

  header()->planes.setOffset(here());
  for (const CellDescription::Plane& plane : cell.planes) {
    for (f32 n : plane.normal) AppendBigFloat(out, n);
    AppendBigFloat(out, plane.distance);
  }
  header()->neighbours.setOffset(here());
  for (u32 id : cell.neighbours) AppendBig32(out, id);
  for (int i = 0; i < CELL_NUM_LISTS; ++i) {
    header()->lists[i].setOffset(here());
    for (u32 id : cell.lists[i].ids) AppendBig32(out, id);
  }
  for (int i = 0; i < CELL_NUM_LISTS; ++i) {
    header()->releaseLists[i].setOffset(here());
    for (u32 id : cell.releases[i]) AppendBig32(out, id);
  }
  header()->extras.setOffset(here());
  for (u16 index : cell.extras) AppendBig16(out, index);
  std::vector<u32> viewOffsets;
  for (const std::vector<u16>& view : cell.views) {
    // Kept aside until the end; the offset is that of the view's length word, which its indices
    // follow.
    viewOffsets.push_back(here());
    AppendBig16(out, static_cast<u16>(view.size()));
    for (u16 index : view) AppendBig16(out, index);
  }
  Align4(out);

  // One pointer can be kept from here on, since the buffer no longer grows.
  CityGridCell* h = header();
  h->numPlanes = static_cast<u8>(cell.planes.size());
  h->numNeighbours = static_cast<u8>(cell.neighbours.size());
  h->numPhysicalNeighbours = cell.physicalNeighbours;
  h->numViews = static_cast<u8>(cell.views.size());
  for (int i = 0; i < CELL_NUM_LISTS; ++i) {
    // The ids were written as one run; this count marks where the difference part ends, and the
    // check above keeps it within the list.
    h->counts[i].difference.set(cell.lists[i].difference);
    h->counts[i].total.set(static_cast<u16>(cell.lists[i].ids.size()));
    h->releaseLengths[i].set(static_cast<u16>(cell.releases[i].size()));
  }
  h->createPerFrame = cell.createPerFrame;
  h->releasePerFrame = cell.releasePerFrame;
  h->flags = cell.flags;
  h->numExtras.set(static_cast<u16>(cell.extras.size()));
  for (size_t v = 0; v < viewOffsets.size(); ++v) {
    // Fills the table set aside behind the header, one 4-byte entry a view: view 2 lies 8 bytes
    // into it.
    host::WriteBig<u32>(out.data() + sizeof(CityGridCell) + 4 * v, viewOffsets[v]);
  }
  return out;
}

}  // namespace discwriter
