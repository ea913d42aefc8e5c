/*
 * Turns a cell description into one record whose address fields are offsets from the record's
 * start. Bytes first refuses counts that do not fit their fields, then gathers the lists in a body
 * of their own while filling in the header, and finally joins header, view offsets and body. The
 * offsets are right only if that final order and the size assumed in start agree.
 */
#include "tools/discwriter/cellrecordwriter.h"

#include <cstring>

namespace discwriter {

namespace {

template <class T>
void Append(std::vector<u8>& out, const T& value) {
  const auto* p = reinterpret_cast<const u8*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

void AppendIds(std::vector<u8>& out, const std::vector<u32>& ids) {
  for (u32 id : ids) Append(out, be_u32(id));
}

}  // namespace

// The normals point outwards, so a point inside has a dot product of at most the distance with
// each plane. For x from 10 to 20 the distances are 20 and -10: x = 5 gives -5 on the second
// plane, which is more than -10, so it is outside.
std::vector<CellRecordWriter::Plane> CellBoxPlanes(f32 x0, f32 z0, f32 x1, f32 z1) {
  return {{{1, 0, 0}, x1}, {{-1, 0, 0}, -x0}, {{0, 0, 1}, z1}, {{0, 0, -1}, -z0}};
}

std::vector<u8> CellRecordWriter::Bytes() const {
  if (planes.size() > 255 || neighbours.size() > 255 || numPhysicalNeighbours > neighbours.size() ||
      views.size() > CELL_MAX_VIEWS || extraObjects.size() > 0xFFFF) {
    return {};
  }
  for (u32 i = 0; i < CELL_NUM_LISTS; ++i) {
    // The two parts are checked as a sum because the header stores their total in 16 bits.
    if (lists[i].diff.size() + lists[i].rest.size() > 0xFFFF || releaseLists[i].size() > 0xFFFF) return {};
  }
  for (const std::vector<u16>& view : views) {
    if (view.size() > 0xFFFF) return {};
  }
  CityGridCell header{};
  header.numPlanes = static_cast<u8>(planes.size());
  header.numNeighbours = static_cast<u8>(neighbours.size());
  header.numPhysicalNeighbours = static_cast<u8>(numPhysicalNeighbours);
  header.numViews = static_cast<u8>(views.size());
  header.createPerFrame = createPerFrame;
  header.releasePerFrame = releasePerFrame;
  header.flags = flags;
  header.numExtraObjects = static_cast<u16>(extraObjects.size());

  // The header and view offsets first; the lists follow.
  std::vector<u8> body;
  // The body begins after the header and one 4-byte offset a view, so two views put it 8 bytes
  // past the header.
  const u32 start = static_cast<u32>(sizeof(CityGridCell) + 4 * views.size());
  auto here = [&] { return start + static_cast<u32>(body.size()); };
  header.planes.setOffset(here());
  for (const Plane& p : planes) {
    CityCellPlane plane{{p.normal[0], p.normal[1], p.normal[2]}, p.distance};
    Append(body, plane);
  }
  header.neighbours.setOffset(here());
  AppendIds(body, neighbours);
  for (u32 i = 0; i < CELL_NUM_LISTS; ++i) {
    // Both parts form one run of ids, the difference part first: 3 and 5 ids are stored as counts
    // 3 and 8.
    header.idLists[i].setOffset(here());
    AppendIds(body, lists[i].diff);
    AppendIds(body, lists[i].rest);
    header.counts[i].diff = static_cast<u16>(lists[i].diff.size());
    header.counts[i].total = static_cast<u16>(lists[i].diff.size() + lists[i].rest.size());
  }
  for (u32 i = 0; i < CELL_NUM_LISTS; ++i) {
    header.releaseLists[i].setOffset(here());
    AppendIds(body, releaseLists[i]);
    header.releaseLengths[i] = static_cast<u16>(releaseLists[i].size());
  }
  header.extraObjects.setOffset(here());
  for (u16 index : extraObjects) Append(body, be_u16(index));
  std::vector<be_u32> viewOffsets;
  for (const std::vector<u16>& view : views) {
    if (body.size() % 2 != 0) body.push_back(0);
    // The offset leads to the view's length, which stands just before its indices.
    viewOffsets.emplace_back(here());
    Append(body, be_u16(static_cast<u16>(view.size())));
    for (u16 index : view) Append(body, be_u16(index));
  }
  while (body.size() % 4 != 0) body.push_back(0);

  std::vector<u8> out;
  Append(out, header);
  for (const be_u32& offset : viewOffsets) Append(out, offset);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace discwriter
