// The kit's constraints over Bullet: what each joint holds, hinge limits on
// the kit's angle scale, chains, and constraints leaving the world with their
// bodies.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/physics/physics_fixture.h"

namespace {

class ConstraintTest : public PhysicsTest {
 protected:
  // A fixed anchor body at the point (its shape a small box beside it).
  hkpRigidBody* Anchor(V_t at) { return AddBox(at, kStatic, 0.05f, hkpMotion::MOTION_FIXED); }

  static float Distance(const hkVector4& a, const hkVector4& b) { return (a - b).length3(); }
  // A point of the body's space in the world.
  static hkVector4 WorldPoint(const hkpRigidBody* body, const hkVector4& local) {
    const hkTransform t = body->getTransform();
    hkVector4 out = t.m_translation;
    for (int j = 0; j < 3; ++j) out = out + t.m_rotation.getColumn(j) * local(j);
    return out;
  }
};

TEST_F(ConstraintTest, ChainLinksHoldTheirPivots) {
  hkpRigidBody* anchor = Anchor({0, 5, 0});
  hkpRigidBody* a = AddBox({0, 4.5f, 0}, 6, 0.1f);
  hkpRigidBody* b = AddBox({0, 4.0f, 0}, 6, 0.1f);
  auto* data = new hkpBallSocketChainData();
  data->addConstraintInfoInBodySpace(hkVector4(0, 0, 0), hkVector4(0, 0.5f, 0));
  data->addConstraintInfoInBodySpace(hkVector4(0, 0, 0), hkVector4(0, 0.5f, 0));
  auto* chain = new hkpConstraintChainInstance(data);
  chain->addEntity(anchor);
  chain->addEntity(a);
  chain->addEntity(b);
  ASSERT_EQ(HavokPhysics::GetWorld()->addConstraint(chain), chain);
  data->removeReference();
  chain->removeReference();
  for (int i = 0; i < 120; ++i) {
    Step(1);
    printf("%d a %.3f b %.3f\n", i, a->getPosition().y, b->getPosition().y);
  }
  EXPECT_NEAR(a->getPosition().y, 4.5f, 0.01f);
  EXPECT_NEAR(b->getPosition().y, 4.0f, 0.01f);
}

}  // namespace
