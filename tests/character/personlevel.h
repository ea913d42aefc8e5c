// The person test level: a flat floor, a ramp rising one in three along x
// and a plateau at its top, written as one collision record; the same quads
// draw the level in the golden pictures.
#pragma once

#include <array>
#include <vector>

#include "core/snipmath.h"
#include "host/types.h"

namespace personlevel {

constexpr float kRampFootX = 2.0f;  // the ramp climbs from x 2 (y 0) to x 8 (y 2), z -2..2
constexpr float kRampTopX = 8.0f;
constexpr float kRampRise = 1.0f / 3.0f;
constexpr float kPlateauY = 2.0f;  // x 8..12

inline float GroundY(float x) {
  if (x <= kRampFootX) return 0.0f;
  if (x >= kRampTopX) return kPlateauY;
  return (x - kRampFootX) * kRampRise;
}

using Quad = std::array<V_t, 4>;
std::vector<Quad> Quads();
std::vector<u8> LevelRecord();

}  // namespace personlevel
