// The AI map of a world: walkable boxes (sectors bounded by a floor, a
// ceiling and four sides), the portals found where two boxes share a side,
// jump links between two boxes, and door controls on portals; written as one
// AI-map cell image (ai/aimapdata.h) per cell.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/snipmath.h"
#include "host/types.h"

namespace discwriter {

// A walkable box: the floor at height y over [x0, x1] x [z0, z1].
struct AiMapBox {
  f32 x0, z0, x1, z1, y;
};

// A jump between two boxes: each end a segment on a side of its box (the
// first box whose side holds the segment's midpoint and whose floor lies
// within 0.5 of its height).
struct AiMapJump {
  V_t fromA, fromB, toA, toB;
};

// A control id on every portal through the point (x, z); closed: the portals
// start closed.
struct AiMapDoor {
  u32 controlId;
  f32 x, z;
  bool closed;
};

struct AiMapCellSpec {
  u32 id;  // low 16 bits and top bit clear
  f32 box[6];
  std::vector<u32> neighbours;  // the AI-map cells kept loaded with this one
};

struct AiMapDesc {
  std::vector<AiMapCellSpec> cells;
  std::vector<AiMapBox> boxes;  // each lies in the cell whose box holds its middle
  std::vector<AiMapJump> jumps;
  std::vector<AiMapDoor> doors;
  f32 ceiling = 4.0f;  // a box's height above its floor
};

// The cell images, in the order of desc.cells, as {cell id, bytes}; false with
// *error when a box lies in no cell or leaves its cell, a jump's end lies on
// no box's side, or a door meets no portal.
bool BuildAiMaps(const AiMapDesc& desc, std::vector<std::pair<u32, std::vector<u8>>>* out, std::string* error);

// The AI-map boxes of the area [x0, x1] x [z0, z1] at height y without the
// blocked rectangles (x0 z0 x1 z1 each): strips along z between the blocks'
// x edges.
std::vector<AiMapBox> AiMapBoxesAround(f32 x0, f32 z0, f32 x1, f32 z1, f32 y, const std::vector<AiMapBox>& blocks);

}  // namespace discwriter
