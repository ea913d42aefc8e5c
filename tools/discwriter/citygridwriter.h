// Writes a city grid record (stream/citygrid.h): every instance of the city
// once (reference count, drawn frame and object left zero: the engine keeps
// them in the loaded image), then the size-class rows. The addresses are
// filled in by the dataset fix-up.
#pragma once

#include <vector>

#include "host/types.h"

namespace discwriter {

struct CityGridSizeClass {
  u32 elementSize;  // bytes
  u16 count;
};

std::vector<u8> CityGridRecord(const std::vector<u32>& instanceIds, const std::vector<CityGridSizeClass>& rows,
                               bool countsExact);

}  // namespace discwriter
