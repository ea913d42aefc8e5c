// The city grid record (a record of the city's dataset, big-endian, used in
// place): every instance of the city once, with its reference count and the
// object made for it (runtime state kept in the loaded image), and the
// size-class statistics from which stream memory sizes its pools
// (stream/stream_mem_alloc.h).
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
struct HashFixed;

struct CityGridInstance {
  be_u32 instanceId;
  be_u16 refCount;  // holders: cells, permanent objects, locks of the object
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

// The grid instance with that instance id (linear search), or null.
CityGridInstance* GridDefinition_FindInstanceIndex(const GridDefinition* grid, u32 id);
// The grid instance at index i, or null when i is not below the count (view
// lists of a cell index the grid).
CityGridInstance* GridDefinition_Instance(const GridDefinition* grid, u32 i);

// One reference more. The first reference of an instance without an object
// makes the object from the instance's record (the record's reference stays
// with the object; it is given back when no object results). 1 when this
// was the first reference, else 0.
int CityGridInstance_CreateInstanceA(CityGridInstance* instance);
// One reference less when it has any. The object goes later: the container
// manager's flush destroys the city objects left without references.
void CityGridInstance_ReleaseInstanceA(CityGridInstance* instance);
// Out of the dynamic-object table (when given); the object loses the city's
// lock and is forgotten, and the record's reference is given back.
void CityGridInstance_DestroyInstanceA(CityGridInstance* instance, HashFixed* dynamicObjects);
