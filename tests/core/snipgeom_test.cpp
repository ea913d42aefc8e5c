/*
 * Runs the distance, intersection and frustum queries on small shapes whose answers can be worked
 * out by hand. Most tests walk a table of cases, make the call and compare the result and the
 * output parameters with the expected ones. The point, line and segment distances are squared
 * throughout, so a gap of 3 is expected as 9. FrustumTest builds a five-plane and a six-plane
 * frustum from one camera, so that the same sphere or box can be put to both and their answers
 * compared.
 */
#include "core/snipgeom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "tests/core/mathtest.h"

namespace {

using mathtest::Identity;
using mathtest::kTol;
using mathtest::VNear;

// Output parameters start at this value, which is no case's real answer. A test can then tell a
// result that was written from one that was left alone.
constexpr f32 kUnwritten = -99.0f;

// The unit cube [0, 1]^3 as six outward planes.
constexpr Plane kCube[6] = {
    {{1, 0, 0}, 1}, {{-1, 0, 0}, 0}, {{0, 1, 0}, 1}, {{0, -1, 0}, 0}, {{0, 0, 1}, 1}, {{0, 0, -1}, 0},
};

TEST(DistPointSegment, ClampsToTheSegmentAndHandlesAZeroLengthOne) {
  struct Case {
    V_t a, b, p;
    f32 dist, t;
  };
  // The parameter is the projection onto b - a divided by its squared length, clamped to 0..1: for
  // x = 0.5 on a segment of length 2 it is 0.5 x 2 / 4 = 0.25. With a = b that division has no
  // meaning, and 0 is expected.
  const Case cases[] = {
      {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, 1, 0.5f},      // beside the middle
      {{0, 0, 0}, {2, 0, 0}, {0.5f, 0, 0}, 0, 0.25f},  // on the segment
      {{0, 0, 0}, {2, 0, 0}, {-1, 0, 0}, 1, 0},        // before a
      {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, 2, 1},         // beyond b: the distance to b
      {{1, 1, 1}, {1, 1, 1}, {1, 1, 3}, 4, 0},         // a = b
  };
  for (const Case& c : cases) {
    f32 t = kUnwritten;
    EXPECT_NEAR(Dist_PointSegment(&c.a, &c.b, &c.p, &t), c.dist, kTol);
    EXPECT_NEAR(t, c.t, kTol);
    // The parameter is optional: a null pointer must give the same distance.
    EXPECT_NEAR(Dist_PointSegment(&c.a, &c.b, &c.p, nullptr), c.dist, kTol);
  }
}

TEST(DistPointLine, GivesTheUnclampedParameter) {
  // The direction has unit length, so the expected parameter is also the signed distance along the
  // line: x = -2 gives -2, where a segment would clamp to 0.
  const V_t o{0, 0, 0}, dir{1, 0, 0};
  struct Case {
    V_t p;
    f32 dist, t;
  };
  for (const Case& c : {Case{{-2, 3, 0}, 9, -2}, Case{{5, 0, 4}, 16, 5}, Case{{1, 0, 0}, 0, 1}}) {
    f32 t = kUnwritten;
    EXPECT_NEAR(Dist_PointLine(&o, &dir, &c.p, &t), c.dist, kTol);
    EXPECT_NEAR(t, c.t, kTol);
  }
}

TEST(DistSegmentSegment, CoversInteriorEdgesParallelCollinearAndPointSegments) {
  // Here a segment is an origin and a direction, ending at o + d, unlike Dist_PointSegment, which
  // takes two end points.
  struct Case {
    const char* what;
    V_t o0, d0, o1, d1;
    f32 dist, s, t;
  };
  // Parallel segments can have many closest pairs, so those rows also fix which pair is reported.
  // In "parallel, overlapping" every s from 0.5 to 1 has a partner at squared distance 1, and the
  // expected answer is the one at t = 0.
  const Case cases[] = {
      {"crossing at the middles", {-1, 0, 0}, {2, 0, 0}, {0, -1, 1}, {0, 2, 0}, 1, 0.5f, 0.5f},
      {"end of the first, inside the second", {0, 0, 0}, {1, 0, 0}, {2, -1, 1}, {0, 2, 0}, 2, 1, 0.5f},
      {"two end points", {0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {0, 1, 0}, 2, 1, 0},
      {"start of the second before the first", {0, 0, 0}, {1, 0, 0}, {-2, -1, 3}, {0, 2, 0}, 13, 0, 0.5f},
      {"parallel, overlapping", {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {2, 0, 0}, 1, 0.5f, 0},
      {"parallel, apart", {0, 0, 0}, {1, 0, 0}, {3, 2, 0}, {1, 0, 0}, 8, 1, 0},
      {"parallel, the second behind", {2, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, 2, 0, 1},
      {"antiparallel", {0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {-1, 0, 0}, 2, 1, 1},
      {"collinear, apart", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}, 1, 1, 0},
      {"collinear, overlapping", {0, 0, 0}, {1, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}, 0, 0.5f, 0},
      {"the second is a point", {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {0, 0, 0}, 1, 0.5f, 0},
      // Its distance to the whole second segment, not to its origin (2).
      {"the first is a point", {1, 1, 0}, {0, 0, 0}, {0, 0, 0}, {2, 0, 0}, 1, 0, 0.5f},
      {"both are points", {1, 2, 2}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 9, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f32 s = kUnwritten, t = kUnwritten;
    EXPECT_NEAR(Dist_SegmentSegment(&c.o0, &c.d0, &c.o1, &c.d1, &s, &t), c.dist, kTol);
    EXPECT_NEAR(s, c.s, kTol);
    EXPECT_NEAR(t, c.t, kTol);
    // Swapping the segments swaps the parameters and keeps the distance.
    EXPECT_NEAR(Dist_SegmentSegment(&c.o1, &c.d1, &c.o0, &c.d0, nullptr, nullptr), c.dist, kTol);
  }
}

TEST(DistSegmentSegment, AgreesWithSampledMinimaOnSkewSegments) {
  // A brute-force check over a fan of skew pairs: nothing on the two segments
  // is closer than the result, and the result is attained at (s, t).
  for (int i = 0; i < 24; ++i) {
    // The angle runs from 0 to 0.27 x 23 = 6.21, just short of a full turn, so the directions
    // swing through nearly all headings in x.
    const f32 a = 0.27f * static_cast<f32>(i);
    const V_t o0{std::cos(a), 0.5f * std::sin(3 * a), -1}, d0{2 * std::sin(a), 1, 0.5f};
    const V_t o1{-0.5f, std::cos(2 * a), 0.3f * a}, d1{0.5f, -std::cos(a), 1.5f};
    f32 s = 0, t = 0;
    const f32 got = Dist_SegmentSegment(&o0, &d0, &o1, &d1, &s, &t);
    // Squared distance between the point at u on the first segment and the point at v on the
    // second.
    auto at = [&](f32 u, f32 v) {
      const V_t p{o0.x + u * d0.x - o1.x - v * d1.x, o0.y + u * d0.y - o1.y - v * d1.y,
                  o0.z + u * d0.z - o1.z - v * d1.z};
      return p.x * p.x + p.y * p.y + p.z * p.z;
    };
    EXPECT_NEAR(at(s, t), got, 1e-4f);
    // Samples can miss the true minimum but never go below it, so the grid of 41 x 41 points
    // checks a lower bound only; the check at (s, t) above gives the other half. The 1e-4 allows
    // for rounding, and ASSERT ends the test at the first bad sample instead of reporting
    // hundreds.
    for (int u = 0; u <= 40; ++u)
      for (int v = 0; v <= 40; ++v) ASSERT_GE(at(u / 40.0f, v / 40.0f), got - 1e-4f) << "pair " << i;
  }
}

TEST(Segment2D, HitsIncludeEndPointsAndParallelOrCollinearSegmentsMiss) {
  struct Case {
    const char* what;
    f32 ax, ay, bx, by, cx, cy, dx, dy;
    int hit;
    f32 s, t;
  };
  // s runs along a-b and t along c-d, and both must lie in 0..1 with the ends included. In "the
  // lines meet beyond b" the lines cross at (2, 0), which is s = 2 on the first segment, so it is
  // a miss although t would be 0.5.
  const Case cases[] = {
      {"crossing", 0, 0, 2, 2, 0, 2, 2, 0, 1, 0.5f, 0.5f},
      {"touching at b and c", 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0},
      {"touching at a and d", 0, 0, 1, 0, -1, -1, 0, 0, 1, 0, 1},
      {"the lines meet beyond b", 0, 0, 1, 0, 2, -1, 2, 1, 0, 0, 0},
      {"parallel", 0, 0, 2, 0, 0, 1, 2, 1, 0, 0, 0},
      {"collinear and overlapping", 0, 0, 2, 0, 1, 0, 3, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f32 s = kUnwritten, t = kUnwritten;
    EXPECT_EQ(Segment2D_x_Segment2D(c.ax, c.ay, c.bx, c.by, c.cx, c.cy, c.dx, c.dy, &s, &t), c.hit);
    // A miss must leave both parameters as the caller had them.
    EXPECT_NEAR(s, c.hit ? c.s : kUnwritten, kTol);
    EXPECT_NEAR(t, c.hit ? c.t : kUnwritten, kTol);
  }
}

TEST(SphereRay, InsideStartsHitAndSurfaceStartsTestTheDirection) {
  // Along the Z axis the surface lies at z = 4 and z = 6, which gives the lengths and start points
  // in the table.
  const Sphere sphere{{0, 0, 5}, 1};
  struct Case {
    const char* what;
    Ray ray;
    int hit;
  };
  // Reaching the surface exactly at the ray's end is a miss, so the length test is strict. A start
  // inside is a hit whatever the direction or length: the ray of length 0.01 never gets to the
  // surface.
  const Case cases[] = {
      {"enters within its length", {{0, 0, 0}, {0, 0, 1}, 10}, 1},
      {"stops short", {{0, 0, 0}, {0, 0, 1}, 3}, 0},
      {"reaches the surface at its end", {{0, 0, 0}, {0, 0, 1}, 4}, 0},
      {"points away", {{0, 0, 0}, {0, 0, -1}, 10}, 0},
      {"passes beside", {{2, 0, 0}, {0, 0, 1}, 10}, 0},
      {"starts inside, pointing away", {{0, 0, 5.5f}, {0, 0, 1}, 0.01f}, 1},
      {"starts on the surface, pointing out", {{0, 0, 4}, {0, 0, -1}, 10}, 0},
      {"starts on the surface, pointing in", {{0, 0, 4}, {0, 0, 1}, 10}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Sphere_x_Ray(&sphere, &c.ray), c.hit) << c.what;
}

TEST(RayPlane, ToleratesHitsJustPastTheEndAndRefusesParallelRays) {
  // A plane holds the points with n . p = d, so this one is y = 2.
  const Plane plane{{0, 1, 0}, 2};
  struct Case {
    const char* what;
    Ray ray;
    int hit;
    f32 frac;
  };
  // frac is the distance to the plane in ray lengths: 2 / 1.999 = 1.0005 is still a hit, 2 / 1 = 2
  // is not, and 0 or less is a miss. It is written on these misses too. The nearly parallel ray
  // would have frac 2 / (0.0009 x 5) = 444 and miss anyway, so only the untouched value shows that
  // it was refused as parallel.
  const Case cases[] = {
      {"at the ray's end", {{0, 0, 0}, {0, 1, 0}, 2}, 1, 1},
      {"just past the end", {{0, 0, 0}, {0, 1, 0}, 1.999f}, 1, 1.0005f},
      {"beyond the end", {{0, 0, 0}, {0, 1, 0}, 1}, 0, 2},
      {"at the origin", {{0, 2, 0}, {0, 1, 0}, 1}, 0, 0},
      {"behind the origin", {{0, 0, 0}, {0, -1, 0}, 5}, 0, -0.4f},
      {"parallel", {{0, 0, 0}, {1, 0, 0}, 5}, 0, kUnwritten},
      {"within the parallel tolerance", {{0, 0, 0}, {0.9999995f, 0.0009f, 0}, 5}, 0, kUnwritten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f32 frac = kUnwritten;
    EXPECT_EQ(Ray_x_Plane(&c.ray, &plane, &frac), c.hit);
    EXPECT_NEAR(frac, c.frac, 1e-4f);
  }
}

TEST(OrientedBox, AgainstAPlaneEqualDistanceAndReachIsCrossing) {
  OBB box;
  // The centre is the origin and the half sizes are 1, 2 and 3, so the signed distance from a
  // plane to the centre is simply -d.
  const V_t min{-1, -2, -3}, max{1, 2, 3};
  OBB_MinMax(&box, &min, &max);
  struct Case {
    Plane plane;
    int result;
  };
  // The reach is the sum of each half size times the share of the normal along its axis. A
  // distance within plus or minus the reach is crossing, ends included: d = 1 gives -1 against a
  // reach of 1, while d = -4 gives 4 against 3.6, which is outside.
  const Case cases[] = {
      {{{1, 0, 0}, 0}, OBB_PLANE_CROSSING},     {{{1, 0, 0}, 1}, OBB_PLANE_CROSSING},
      {{{1, 0, 0}, 1.5f}, OBB_PLANE_INSIDE},    {{{1, 0, 0}, -1.5f}, OBB_PLANE_OUTSIDE},
      {{{0, 0.6f, 0.8f}, -3.5f}, OBB_PLANE_CROSSING},  // reach 2 x 0.6 + 3 x 0.8 = 3.6
      {{{0, 0.6f, 0.8f}, -4}, OBB_PLANE_OUTSIDE},
  };
  for (const Case& c : cases) EXPECT_EQ(OBB_x_Plane(&box, &c.plane), c.result) << "d " << c.plane.d;
}

TEST(OrientedBox, FromMinMaxGivesFlatAxesTheXAxis) {
  OBB box;
  const AABB aabb{{1, 2, 3}, {3, 2, 7}};
  OBB_AABB(&box, &aabb);
  EXPECT_TRUE(VNear(box.centre, {2, 2, 5}));
  EXPECT_TRUE(VNear(box.axis[0].dir, {1, 0, 0}));
  // A flat side has no direction of its own, and X is what V_Norm gives for a zero vector. Two
  // axes are then the same, but the extent of 0 keeps this one out of the box's reach.
  EXPECT_TRUE(VNear(box.axis[1].dir, {1, 0, 0}));  // min = max on y
  EXPECT_TRUE(VNear(box.axis[2].dir, {0, 0, 1}));
  EXPECT_FLOAT_EQ(box.axis[0].extent, 1);
  EXPECT_FLOAT_EQ(box.axis[1].extent, 0);
  EXPECT_FLOAT_EQ(box.axis[2].extent, 2);
}

TEST(OrientedBox, TransformTurnsAxesAndMovesTheCentre) {
  OBB box;
  const V_t min{0, 0, 0}, max{2, 4, 6};
  OBB_MinMax(&box, &min, &max);
  Mtx_t m;
  Mtx_EulerZ(&m, std::numbers::pi_v<f32> / 2);
  // Row 3 holds the translation.
  m.m[3][0] = 10;
  OBB out;
  OBB_Transform(&out, &box, &m);
  EXPECT_TRUE(VNear(out.axis[0].dir, {0, 1, 0}));
  EXPECT_TRUE(VNear(out.axis[1].dir, {-1, 0, 0}));
  EXPECT_TRUE(VNear(out.axis[2].dir, {0, 0, 1}));
  // The old centre (1, 2, 3) turns to (-2, 1, 3) and then moves by 10 along x. Extents stay with
  // their axis: the 2 that was along y now belongs to the axis pointing to -x.
  EXPECT_TRUE(VNear(out.centre, {8, 1, 3}));
  EXPECT_FLOAT_EQ(out.axis[1].extent, 2);
}

TEST(AxisAlignedBox, GrowsAndCountsFacesAndTouchingSpheres) {
  // The box starts as the single point at the origin, not as an empty box, so the origin stays
  // inside it. That is why min.z remains 0 although both points have a larger z.
  AABB box{{0, 0, 0}, {0, 0, 0}};
  const V_t p1{1, -1, 0.5f}, p2{-0.5f, 2, 1};
  AABB_Update(&box, &p1);
  AABB_Update(&box, &p2);
  EXPECT_TRUE(VNear(box.min, {-0.5f, -1, 0}));
  EXPECT_TRUE(VNear(box.max, {1, 2, 1}));
  AABB_Grow(&box, 0.5f);
  EXPECT_TRUE(VNear(box.min, {-1, -1.5f, -0.5f}));
  EXPECT_TRUE(VNear(box.max, {1.5f, 2.5f, 1.5f}));

  const AABB unit{{0, 0, 0}, {1, 1, 1}};
  for (const V_t& p : {V_t{0, 0.5f, 0.5f}, V_t{1, 1, 1}, V_t{0.5f, 0.5f, 0.5f}})
    EXPECT_EQ(AABB_x_Point(&unit, &p), 1);
  for (const V_t& p : {V_t{1.001f, 0.5f, 0.5f}, V_t{0.5f, -0.001f, 0.5f}, V_t{0.5f, 0.5f, 2}})
    EXPECT_EQ(AABB_x_Point(&unit, &p), 0);

  struct Case {
    Sphere s;
    int hit;
  };
  // A sphere counts when the nearest point of the box is no farther than the radius. For the
  // centre (4, 5, 0.5) that point is (1, 1, 0.5), at offsets 3 and 4 and so at distance 5, which
  // just touches.
  for (const Case& c : {Case{{{2, 0.5f, 0.5f}, 1}, 1}, Case{{{2, 0.5f, 0.5f}, 0.99f}, 0},
                        Case{{{4, 5, 0.5f}, 5}, 1}, Case{{{0.5f, 0.5f, 0.5f}, 0.1f}, 1}})
    EXPECT_EQ(AABB_x_Sphere(&unit, &c.s), c.hit) << c.s.centre.x << " r " << c.s.radius;
}

TEST(ConvexHull, ToleratesAHundredthAndNeedsPlanes) {
  struct Case {
    V_t p;
    int inside;
  };
  for (const Case& c : {Case{{0.5f, 0.5f, 0.5f}, 1}, Case{{1.01f, 0.5f, 0.5f}, 1}, Case{{1.02f, 0.5f, 0.5f}, 0},
                        Case{{0.5f, -0.5f, 0.5f}, 0}})
    EXPECT_EQ(Point_in_ConvexHull(&c.p, kCube, 6), c.inside) << c.p.x << " " << c.p.y;
  const V_t centre{0.5f, 0.5f, 0.5f};
  // With no planes there is nothing to be outside of, yet the answer must be 0, so a hull without
  // planes contains no point.
  EXPECT_EQ(Point_in_ConvexHull(&centre, kCube, 0), 0);
}

TEST(ConvexHull, ExtendedFormReportsTheNearestPlaneWithinTheTolerance) {
  struct Case {
    const char* what;
    V_t p;
    int inside;
    f32 minDist;
  };
  // The reported value starts at the tolerance and drops to the smallest distance to a plane, on
  // either side. In the last case x = 0.97 is 0.03 from the first plane, then y = 1.2 is 0.2
  // beyond the third and fails; the 0.03 found so far is still reported. The result therefore
  // depends on the order of the planes in kCube.
  const Case cases[] = {
      {"deep inside: the tolerance", {0.5f, 0.5f, 0.5f}, 1, 0.1f},
      {"near a face inside", {0.95f, 0.5f, 0.5f}, 1, 0.05f},
      {"just outside a face", {1.05f, 0.5f, 0.5f}, 1, 0.05f},
      {"out past the third plane after nearing the first", {0.97f, 1.2f, 0.5f}, 0, 0.03f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f32 minDist = kUnwritten;
    EXPECT_EQ(Point_in_ConvexHullEx(&c.p, kCube, 6, 0.1f, &minDist), c.inside);
    EXPECT_NEAR(minDist, c.minDist, kTol);
  }
  f32 minDist = kUnwritten;
  EXPECT_EQ(Point_in_ConvexHullEx(&cases[0].p, kCube, 0, 0.1f, &minDist), 0);
  // With no planes even the tolerance is not stored.
  EXPECT_EQ(minDist, kUnwritten);
}

TEST(LineBetweenTwoLines, IsStrictAndDoesNotDependOnTheOrderOfTheSides) {
  const V_t x{1, 0, 0}, z{0, 0, 1};
  struct Case {
    V_t dir;
    int between;
  };
  // The y of the direction has no say: (1, 5, 1) is between x and z just as (1, 0, 1) is. Lying
  // along a side, or pointing into the opposite quarter, does not count.
  for (const Case& c : {Case{{1, 0, 1}, 1}, Case{{1, 5, 1}, 1}, Case{{1, 0, -1}, 0}, Case{{1, 0, 0}, 0},
                        Case{{-1, 0, -1}, 0}}) {
    EXPECT_EQ(Line_between_2Lines(&c.dir, &x, &z), c.between) << c.dir.x << " " << c.dir.z;
    EXPECT_EQ(Line_between_2Lines(&c.dir, &z, &x), c.between) << c.dir.x << " " << c.dir.z;
  }
}

TEST(SphereExact3, GivesTheSquaredRadiusAndADegenerateMarker) {
  struct Case {
    const char* what;
    V_t a, b, c;
    V_t centre;
    f32 radiusField;
  };
  // The sphere has its centre in the plane of the three points. The right triangle with legs of 2
  // has it at the middle of its longest side, (1, 1, 0), and the radius field holds 2, not 1.414.
  // A triangle with legs of 0.1 is not collinear but gets the same marker of 1e8 with a zero
  // centre.
  const Case cases[] = {
      {"unit circle", {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}, 1},
      {"right triangle", {2, 0, 0}, {0, 2, 0}, {0, 0, 0}, {1, 1, 0}, 2},
      {"tilted", {0, 0, 0}, {0, 4, 4}, {0, 4, 0}, {0, 2, 2}, 8},
      {"collinear", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}, 1e8f},
      {"too small", {0.1f, 0, 0}, {0, 0.1f, 0}, {0, 0, 0}, {0, 0, 0}, 1e8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sphere s;
    Sphere_Exact3(&s, &c.a, &c.b, &c.c);
    EXPECT_TRUE(VNear(s.centre, c.centre));
    // The tolerance grows with the value, since neighbouring floats near 1e8 are 8 apart.
    EXPECT_NEAR(s.radius, c.radiusField, kTol * c.radiusField);
  }
}

// A 90-degree camera at the origin looking down -Z: far 10, near 1.
class FrustumTest : public testing::Test {
 protected:
  void SetUp() override {
    // The two 10s after the far distance are half sizes of the far face; being equal to that
    // distance, they put each side plane at 45 degrees.
    const Mtx_t cam = Identity();
    Frustum_Init(&mFive, &cam, 10, 10, 10);
    Frustum6_Init(&mSix, &cam, 1, 10, 10, 10);
  }
  static OBB Cube(V_t centre, f32 half) {
    OBB box;
    const V_t min{centre.x - half, centre.y - half, centre.z - half};
    const V_t max{centre.x + half, centre.y + half, centre.z + half};
    OBB_MinMax(&box, &min, &max);
    return box;
  }
  Frustum mFive;
  Frustum6 mSix;
};

// Each plane keeps a corner: the left plane the eye, the next four the far
// corners P1 to P4 in order (so the right plane keeps P1, which is not on it),
// the near plane the centre of the near face.
TEST_F(FrustumTest, PlanesPointOutwardsAndKeepTheirCorners) {
  const f32 r = std::sqrt(0.5f);
  // The order is left, right, bottom, top, far, near. The near plane comes last, so the first five
  // are the same in both forms.
  const V_t normals[6] = {{-r, 0, r}, {r, 0, r}, {0, -r, r}, {0, r, r}, {0, 0, -1}, {0, 0, 1}};
  const V_t points[6] = {{0, 0, 0}, {-10, -10, -10}, {10, -10, -10}, {10, 10, -10}, {-10, 10, -10}, {0, 0, -1}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const FrustumPlane& p = mSix.planes[i];
    EXPECT_TRUE(VNear(p.plane.n, normals[i]));
    EXPECT_TRUE(VNear(p.point, points[i]));
    if (i < 5) {
      // The bytes are compared, so even 0 against -0 would fail.
      EXPECT_EQ(std::memcmp(&p, &mFive.planes[i], sizeof p), 0);
    }
  }
}

TEST_F(FrustumTest, FollowsTheCameraMatrix) {
  Mtx_t cam;
  Mtx_EulerY(&cam, std::numbers::pi_v<f32> / 2);  // looking down -X
  cam.m[3][0] = 1;
  cam.m[3][1] = 2;
  cam.m[3][2] = 3;
  Frustum f;
  Frustum_Init(&f, &cam, 10, 5, 5);
  EXPECT_TRUE(VNear(f.planes[0].point, {1, 2, 3}));
  EXPECT_TRUE(VNear(f.planes[4].plane.n, {-1, 0, 0}));
  // The far face lies at x = 1 - 10 = -9, and with the normal (-1, 0, 0) that makes d = 9.
  EXPECT_NEAR(f.planes[4].plane.d, 9, 1e-4f);
  const Sphere ahead{{-5, 2, 3}, 1}, behind{{5, 2, 3}, 1};
  EXPECT_EQ(Frustum_x_Sphere(&f, &ahead), FRUSTUM_INSIDE);
  EXPECT_EQ(Frustum_x_Sphere(&f, &behind), FRUSTUM_OUTSIDE);
}

TEST_F(FrustumTest, ClassifiesSpheresAndBoxesWithTheLastPlaneCountingAsInside) {
  struct Case {
    const char* what;
    V_t centre;
    f32 size;  // sphere radius, box half size
    int five, six;
  };
  // The last plane can reject an object but never reports a crossing. It is the far plane with
  // five planes and the near plane with six, which is why the second row differs. The last row
  // crosses plane 0 before it proves to be beyond the far plane, so a crossing must not end the
  // search.
  const Case cases[] = {
      {"well inside", {0, 0, -5}, 1, FRUSTUM_INSIDE, FRUSTUM_INSIDE},
      {"across the far plane", {0, 0, -10}, 1, FRUSTUM_INSIDE, FRUSTUM_CROSSING},
      {"across the near plane", {0, 0, -1.3f}, 0.4f, FRUSTUM_INSIDE, FRUSTUM_INSIDE},
      {"across the left plane", {-5, 0, -5}, 1, FRUSTUM_CROSSING, FRUSTUM_CROSSING},
      {"beyond the far plane", {0, 0, -20}, 1, FRUSTUM_OUTSIDE, FRUSTUM_OUTSIDE},
      {"behind the eye", {0, 0, 3}, 1, FRUSTUM_OUTSIDE, FRUSTUM_OUTSIDE},
      {"beyond the far plane, across the left", {-11, 0, -12}, 1.5f, FRUSTUM_OUTSIDE, FRUSTUM_OUTSIDE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Sphere s{c.centre, c.size};
    EXPECT_EQ(Frustum_x_Sphere(&mFive, &s), c.five);
    EXPECT_EQ(Frustum6_x_Sphere(&mSix, &s), c.six);
    const OBB box = Cube(c.centre, c.size);
    EXPECT_EQ(Frustum_x_OBB(&mFive, &box), c.five);
    EXPECT_EQ(Frustum6_x_OBB(&mSix, &box), c.six);
  }
}

TEST(FrustumPlaneTest, TangentFromInsideIsInsideAndTangentFromOutsideCrosses) {
  // Plane 0 is x <= 0; the others are far away.
  Frustum f{};
  f.planes[0].plane = Plane{{1, 0, 0}, 0};
  // These planes keep every sphere deep inside, so plane 0 alone decides. It must not be the last
  // plane, where a crossing would count as inside.
  for (int i = 1; i < 5; ++i) f.planes[i].plane = Plane{{0, 1, 0}, 1000};
  const Sphere inside{{-1, 0, 0}, 1}, outside{{1, 0, 0}, 1}, beyond{{1.5f, 0, 0}, 1};
  EXPECT_EQ(Frustum_x_Sphere(&f, &inside), FRUSTUM_INSIDE);
  EXPECT_EQ(Frustum_x_Sphere(&f, &outside), FRUSTUM_CROSSING);
  EXPECT_EQ(Frustum_x_Sphere(&f, &beyond), FRUSTUM_OUTSIDE);
}

}  // namespace
