// The broadphase's answer to "is anything a ray would meet near this box",
// and rays whose collector hears only some bodies.
#include <gtest/gtest.h>

#include "host/physics/boundsquery.h"
#include "tests/host/physics/kitworld_fixture.h"

namespace {

using BoundsQueryTest = KitWorldTest;

bool AnyBody(const hkpCollidable&) { return true; }
bool FixedOnly(const hkpCollidable& root) {
  const hkpRigidBody* body = hkpGetRigidBody(&root);
  return body != nullptr && body->getMotionType() == hkpMotion::MOTION_FIXED;
}

hkAabb Box(const hkVector4& centre, float half) {
  return {centre - hkVector4(half, half, half), centre + hkVector4(half, half, half)};
}

// A fixed sphere of radius 1 at the origin (its bounds reach a little past
// the radius, by the skin and the broadphase's slack) and a moving one at
// x 5: a box is near what its bounds reach, and the caller chooses which
// objects count.
TEST_F(BoundsQueryTest, TellsWhetherTheBoundsOfWhatIsChosenComeNearABox) {
  AddBody(new hkpSphereShape(1), {0, 0, 0});
  AddBody(new hkpSphereShape(1), {5, 0, 0}, hkpMotion::MOTION_DYNAMIC);
  struct Case {
    const char* what;
    hkVector4 centre;
    bool nearAny, nearFixed;
  } const cases[] = {
      {"inside the fixed sphere", {0, 0, 0}, true, true},
      {"at a corner of its bounds, off the sphere", {1.0f, 1.0f, 0}, true, true},
      {"well beyond its bounds", {0, 2.5f, 0}, false, false},
      {"inside the moving sphere", {5, 0, 0}, true, false},
      {"between the two", {2.5f, 0, 0}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hkpAnyRayCandidateNear(mWorld, Box(c.centre, 0.05f), 0, AnyBody), c.nearAny);
    EXPECT_EQ(hkpAnyRayCandidateNear(mWorld, Box(c.centre, 0.05f), 0, FixedOnly), c.nearFixed);
  }
}

// Hears every hit of the bodies it wants.
class CountingCollector : public hkpRayHitCollector {
 public:
  explicit CountingCollector(bool fixedOnly) : mbFixedOnly(fixedOnly) {}
  bool wantsHitsOf(const hkpCollidable& root) const override { return !mbFixedOnly || FixedOnly(root); }
  void addRayHit(const hkpCdBody& cdBody, const hkpShapeRayCastCollectorOutput&) override {
    const hkpRigidBody* body = hkpGetRigidBody(cdBody.getRootCollidable());
    ++(body != nullptr && body->getMotionType() == hkpMotion::MOTION_FIXED ? mnFixed : mnOthers);
  }
  bool mbFixedOnly;
  int mnFixed = 0, mnOthers = 0;
};

// A collector that passes moving bodies over hears none of their hits (their
// shapes are not tested), and still every fixed body's.
TEST_F(BoundsQueryTest, ARayHearsNoHitOfABodyItsCollectorPassesOver) {
  AddBody(new hkpSphereShape(1), {0, 0, 0});
  AddBody(new hkpSphereShape(1), {3, 0, 0}, hkpMotion::MOTION_DYNAMIC);
  hkpWorldRayCastInput ray;
  ray.m_from = hkVector4(-5, 0, 0);
  ray.m_to = hkVector4(5, 0, 0);
  for (const bool fixedOnly : {false, true}) {
    SCOPED_TRACE(fixedOnly ? "fixed only" : "every body");
    CountingCollector collector(fixedOnly);
    mWorld->castRay(ray, collector);
    EXPECT_EQ(collector.mnFixed, 1);
    EXPECT_EQ(collector.mnOthers, fixedOnly ? 0 : 1);
  }
}

}  // namespace
