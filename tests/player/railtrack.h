// A camera rail's track for tests: the keys of a spline through the points,
// 4800 ticks apart, straight between them at an even pace (control points a
// third of the way to the neighbours), in the disc's big-endian layout.
#pragma once

#include <vector>

#include "character/animkeys.h"
#include "host/bigendian.h"
#include "host/types.h"

namespace railtest {

inline std::vector<u8> Track(const std::vector<V_t>& points, u8 keyType = ANIMKEY_SPLV) {
  std::vector<u8> bytes(8 + points.size() * 40);
  bytes[0] = keyType;
  bytes[1] = 10;
  host::WriteBig<u16>(&bytes[4], static_cast<u16>(points.size()));
  for (size_t k = 0; k < points.size(); ++k) {
    u8* key = &bytes[8 + 40 * k];
    host::WriteBig<f32>(key, 4800.0f * static_cast<f32>(k));
    const V_t& p = points[k];
    const V_t& before = points[k > 0 ? k - 1 : k];
    const V_t& after = points[k + 1 < points.size() ? k + 1 : k];
    const V_t in{p.x - (p.x - before.x) / 3, p.y - (p.y - before.y) / 3, p.z - (p.z - before.z) / 3};
    const V_t out{p.x + (after.x - p.x) / 3, p.y + (after.y - p.y) / 3, p.z + (after.z - p.z) / 3};
    for (int i = 0; i < 3; ++i) {
      const V_t& v = i == 0 ? p : (i == 1 ? in : out);
      host::WriteBig<f32>(key + 4 + 12 * i, v.x);
      host::WriteBig<f32>(key + 8 + 12 * i, v.y);
      host::WriteBig<f32>(key + 12 + 12 * i, v.z);
    }
  }
  return bytes;
}

}  // namespace railtest
