// The cell record of a city (the data of a cell entry, stream data type 4):
// the unit by which a city is loaded around the player. Big-endian, used in
// place. Every field described as an address holds, in the file, an offset
// from the record's start; CityGridCell_Relocate turns them into addresses
// (arena offsets) once the record has passed CityGridCell_Check.
//
//   0    u8 planes, u8 neighbours, u8 physical neighbours (the first ones of
//        the neighbour list), u8 views (at most 8)
//   4    address of the bounding planes (normal, distance; 16 bytes each)
//   8    address of the neighbour cell ids
//   12   addresses of six id lists: sub-cells, instances, collision shapes,
//        meshes, mesh data, textures
//   36   per list a difference count D and a total count T: elements 0 to
//        D - 1 are the difference part, D to T - 1 the rest
//   60   addresses of six release lists, in the same order
//   84   objects the city may create / release per frame for this cell
//   88   flags (CELL_FLAG_*)
//   90   lengths of the six release lists
//   102  number of extra objects, 104 their address (u16 grid-instance
//        indices)
//   108  per view, the offset from the record's start of its view list
//        {u16 count; count u16 grid-instance indices}; never relocated
#pragma once

#include <cstddef>

#include "core/snipmath.h"
#include "host/bigendian.h"
#include "host/types.h"

constexpr u8 CELL_FLAG_OUTDOOR = 0x08;
constexpr u8 CELL_FLAG_NO_DIFFERENCE = 0x20;  // the cell has no difference data
constexpr u32 CELL_MAX_VIEWS = 8;
// A point this far outside a plane still lies inside the cell.
constexpr f32 CELL_PLANE_TOLERANCE = 0.1f;

// The id lists, in their order in the record.
enum CellList : int {
  CELL_LIST_SUBCELLS = 0,
  CELL_LIST_INSTANCES = 1,
  CELL_LIST_COLLISION = 2,
  CELL_LIST_MESHES = 3,
  CELL_LIST_MESHDATA = 4,
  CELL_LIST_TEXTURES = 5,
  CELL_NUM_LISTS = 6,
};

struct CellPlane {
  be_f32 normal[3];
  be_f32 distance;
};

struct CellListCounts {
  be_u16 difference;  // D
  be_u16 total;       // T
};

struct CityGridCell {
  u8 numPlanes;
  u8 numNeighbours;
  u8 numPhysicalNeighbours;
  u8 numViews;
  be_ref<CellPlane> planes;
  be_ref<be_u32> neighbours;
  be_ref<be_u32> lists[CELL_NUM_LISTS];
  CellListCounts counts[CELL_NUM_LISTS];
  be_ref<be_u32> releaseLists[CELL_NUM_LISTS];
  u8 createPerFrame;
  u8 releasePerFrame;
  u8 unused86[2];
  u8 flags;
  u8 unused89;
  be_u16 releaseLengths[CELL_NUM_LISTS];
  be_u16 numExtras;
  be_ref<be_u16> extras;
  // viewOffsets[numViews] (be_u32) from byte 108.
};
static_assert(sizeof(CellPlane) == 16 && sizeof(CityGridCell) == 108);
static_assert(offsetof(CityGridCell, planes) == 4 && offsetof(CityGridCell, lists) == 12 &&
              offsetof(CityGridCell, counts) == 36 && offsetof(CityGridCell, releaseLists) == 60 &&
              offsetof(CityGridCell, createPerFrame) == 84 && offsetof(CityGridCell, flags) == 88 &&
              offsetof(CityGridCell, releaseLengths) == 90 && offsetof(CityGridCell, numExtras) == 102 &&
              offsetof(CityGridCell, extras) == 104);

// A view list: count u16 grid-instance indices follow.
struct CellView {
  be_u16 count;
  // be_u16 indices[count]
};

// Null when a record of size bytes (as read, in a block aligned to 4) can be
// relocated and used: its header and view offsets, and every plane, id list,
// release list, extra-object list and view list inside it, behind the header
// and view table, on its element's alignment, at most 8 views, no more
// physical neighbours than neighbours and no difference count above its
// total. Otherwise what is wrong.
const char* CityGridCell_Check(const CityGridCell* cell, u32 size);
// Turns the fifteen offsets into addresses (the record must have passed its
// check: a re-read brings fresh offsets).
void CityGridCell_Relocate(CityGridCell* cell);

// Views: the offset table at byte 108 and the lists it points at.
u32 CityGridCell_ViewOffset(const CityGridCell* cell, u32 view);
const CellView* CityGridCell_View(const CityGridCell* cell, u32 view);
const be_u16* CityGridCell_ViewIndices(const CellView* view);

// 1 when dot(p, normal) - distance <= 0.1 for every plane of the cell.
int CityGridCell_IsInside(const CityGridCell* cell, const V_t* point);
