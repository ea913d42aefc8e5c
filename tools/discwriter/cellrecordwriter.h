// Writes city cell records (stream/cellstr.h): bounding planes, neighbours,
// the six id lists with their difference parts, the six release lists, the
// per-frame budgets and flags, the extra objects and the view lists of
// grid-instance indices. Lists follow the fixed header in that order;
// address fields hold offsets from the record's start.
#pragma once

#include <array>
#include <vector>

#include "host/types.h"
#include "stream/cellstr.h"

namespace discwriter {

struct CellRecordWriter {
  struct Plane {
    f32 normal[3];
    f32 distance;
  };
  struct IdList {
    std::vector<u32> diff;  // elements 0 to D - 1
    std::vector<u32> rest;  // elements D to T - 1
  };

  std::vector<Plane> planes;
  std::vector<u32> neighbours;  // the physical ones first
  u32 numPhysicalNeighbours = 0;
  std::array<IdList, CELL_NUM_LISTS> lists;
  std::array<std::vector<u32>, CELL_NUM_LISTS> releaseLists;
  u8 createPerFrame = 10;
  u8 releasePerFrame = 10;
  u8 flags = 0;
  std::vector<u16> extraObjects;
  std::vector<std::vector<u16>> views;  // at most 8

  // The record; empty when a count does not fit its field.
  std::vector<u8> Bytes() const;
};

// The four planes of the box [x0, x1] x [z0, z1] (any height).
std::vector<CellRecordWriter::Plane> CellBoxPlanes(f32 x0, f32 z0, f32 x1, f32 z1);

}  // namespace discwriter
