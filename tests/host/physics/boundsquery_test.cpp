// The broadphase's answer to "is a fixed body a ray would meet near this
// box", and rays whose collector hears only fixed bodies.
#include <gtest/gtest.h>

#include "host/physics/boundsquery.h"
#include "tests/host/physics/kitworld_fixture.h"

namespace {

using BoundsQueryTest = KitWorldTest;

hkAabb Box(const hkVector4& centre, float half) {
  return {centre - hkVector4(half, half, half), centre + hkVector4(half, half, half)};
}

// A fixed sphere of radius 1 at the origin (its bounds reach a little past
// the radius, by the broadphase's slack) and a moving one at x 5, which
// never counts.
TEST_F(BoundsQueryTest, TellsWhetherAFixedBodysBoundsComeNearABox) {
  AddBody(new hkpSphereShape(1), {0, 0, 0});
  AddBody(new hkpSphereShape(1), {5, 0, 0}, hkpMotion::MOTION_DYNAMIC);
  struct Case {
    const char* what;
    hkVector4 centre;
    bool near;
  } const cases[] = {
      {"inside the fixed sphere", {0, 0, 0}, true},
      {"at a corner of its bounds, off the sphere", {1.0f, 1.0f, 0}, true},
      {"well beyond its bounds", {0, 2.5f, 0}, false},
      {"inside the moving sphere", {5, 0, 0}, false},
      {"between the two", {2.5f, 0, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hkpAnyFixedBodyNear(mWorld, Box(c.centre, 0.05f), 0), c.near) << c.what;
  }
}

// Hears every hit it is given, by the kind of body.
class CountingCollector : public hkpRayHitCollector {
 public:
  explicit CountingCollector(bool fixedOnly) { m_fixedBodiesOnly = fixedOnly; }
  void addRayHit(const hkpCdBody& cdBody, const hkpShapeRayCastCollectorOutput&) override {
    const hkpRigidBody* body = hkpGetRigidBody(cdBody.getRootCollidable());
    ++(body != nullptr && body->getMotionType() == hkpMotion::MOTION_FIXED ? mnFixed : mnOthers);
  }
  int mnFixed = 0, mnOthers = 0;
};

// A collector of fixed bodies only is given no hit of a moving or key-framed
// body (their shapes are not tested), and still every fixed body's.
TEST_F(BoundsQueryTest, ARayForFixedBodiesTestsNoOtherShape) {
  AddBody(new hkpSphereShape(1), {0, 0, 0});
  AddBody(new hkpSphereShape(1), {3, 0, 0}, hkpMotion::MOTION_DYNAMIC);
  AddBody(new hkpSphereShape(1), {-3, 0, 0}, hkpMotion::MOTION_KEYFRAMED);
  hkpWorldRayCastInput ray;
  ray.m_from = hkVector4(-5, 0, 0);
  ray.m_to = hkVector4(5, 0, 0);
  for (const bool fixedOnly : {false, true}) {
    SCOPED_TRACE(fixedOnly ? "fixed only" : "every body");
    CountingCollector collector(fixedOnly);
    mWorld->castRay(ray, collector);
    EXPECT_EQ(collector.mnFixed, 1);
    EXPECT_EQ(collector.mnOthers, fixedOnly ? 0 : 2);
  }
}

}  // namespace
