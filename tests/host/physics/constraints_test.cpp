// Constraints on their own: a ball-and-socket pendulum against its
// hand-computed period, a hinge that keeps a swing in its plane, and a
// limited hinge that stops it at its limit.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/host/physics/kitworld_fixture.h"

namespace {

constexpr float kPi = 3.14159265f;
const hkVector4 kPivot(0, 5, 0);

class KitConstraintTest : public KitWorldTest {
 protected:
  // A small ball (radius 0.1, mass 1, by default a solid ball's inertia
  // 0.004) one unit from the pivot at the angle from straight down, about z,
  // undamped.
  hkpRigidBody* Bob(float angle, const hkVector4& velocity = {}, float inertia = 0.004f) {
    hkpRigidBodyCinfo info;
    info.m_shape = new hkpSphereShape(0.1f);
    info.m_position = kPivot + hkVector4(std::sin(angle), -std::cos(angle), 0);
    info.m_linearVelocity = velocity;
    info.m_mass = 1;
    info.m_inertiaTensor.setDiagonal(inertia, inertia, inertia);
    info.m_angularDamping = 0;
    auto* body = new hkpRigidBody(info);
    info.m_shape->removeReference();
    mWorld->addEntity(body);
    body->removeReference();
    return body;
  }

  // Holds the body to the world with the data.
  void Hold(hkpRigidBody* body, hkpConstraintData* data) {
    auto* joint = new hkpConstraintInstance(body, nullptr, data);
    data->removeReference();
    EXPECT_NE(mWorld->addConstraint(joint), nullptr);
    joint->removeReference();
  }

  static hkTransform World() {
    hkTransform t;
    t.setIdentity();
    return t;
  }

  // The bob's angle from straight down, about z.
  static float Angle(const hkpRigidBody* body) {
    const hkVector4 d = body->getPosition() - kPivot;
    return std::atan2(d.x, -d.y);
  }
};

// A physical pendulum: T = 2 pi sqrt((I + m L^2) / (m g L)) = 2.10505 s for
// I 0.1, L 1 and g 9.8, times 1 + a^2 / 16 + 11 a^4 / 3072 for an amplitude
// a of 30 degrees: 2.14169 s. (Swinging this wide it never rests long enough
// at its turning points for the world to put it to sleep. With the small
// ball's own inertia, 0.004, Bullet's solver lets the joint stretch by 4 cm
// and the period run 9 % long: 250 times as much inertia about the pivot
// as about the centre is beyond it.)
TEST_F(KitConstraintTest, ABallAndSocketPendulumKeepsItsLengthAndPeriod) {
  hkpRigidBody* bob = Bob(30 * kPi / 180, {}, 0.1f);
  auto* data = new hkpBallAndSocketConstraintData();
  data->setInWorldSpace(bob->getTransform(), World(), kPivot);
  Hold(bob, data);
  std::vector<float> crossings;  // times the bob passes the bottom going left
  float before = Angle(bob);
  float worst = 0;
  for (int i = 1; i <= 600; ++i) {
    mWorld->stepDeltaTime(kStep);
    const float now = Angle(bob);
    if (before > 0 && now <= 0) crossings.push_back((i - 1 + before / (before - now)) * kStep);
    before = now;
    worst = std::fmax(worst, std::fabs((bob->getPosition() - kPivot).length3() - 1));
  }
  EXPECT_LT(worst, 0.01f) << "the length holds";
  ASSERT_GE(crossings.size(), 4u);
  EXPECT_NEAR((crossings.back() - crossings.front()) / static_cast<float>(crossings.size() - 1), 2.14169f, 0.01f);
}

// Pushed across its plane, a bob on a hinge about z stays in the plane; with
// limits of 20 degrees it swings no further, though 2 m/s at the bottom
// would take a free bob to acos(1 - 4 / 19.6) = 37.3 degrees.
TEST_F(KitConstraintTest, HingesKeepTheirPlaneAndTheirLimits) {
  struct Case {
    const char* name;
    bool limited;
    float highest;  // degrees
  };
  for (const Case& c : {Case{"free", false, 37.3f}, Case{"limited to 20 degrees", true, 20.0f}}) {
    SCOPED_TRACE(c.name);
    hkpRigidBody* bob = Bob(0, {2, 0, 0.5f});
    hkpHingeConstraintData* data = c.limited ? new hkpLimitedHingeConstraintData() : new hkpHingeConstraintData();
    data->setInWorldSpace(bob->getTransform(), World(), kPivot, hkVector4(0, 0, 1));
    if (c.limited) {
      static_cast<hkpLimitedHingeConstraintData*>(data)->setMinAngle(-20 * kPi / 180);
      static_cast<hkpLimitedHingeConstraintData*>(data)->setMaxAngle(20 * kPi / 180);
    }
    Hold(bob, data);
    float highest = 0, across = 0;
    for (int i = 0; i < 120; ++i) {
      mWorld->stepDeltaTime(kStep);
      highest = std::fmax(highest, Angle(bob) * 180 / kPi);
      across = std::fmax(across, std::fabs(bob->getPosition().z));
    }
    EXPECT_NEAR(highest, c.highest, 1.5f) << "a limit gives a little";
    EXPECT_LT(across, 0.01f) << "it stays in its plane";
    mWorld->removeEntity(bob);
  }
}

}  // namespace
