/*
 * Builds a city grid record in a single buffer: a header with the counts, then one entry for each
 * instance id in the order given, then the size-class rows in theirs.
 */
#include "tools/discwriter/citygridwriter.h"

#include <cstring>

#include "stream/citygrid.h"

namespace discwriter {

std::vector<u8> CityGridRecord(const std::vector<u32>& instanceIds, const std::vector<CityGridSizeClass>& rows,
                               bool countsExact) {
  // Sized from the same two lists that the loops below walk, so the write position ends exactly at
  // the end of the buffer and nothing has to grow.
  const size_t bytes = sizeof(GridDefinition) + instanceIds.size() * sizeof(CityGridInstance) +
                       rows.size() * sizeof(GridSizeClassRow);
  std::vector<u8> out(bytes, 0);
  GridDefinition header{};
  header.numInstances = static_cast<u32>(instanceIds.size());
  header.numSizeRows = static_cast<u16>(rows.size());
  header.countsExact = countsExact ? 1 : 0;
  std::memcpy(out.data(), &header, sizeof header);
  u8* at = out.data() + sizeof header;
  for (u32 id : instanceIds) {
    CityGridInstance instance{};
    instance.instanceId = id;
    std::memcpy(at, &instance, sizeof instance);
    at += sizeof instance;
  }
  for (const CityGridSizeClass& row : rows) {
    GridSizeClassRow record{};
    record.elementSize = row.elementSize;
    record.count = row.count;
    std::memcpy(at, &record, sizeof record);
    at += sizeof record;
  }
  return out;
}

}  // namespace discwriter
