/*
 * Collects the data of moves in sorted maps, then lays the whole file out in one pass. For each
 * move the data comes first, since the table behind it needs the final positions, and the place of
 * that table is kept for the directory. The directory can therefore be built only after the last
 * move, and its size goes into the trailer. Sorted maps make the layout independent of the order
 * in which moves were added.
 */
#include "tools/discwriter/duplicateddatawriter.h"

#include "stream/duplic_file.h"
#include "stream/streamfiles.h"
#include "tools/discwriter/bytes.h"
#include "tools/discwriter/vararraywriter.h"

namespace discwriter {

namespace {

constexpr u64 kSector = CDuplDataFile::kSectorBytes;

// Rounds the size up with zero bytes: 20 bytes padded to 16 become 32, while 32 stay 32 and an
// empty vector stays empty.
void Pad(std::vector<u8>& out, u64 multiple) {
  out.resize(static_cast<size_t>((u64{out.size()} + multiple - 1) / multiple * multiple), 0);
}

void Append(std::vector<u8>& out, const std::vector<u8>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// An odd bucket count no smaller than the element count: 4 gives 5, 5 gives 5, and 0 or 1 gives 1.
u32 Buckets(u32 count) { return count > 1 ? count / 2 * 2 + 1 : 1; }

}  // namespace

// The index operators create the empty item list if it is absent and leave an existing one alone,
// so a move without data still gets its table.
void DuplicatedDataWriter::AddPair(u32 cell, u32 previousCell) { mPairs[cell][previousCell]; }

void DuplicatedDataWriter::Add(u32 cell, u32 previousCell, int dataType, u32 id, const void* data, u32 size) {
  const auto* bytes = static_cast<const u8*>(data);
  mPairs[cell][previousCell].push_back({dataType, id, std::vector<u8>(bytes, bytes + size)});
}

std::vector<u8> DuplicatedDataWriter::Bytes() const {
  struct PairEntry {
    u32 previousCell;
    u32 position;
    u32 size;
  };
  std::map<u32, std::vector<PairEntry>> directory;
  std::vector<u8> file;
  for (const auto& [cell, moves] : mPairs) {
    for (const auto& [previousCell, items] : moves) {
      // The move's data in one run, then its table.
      std::vector<DuplDataElement> elements[CDuplDataFile::DUPL_NUM_TYPES];
      for (const Item& item : items) {
        // A data type outside the file's range would index past elements, so the whole file is
        // given up, not just this item.
        if (item.dataType < 0 || item.dataType >= CDuplDataFile::DUPL_NUM_TYPES) return {};
        Pad(file, 16);
        DuplDataElement element;
        element.id.set(item.id);
        // Read after the padding, so it is the aligned offset of the data from the start of the
        // file.
        element.position.set(static_cast<u32>(file.size()));
        element.size.set(static_cast<u32>(item.data.size()));
        elements[item.dataType].push_back(element);
        Append(file, item.data);
      }
      Pad(file, 16);
      const u32 tableStart = static_cast<u32>(file.size());
      // Types without elements get an image as well, so the images stand in data type order; they
      // follow each other unpadded.
      for (const std::vector<DuplDataElement>& images : elements) {
        const auto count = static_cast<u32>(images.size());
        const std::vector<u8> image = HashCompactImage(Buckets(count), images.data(), count, sizeof(DuplDataElement));
        if (image.empty()) return {};
        Append(file, image);
      }
      directory[cell].push_back({previousCell, tableStart, static_cast<u32>(file.size() - tableStart)});
      if (file.size() > 0xFFFFFFFFu / 2) return {};
    }
  }
  // The directory: a hash image of the cells, then each element's arrays in
  // the image's element order.
  std::vector<DuplDirElement> cells;
  for (const auto& [cell, entries] : directory) {
    DuplDirElement element{};
    element.cellId.set(cell);
    element.numPrevious.set(static_cast<u16>(entries.size()));
    cells.push_back(element);
  }
  const auto count = static_cast<u32>(cells.size());
  std::vector<u8> image = HashCompactImage(Buckets(count), cells.data(), count, sizeof(DuplDirElement));
  if (image.empty()) return {};
  std::vector<u8> directoryBytes = image;
  const auto* hash = reinterpret_cast<const HashCompact*>(image.data());
  for (u32 i = 0; i < count; ++i) {
    const auto* element = static_cast<const DuplDirElement*>(HashCompact_Element(hash, i));
    // The hash image may order cells differently from the map, so the cell is looked up by the id
    // found in the image.
    const std::vector<PairEntry>& entries = directory.at(element->cellId);
    // Three parallel arrays, where the same index means the same move: two previous cells give 2 +
    // 2 + 2 words, 24 bytes.
    for (const PairEntry& e : entries) AppendBig32(directoryBytes, e.previousCell);
    for (const PairEntry& e : entries) AppendBig32(directoryBytes, e.position);
    for (const PairEntry& e : entries) AppendBig32(directoryBytes, e.size);
  }
  Pad(file, kSector);
  // Measured before padding. Rounded up to whole sectors and counted back from the trailer sector,
  // it gives the start of the directory.
  const auto directorySize = static_cast<u32>(directoryBytes.size());
  Append(file, directoryBytes);
  Pad(file, kSector);
  std::vector<u8> trailer;
  AppendBig32(trailer, directorySize);
  Append(file, trailer);
  Pad(file, kSector);
  if (file.size() > 0xFFFFFFFFu) return {};
  return file;
}

std::string DuplicatedDataFileName(const std::string& city) { return city + "_s" + STREAM_FILE_EXTENSION; }

}  // namespace discwriter
