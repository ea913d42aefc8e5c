// Big-endian vector and quaternion fields of animation records (keys, bones,
// markers), read and written as the engine's V_t and Q_t.
#pragma once

#include "core/snipmath.h"
#include "host/bigendian.h"

struct BeV_t {
  be_f32 x, y, z;

  V_t get() const { return V_t{x.get(), y.get(), z.get()}; }
  void set(const V_t& v) {
    x = v.x;
    y = v.y;
    z = v.z;
  }
};

struct BeQ_t {
  be_f32 x, y, z, w;

  Q_t get() const { return Q_t{x.get(), y.get(), z.get(), w.get()}; }
  void set(const Q_t& q) {
    x = q.x;
    y = q.y;
    z = q.z;
    w = q.w;
  }
};

static_assert(sizeof(BeV_t) == 12 && sizeof(BeQ_t) == 16);
