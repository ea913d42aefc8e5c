// Comparisons of math records within a tolerance, for the tests of the math,
// geometry and camera code.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "core/snipmath.h"

namespace mathtest {

// The tolerance of the math tests' comparisons.
constexpr f32 kTol = 1e-5f;

inline ::testing::AssertionResult VNear(const V_t& got, const V_t& want, f32 tol = kTol) {
  if (std::fabs(got.x - want.x) <= tol && std::fabs(got.y - want.y) <= tol && std::fabs(got.z - want.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << "), want ("
                                       << want.x << ", " << want.y << ", " << want.z << ")";
}

inline Mtx_t Identity() {
  Mtx_t m;
  PSMTX44Identity(m.m);
  return m;
}

// Row r of m's upper 3-by-3 part (r = 3: the translation).
inline V_t Row(const Mtx_t& m, int r) { return V_t{m.m[r][0], m.m[r][1], m.m[r][2]}; }

}  // namespace mathtest
