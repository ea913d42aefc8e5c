// The cell entry (stream data type 4) and its record, the unit by which a
// city is loaded around the player.
//
// STANDIN for the cell entry: the city reads cells through this class until
// the full entry (with its reload after a city memory lock) is in. It follows
// the common create protocol, relocates the record's address fields when the
// data arrives and refuses (never ready) a record whose lists do not lie
// inside the data read.
#pragma once

#include <cstddef>

#include "host/bigendian.h"
#include "host/types.h"
#include "stream/streamdataentry.h"
#include "stream/streamfiles.h"

struct CityCellPlane {
  be_f32 normal[3];
  be_f32 distance;
};

// The id lists of a cell, in the record's order.
enum CityCellList : u32 {
  CELL_LIST_SUBCELLS = 0,
  CELL_LIST_INSTANCES = 1,
  CELL_LIST_COLLISION = 2,
  CELL_LIST_MESHES = 3,
  CELL_LIST_MESHDATA = 4,
  CELL_LIST_TEXTURES = 5,
  CELL_NUM_LISTS = 6,
};

constexpr u8 CELL_FLAG_OUTDOOR = 0x08;
constexpr u8 CELL_FLAG_NO_DIFF_DATA = 0x20;
constexpr u32 CELL_MAX_VIEWS = 8;

// Big-endian, used in place. Address fields hold offsets from the record's
// start on disc and addresses once resolved.
struct CityGridCell {
  struct ListCounts {
    be_u16 diff;   // elements 0 to diff - 1: the difference part
    be_u16 total;
  };
  u8 numPlanes;
  u8 numNeighbours;
  u8 numPhysicalNeighbours;  // the first ones of the neighbour list
  u8 numViews;
  be_ref<CityCellPlane> planes;
  be_ref<be_u32> neighbours;
  be_ref<be_u32> idLists[CELL_NUM_LISTS];
  ListCounts counts[CELL_NUM_LISTS];
  be_ref<be_u32> releaseLists[CELL_NUM_LISTS];
  u8 createPerFrame;
  u8 releasePerFrame;
  u8 unused86[2];
  u8 flags;
  u8 unused89;
  be_u16 releaseLengths[CELL_NUM_LISTS];
  be_u16 numExtraObjects;
  be_ref<be_u16> extraObjects;
  // Then, per view, a be_u32 offset from the record's start of its list {u16
  // count; count u16 grid-instance indices} (not relocated).
};
static_assert(offsetof(CityGridCell, counts) == 36 && offsetof(CityGridCell, releaseLists) == 60 &&
              offsetof(CityGridCell, createPerFrame) == 84 && offsetof(CityGridCell, flags) == 88 &&
              offsetof(CityGridCell, releaseLengths) == 90 && offsetof(CityGridCell, numExtraObjects) == 102 &&
              offsetof(CityGridCell, extraObjects) == 104 && sizeof(CityGridCell) == 108);

// 1 when p lies inside the cell: for every plane, dot(p, normal) - distance
// <= 0.1.
int CityGridCell_Contains(const CityGridCell* cell, const float p[3]);
// The view's list: its count and indices (null and 0 for a view the cell
// lacks).
const be_u16* CityGridCell_ViewList(const CityGridCell* cell, u32 view, u32* count);

class CellStr : public StreamDataEntry {
 public:
  static constexpr u8 kType = STREAM_TYPE_CELL;

  // The shared entry of the cell (priority read always). A new entry stores
  // physical; an existing one asked without locked takes the new value.
  static CellStr* Create(u32 id, int physical, int locked);

  // The record once resolved and checked, else null.
  ::CityGridCell* CityGridCell() const;
  void Resolve(int reloaded) override;

  u32 mnPhysical = 0;

 private:
  CellStr(u32 id, int physical, int locked) : StreamDataEntry(id, kType, locked, 1), mnPhysical(physical ? 1 : 0) {}
};
