// Shape phantoms' queries against a mesh and against bodies: closest points,
// linear casts and start points, checked against distances worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/host/physics/kitworld_fixture.h"

namespace {

using PhantomQueriesTest = KitWorldTest;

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

// A fixed box of half extent 1 and the default skin at the origin: its faces
// stand 1.05 from its centre. Shapes of radius 0.5 cast along x from -3 to 3
// meet it when their centre reaches -1.55, at a fraction of 1.45 / 6.
TEST_F(PhantomQueriesTest, LinearCastsStopWhereTheShapesTouch) {
  AddBody(new hkpBoxShape({1, 1, 1}), {0, 0, 0});
  struct Case {
    const char* name;
    hkpShapeType type;
    float y;        // of the path
    bool hits;
  };
  for (const Case& c : {Case{"sphere head on", HK_SHAPE_SPHERE, 0, true},
                        Case{"capsule head on", HK_SHAPE_CAPSULE, 0, true},
                        Case{"sphere grazing the top edge", HK_SHAPE_SPHERE, 1.5f, true},
                        Case{"sphere passing over", HK_SHAPE_SPHERE, 1.6f, false}}) {
    SCOPED_TRACE(c.name);
    hkpShape* shape = c.type == HK_SHAPE_SPHERE ? static_cast<hkpShape*>(new hkpSphereShape(0.5f))
                                                : new hkpCapsuleShape({0, -0.5f, 0}, {0, 0.5f, 0}, 0.5f);
    hkpShapePhantom* phantom = AddPhantom(shape, {-3, c.y, 0});
    hkpLinearCastInput cast;
    cast.m_to = hkVector4(3, c.y, 0);
    cast.m_maxExtraPenetration = 0;
    hkpClosestCdPointCollector hit;
    hkpAllCdPointCollector start;
    phantom->setPositionAndLinearCast(phantom->getTransform().m_translation, cast, hit, &start);
    EXPECT_EQ(start.getNumHits(), 0) << "nothing near where it starts";
    EXPECT_EQ(hit.hasHit(), c.hits);
    if (hit.hasHit() && c.y == 0) {
      EXPECT_NEAR(hit.getHit().m_contact.getDistance(), 1.45f / 6, 1e-3f);
      EXPECT_NEAR(hit.getHit().m_contact.getNormal().x, -1, 1e-3f);
    }
    if (hit.hasHit() && c.y > 0) {
      // The rounded edge (skin 0.05 round the edge at y 1, x -1) is met
      // where the centre is 0.55 from it: at x -1 - sqrt(0.55^2 - 0.5^2).
      EXPECT_NEAR(hit.getHit().m_contact.getDistance(), (3 - 1 - std::sqrt(0.55f * 0.55f - 0.25f)) / 6, 2e-3f);
    }
    mWorld->removePhantom(phantom);
  }
}

// Start points report how deep a shape already lies in another: a sphere of
// 0.5 centred 1.2 from the box's centre is 0.35 inside its skin.
TEST_F(PhantomQueriesTest, StartPointsTellThePenetrationDepth) {
  AddBody(new hkpBoxShape({1, 1, 1}), {0, 0, 0});
  hkpShapePhantom* phantom = AddPhantom(new hkpSphereShape(0.5f), {-1.2f, 0, 0});
  hkpLinearCastInput cast;
  cast.m_to = hkVector4(-1.2f, 0, 0);
  hkpClosestCdPointCollector hit;
  hkpAllCdPointCollector start;
  phantom->setPositionAndLinearCast(cast.m_to, cast, hit, &start);
  EXPECT_FALSE(hit.hasHit()) << "a cast to where it is goes nowhere";
  ASSERT_EQ(start.getNumHits(), 1);
  EXPECT_NEAR(start.getHit(0).m_contact.getDistance(), -0.35f, 1e-3f);
  EXPECT_NEAR(start.getHit(0).m_contact.getNormal().x, -1, 1e-3f);
}

// An AABB phantom lists the bodies whose boxes overlap its own, and its
// listeners hear them come and go; a listener may refuse one.
TEST_F(PhantomQueriesTest, AabbPhantomsListWhatEntersAndLeaves) {
  struct Listener : hkpPhantomOverlapListener {
    void collidableAddedCallback(const hkpCollidableAddedEvent& event) override {
      ++added;
      if (event.m_collidable == refused) event.m_collidableAccept = HK_COLLIDABLE_REJECT;
    }
    void collidableRemovedCallback(const hkpCollidableRemovedEvent& event) override {
      ++removed;
      if (event.m_collidableWasAdded) ++removedListed;
    }
    const hkpCollidable* refused = nullptr;
    int added = 0, removed = 0, removedListed = 0;
  };
  hkAabb box;
  box.m_min = hkVector4(0, 0, 0);
  box.m_max = hkVector4(2, 2, 2);
  auto* phantom = new hkpAabbPhantom(box, 0);
  Listener listener;
  phantom->addPhantomOverlapListener(&listener);
  mWorld->addPhantom(phantom);
  hkpRigidBody* inside = AddBody(new hkpSphereShape(0.2f), {1, 1, 1});
  hkpRigidBody* refused = AddBody(new hkpSphereShape(0.2f), {5, 1, 1});
  listener.refused = refused->getCollidable();
  AddBody(new hkpSphereShape(0.2f), {1, 5, 1});  // far above: never listed
  EXPECT_EQ(phantom->getNumOverlappingCollidables(), 1);
  EXPECT_EQ(phantom->getOverlappingCollidable(0), inside->getCollidable());

  refused->setPosition(hkVector4(1.5f, 1, 1));
  inside->setPosition(hkVector4(5, 1, 1));
  mWorld->stepDeltaTime(kStep);  // the step's broadphase finds the moves
  EXPECT_EQ(phantom->getNumOverlappingCollidables(), 0);
  EXPECT_EQ(listener.added, 2);
  EXPECT_EQ(listener.removedListed, 1) << "only the listed body leaves the list";
  mWorld->removePhantom(phantom);
  phantom->removePhantomOverlapListener(&listener);
  phantom->removeReference();
}

// Rays find the first surface on their way: a mesh's triangles without skin
// (with the triangle's key), a sphere at its radius.
TEST_F(PhantomQueriesTest, RaysFindTheFirstSurfaceOnTheirWay) {
  AddFloor();
  AddBody(new hkpSphereShape(1), {2.5f, 0, 0});
  struct Case {
    const char* name;
    hkVector4 from, to;
    float fraction;
    hkVector4 normal;
    hkpShapeKey key;
  };
  const Case cases[] = {
      // Cell (4, 4) of the floor holds triangles 72 and 73; x > z is 73.
      {"floor", {0.3f, 2, 0.2f}, {0.3f, -2, 0.2f}, 0.5f, {0, 1, 0}, 73},
      {"sphere from above", {2.5f, 5, 0}, {2.5f, -5, 0}, 0.4f, {0, 1, 0}, HK_INVALID_SHAPE_KEY},
      {"sphere from the side", {-0.5f, 0.5f, 0}, {4.5f, 0.5f, 0}, (2.5f - std::sqrt(0.75f) + 0.5f) / 5,
       {-std::sqrt(0.75f), 0.5f, 0}, HK_INVALID_SHAPE_KEY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hkpWorldRayCastInput input;
    input.m_from = c.from;
    input.m_to = c.to;
    hkpWorldRayCastOutput output;
    mWorld->castRay(input, output);
    ASSERT_TRUE(output.hasHit());
    EXPECT_NEAR(output.m_hitFraction, c.fraction, 1e-4f);
    // Bullet's rays against convex shapes find the point exactly but the
    // normal only to about a degree.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(output.m_normal(k), c.normal(k), 0.02f) << k;
    EXPECT_EQ(output.m_shapeKey, c.key);
  }
  hkpWorldRayCastInput miss;
  miss.m_from = hkVector4(0, 5, 0);
  miss.m_to = hkVector4(0, 1, 0);
  hkpWorldRayCastOutput output;
  mWorld->castRay(miss, output);
  EXPECT_FALSE(output.hasHit());
}

}  // namespace
