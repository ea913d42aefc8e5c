// Ray casts, the hit list, the box overlap test and object properties.
#include <gtest/gtest.h>

#include <vector>

#include "core/crc32.h"
#include "physics/havokphysics.h"
#include "physics_fixture.h"

namespace {

using Queries = PhysicsTest;
using HitList = std::vector<HavokPhysics::RayCastHitObject>;

// The box on the floor separates a nearest hit from a merely reported one: its top at y 1.02 gives
// fraction 0.398, while the floor beneath it would give about 0.5.
TEST_F(Queries, ARayReportsTheNearestBodyAndLeavesTheOutputsAloneOnAMiss) {
  AddFloor();
  hkpRigidBody* box = AddBox({0, 0.5f, 0}, kDynamic, 0.5f, hkpMotion::MOTION_FIXED);
  const V_t from{0, 5, 0};
  const V_t to{0, -5, 0};
  float fraction = -1;
  V_t normal{};
  hkpRigidBody* body = nullptr;
  ASSERT_EQ(HavokPhysics::DoRayCast(&from, &to, kDynamic, &fraction, &normal, &body), 1);
  EXPECT_EQ(body, box);
  EXPECT_NEAR(fraction, (5.0f - 1.02f) / 10.0f, 1e-3f);  // the top face and the hull's radius
  EXPECT_NEAR(normal.y, 1.0f, 1e-4f);
  // Each output pointer is optional; the return value alone tells a hit from a miss.
  EXPECT_EQ(HavokPhysics::DoRayCast(&from, &to, kDynamic, nullptr, nullptr, nullptr), 1);

  // This ray stops at y 1, above the floor, and at x 3 it passes well outside the box, whose side
  // is at x 0.52.
  const V_t beside{3, 5, 0};
  const V_t belowNothing{3, 1, 0};
  // A real fraction lies between 0 and 1, so -1 can only survive if the miss wrote nothing.
  fraction = -1;
  body = nullptr;
  EXPECT_EQ(HavokPhysics::DoRayCast(&beside, &belowNothing, kDynamic, &fraction, &normal, &body), 0);
  EXPECT_EQ(fraction, -1);
  EXPECT_EQ(body, nullptr);
  EXPECT_EQ(HavokPhysics::DoRayCast(&from, &from, kDynamic, &fraction, &normal, &body), 0);  // no length
}

// A cast whose nearest hit is a phantom returns 0; it does not go on to the body behind. The
// phantom spans y 1.9 to 2.1, between the ray's start and the box's top at 0.52.
TEST_F(Queries, APhantomNearerThanABodyHidesIt) {
  hkpRigidBody* box = AddBox({0, 0, 0}, kDynamic, 0.5f, hkpMotion::MOTION_FIXED);
  hkTransform place;
  place.setIdentity();
  place.m_translation.set(0, 2, 0);
  auto* shape = new hkpBoxShape(hkVector4(1, 0.1f, 1));
  auto* phantom = new hkpSimpleShapePhantom(shape, place, kDynamic);
  shape->removeReference();
  HavokPhysics::GetWorld()->addPhantom(phantom);
  const V_t from{0, 5, 0};
  const V_t to{0, -5, 0};
  hkpRigidBody* body = nullptr;
  EXPECT_EQ(HavokPhysics::DoRayCast(&from, &to, kDynamic, nullptr, nullptr, &body), 0);
  // With the phantom gone the same ray must reach the box, which shows that the phantom alone
  // caused the miss. It leaves the world before the test drops its own reference.
  HavokPhysics::GetWorld()->removePhantom(phantom);
  phantom->removeReference();
  EXPECT_EQ(HavokPhysics::DoRayCast(&from, &to, kDynamic, nullptr, nullptr, &body), 1);
  EXPECT_EQ(body, box);
}

TEST_F(Queries, TheHitListKeepsTheNearestHitsInOrder) {
  std::vector<hkpRigidBody*> boxes;
  // Created out of order along the ray, so the expected order 1, 2, 0 can only come from sorting
  // by distance, not from the order of creation.
  for (float x : {6.0f, 2.0f, 4.0f}) boxes.push_back(AddBox({x, 0, 0}, kDynamic, 0.5f, hkpMotion::MOTION_FIXED));
  AddBox({8, 0, 0}, 13, 0.5f, hkpMotion::MOTION_FIXED);  // filtered out
  const V_t from{0, 0, 0};
  const V_t to{10, 0, 0};
  // Three boxes pass the filter: a capacity of 2 must drop the farthest, the one at x 6, and a
  // capacity of 5 leaves slots unused.
  for (int capacity : {2, 5}) {
    HitList hits(capacity);
    const int n = HavokPhysics::DoRayCastList(&from, &to, kDynamic, hits.data(), capacity);
    ASSERT_EQ(n, capacity == 2 ? 2 : 3);
    EXPECT_EQ(hits[0].body, boxes[1]);
    EXPECT_EQ(hits[1].body, boxes[2]);
    if (n == 3) {
      EXPECT_EQ(hits[2].body, boxes[0]);
    }
    // The near face of the box at x 2 is at 2 - 0.52 = 1.48, a fraction of 0.148 on a ray 10 long.
    // The normal points back towards the ray's start.
    EXPECT_NEAR(hits[0].fraction, (2.0f - 0.52f) / 10, 1e-3f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-4f);
    for (int i = 1; i < n; ++i) EXPECT_LT(hits[i - 1].fraction, hits[i].fraction);
  }
  // The list has storage here, so it is the capacity of 0 that is tested and not a null pointer.
  HitList one(1);
  EXPECT_EQ(HavokPhysics::DoRayCastList(&from, &to, kDynamic, one.data(), 0), 0);
}

// The nearest fixed body past any number of moving ones and phantoms nearer
// on the ray (the follow camera's line of sight: boxes and people in front
// of a wall hide no wall), and nothing where only moving bodies lie.
TEST_F(Queries, TheFixedRayFindsTheNearestFixedBodyPastMovingOnes) {
  // Centres from x 1.0 to 5.5, 0.9 apart. Each box is 0.64 wide with its hull radius, so they do
  // not touch, and six of them are more than the list of four below can hold.
  for (int i = 0; i < 6; ++i) AddBox({1.0f + 0.9f * static_cast<float>(i), 0, 0}, kDynamic, 0.3f, hkpMotion::MOTION_DYNAMIC);
  // A key-framed body counts as moving too, so the fixed ray must pass it as well.
  hkpRigidBody* keyframed = AddBox({7.0f, 0, 0}, kDynamic, 0.3f, hkpMotion::MOTION_KEYFRAMED);
  ASSERT_NE(keyframed, nullptr);
  AddBox({9.0f, 0, 0}, kDynamic, 0.5f, hkpMotion::MOTION_FIXED);
  AddBox({12.0f, 0, 0}, kDynamic, 0.5f, hkpMotion::MOTION_FIXED);
  const V_t from{0, 0, 0};
  const V_t to{20, 0, 0};
  HitList four(4);
  const int n = HavokPhysics::DoRayCastList(&from, &to, kDynamic, four.data(), 4);
  ASSERT_EQ(n, 4);
  for (int i = 0; i < n; ++i) EXPECT_NE(four[i].body->getMotionType(), hkpMotion::MOTION_FIXED) << "the list is full of boxes";
  float fraction = -1;
  V_t normal{};
  // The near face is at 9 - 0.52 = 8.48, a fraction of 0.424 on this ray of 20. The plain list
  // above never got that far, as its four slots went to nearer boxes.
  ASSERT_EQ(HavokPhysics::DoRayCastFixed(&from, &to, kDynamic, &fraction, &normal), 1);
  EXPECT_NEAR(fraction * 20.0f, 9.0f - 0.52f, 1e-2f) << "the nearer of the two fixed boxes";
  EXPECT_NEAR(normal.x, -1.0f, 1e-4f);
  // Ends at x 8, short of the face at 8.48, so only moving bodies lie on it.
  const V_t shortTo{8, 0, 0};
  fraction = -1;
  EXPECT_EQ(HavokPhysics::DoRayCastFixed(&from, &shortTo, kDynamic, &fraction, &normal), 0);
  EXPECT_EQ(fraction, -1) << "a miss leaves the outputs alone";
  EXPECT_EQ(HavokPhysics::DoRayCastFixed(&from, &to, kDynamic, nullptr, nullptr), 1);
}

// The collector as the kit drives it, with hits reported in a given order.
TEST_F(Queries, TheHitCollectorReplacesTheFarthestHitAndNarrowsTheCast) {
  // These bodies only lend their collidables to the hits made up below; where they stand has no
  // effect on the fractions.
  std::vector<hkpRigidBody*> bodies;
  for (int i = 0; i < 3; ++i) bodies.push_back(AddBox({0, 0, 5.0f * i}, kDynamic, 0.5f, hkpMotion::MOTION_FIXED));
  struct Case {
    int capacity;
    std::vector<float> reported;
    std::vector<float> kept;  // sorted
    // The limit expected after the last hit: 1 while a slot is still free, otherwise the largest
    // fraction kept.
    float earlyOut;
  };
  // In the first case 0.7 and 0.2 fill both slots, then 0.5 replaces 0.7 and the limit falls to
  // 0.5. In the last, two hits leave one of three slots free and the limit stays at 1.
  const Case cases[] = {
      {2, {0.7f, 0.2f, 0.5f}, {0.2f, 0.5f}, 0.5f},
      {1, {0.3f, 0.8f}, {0.3f}, 0.3f},  // a farther hit never displaces a nearer one
      {3, {0.4f, 0.1f}, {0.1f, 0.4f}, 1.0f},
  };
  const V_t from{0, 0, 0};
  const V_t to{1, 0, 0};
  for (const Case& c : cases) {
    HitList hits(c.capacity);
    HavokPhysics::RayHitCollector& collector = *HavokPhysics::mpRayHitCollector;
    // The one collector serves each case in turn, so Prepare has to clear the count and the limit:
    // the second case ends at 0.3 and the third expects 1.
    collector.Prepare(hits.data(), c.capacity, &from, &to);
    for (size_t i = 0; i < c.reported.size(); ++i) {
      hkpShapeRayCastCollectorOutput output;
      output.m_hitFraction = c.reported[i];
      collector.addRayHit(*bodies[i]->getCollidable(), output);
    }
    ASSERT_EQ(collector.mnHits, static_cast<int>(c.kept.size()));
    // The expected fractions are listed in ascending order, so the hits are sorted before they are
    // compared.
    std::qsort(hits.data(), collector.mnHits, sizeof hits[0], HavokPhysics::RayHitCollector::SortCB);
    for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_FLOAT_EQ(hits[i].fraction, c.kept[i]);
    EXPECT_FLOAT_EQ(collector.m_earlyOutHitFraction, c.earlyOut);
  }
}

TEST_F(Queries, ABoxTestCountsWhatTheFilterLetsMeetIt) {
  AddFloor();
  AddBox({0, 1, 0}, 13);  // layer_ragdoll_finish: not met by layer_dynamic
  AddBox({3, 1, 0});      // outside the box
  const V_t min{-1, -1, -1};
  const V_t max{1, 2, 1};
  // The box on layer 13 lies within the bounds but is filtered out, and the one at x 3 starts at
  // 2.48, beyond the bound of 1.
  EXPECT_EQ(HavokPhysics::DoPhantomTest(&min, &max, kDynamic), 1);  // the floor
  EXPECT_EQ(HavokPhysics::DoPhantomTest(&min, &max, 0), 2);         // layer_none meets everything
  // The test must leave no phantom of its own in the world.
  EXPECT_EQ(HavokPhysics::GetWorld()->getNumPhantoms(), 0);
}

// Records the overlaps a phantom hears, step by step.
struct OverlapLog : hkpPhantomOverlapListener {
  void collidableAddedCallback(const hkpCollidableAddedEvent& event) override {
    added.push_back(hkpGetRigidBody(event.m_collidable));
  }
  void collidableRemovedCallback(const hkpCollidableRemovedEvent& event) override {
    removed.push_back(hkpGetRigidBody(event.m_collidable));
    EXPECT_TRUE(event.m_collidableWasAdded);
  }
  std::vector<hkpRigidBody*> added;
  std::vector<hkpRigidBody*> removed;
};

TEST_F(Queries, AnAabbPhantomHearsABodyEnterAndLeave) {
  hkAabb zone;
  zone.m_min.set(-1, -1, -1);
  zone.m_max.set(1, 1, 1);
  auto* phantom = new hkpAabbPhantom(zone, kDynamic);
  OverlapLog log;
  // The log is a local that the phantom calls back, so the phantom has to be removed and released
  // before this scope ends, as it is below.
  phantom->addPhantomOverlapListener(&log);
  HavokPhysics::GetWorld()->addPhantom(phantom);
  // A key-framed box moving along x at 6 units a second: its box (half 0.52)
  // meets the zone's from x = -1.52 to x = 1.52.
  hkpRigidBody* mover = AddBox({-3, 0, 0}, kDynamic, 0.5f, hkpMotion::MOTION_KEYFRAMED);
  mover->setLinearVelocity(hkVector4(6, 0, 0));
  int enteredAt = -1;
  int leftAt = -1;
  // At 0.1 units a step, 60 steps carry the mover from x -3 to x 3, well past the zone. Only the
  // first step of each event is noted.
  for (int step = 1; step <= 60; ++step) {
    HavokPhysics::Update(kStep);
    if (enteredAt < 0 && !log.added.empty()) enteredAt = step;
    if (leftAt < 0 && !log.removed.empty()) leftAt = step;
  }
  ASSERT_EQ(log.added.size(), 1u);
  ASSERT_EQ(log.removed.size(), 1u);
  EXPECT_EQ(log.added[0], mover);
  EXPECT_EQ(phantom->getNumOverlappingCollidables(), 0);
  // (3 - 1.52) / 0.1 = 14.8 steps to enter, (3 + 1.52) / 0.1 = 45.2 to leave;
  // the broadphase's boxes are a little larger than the bodies.
  EXPECT_NEAR(enteredAt, 15, 1);
  EXPECT_GE(leftAt, 46);
  EXPECT_LE(leftAt, 49);
  HavokPhysics::GetWorld()->removePhantom(phantom);
  phantom->removeReference();
}

// Collects closest points as the explosion's collector does.
struct PointLog : hkpCdPointCollector {
  void addCdPoint(const hkpCdPoint& point) override {
    // The phantom is side A of the point, so the body it met is side B.
    bodies.push_back(hkpGetRigidBody(point.m_cdBodyB->getRootCollidable()));
    distances.push_back(point.m_contact.getDistance());
    normals.push_back(point.m_contact.getNormal());
  }
  std::vector<hkpRigidBody*> bodies;
  std::vector<float> distances;
  std::vector<hkVector4> normals;
};

TEST_F(Queries, AShapePhantomFindsTheClosestPointsOfWhatItOverlaps) {
  // Its near face is at x 1.78, within the sphere's radius of 2; the next box begins at 5.48 and
  // must yield no point.
  hkpRigidBody* near = AddBox({2.3f, 0, 0}, kDynamic, 0.5f, hkpMotion::MOTION_FIXED);
  AddBox({6, 0, 0}, kDynamic, 0.5f, hkpMotion::MOTION_FIXED);
  auto* sphere = new hkpSphereShape(2.0f);
  hkTransform place;
  place.setIdentity();
  auto* blast = new hkpSimpleShapePhantom(sphere, place, 11);  // layer_debris
  sphere->removeReference();
  HavokPhysics::GetWorld()->addPhantom(blast);
  PointLog points;
  blast->getClosestPoints(points);
  HavokPhysics::GetWorld()->removePhantom(blast);
  blast->removeReference();
  // The log holds its own copies of distances and normals, so they can be read after the phantom
  // is gone.
  ASSERT_EQ(points.bodies.size(), 1u);
  EXPECT_EQ(points.bodies[0], near);
  EXPECT_NEAR(points.distances[0], -0.22f, 0.01f);  // 2.3 - 0.52 - 2: inside the blast
  EXPECT_NEAR(points.normals[0].x, -1.0f, 1e-3f);   // from the box towards the phantom
}

TEST_F(Queries, PropertiesAreSetReplacedAndReadBack) {
  hkpRigidBody* box = AddBox({0, 0, 0});
  HavokPhysics::SetObjectName(box, 0x1234);
  // Setting the same key again replaces the value, so the count stays at 1. This value has its top
  // bit set and is negative as an int, which is why the 64-bit property reads back with its upper
  // half all ones.
  HavokPhysics::SetObjectName(box, static_cast<int>(0xA2677D32));
  EXPECT_EQ(box->getNumProperties(), 1);
  EXPECT_EQ(HavokPhysics::GetObjectName(box), static_cast<int>(0xA2677D32));
  EXPECT_EQ(box->getProperty(HavokPhysics::kPropertyName).getData(), 0xFFFFFFFFA2677D32ull);  // sign-extended

  // Raw blocks are enough, as only their addresses are compared. They come from the game's
  // allocator because a property stores a pointer as an arena offset.
  auto* owner = static_cast<PhysicalBaseComponent*>(_Mem_Alloc(32));
  auto* surface = static_cast<SurfacePropertiesComponent*>(_Mem_Alloc(32));
  auto* fallback = static_cast<SurfacePropertiesComponent*>(_Mem_Alloc(32));
  // Static because the lookup is a lambda without captures, which cannot reach a local of the
  // test.
  static SurfacePropertiesComponent* sDefault;
  sDefault = fallback;
  HavokPhysics::SetDefaultSurfaceLookup([] { return sDefault; });
  EXPECT_EQ(HavokPhysics::GetObjectComponent(box), nullptr);
  EXPECT_EQ(HavokPhysics::GetObjectSurfaceComponent(box), fallback);  // none set
  HavokPhysics::SetObjectComponent(box, owner);
  HavokPhysics::SetObjectSurfaceComponent(box, surface);
  EXPECT_EQ(HavokPhysics::GetObjectComponent(box), owner);
  EXPECT_EQ(HavokPhysics::GetObjectSurfaceComponent(box), surface);
  HavokPhysics::SetObjectSurfaceComponent(box, nullptr);
  EXPECT_EQ(HavokPhysics::GetObjectSurfaceComponent(box), fallback);  // a null surface
  HavokPhysics::SetObjectProperty(box, HavokPhysics::kPropertyContainer, owner);
  EXPECT_EQ(HavokPhysics::GetObjectProperty(box, HavokPhysics::kPropertyContainer), host::Arena_ToOffset(owner));
  EXPECT_EQ(HavokPhysics::GetObjectProperty(box, 0x55), 0u);
  // Name, component, surface and container: reading the unset key 0x55 added nothing, and setting
  // the surface to null kept its entry.
  EXPECT_EQ(box->getNumProperties(), 4);
  // The lookup is shared by the whole program and would otherwise outlast this test.
  HavokPhysics::SetDefaultSurfaceLookup(nullptr);
}

// Whether a fixed body holds a point of a segment: a ray cast from inside a
// body meets nothing of it, so a point inside is told from one below a body
// (a chest under a tree's crown) by rays both ways.
TEST_F(Queries, ASegmentInsideAFixedBodyIsToldFromOneBesideIt) {
  AddBox({0, 4, 0}, kDynamic, 1.0f, hkpMotion::MOTION_FIXED);    // y 3 to 5
  AddBox({0, 7.5f, 0}, kDynamic, 1.0f, hkpMotion::MOTION_FIXED);  // y 6.5 to 8.5, above it
  AddBox({5, 4, 0}, kDynamic, 1.0f, hkpMotion::MOTION_DYNAMIC);   // a moving one holds nothing
  struct Case {
    const char* what;
    V_t from, to;
    bool held;
  } const cases[] = {
      {"a point below the boxes", {0, 2.8f, 0}, {0, 2.8f, 0}, false},
      {"a point inside the lower box", {0, 4, 0}, {0, 4, 0}, true},
      {"a point inside the upper box", {0, 8, 0}, {0, 8, 0}, true},
      {"a point between them", {0, 6, 0}, {0, 6, 0}, false},
      {"a point beside them", {3, 4, 0}, {3, 4, 0}, false},
      {"a segment whose end is inside", {0, 2, 0}, {0, 3.5f, 0}, true},
      {"a segment whose start is inside", {0, 4.5f, 0}, {0, 5.8f, 0}, true},
      {"a segment through the lower box", {0, 2, 0}, {0, 6, 0}, true},
      {"a segment below it", {0, 1, 0}, {0, 2.5f, 0}, false},
      {"a segment across, beside it", {2, 2, 0}, {2, 6, 0}, false},
      {"a point inside the moving box", {5, 4, 0}, {5, 4, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HavokPhysics::FixedBodyOnSegment(&c.from, &c.to, kDynamic), c.held) << c.what;
  }
}

}  // namespace
