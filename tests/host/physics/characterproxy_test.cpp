// The character proxy on its own: walking into a wall, sliding along one
// that stands at an angle, and the support test, against positions and
// velocities worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/host/physics/kitworld_fixture.h"

namespace {

constexpr float kRadius = 0.4f;
constexpr float kKeep = 0.01f;  // the keep distance the proxies are made with

class KitProxyTest : public KitWorldTest {
 protected:
  static hkpShape* Shape(bool capsule) {
    if (capsule) return new hkpCapsuleShape({0, 0, 0}, {0, 1, 0}, kRadius);
    return new hkpSphereShape(kRadius);
  }

  // Integrates the proxy for the frames at the velocity, pressed a little
  // onto the ground as a walker is.
  static void Walk(hkpCharacterProxy* proxy, const hkVector4& velocity, int frames) {
    hkStepInfo step;
    step.m_deltaTime = kStep;
    step.m_invDeltaTime = 1 / kStep;
    for (int i = 0; i < frames; ++i) {
      proxy->setLinearVelocity(velocity - hkVector4(0, 0.1f, 0));
      proxy->integrate(step, hkVector4(0, -9.8f, 0));
    }
  }
};

// Resting on the floor the centre stays radius + skin + keep distance above
// it; walking into a box whose face stands at x 2.45 (half extent 0.5 and
// skin round x 3) it stops radius + keep distance short of that face.
TEST_F(KitProxyTest, WalksUntilAWallThenStopsShortOfItsSkin) {
  AddFloor();
  AddBody(new hkpBoxShape({0.5f, 2, 3}), {3, 2, 0});
  const float rest = kRadius + kSkin + kKeep;
  for (const bool capsule : {false, true}) {
    SCOPED_TRACE(capsule ? "capsule" : "sphere");
    hkpCharacterProxy* proxy = AddProxy(Shape(capsule), {0, rest, capsule ? 1.0f : -1.0f});
    Walk(proxy, {1, 0, 0}, 30);
    EXPECT_NEAR(proxy->getPosition().x, 0.5f, 1e-3f) << "half a second at 1";
    EXPECT_NEAR(proxy->getPosition().y, rest, 2e-3f);
    Walk(proxy, {1, 0, 0}, 150);
    EXPECT_NEAR(proxy->getPosition().x, 2.45f - kRadius - kKeep, 2e-3f);
    EXPECT_NEAR(proxy->getPosition().y, rest, 2e-3f);
    EXPECT_NEAR(proxy->getLinearVelocity().x, 0, 1e-3f) << "the wall takes the speed into it";
  }
}

// Sliding fast over flat ground made of many triangles (a quarter metre a
// step, as a person integrated every fourth update runs), the proxy keeps its
// height: the edges between triangles of one plane are no bumps, nor are the
// corners where several meet (along a grid line of the floor's quads).
TEST_F(KitProxyTest, LongMovesOverFlatGroundKeepTheirHeight) {
  AddFloor();
  const float rest = kRadius + kSkin + kKeep;
  for (const float z : {1.3f, -2.0f}) {
    SCOPED_TRACE(z == -2.0f ? "along a grid line" : "across the quads");
    hkpCharacterProxy* proxy = AddProxy(Shape(false), {-3.5f, rest, z});
    hkStepInfo step;
    step.m_deltaTime = 4 * kStep;
    step.m_invDeltaTime = 1 / step.m_deltaTime;
    float highest = 0;
    for (int i = 0; i < 24 && proxy->getPosition().x < 3; ++i) {
      proxy->setLinearVelocity(hkVector4(4, -0.03f, 0));
      proxy->integrate(step, hkVector4(0, -9.8f, 0));
      highest = std::fmax(highest, proxy->getPosition().y);
    }
    EXPECT_GT(proxy->getPosition().x, 2.5f);
    EXPECT_LT(highest - rest, 0.005f);
  }
}

// A wall turned 45 degrees about y faces (-0.707, 0, 0.707): walking along
// x at 2 keeps the part along the wall, (1, 0, 1).
TEST_F(KitProxyTest, SlidesAlongAWallAtAnAngle) {
  AddFloor();
  const float s = std::sin(3.14159265f / 8), c = std::cos(3.14159265f / 8);
  AddBody(new hkpBoxShape({0.5f, 2, 2}), {2, 2, 0}, hkpMotion::MOTION_FIXED, 1, hkQuaternion(0, s, 0, c));
  hkpCharacterProxy* proxy = AddProxy(Shape(false), {-1, kRadius + kSkin + kKeep, -1});
  Walk(proxy, {2, 0, 0}, 90);
  const hkVector4 at = proxy->getPosition();
  Walk(proxy, {2, 0, 0}, 30);
  EXPECT_NEAR(proxy->getLinearVelocity().x, 1, 0.02f);
  EXPECT_NEAR(proxy->getLinearVelocity().z, 1, 0.02f);
  EXPECT_NEAR(proxy->getPosition().x - at.x, 0.5f, 0.02f) << "half a second at 1 along x";
  EXPECT_NEAR(proxy->getPosition().z - at.z, 0.5f, 0.02f) << "and along z";
}

// Support asks whether the proxy could move down from where it is: on the
// floor nothing gives (supported), on a 45-degree ramp it could slide down
// along it (sliding), in the air nothing holds it (unsupported).
TEST_F(KitProxyTest, SupportOnTheFlatOnARampAndInTheAir) {
  AddFloor();
  std::vector<Triangle> ramp;
  for (float x = 10; x < 13; x += 1) Quad(ramp, {x, x - 10, -1}, {x, x - 10, 1}, {x + 1, x - 9, 1}, {x + 1, x - 9, -1});
  AddBody(MeshShape(ramp), {0, 0, 0});
  const float off = kRadius + kSkin + kKeep;
  const float h = std::sqrt(0.5f);
  struct Case {
    const char* name;
    hkVector4 centre;
    hkpSurfaceInfo::SupportedState state;
    hkVector4 normal;
  };
  const Case cases[] = {
      {"flat", {0, off, 0}, hkpSurfaceInfo::SUPPORTED, {0, 1, 0}},
      // On the ramp's face y = x - 10, its centre off along the normal.
      {"ramp", {11.5f - off * h, 1.5f + off * h, 0}, hkpSurfaceInfo::SLIDING, {-h, h, 0}},
      {"air", {0, 3, 0}, hkpSurfaceInfo::UNSUPPORTED, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hkpCharacterProxy* proxy = AddProxy(Shape(false), c.centre);
    hkStepInfo step;
    step.m_deltaTime = kStep;
    step.m_invDeltaTime = 1 / kStep;
    proxy->setLinearVelocity(hkVector4());
    proxy->integrate(step, hkVector4(0, -9.8f, 0));  // gathers what it touches
    hkpSurfaceInfo ground;
    proxy->checkSupport(hkVector4(0, -1, 0), ground);
    EXPECT_EQ(ground.m_supportedState, c.state);
    if (c.state != hkpSurfaceInfo::UNSUPPORTED) {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(ground.m_surfaceNormal(k), c.normal(k), 2e-3f) << k;
    }
  }
}

}  // namespace
