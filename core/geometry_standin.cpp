// STANDIN: see geometry_standin.h.
#include "core/geometry_standin.h"

#include <cmath>

namespace {

f32 Dot(const V_t& a, const V_t& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V_t Sub(const V_t& a, const V_t& b) { return V_t{a.x - b.x, a.y - b.y, a.z - b.z}; }

}  // namespace

// Projects p on the segment. With a = (0,0,0), b = (4,0,0), p = (1,2,0): k = 4, dd = 16, u = 0.25,
// rest = (0,2,0), result 4.
f32 Dist_PointSegment(const V_t* a, const V_t* b, const V_t* p, f32* t) {
  const V_t d = Sub(*b, *a);
  const V_t w = Sub(*p, *a);
  const f32 k = Dot(d, w);
  f32 u;
  V_t rest;
  if (k <= 0.0f) {
    u = 0.0f;
    rest = w;
  } else if (const f32 dd = Dot(d, d); k < dd) {
    // Here 0 < k < dd, so the divisor is positive.
    u = k / dd;
    rest = V_t{w.x - u * d.x, w.y - u * d.y, w.z - u * d.z};
  } else {
    u = 1.0f;
    rest = Sub(w, d);
  }
  if (t != nullptr) *t = u;
  return Dot(rest, rest);
}

int Sphere_x_Ray(const Sphere* sphere, const Ray* ray) {
  const V_t v = Sub(sphere->centre, ray->origin);
  const f32 r2 = sphere->radius * sphere->radius;
  const f32 vv = Dot(v, v);
  if (vv < r2) return 1;
  const f32 p = Dot(v, ray->direction);
  if (p < 0.0f) return 0;
  const f32 q = vv - p * p;
  if (q > r2) return 0;
  // The root is half the chord, so the difference is the entry distance: a centre 5 ahead with
  // radius 3 gives 2, and a ray of length 2 misses.
  return p - std::sqrt(r2 - q) < ray->length ? 1 : 0;
}
