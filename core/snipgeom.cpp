/*
 * Answers distance, overlap and culling questions about simple shapes, using only the caller's
 * records and no shared state. The frustum tests are layered: one routine builds the planes from a
 * camera matrix, and one visitor walks them with a sphere or box test plugged in. That works
 * because all plane code agrees that n.p - d is positive outside, so plane normals must point
 * outwards and have unit length. Distances are returned squared, which saves a square root. A
 * frustum must be initialised before anything is tested against it.
 */
#include "core/snipgeom.h"

#include <algorithm>
#include <cmath>

#include "core/vecops.h"

namespace {

using vecops::Add;
using vecops::Cross;
using vecops::Dot;
using vecops::Scale;
using vecops::Sub;

f32 Clamp01(f32 v) { return std::clamp(v, 0.0f, 1.0f); }

// The squared distance between o0 + s.d0 and o1 + t.d1 as the quadratic the
// segment test minimises.
struct SegmentPair {
  // At(s, t) expands to a00 s² + 2 a01 s t + a11 t² + 2 b0 s + 2 b1 t + c; the mixed term is split
  // evenly over the two brackets.
  f32 a00, a01, a11, b0, b1, c;
  f32 At(f32 s, f32 t) const {
    return s * (a00 * s + a01 * t + 2.0f * b0) + t * (a01 * s + a11 * t + 2.0f * b1) + c;
  }
};

// The plane through `on` whose normal is u x v, normalised, keeping `point`.
void PlaneThrough(FrustumPlane* out, const V_t& u, const V_t& v, const V_t& on, const V_t& point) {
  // The order of u and v decides which side is outside; swapping them flips the plane. d is
  // computed after normalising, so that n.p - d is a true distance.
  out->plane.n = Cross(u, v);
  V_Norm(&out->plane.n);
  out->plane.d = Dot(out->plane.n, on);
  out->point = point;
}

// Planes 0 to 4 of both frustums.
void InitFivePlanes(FrustumPlane* planes, const Mtx_t* cam, f32 dist, f32 halfW, f32 halfH) {
  // The eye e and the far rectangle's corners, p1 to p4 being left-bottom, right-bottom, right-top
  // and left-top, define the planes. With an identity camera and dist, halfW and halfH all 10, p1
  // is (-10, -10, -10) and the left normal comes out as about (-0.71, 0, 0.71).
  const V_t x{cam->m[0][0], cam->m[0][1], cam->m[0][2]};
  const V_t y{cam->m[1][0], cam->m[1][1], cam->m[1][2]};
  const V_t z{cam->m[2][0], cam->m[2][1], cam->m[2][2]};
  const V_t e{cam->m[3][0], cam->m[3][1], cam->m[3][2]};
  const V_t Z = Scale(z, dist), X = Scale(x, halfW), Y = Scale(y, halfH);
  const V_t far = Sub(e, Z);
  const V_t p1 = Sub(Sub(far, X), Y);
  const V_t p2 = Sub(Add(far, X), Y);
  const V_t p3 = Add(Add(far, X), Y);
  const V_t p4 = Add(Sub(far, X), Y);
  const V_t e1 = Sub(p1, e), e2 = Sub(p2, e), e3 = Sub(p3, e), e4 = Sub(p4, e);
  // The four side planes all contain the eye, so each takes its d from e; the stored point may be
  // any point of the plane.
  PlaneThrough(&planes[0], e4, e1, e, e);
  PlaneThrough(&planes[1], e2, e3, e, p1);
  PlaneThrough(&planes[2], e1, e2, e, p2);
  PlaneThrough(&planes[3], e3, e4, e, p3);
  // The far plane misses the eye, so it is spanned by two edges of the far rectangle meeting at
  // p3.
  PlaneThrough(&planes[4], Sub(p2, p3), Sub(p4, p3), p3, p4);
}

// Visits the planes in order: outside one plane ends the test; crossing sets
// the crossing flag unless the plane is the last one.
template <typename PlaneTest>
int Classify(const FrustumPlane* planes, int k, PlaneTest test) {
  // The last plane can still reject, only its crossing is ignored. A shape near a frustum corner
  // may lie outside no single plane and yet miss the frustum, so a result other than
  // FRUSTUM_OUTSIDE does not prove an overlap.
  bool crossing = false;
  for (int i = 0; i < k; ++i) {
    const int r = test(planes[i].plane);
    if (r == OBB_PLANE_OUTSIDE) return FRUSTUM_OUTSIDE;
    if (r == OBB_PLANE_CROSSING && i < k - 1) crossing = true;
  }
  return crossing ? FRUSTUM_CROSSING : FRUSTUM_INSIDE;
}

int SphereAgainst(const Sphere* s, const Plane& p) {
  // For radius 2, a distance of 2.5 is outside, 2 is crossing and -2 is inside.
  const f32 dist = Dot(s->centre, p.n) - p.d;
  if (dist > s->radius) return OBB_PLANE_OUTSIDE;
  if (dist <= -s->radius) return OBB_PLANE_INSIDE;
  return OBB_PLANE_CROSSING;
}

}  // namespace

// Distances.

f32 Dist_PointSegment(const V_t* a, const V_t* b, const V_t* p, f32* t) {
  const V_t D = Sub(*b, *a);
  const V_t w = Sub(*p, *a);
  const f32 k = Dot(D, w);
  f32 param;
  V_t rest;
  // A zero-length segment has k = 0 and ends here, so the division by dd below never sees zero.
  // For a = (0, 0, 0), b = (4, 0, 0), p = (1, 3, 0), k is 4 and dd 16, giving t = 0.25 and a
  // result of 9.
  if (k <= 0.0f) {
    param = 0.0f;
    rest = w;
  } else {
    const f32 dd = Dot(D, D);
    if (k < dd) {
      param = k / dd;
      rest = Sub(w, Scale(D, param));
    } else {
      param = 1.0f;
      rest = Sub(w, D);
    }
  }
  if (t != nullptr) *t = param;
  return Dot(rest, rest);
}

f32 Dist_PointLine(const V_t* o, const V_t* dir, const V_t* p, f32* t) {
  const V_t w = Sub(*p, *o);
  // This is the projection only for a unit dir, since nothing divides by dir.dir.
  const f32 along = Dot(w, *dir);
  if (t != nullptr) *t = along;
  const V_t rest = Sub(w, Scale(*dir, along));
  return Dot(rest, rest);
}

// The region-based minimisation of the squared distance between two segments:
// the quadratic in (s, t) over the square [0, 1]^2. Not parallel: its
// unconstrained minimum when that lies in the square, else the least of the
// minima along the four edges, which is the edge the region cases pick.
// Parallel: the published parallel case.
f32 Dist_SegmentSegment(const V_t* o0, const V_t* d0, const V_t* o1, const V_t* d1, f32* sOut, f32* tOut) {
  // The quadratic is |diff + s.d0 - t.d1|² multiplied out, hence the minus signs in a01 and b1.
  const V_t diff = Sub(*o0, *o1);
  SegmentPair q;
  q.a00 = Dot(*d0, *d0);
  q.a01 = -Dot(*d0, *d1);
  q.a11 = Dot(*d1, *d1);
  q.b0 = Dot(diff, *d0);
  q.b1 = -Dot(diff, *d1);
  q.c = Dot(diff, diff);
  // This equals the squared length of d0 x d1, which cannot be negative; fabs absorbs rounding.
  const f32 det = std::fabs(q.a00 * q.a11 - q.a01 * q.a01);
  f32 s = 0.0f, t = 0.0f;

  // Tested first because later branches divide by a00.
  if (q.a00 == 0.0f) {
    // The first segment is a point. The published parallel case would give
    // its distance to the other segment's origin; the point's distance to the
    // whole segment is what callers ask for.
    t = q.a11 > 0.0f ? Clamp01(-q.b1 / q.a11) : 0.0f;
  } else if (det >= 1e-6f) {
    // Both derivatives set to zero give two linear equations, solved here by Cramer's rule. A det
    // this large also means that a00 and a11 are not zero, as the edge divisions need.
    s = (q.a01 * q.b1 - q.a11 * q.b0) / det;
    t = (q.a01 * q.b0 - q.a00 * q.b1) / det;
    if (s < 0.0f || s > 1.0f || t < 0.0f || t > 1.0f) {
      // The minimum lies on an edge of the square: s = 0, s = 1, t = 0 or t = 1.
      const f32 edges[4][2] = {
          {0.0f, Clamp01(-q.b1 / q.a11)},
          {1.0f, Clamp01(-(q.a01 + q.b1) / q.a11)},
          {Clamp01(-q.b0 / q.a00), 0.0f},
          {Clamp01(-(q.a01 + q.b0) / q.a00), 1.0f},
      };
      // On a tie the earlier edge stays, because only a strictly smaller distance replaces it.
      f32 best = q.At(edges[0][0], edges[0][1]);
      s = edges[0][0];
      t = edges[0][1];
      for (int i = 1; i < 4; ++i) {
        const f32 d = q.At(edges[i][0], edges[i][1]);
        if (d < best) {
          best = d;
          s = edges[i][0];
          t = edges[i][1];
        }
      }
    }
  } else if (q.a01 > 0.0f) {
    // Parallel, pointing away from each other.
    if (q.b0 >= 0.0f) {
      s = 0.0f;
      t = 0.0f;
    } else if (-q.b0 <= q.a00) {
      s = -q.b0 / q.a00;
    } else {
      s = 1.0f;
      // How far the second segment's origin lies past the first one's end, negated and measured
      // along d0. With o0 at 0, d0 = (4, 0, 0), o1 = (6, 1, 0), d1 = (-8, 0, 0), tmp is 16 - 24 =
      // -8 and t = 8 / 32 = 0.25, the point (4, 1, 0).
      const f32 tmp = q.a00 + q.b0;
      t = -tmp >= q.a01 ? 1.0f : -tmp / q.a01;
    }
  } else {
    // Parallel, pointing the same way (or the second segment is a point).
    if (-q.b0 >= q.a00) {
      s = 1.0f;
    } else if (q.b0 <= 0.0f) {
      s = -q.b0 / q.a00;
    } else {
      s = 0.0f;
      // A second segment that is a point has a01 = 0 and takes the 1.0 side, so there is no
      // division by zero; its t has no effect on the distance.
      t = q.b0 >= -q.a01 ? 1.0f : -q.b0 / q.a01;
    }
  }
  if (sOut != nullptr) *sOut = s;
  if (tOut != nullptr) *tOut = t;
  // Rounding can leave a tiny negative value when the segments touch.
  return std::fabs(q.At(s, t));
}

// Intersections.

int Segment2D_x_Segment2D(f32 ax, f32 ay, f32 bx, f32 by, f32 cx, f32 cy, f32 dx, f32 dy, f32* s, f32* t) {
  // Solves a + s(b - a) = c + t(d - c). For (0,0)-(4,0) against (1,-1)-(1,3), det is 16 and both
  // parameters are 4 / 16 = 0.25.
  const f32 det = (ax - bx) * (cy - dy) - (ay - by) * (cx - dx);
  if (std::fabs(det) < 1e-5f) return 0;
  const f32 ss = ((cx - dx) * (cy - ay) - (cy - dy) * (cx - ax)) / det;
  const f32 tt = ((ax - bx) * (cy - ay) - (ay - by) * (cx - ax)) / det;
  if (ss < 0.0f || ss > 1.0f || tt < 0.0f || tt > 1.0f) return 0;
  *s = ss;
  *t = tt;
  return 1;
}

int Sphere_x_Ray(const Sphere* sphere, const Ray* ray) {
  const V_t v = Sub(sphere->centre, ray->origin);
  const f32 vv = Dot(v, v);
  const f32 r2 = sphere->radius * sphere->radius;
  // Comes before the direction test, so a ray starting inside hits even when it points away from
  // the centre.
  if (vv < r2) return 1;
  const f32 p = Dot(v, ray->direction);
  if (p < 0.0f) return 0;
  // The squared distance from the centre to the ray's line. With the centre 10 ahead and 3 aside
  // and radius 5, q is 9 and the ray enters at 10 - 4 = 6, so a length of 6 misses and 7 hits.
  // Rejecting q > r2 first keeps the square root's argument from going negative.
  const f32 q = vv - p * p;
  if (q > r2) return 0;
  return p - std::sqrt(r2 - q) < ray->length ? 1 : 0;
}

int Ray_x_Plane(const Ray* ray, const Plane* plane, f32* frac) {
  // The sign of c is not tested, so the plane is hit from either side. Past the parallel check,
  // frac is written even when the result is 0, and is negative for a hit behind the origin.
  const f32 c = Dot(ray->direction, plane->n);
  if (std::fabs(c) < 0.001f) return 0;
  const f32 t = (plane->d - Dot(ray->origin, plane->n)) / c;
  *frac = t / ray->length;
  return t > 0.0f && *frac < 1.001f ? 1 : 0;
}

// Oriented boxes.

void OBB_Transform(OBB* out, const OBB* in, const Mtx_t* m) {
  // Nothing here renormalises the axes, so m should be a rotation and translation if they are to
  // stay unit length.
  for (int i = 0; i < 3; ++i) {
    Mtx_MulV3(m, &in->axis[i].dir, &out->axis[i].dir);
    out->axis[i].extent = in->axis[i].extent;
  }
  Mtx_MulV(m, &in->centre, &out->centre);
}

int OBB_x_Plane(const OBB* obb, const Plane* plane) {
  const f32 dist = Dot(obb->centre, plane->n) - plane->d;
  // r is the box's half-width along the normal. For half-extents 1, 2, 3 along x, y, z and a
  // normal of +Y, r is 2: a centre 2.5 in front is outside, one at 2 is crossing.
  f32 r = 0.0f;
  for (const OBB::Axis& axis : obb->axis) r += std::fabs(axis.extent * Dot(plane->n, axis.dir));
  if (std::fabs(dist) <= r) return OBB_PLANE_CROSSING;
  return dist < 0.0f ? OBB_PLANE_INSIDE : OBB_PLANE_OUTSIDE;
}

void OBB_MinMax(OBB* obb, const V_t* min, const V_t* max) {
  const V_t D = Sub(*max, *min);
  obb->centre = Add(*min, Scale(D, 0.5f));
  obb->axis[0].dir = V_t{D.x, 0.0f, 0.0f};
  obb->axis[1].dir = V_t{0.0f, D.y, 0.0f};
  obb->axis[2].dir = V_t{0.0f, 0.0f, D.z};
  obb->axis[0].extent = 0.5f * D.x;
  obb->axis[1].extent = 0.5f * D.y;
  obb->axis[2].extent = 0.5f * D.z;
  // Normalised last, after the extents were taken from D. A flat axis may end up parallel to
  // another one, which is harmless to OBB_x_Plane because its extent of 0 adds nothing to r.
  for (OBB::Axis& axis : obb->axis) V_Norm(&axis.dir);
}

void OBB_AABB(OBB* obb, const AABB* box) { OBB_MinMax(obb, &box->min, &box->max); }

// Axis-aligned boxes.

void AABB_Update(AABB* box, const V_t* p) {
  box->min = V_t{std::min(box->min.x, p->x), std::min(box->min.y, p->y), std::min(box->min.z, p->z)};
  box->max = V_t{std::max(box->max.x, p->x), std::max(box->max.y, p->y), std::max(box->max.z, p->z)};
}

void AABB_Grow(AABB* box, f32 g) {
  // A negative g shrinks the box; beyond half its size min passes max, and no point is inside any
  // more.
  box->min = Sub(box->min, V_t{g, g, g});
  box->max = Add(box->max, V_t{g, g, g});
}

int AABB_x_Point(const AABB* box, const V_t* p) {
  return box->min.x <= p->x && p->x <= box->max.x && box->min.y <= p->y && p->y <= box->max.y &&
                 box->min.z <= p->z && p->z <= box->max.z
             ? 1
             : 0;
}

int AABB_x_Sphere(const AABB* box, const Sphere* sphere) {
  const V_t& c = sphere->centre;
  // Clamping gives the box point closest to the centre, or the centre itself when it is inside. It
  // needs min <= max on every axis, as std::clamp is undefined otherwise.
  const V_t nearest{std::clamp(c.x, box->min.x, box->max.x), std::clamp(c.y, box->min.y, box->max.y),
                    std::clamp(c.z, box->min.z, box->max.z)};
  const V_t away = Sub(c, nearest);
  return Dot(away, away) <= sphere->radius * sphere->radius ? 1 : 0;
}

// Convex hulls.

int Point_in_ConvexHull(const V_t* p, const Plane* planes, int n) {
  // Without this the loop would run zero times and accept every point.
  if (n <= 0) return 0;
  for (int i = 0; i < n; ++i)
    if (Dot(*p, planes[i].n) - planes[i].d > 0.01f) return 0;
  return 1;
}

int Point_in_ConvexHullEx(const V_t* p, const Plane* planes, int n, f32 tol, f32* minDist) {
  if (n <= 0) return 0;
  *minDist = tol;
  for (int i = 0; i < n; ++i) {
    const f32 dist = Dot(*p, planes[i].n) - planes[i].d;
    if (dist > tol) return 0;
    // The absolute value counts planes on either side of p. With tol 0.5 and distances -3, -0.2
    // and 0.1, minDist goes 0.5, 0.2, 0.1.
    if (std::fabs(dist) <= *minDist) *minDist = std::fabs(dist);
  }
  return 1;
}

int Line_between_2Lines(const V_t* dir, const V_t* a, const V_t* b) {
  const V_t up{0.0f, 1.0f, 0.0f};
  V_t ca = Cross(up, *a);
  V_t cb = Cross(up, *b);
  // Turns the two horizontal perpendiculars so that ca points from a towards b and cb from b
  // towards a; dir is between them when it leans both ways. A dir along a or b gives a zero
  // product and fails.
  if (Cross(*a, *b).y > 0.0f) {
    cb = Scale(cb, -1.0f);
  } else {
    ca = Scale(ca, -1.0f);
  }
  return Dot(ca, *dir) > 0.0f && Dot(cb, *dir) > 0.0f ? 1 : 0;
}

void Sphere_Exact3(Sphere* s, const V_t* a, const V_t* b, const V_t* c) {
  const V_t u0 = Sub(*a, *c);
  const V_t u1 = Sub(*b, *c);
  const f32 A = Dot(u0, u0), B = Dot(u0, u1), C = Dot(u1, u1);
  const f32 det = A * C - B * B;
  if (std::fabs(det) > 0.001f) {
    // alpha and beta place the centre at c + alpha.u0 + beta.u1, equally far from all three
    // points. For (2, 0, 0), (0, 2, 0) and the origin both are 0.5, so the centre is (1, 1, 0) and
    // the field gets 2. Take its root before passing the sphere to tests that expect a plain
    // radius.
    const f32 k = 0.5f / det;
    const f32 alpha = k * C * (A - B);
    const f32 beta = k * A * (C - B);
    s->centre = Add(Add(Scale(*a, alpha), Scale(*b, beta)), Scale(*c, 1.0f - alpha - beta));
    const V_t r = Add(Scale(u0, alpha), Scale(u1, beta));
    s->radius = Dot(r, r);
  } else {
    s->centre = V_t{0.0f, 0.0f, 0.0f};
    s->radius = 1e8f;
  }
}

// Frustums.

void Frustum_Init(Frustum* f, const Mtx_t* cam, f32 dist, f32 halfW, f32 halfH) {
  InitFivePlanes(f->planes, cam, dist, halfW, halfH);
}

void Frustum6_Init(Frustum6* f, const Mtx_t* cam, f32 nearDist, f32 dist, f32 halfW, f32 halfH) {
  InitFivePlanes(f->planes, cam, dist, halfW, halfH);
  FrustumPlane& nearPlane = f->planes[5];
  // Reads the far plane, so InitFivePlanes has to run first.
  nearPlane.plane.n = Scale(f->planes[4].plane.n, -1.0f);
  const V_t z{cam->m[2][0], cam->m[2][1], cam->m[2][2]};
  const V_t e{cam->m[3][0], cam->m[3][1], cam->m[3][2]};
  nearPlane.point = Sub(e, Scale(z, nearDist));
  nearPlane.plane.d = Dot(nearPlane.plane.n, nearPlane.point);
}

int Frustum_x_Sphere(const Frustum* f, const Sphere* s) {
  return Classify(f->planes, 5, [s](const Plane& p) { return SphereAgainst(s, p); });
}

int Frustum_x_OBB(const Frustum* f, const OBB* obb) {
  return Classify(f->planes, 5, [obb](const Plane& p) { return OBB_x_Plane(obb, &p); });
}

int Frustum6_x_Sphere(const Frustum6* f, const Sphere* s) {
  // Here the near plane is last, so crossing the far plane counts: a sphere crossing only that one
  // is FRUSTUM_CROSSING here but FRUSTUM_INSIDE for a Frustum.
  return Classify(f->planes, 6, [s](const Plane& p) { return SphereAgainst(s, p); });
}

int Frustum6_x_OBB(const Frustum6* f, const OBB* obb) {
  return Classify(f->planes, 6, [obb](const Plane& p) { return OBB_x_Plane(obb, &p); });
}
