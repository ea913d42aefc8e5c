// STANDIN for the geometry tests of the foundation library: only the records
// and the two tests that animation tracks use (the point-to-segment distance
// and the sphere-ray test). The full set (planes, boxes, frustums) replaces
// this file.
#pragma once

#include "core/snipmath.h"

struct Sphere {
  V_t centre;
  f32 radius;
};

struct Ray {
  V_t origin;
  V_t direction;  // unit length
  f32 length;
};

// Squared distance from p to the segment a-b; t (when not null) receives the
// parameter of the nearest point, clamped to 0..1. A zero-length segment gives
// t = 0 and the squared distance to a.
f32 Dist_PointSegment(const V_t* a, const V_t* b, const V_t* p, f32* t);
// 1 when the ray starts strictly inside the sphere or enters it within its
// length.
int Sphere_x_Ray(const Sphere* sphere, const Ray* ray);
