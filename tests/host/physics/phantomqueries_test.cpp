// Shape phantoms' queries against a mesh and against bodies: closest points,
// linear casts and start points, checked against distances worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "tests/host/physics/kitworld_fixture.h"

namespace {

class PhantomQueriesTest : public KitWorldTest {
 protected:
  // A floor of unit squares at height 0, eight units a side round the origin.
  void AddFloor() {
    std::vector<Triangle> triangles;
    for (float x = -4; x < 4; x += 1)
      for (float z = -4; z < 4; z += 1) Quad(triangles, {x, 0, z}, {x, 0, z + 1}, {x + 1, 0, z + 1}, {x + 1, 0, z});
    AddBody(MeshShape(triangles), {0, 0, 0});
  }
};

// Every convex shape keeps the mesh's skin in both queries: a sphere whose
// closest points and casts disagreed by the skin was how walking persons got
// stuck for good.
TEST_F(PhantomQueriesTest, ClosestPointsAndCastsKeepTheMeshSkinForEveryShape) {
  AddFloor();
  constexpr float kRadius = 0.4f;
  constexpr float kHeight = 0.48f;  // of the shape's lowest centre above the floor
  float x = -2.5f;
  for (const hkpShapeType type : {HK_SHAPE_SPHERE, HK_SHAPE_CAPSULE, HK_SHAPE_BOX}) {
    SCOPED_TRACE(type);
    hkpShape* shape = nullptr;
    if (type == HK_SHAPE_SPHERE) shape = new hkpSphereShape(kRadius);
    if (type == HK_SHAPE_CAPSULE) shape = new hkpCapsuleShape({0, 0, 0}, {0, 1, 0}, kRadius);
    if (type == HK_SHAPE_BOX) shape = new hkpBoxShape({0.35f, 0.35f, 0.35f}, kRadius - 0.35f);
    // Each reaches kRadius below its (lowest) centre: the box's half extent
    // and its own radius together.
    hkpShapePhantom* phantom = AddPhantom(shape, {x, kHeight, 0.3f});
    x += 2.5f;
    // Closest points look at what the broadphase box overlaps: grown by the
    // tolerance, as a proxy grows its own.
    phantom->widenBroadPhase(hkVector4(), 0.1f);
    hkpAllCdPointCollector closest;
    phantom->getClosestPoints(closest, 0.1f);
    ASSERT_GT(closest.getNumHits(), 0);
    const hkpRootCdPoint* nearest = &closest.getHit(0);
    for (const hkpRootCdPoint& p : closest.getHits())
      if (p.m_contact.getDistance() < nearest->m_contact.getDistance()) nearest = &p;
    EXPECT_NEAR(nearest->m_contact.getDistance(), kHeight - kRadius - kSkin, 1e-3f);
    EXPECT_NEAR(nearest->m_contact.getNormal().y, 1.0f, 1e-3f);

    // Straight down by 0.78: the shapes touch the skin after 0.03.
    hkpLinearCastInput cast;
    cast.m_to = phantom->getTransform().m_translation - hkVector4(0, 0.78f, 0);
    cast.m_maxExtraPenetration = 0;
    hkpClosestCdPointCollector hit;
    phantom->linearCast(cast, hit, nullptr);
    ASSERT_TRUE(hit.hasHit());
    EXPECT_NEAR(hit.getHit().m_contact.getDistance() * 0.78f, kHeight - kRadius - kSkin, 2e-3f);
    EXPECT_NEAR(hit.getHit().m_contact.getNormal().y, 1.0f, 1e-3f);
  }
}

}  // namespace
