// The vector and angle helpers the AI's files share: those of the person
// code, degrees to radians, and the squared distance between two points.
#pragma once

#include "character/personmath.h"

namespace aimath {

using personmath::kPi;
using personmath::kTwoPi;
using personmath::Row;
using personmath::WrapPi;
using vecops::Dot;
using vecops::Sub;

constexpr float kDegToRad = kPi / 180.0f;

inline float DistSq(const V_t& a, const V_t& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace aimath
