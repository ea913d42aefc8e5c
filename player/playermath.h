// The vector and angle helpers the player's files share: those of the person
// code, and a vector's length.
#pragma once

#include <cmath>

#include "character/personmath.h"

namespace playermath {

using personmath::kPi;
using personmath::kTwoPi;
using personmath::Row;
using vecops::Add;
using vecops::Cross;
using vecops::Dot;
using vecops::Scale;
using vecops::Sub;

inline f32 Length(const V_t& v) { return std::sqrt(vecops::LenSq(v)); }

}  // namespace playermath
