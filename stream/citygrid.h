// The city grid record (a record of the city's dataset, big-endian, used in
// place): every instance of the city once, and the size-class statistics
// from which stream memory sizes its pools (stream/stream_mem_alloc.h).
//
//   0   u32 number N of grid instances
//   4   address of the grid-instance array (set by the dataset fix-up: the
//       record's address + 16)
//   8   u16 number of size-class rows
//   10  u8 1 when the size-class counts are exact
//   11  not read
//   12  address of the size-class rows (the record's address + 16 + 12 N)
//   16  N grid instances, then the size-class rows
#pragma once

#include <cstddef>

#include "host/bigendian.h"
#include "host/types.h"

class ComponentContainer;

struct CityGridInstance {
  be_u32 instanceId;
  be_u16 refCount;
  u8 drawnFrame;  // the last frame in which the city drew it
  u8 unused;
  be_ref<ComponentContainer> object;  // null when none has been made
};

// One size class of the data a city holds: how many elements of this size it
// keeps at most.
struct GridSizeClassRow {
  be_u32 elementSize;  // bytes
  be_u16 count;
  be_u16 unused;
};

struct GridDefinition {
  be_u32 numInstances;
  be_ref<CityGridInstance> instances;
  be_u16 numSizeRows;
  u8 countsExact;
  u8 unused;
  be_ref<GridSizeClassRow> sizeRows;
};

static_assert(sizeof(CityGridInstance) == 12 && sizeof(GridSizeClassRow) == 8 && sizeof(GridDefinition) == 16);
static_assert(offsetof(GridDefinition, numSizeRows) == 8 && offsetof(GridDefinition, countsExact) == 10 &&
              offsetof(GridDefinition, sizeRows) == 12);
static_assert(offsetof(GridSizeClassRow, count) == 4);
