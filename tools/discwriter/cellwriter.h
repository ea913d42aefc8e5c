// Writes city cell records (stream/citygridcell.h): the header with its view
// table, then the planes, the neighbour ids, the six id lists, the six
// release lists, the extra objects and the view lists, each address field
// holding its list's offset from the record's start. The record is padded to
// a multiple of 4 bytes.
#pragma once

#include <array>
#include <vector>

#include "host/types.h"
#include "stream/citygridcell.h"

namespace discwriter {

struct CellDescription {
  struct Plane {
    f32 normal[3];
    f32 distance;
  };
  // An id list: elements 0 to difference - 1 are its difference part.
  struct IdList {
    std::vector<u32> ids;
    u16 difference = 0;
  };

  std::vector<Plane> planes;
  std::vector<u32> neighbours;
  u8 physicalNeighbours = 0;  // the first ones of the neighbour list
  std::array<IdList, CELL_NUM_LISTS> lists;               // CELL_LIST_*
  std::array<std::vector<u32>, CELL_NUM_LISTS> releases;  // in the same order
  u8 createPerFrame = 15;
  u8 releasePerFrame = 20;
  u8 flags = 0;  // CELL_FLAG_*
  std::vector<u16> extras;                // grid-instance indices
  std::vector<std::vector<u16>> views;    // at most 8, grid-instance indices each
};

// The record; empty when the description does not fit one (more than 255
// planes or neighbours, more than 8 views, a list longer than 65535).
std::vector<u8> CellRecordBytes(const CellDescription& cell);

}  // namespace discwriter
