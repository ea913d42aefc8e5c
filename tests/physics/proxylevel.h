// The character-proxy test level: one collision record written by the
// collision writer, holding a flat ground, a 45-degree ramp, a raised
// platform with a ledge and a low ceiling, laid out in lanes so that a
// walker in one lane meets only its feature.
#pragma once

#include <vector>

#include "host/physics/shapes.h"
#include "host/types.h"

namespace proxylevel {

// Lanes (z) and features (x) of the level.
constexpr float kRampLaneZ = 6.0f;  // ramp from x 2 (y 0) up to x 6 (y 4), z 4..8
constexpr float kRampFootX = 2.0f;
constexpr float kLedgeLaneZ = -6.0f;  // platform of height 1 from x -10 to the edge at x -2
constexpr float kLedgeX = -2.0f;
constexpr float kPlatformY = 1.0f;
constexpr float kCeilingY = 1.3f;  // over x 4..8, z -2..2
constexpr float kCeilingX0 = 4.0f;
constexpr float kCrateLaneZ = 10.0f;  // open ground for crates
// Where a proxy's feet rest on the level: the mesh's skin (its convex
// radius) and the proxy's keep distance of 0.01 above it.
constexpr float kRest = hkConvexShapeDefaultRadius + 0.01f;

std::vector<u8> LevelRecord();

}  // namespace proxylevel
