#include "host/physics/simplexsolver.h"

#include <algorithm>
#include <cmath>

namespace {

// The solver works on a bounded number of planes: more than this many in one
// solve are not met in practice (a character touches a handful).
constexpr int kMaxPlanes = 32;
// A plane this close is touched.
constexpr hkReal kTouchDistance = 1e-4f;
// Velocity constraints are met within this.
constexpr hkReal kVelocityTolerance = 1e-5f;
// Normals closer than this (dot product) are the same plane for the velocity
// solve; the tighter of the two constrains.
constexpr hkReal kSamePlane = 0.9999f;

struct Plane {
  hkVector4 n;
  hkReal distance;
  hkVector4 velocity;
  hkReal minSpeed;  // dot(velocity, n): the slowest the character may move along n
};

hkVector4 Cross(const hkVector4& a, const hkVector4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

bool Feasible(const hkVector4& v, const Plane* const* planes, int count) {
  for (int i = 0; i < count; ++i)
    if (v.dot3(planes[i]->n) < planes[i]->minSpeed - kVelocityTolerance) return false;
  return true;
}

// The velocity nearest `wanted` that keeps dot(v, n) >= minSpeed for every
// plane given. The nearest point of a convex set of half-spaces lies on the
// intersection of at most three of their boundaries, so each subset of up to
// three is tried and the nearest feasible candidate wins. Zero when no
// velocity meets them all (the character is boxed in).
hkVector4 ClipVelocity(const hkVector4& wanted, const Plane* const* planes, int count) {
  if (Feasible(wanted, planes, count)) return wanted;
  // Each candidate lies on its planes' boundaries, so it is at least as far
  // from `wanted` as the farthest of those boundaries: subsets that cannot
  // beat the best candidate so far are skipped.
  hkReal reach[kMaxPlanes];
  for (int i = 0; i < count; ++i) {
    const hkReal r = planes[i]->minSpeed - wanted.dot3(planes[i]->n);
    reach[i] = r * r;
  }
  hkVector4 best;
  hkReal bestDistance = 3.40282e38f;
  bool found = false;
  auto consider = [&](const hkVector4& v) {
    const hkVector4 d = v - wanted;
    const hkReal distance = d.dot3(d);
    if (distance < bestDistance && Feasible(v, planes, count)) {
      best = v;
      bestDistance = distance;
      found = true;
    }
  };
  for (int i = 0; i < count; ++i) {
    const Plane& a = *planes[i];
    if (reach[i] < bestDistance) consider(wanted + a.n * (a.minSpeed - wanted.dot3(a.n)));
  }
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      if (std::max(reach[i], reach[j]) >= bestDistance) continue;
      const Plane& a = *planes[i];
      const Plane& b = *planes[j];
      const hkReal ab = a.n.dot3(b.n);
      const hkReal det = 1 - ab * ab;
      if (det < 1e-6f) continue;
      const hkReal ra = a.minSpeed - wanted.dot3(a.n);
      const hkReal rb = b.minSpeed - wanted.dot3(b.n);
      const hkReal ka = (ra - ab * rb) / det;
      const hkReal kb = (rb - ab * ra) / det;
      consider(wanted + a.n * ka + b.n * kb);
    }
  }
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      for (int k = j + 1; k < count; ++k) {
        if (std::max(reach[i], std::max(reach[j], reach[k])) >= bestDistance) continue;
        const hkVector4& a = planes[i]->n;
        const hkVector4& b = planes[j]->n;
        const hkVector4& c = planes[k]->n;
        const hkVector4 bc = Cross(b, c);
        const hkReal det = a.dot3(bc);
        if (std::fabs(det) < 1e-4f) continue;
        const hkVector4 v =
            (bc * planes[i]->minSpeed + Cross(c, a) * planes[j]->minSpeed + Cross(a, b) * planes[k]->minSpeed) *
            (1 / det);
        consider(v);
      }
    }
  }
  return found ? best : hkVector4();
}

hkReal Clamp(hkReal v, hkReal limit) { return std::max(-limit, std::min(limit, v)); }

}  // namespace

void hkSimplexSolverSolve(const hkpSimplexSolverInput& input, hkpSimplexSolverOutput& output) {
  Plane planes[kMaxPlanes];
  int count = 0;
  for (int i = 0; i < input.m_numConstraints && count < kMaxPlanes; ++i) {
    const hkpSurfaceConstraintInfo& c = input.m_constraints[i];
    const hkReal length = c.m_plane.length3();
    if (!(length > 1e-6f)) continue;
    Plane& p = planes[count++];
    p.n = hkVector4(c.m_plane.x, c.m_plane.y, c.m_plane.z) * (1 / length);
    p.distance = c.m_plane.w / length;
    const hkVector4& limit = input.m_maxSurfaceVelocity;
    p.velocity.set(Clamp(c.m_velocity.x, limit.x), Clamp(c.m_velocity.y, limit.y), Clamp(c.m_velocity.z, limit.z));
    p.minSpeed = p.velocity.dot3(p.n);
  }

  hkVector4 position = input.m_position;
  hkVector4 velocity = input.m_velocity;
  hkReal time = 0;
  const hkReal total = input.m_deltaTime;
  // Each round either finishes the time or reaches one more plane.
  for (int round = 0; round <= count && total - time > input.m_minDeltaTime && total - time > 0; ++round) {
    const Plane* touched[kMaxPlanes];
    int numTouched = 0;
    for (int i = 0; i < count; ++i) {
      bool same = false;
      for (int j = 0; j < numTouched && !same; ++j) {
        if (planes[i].distance <= kTouchDistance && planes[i].n.dot3(touched[j]->n) > kSamePlane) {
          if (planes[i].minSpeed > touched[j]->minSpeed) touched[j] = &planes[i];
          same = true;
        }
      }
      if (!same && planes[i].distance <= kTouchDistance) touched[numTouched++] = &planes[i];
    }
    velocity = ClipVelocity(input.m_velocity, touched, numTouched);

    // The first plane the character reaches at this velocity, if in time.
    hkReal step = total - time;
    for (int i = 0; i < count; ++i) {
      const Plane& p = planes[i];
      if (p.distance <= kTouchDistance) continue;
      const hkReal approach = velocity.dot3(p.n) - p.minSpeed;
      if (approach >= 0) continue;
      step = std::min(step, p.distance / -approach);
    }
    for (int i = 0; i < count; ++i) planes[i].distance += (velocity.dot3(planes[i].n) - planes[i].minSpeed) * step;
    position = position + velocity * step;
    time += step;
    if (step == 0 && numTouched == count) break;
  }
  output.m_position = position;
  output.m_velocity = velocity;
  output.m_deltaTime = time;
}
