// Small vector, matrix and angle helpers shared by the person code.
#pragma once

#include <cmath>

#include "core/snipmath.h"
#include "core/vecops.h"

namespace personmath {

constexpr f32 kPi = 3.14159265358979f;
constexpr f32 kTwoPi = 2.0f * kPi;

using vecops::Add;
using vecops::Cross;
using vecops::Dot;
using vecops::LenSq;
using vecops::Scale;
using vecops::Sub;
using vecops::Unit;

inline V_t Row(const Mtx_t& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
inline void SetRow(Mtx_t* m, int r, const V_t& v, f32 w) {
  m->m[r][0] = v.x;
  m->m[r][1] = v.y;
  m->m[r][2] = v.z;
  m->m[r][3] = w;
}

// a then b for row vectors: out = a . b.
inline Mtx_t Mul(const Mtx_t& a, const Mtx_t& b) {
  Mtx_t out{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      f32 sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[r][k] * b.m[k][c];
      out.m[r][c] = sum;
    }
  }
  return out;
}

// One step of 2 pi into [-pi, pi].
inline f32 WrapPi(f32 a) {
  if (a > kPi) return a - kTwoPi;
  if (a < -kPi) return a + kTwoPi;
  return a;
}
// One step of 2 pi into [0, 2 pi].
inline f32 Wrap2Pi(f32 a) {
  if (a < 0.0f) return a + kTwoPi;
  if (a > kTwoPi) return a - kTwoPi;
  return a;
}
// The shorter way round for a difference of angles.
inline f32 Shortest(f32 d) {
  if (std::fabs(d) > kPi) return (d >= 0.0f ? 1.0f : -1.0f) * (std::fabs(d) - kTwoPi);
  return d;
}

// Seconds to walk a distance at a descriptor's walking speed. A speed of 0
// or less (the descriptor text allows it) walks no time at all, instead of
// an endless or undefined walk.
inline f32 WalkTime(f32 distance, f32 speed) { return speed > 0.0f ? distance / speed : 0.0f; }

}  // namespace personmath
