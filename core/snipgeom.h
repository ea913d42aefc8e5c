// Geometry: planes, spheres, rays and boxes as plain records, the tests between
// them (distances between points, lines and segments, ray and segment
// intersections, containment in boxes and convex hulls, the circle through
// three points) and the view frustums the renderer culls with.
//
// Everything follows the conventions of snipmath.h: row vectors, a
// right-handed space, a camera looking along the negative row 2 of its
// matrix. Nothing here allocates.
#pragma once

#include <type_traits>

#include "core/snipmath.h"
#include "host/types.h"

// The signed distance of a point p is p.n - d; the point is inside (behind the
// plane) when that is at most 0. Normals built here are unit length.
struct Plane {
  V_t n;
  f32 d;
};

struct Sphere {
  V_t centre;
  f32 radius;
};

// direction is unit length; the ray covers origin + s.direction, s in 0..length.
struct Ray {
  V_t origin;
  V_t direction;
  f32 length;
};

struct AABB {
  V_t min;
  V_t max;
};

// Unit axes, each followed by its half-extent, then the centre.
struct OBB {
  struct Axis {
    V_t dir;
    f32 extent;
  };
  Axis axis[3];
  V_t centre;
};

// A frustum plane with one point that lies on it.
struct FrustumPlane {
  Plane plane;
  V_t point;
};

// Planes in the order left, right, bottom, top, far; normals point outwards.
struct Frustum {
  FrustumPlane planes[5];
};
// A Frustum followed by the near plane.
struct Frustum6 {
  FrustumPlane planes[6];
};

static_assert(sizeof(Plane) == 16 && sizeof(Sphere) == 16 && sizeof(Ray) == 28 && sizeof(AABB) == 24);
static_assert(sizeof(OBB) == 60 && sizeof(Frustum) == 140 && sizeof(Frustum6) == 168);
static_assert(std::is_trivial_v<OBB> && std::is_trivial_v<Frustum6>);

// Frustum classifications.
enum : int {
  FRUSTUM_OUTSIDE = 0,
  FRUSTUM_INSIDE = 1,
  FRUSTUM_CROSSING = 2,
};

// OBB_x_Plane results.
enum : int {
  OBB_PLANE_CROSSING = 0,
  OBB_PLANE_INSIDE = 1,
  OBB_PLANE_OUTSIDE = 2,
};

// Distances (all squared).

// From p to the segment a-b; t (when not null) gets the parameter of the
// closest point, 0 to 1. A zero-length segment gives t = 0 and |p - a|^2.
f32 Dist_PointSegment(const V_t* a, const V_t* b, const V_t* p, f32* t);
// From p to the line through o along the unit direction dir; t gets
// (p - o).dir, not clamped.
f32 Dist_PointLine(const V_t* o, const V_t* dir, const V_t* p, f32* t);
// Between the segments o0 + s.d0 and o1 + t.d1 (s, t in 0..1); s and t (when
// not null) get the parameters of the closest points. Segments whose
// directions are parallel within 1e-6 are treated as parallel.
f32 Dist_SegmentSegment(const V_t* o0, const V_t* d0, const V_t* o1, const V_t* d1, f32* s, f32* t);

// Intersections.

// 1 when the 2-D segments a-b and c-d meet, end points included; s is the
// parameter along a-b and t along c-d. Parallel and collinear segments give 0.
// s and t are written only on a hit.
int Segment2D_x_Segment2D(f32 ax, f32 ay, f32 bx, f32 by, f32 cx, f32 cy, f32 dx, f32 dy, f32* s, f32* t);
// 1 when the ray starts strictly inside the sphere or enters it within its length.
int Sphere_x_Ray(const Sphere* sphere, const Ray* ray);
// The ray's line against the plane: 0 when they are parallel within 0.001
// (frac not written); else frac = the hit's distance over the ray's length,
// and 1 when the hit lies ahead of the origin and frac < 1.001.
int Ray_x_Plane(const Ray* ray, const Plane* plane, f32* frac);

// Oriented boxes.

// Centre as a point, axes as directions, extents copied.
void OBB_Transform(OBB* out, const OBB* in, const Mtx_t* m);
// OBB_PLANE_CROSSING, _INSIDE or _OUTSIDE.
int OBB_x_Plane(const OBB* obb, const Plane* plane);
// The box equal to the axis-aligned box min-max; a flat axis gets (1, 0, 0)
// and extent 0.
void OBB_MinMax(OBB* obb, const V_t* min, const V_t* max);
void OBB_AABB(OBB* obb, const AABB* box);

// Axis-aligned boxes.

void AABB_Update(AABB* box, const V_t* p);
void AABB_Grow(AABB* box, f32 g);
// Faces count as inside.
int AABB_x_Point(const AABB* box, const V_t* p);
// A sphere touching the box counts.
int AABB_x_Sphere(const AABB* box, const Sphere* sphere);

// Convex hulls given as n planes.

// 1 when p is at most 0.01 outside every plane; 0 for no planes.
int Point_in_ConvexHull(const V_t* p, const Plane* planes, int n);
// 1 when p is at most tol outside every plane; minDist then holds the
// smallest |distance| to a plane, capped at tol. 0 for no planes (minDist not
// written) or when a plane is farther than tol (minDist holds what it had
// reached).
int Point_in_ConvexHullEx(const V_t* p, const Plane* planes, int n, f32 tol, f32* minDist);

// 1 when the direction dir lies strictly inside the angle between the
// directions a and b, seen from above (+Y).
int Line_between_2Lines(const V_t* dir, const V_t* a, const V_t* b);
// The circle through three points. The radius field gets the squared radius;
// points that are (nearly) collinear give centre (0, 0, 0) and 1e8.
void Sphere_Exact3(Sphere* s, const V_t* a, const V_t* b, const V_t* c);

// Frustums.

// From a camera's world matrix (rows x, y, z axes, row 3 the eye), the far
// distance dist and the half width and height of the view at that distance.
void Frustum_Init(Frustum* f, const Mtx_t* cam, f32 dist, f32 halfW, f32 halfH);
void Frustum6_Init(Frustum6* f, const Mtx_t* cam, f32 nearDist, f32 dist, f32 halfW, f32 halfH);
// FRUSTUM_OUTSIDE, _INSIDE or _CROSSING. Crossing only the last plane (the
// far plane of a Frustum, the near plane of a Frustum6) counts as inside.
int Frustum_x_Sphere(const Frustum* f, const Sphere* s);
int Frustum_x_OBB(const Frustum* f, const OBB* obb);
int Frustum6_x_Sphere(const Frustum6* f, const Sphere* s);
int Frustum6_x_OBB(const Frustum6* f, const OBB* obb);
