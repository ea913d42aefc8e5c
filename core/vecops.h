// The small vector operations on V_t that geometry, camera, physics and
// person code share: sums, scaling, dot and cross products, unit vectors.
#pragma once

#include <cmath>

#include "core/snipmath.h"

namespace vecops {

inline f32 Dot(const V_t& a, const V_t& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline f32 LenSq(const V_t& v) { return Dot(v, v); }
inline V_t Add(const V_t& a, const V_t& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V_t Sub(const V_t& a, const V_t& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V_t Scale(const V_t& v, f32 k) { return {v.x * k, v.y * k, v.z * k}; }
inline V_t Cross(const V_t& a, const V_t& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The unit vector of v, or zero for a zero vector.
inline V_t Unit(const V_t& v) {
  const f32 len = std::sqrt(LenSq(v));
  return len > 0.0f ? Scale(v, 1.0f / len) : V_t{0, 0, 0};
}

// Row r of a matrix's upper 3-by-3 part (r = 3: the translation).
inline V_t MtxRow(const Mtx_t& m, int r) { return V_t{m.m[r][0], m.m[r][1], m.m[r][2]}; }

// Sets row r of a matrix to v and its fourth column to w.
inline void SetMtxRow(Mtx_t* m, int r, const V_t& v, f32 w) {
  m->m[r][0] = v.x;
  m->m[r][1] = v.y;
  m->m[r][2] = v.z;
  m->m[r][3] = w;
}

}  // namespace vecops
