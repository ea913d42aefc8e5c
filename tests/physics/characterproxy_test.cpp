// The character proxy over the test level: position traces of walking,
// slopes, ledges, ceilings and pushing, and the surface constraint solver
// it stands on.
#include <gtest/gtest.h>

#include <cmath>

#include "host/physics/characterproxy.h"
#include "host/physics/phantom.h"
#include "host/physics/shapes.h"
#include "host/physics/simplexsolver.h"
#include "physics/havokphysics.h"
#include "tests/physics/proxylevel_fixture.h"

namespace {

hkpSurfaceConstraintInfo PlaneOf(hkVector4 normal, float distance, hkVector4 velocity = {}) {
  hkpSurfaceConstraintInfo c;
  const float length = normal.length3();
  c.m_plane = normal * (1 / length);
  c.m_plane.w = distance;
  c.m_velocity = velocity;
  return c;
}

struct SolverCase {
  const char* name;
  std::vector<hkpSurfaceConstraintInfo> planes;
  hkVector4 wanted;
  hkVector4 velocity;  // expected at the end of one second
  hkVector4 position;  // expected after one second from the origin
};

TEST(SimplexSolver, KeepsOutOfPlanesAndMovesUntilItReachesThem) {
  const float s = std::sqrt(0.5f);
  const SolverCase cases[] = {
      {"free", {}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}},
      {"floor stops the fall, keeps the walk", {PlaneOf({0, 1, 0}, 0)}, {1, -1, 0}, {1, 0, 0}, {1, 0, 0}},
      {"leaving a plane is free", {PlaneOf({0, 1, 0}, 0)}, {0, 2, 0}, {0, 2, 0}, {0, 2, 0}},
      {"slope redirects along it",
       {PlaneOf({-1, 1, 0}, 0)},
       {1, 0, 0},
       {0.5f, 0.5f, 0},
       {0.5f, 0.5f, 0}},
      {"crease of floor and wall", {PlaneOf({0, 1, 0}, 0), PlaneOf({-1, 0, 0}, 0)}, {1, -1, 1}, {0, 0, 1}, {0, 0, 1}},
      {"corner stops everything",
       {PlaneOf({0, 1, 0}, 0), PlaneOf({-1, 0, 0}, 0), PlaneOf({0, 0, -1}, 0)},
       {1, -1, 1},
       {0, 0, 0},
       {0, 0, 0}},
      {"wall half a unit ahead stops the walk there",
       {PlaneOf({-1, 0, 0}, 0.5f)},
       {1, 0, 0},
       {0, 0, 0},
       {0.5f, 0, 0}},
      {"a rising floor lifts", {PlaneOf({0, 1, 0}, 0, {0, 1, 0})}, {0, -1, 0}, {0, 1, 0}, {0, 1, 0}},
      {"a receding wall is followed at its speed", {PlaneOf({-1, 0, 0}, 0, {0.5f, 0, 0})}, {2, 0, 0}, {0.5f, 0, 0},
       {0.5f, 0, 0}},
      {"a wall added against a slope blocks the climb",
       {PlaneOf({-s, s, 0}, 0), PlaneOf({-1, 0, 0}, 0)},
       {1, -0.1f, 0},
       {0, 0, 0},
       {0, 0, 0}},
  };
  for (const SolverCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<hkpSurfaceConstraintInfo> planes = c.planes;
    hkpSimplexSolverInput input;
    input.m_velocity = c.wanted;
    input.m_deltaTime = 1;
    input.m_constraints = planes.data();
    input.m_numConstraints = input.m_maxNumConstraints = static_cast<int>(planes.size());
    hkpSimplexSolverOutput output;
    hkSimplexSolverSolve(input, output);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(output.m_velocity(k), c.velocity(k), 1e-4f) << "velocity " << k;
      EXPECT_NEAR(output.m_position(k), c.position(k), 1e-4f) << "position " << k;
    }
    EXPECT_FLOAT_EQ(output.m_deltaTime, 1);
  }
}

TEST_F(ProxyLevelTest, WalksOnTheFlatAtItsSpeedAndHeight) {
  hkpCharacterProxy* proxy = AddProxy({-8, kRest, 0});
  const auto trace = Walk(proxy, {2, 0, 0}, 60);
  // Support is known from the first integration on.
  for (const Frame& f : trace) {
    EXPECT_TRUE(f.supported || &f == &trace.front());
    EXPECT_NEAR(f.feet.y, kRest, 0.02f);
    EXPECT_NEAR(f.feet.z, 0, 1e-3f);
  }
  EXPECT_NEAR(trace.back().feet.x, -6, 0.05f);
}

TEST_F(ProxyLevelTest, ClimbsTheRampOnlyWhenItsSlopeIsAllowed) {
  struct Case {
    const char* name;
    float maxSlope;
    bool climbs;
  };
  for (const Case& c : {Case{"kit default: any slope", 3.14159265f / 2, true}, Case{"30 degrees at most", 0.52f, false}}) {
    SCOPED_TRACE(c.name);
    hkpCharacterProxy* proxy = AddProxy({0, kRest, kRampLaneZ + (c.climbs ? 1.0f : -1.0f)}, StandingShape(), c.maxSlope);
    // Walking straight into the ramp, the proxy keeps the part of its walk
    // along the slope: it climbs at half its speed up and forwards.
    const auto trace = Walk(proxy, {2, 0, 0}, 120);
    if (c.climbs) {
      EXPECT_GT(trace.back().feet.y, 1.0f);
      EXPECT_NEAR(trace.back().feet.y - trace[trace.size() - 31].feet.y, 0.95f * 0.5f, 0.02f);
      // The sphere's centre keeps radius, skin and keep distance from the ramp.
      const float clearance = (kRadius + kRest) * std::sqrt(2.0f);
      EXPECT_NEAR(trace.back().feet.x - trace.back().feet.y, kRampFootX - clearance + kRadius, 0.02f);
    } else {
      EXPECT_LT(trace.back().feet.y, 0.2f);
      EXPECT_LT(trace.back().feet.x, kRampFootX);
      EXPECT_NEAR(trace.back().feet.x, trace[trace.size() - 10].feet.x, 1e-3f) << "it has stopped";
    }
  }
}

TEST_F(ProxyLevelTest, WalksOffTheLedgeFallsAndLands) {
  hkpCharacterProxy* proxy = AddProxy({-4, kPlatformY + kRest, kLedgeLaneZ});
  const auto trace = Walk(proxy, {2, 0, 0}, 130);
  int firstUnsupported = -1;
  for (int i = 1; i < static_cast<int>(trace.size()); ++i) {
    {
      EXPECT_LE(trace[i].feet.y, trace[i - 1].feet.y + 0.005f) << "frame " << i;
    }
    if (!trace[i].supported && firstUnsupported < 0) firstUnsupported = i;
  }
  ASSERT_GT(firstUnsupported, 0);
  // Support is lost only once the body's centre has passed the edge: it
  // rolls over the edge's skin on the way.
  EXPECT_GT(trace[firstUnsupported].feet.x, kLedgeX + kRadius / 2);
  EXPECT_NEAR(trace[firstUnsupported - 1].feet.y, kPlatformY + kRest, 0.05f);
  EXPECT_TRUE(trace.back().supported);
  EXPECT_NEAR(trace.back().feet.y, kRest, 0.02f);
  EXPECT_NEAR(trace.back().feet.x, -4 + 2 * 130 * kStep, 0.05f) << "the walk went on through the fall";
}

TEST_F(ProxyLevelTest, StartPointsShowAStandingShapeInTheCeiling) {
  struct Case {
    const char* name;
    hkVector4 feet;
    bool penetrates;
  };
  for (const Case& c : {Case{"under the ceiling", {6, kRest, 0}, true}, Case{"in the open", {-6, kRest, 0}, false}}) {
    SCOPED_TRACE(c.name);
    hkpCharacterProxy* proxy = AddProxy(c.feet, new hkpSphereShape(kRadius));
    hkpShapePhantom* phantom = proxy->getShapePhantom();
    hkpShape* standing = StandingShape();
    phantom->setShape(standing);
    standing->removeReference();
    hkpLinearCastInput input;
    input.m_to = proxy->getPosition();
    hkpClosestCdPointCollector cast;
    hkpAllCdPointCollector start;
    phantom->setPositionAndLinearCast(proxy->getPosition(), input, cast, &start);
    EXPECT_FALSE(cast.hasHit());
    float deepest = 0;
    for (const hkpRootCdPoint& p : start.getHits()) deepest = std::min(deepest, p.m_contact.getDistance());
    if (c.penetrates) {
      // The capsule's top reaches 1.86, the ceiling's skin 1.25; the way out
      // of a ceiling triangle may be sideways, which is shorter.
      EXPECT_LT(deepest, -0.3f);
    } else {
      EXPECT_GT(deepest, -0.15f);
    }
  }
}

TEST_F(ProxyLevelTest, TheCeilingStopsAStandingProxyButNotACrouchedOne) {
  hkpCharacterProxy* standing = AddProxy({2, kRest, -1});
  hkpCharacterProxy* crouched = AddProxy({2, kRest, 1}, new hkpSphereShape(kRadius));
  const auto tall = Walk(standing, {2, 0, 0}, 60);
  EXPECT_LT(tall.back().feet.x, 4 - 0.3f);
  EXPECT_NEAR(tall.back().feet.y, kRest, 0.02f);
  const auto low = Walk(crouched, {2, 0, 0}, 60);
  EXPECT_NEAR(low.back().feet.x, 4, 0.05f);
}

// Zeroes every push, as a listener does for bodies that must not move.
struct NoPush : hkpCharacterProxyListener {
  void objectInteractionCallback(hkpCharacterProxy*, const hkpCharacterObjectInteractionEvent& event,
                                 hkpCharacterObjectInteractionResult& result) override {
    ++calls;
    EXPECT_GT(event.m_objectImpulse, 0);
    result.m_objectImpulse.setZero4();
  }
  int calls = 0;
};

TEST_F(ProxyLevelTest, PushesCratesButNotFixedBoxesNorWhenAListenerRefuses) {
  struct Case {
    const char* name;
    hkpMotion::MotionType type;
    bool refuse;
    bool moves;
  };
  for (const Case& c : {Case{"crate", hkpMotion::MOTION_DYNAMIC, false, true},
                        Case{"fixed box", hkpMotion::MOTION_FIXED, false, false},
                        Case{"crate, push refused", hkpMotion::MOTION_DYNAMIC, true, false}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    hkpRigidBody* box = AddBox({0, 0.56f, kCrateLaneZ}, kDynamic, 0.5f, c.type);
    Step(30);
    const hkVector4 boxStart = box->getPosition();
    hkpCharacterProxy* proxy = AddProxy({-3, kRest, kCrateLaneZ});
    NoPush listener;
    if (c.refuse) proxy->addCharacterProxyListener(&listener);
    // Contact after about 80 frames, then 100 frames of pushing.
    const auto trace = Walk(proxy, {1.5f, 0, 0}, 180);
    const float moved = box->getPosition().x - boxStart.x;
    if (c.moves) {
      EXPECT_GT(moved, 2.0f);
      // The proxy follows the crate, which slides a little ahead after each
      // push; it never enters it.
      const float gap = box->getPosition().x - 0.55f - kRadius - trace.back().feet.x;
      EXPECT_GT(gap, -0.01f);
      EXPECT_LT(gap, 0.25f);
    } else {
      EXPECT_NEAR(moved, 0, 0.02f);
      EXPECT_LT(trace.back().feet.x, -0.5f - 0.4f + 0.02f);
      EXPECT_NEAR(trace.back().feet.x, trace[trace.size() - 10].feet.x, 1e-3f);
    }
    if (c.refuse) {
      EXPECT_GT(listener.calls, 0);
    }
    // The proxy outlives the listener (the level goes at the next case).
    proxy->removeCharacterProxyListener(&listener);
  }
}

// Adds a wall a unit ahead of where the proxy starts, and keeps count of
// the contacts it hears about.
struct WallAhead : hkpCharacterProxyListener {
  void processConstraintsCallback(const hkArray<hkpRootCdPoint>& manifold, hkpSimplexSolverInput& input) override {
    EXPECT_EQ(input.m_numConstraints, manifold.getSize());
    ASSERT_LT(input.m_numConstraints, input.m_maxNumConstraints);
    hkpSurfaceConstraintInfo& wall = input.m_constraints[input.m_numConstraints++];
    wall = hkpSurfaceConstraintInfo();
    wall.m_plane.set(-1, 0, 0, wallX - input.m_position.x - 0.4f);
  }
  void contactPointAddedCallback(const hkpRootCdPoint&) override { ++added; }
  void contactPointRemovedCallback(const hkpRootCdPoint&) override { ++removed; }
  float wallX = 0;
  int added = 0;
  int removed = 0;
};

TEST_F(ProxyLevelTest, ListenersAddPlanesAndHearContactsComeAndGo) {
  hkpCharacterProxy* proxy = AddProxy({-8, 0.5f, 2});
  WallAhead listener;
  listener.wallX = -7;
  proxy->addCharacterProxyListener(&listener);
  const auto trace = Walk(proxy, {2, 0, 0}, 60);
  EXPECT_NEAR(trace.back().feet.x, -7.4f, 0.01f);
  EXPECT_NEAR(trace.back().feet.y, kRest, 0.02f) << "it fell onto the ground";
  EXPECT_GT(listener.added, 0);
  const int added = listener.added;
  proxy->setPosition(hkVector4(-8, 5, 2));
  EXPECT_EQ(listener.removed, added - 0) << "moving away drops every contact";
  proxy->removeCharacterProxyListener(&listener);
}

// A volume beside a proxy that stands still is among the surfaces it
// touches; once the volume is taken out of the world and freed, the proxy
// gathers its surfaces anew instead of reading the one that is gone.
TEST_F(ProxyLevelTest, AVolumeTakenOutBesideAStandingProxyIsForgotten) {
  hkpCharacterProxy* proxy = AddProxy({-8, kRest, 0});
  Walk(proxy, {0, 0, 0}, 10);
  hkTransform at;
  at.setIdentity();
  at.m_translation = proxy->getPosition() + hkVector4(kRadius + 0.2f, 0, 0);
  auto* shape = new hkpSphereShape(0.3f);
  auto* volume = new hkpSimpleShapePhantom(shape, at, kPlayer);
  shape->removeReference();
  HavokPhysics::GetWorld()->addPhantom(volume);
  Walk(proxy, {0, 0, 0}, 5);
  HavokPhysics::GetWorld()->removePhantom(volume);
  volume->removeReference();
  const auto trace = Walk(proxy, {0, 0, 0}, 5);
  EXPECT_NEAR(trace.back().feet.y, kRest, 0.02f);
}

}  // namespace

// A box test beside a proxy that has walked and stands: the proxy's phantom
// keeps its broadphase box grown past its shape (its casts' paths and the
// slack), but the test counts the proxy only where its shape reaches, as a
// push box asks whether a cell beside a person is free.
TEST_F(ProxyLevelTest, ABoxTestCountsAProxyByItsShapeNotItsGrownBroadphaseBox) {
  hkpCharacterProxy* proxy = AddProxy({-8, kRest, 0});
  Walk(proxy, {2, 0, 0}, 30);
  const auto trace = Walk(proxy, {0, 0, 0}, 5);
  const hkVector4 feet = trace.back().feet;
  const struct {
    const char* name;
    float nearSide;  // the test box's side nearest the proxy, beyond its axis
    int expected;
  } cases[] = {
      {"beside the shape, within the grown box", kRadius + 0.1f, 0},
      {"reaching into the shape", kRadius - 0.1f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const V_t min{feet.x - 0.2f, feet.y + 0.6f, feet.z + c.nearSide};
    const V_t max{feet.x + 0.2f, feet.y + 1.0f, feet.z + c.nearSide + 0.3f};
    // The level's one body holds the box in its bounds: it is counted either way.
    const int withoutProxy = HavokPhysics::DoPhantomTest(&min, &max, kPlayer, nullptr, proxy->getShapePhantom());
    EXPECT_EQ(HavokPhysics::DoPhantomTest(&min, &max, kPlayer) - withoutProxy, c.expected);
  }
}
