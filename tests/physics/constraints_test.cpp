// The kit's constraints over Bullet: what each joint holds, hinge limits on
// the kit's angle scale, chains, refusals, and constraints leaving the world
// with their bodies.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/physics/physics_fixture.h"

namespace {

constexpr unsigned kChain = 6;  // layer_dynamic_chain
constexpr float kQuarter = 0.7853982f;

class ConstraintTest : public PhysicsTest {
 protected:
  // A fixed anchor whose small box lies well above the point, clear of what
  // hangs from it.
  hkpRigidBody* Anchor(V_t at) {
    discwriter::CollisionRecordWriter writer;
    writer.AddBoxHull({0, 3, 0}, {0.1f, 0.1f, 0.1f});
    return AddBody(ShapeFrom(writer), at, kStatic, hkpMotion::MOTION_FIXED);
  }

  // A point of the body's space in the world.
  static hkVector4 WorldPoint(const hkpRigidBody* body, const hkVector4& local) {
    const hkTransform t = body->getTransform();
    hkVector4 out = t.m_translation;
    for (int j = 0; j < 3; ++j) out = out + t.m_rotation.getColumn(j) * local(j);
    return out;
  }

  static hkpConstraintInstance* Join(hkpRigidBody* a, hkpRigidBody* b, hkpConstraintData* data) {
    auto* joint = new hkpConstraintInstance(a, b, data);
    data->removeReference();
    hkpConstraintInstance* added = HavokPhysics::GetWorld()->addConstraint(joint);
    joint->removeReference();
    return added;
  }
};

// A box hanging off its corner swings, and the corner stays on the pivot.
TEST_F(ConstraintTest, ABallAndSocketHoldsItsPointOnThePivot) {
  hkpRigidBody* anchor = Anchor({0, 5, 0});
  hkpRigidBody* box = AddBox({0.5f, 5.5f, 0}, kDynamic, 0.5f);
  auto* data = new hkpBallAndSocketConstraintData();
  data->setInWorldSpace(box->getTransform(), anchor->getTransform(), hkVector4(0, 5, 0));
  EXPECT_NEAR(data->m_pivotA.x, -0.5f, 1e-5f);
  EXPECT_NEAR(data->m_pivotA.y, -0.5f, 1e-5f);
  ASSERT_NE(Join(box, anchor, data), nullptr);
  float worst = 0.0f;
  for (int i = 0; i < 300; ++i) {
    Step(1);
    worst = std::fmax(worst, (WorldPoint(box, hkVector4(-0.5f, -0.5f, 0)) - hkVector4(0, 5, 0)).length3());
  }
  EXPECT_LT(worst, 0.03f);
  EXPECT_LT(box->getPosition().y, 5.0f);  // it swung down
}

// The hinge's angle is 0 where the bodies stood: limits of pi/4 to 3pi/4
// about +z turn the box into that range, right-handed about the axis.
TEST_F(ConstraintTest, LimitedHingeAnglesCountFromTheStartingPose) {
  Step(1);
  HavokPhysics::GetWorld()->setGravity(hkVector4(0, 0, 0));
  const struct {
    float min, max;
  } cases[] = {{kQuarter, 3 * kQuarter}, {-3 * kQuarter, -kQuarter}, {2.5f, 4.0f} /* across pi */, {-0.2f, 0.2f}};
  for (const auto& c : cases) {
    hkpRigidBody* anchor = Anchor({0, 5, 0});
    hkpRigidBody* box = AddBox({0, 5, 0}, kChain, 0.3f);
    auto* data = new hkpLimitedHingeConstraintData();
    data->setInWorldSpace(box->getTransform(), anchor->getTransform(), hkVector4(0, 5, 0), hkVector4(0, 0, 2));
    data->setMinAngle(c.min);
    data->setMaxAngle(c.max);
    ASSERT_NE(Join(box, anchor, data), nullptr);
    Step(120);
    const hkQuaternion q = box->getRotation();
    // The turn from the range's centre, within (-pi, pi].
    float off = 2.0f * std::atan2(q.z, q.w) - 0.5f * (c.min + c.max);
    off = std::remainder(off, 6.2831853f);
    EXPECT_LE(std::fabs(off), 0.5f * (c.max - c.min) + 0.05f) << c.min;
    EXPECT_NEAR(q.x, 0.0f, 0.01f);
    EXPECT_NEAR(q.y, 0.0f, 0.01f);
    HavokPhysics::GetWorld()->removeEntity(box);
    HavokPhysics::GetWorld()->removeEntity(anchor);
  }
}

// A chain joins entity i to entity i + 1 by its link i.
TEST_F(ConstraintTest, AChainHoldsEachLinkOnTheNext) {
  hkpRigidBody* anchor = Anchor({0, 5, 0});
  hkpRigidBody* a = AddBox({0.5f, 5, 0}, kChain, 0.1f);
  hkpRigidBody* b = AddBox({1.0f, 5, 0}, kChain, 0.1f);
  auto* data = new hkpBallSocketChainData();
  data->addConstraintInfoInBodySpace(hkVector4(0, 0, 0), hkVector4(-0.5f, 0, 0));
  data->addConstraintInfoInBodySpace(hkVector4(0, 0, 0), hkVector4(-0.5f, 0, 0));
  auto* chain = new hkpConstraintChainInstance(data);
  data->removeReference();
  chain->addEntity(anchor);
  chain->addEntity(a);
  chain->addEntity(b);
  EXPECT_EQ(chain->getEntityA(), anchor);
  EXPECT_EQ(chain->getEntityB(), a);
  ASSERT_EQ(HavokPhysics::GetWorld()->addConstraint(chain), chain);
  chain->removeReference();
  float lowest = 5.0f;
  for (int i = 0; i < 240; ++i) {
    Step(1);
    lowest = std::fmin(lowest, b->getPosition().y);
    ASSERT_LT((WorldPoint(a, hkVector4(-0.5f, 0, 0)) - hkVector4(0, 5, 0)).length3(), 0.05f);
    ASSERT_LT((WorldPoint(b, hkVector4(-0.5f, 0, 0)) - a->getPosition()).length3(), 0.05f);
  }
  EXPECT_LT(lowest, 4.1f);  // swung down, a link's length below the first
}

// Refusals: a body outside the world, a chain with fewer links than its
// entities need. Nothing is added.
TEST_F(ConstraintTest, ConstraintsOnBodiesOutsideTheWorldAreRefused) {
  hkpRigidBody* anchor = Anchor({0, 5, 0});
  hkpShape* shape = BoxHullShape(0.5f);
  const V_t at{0, 4, 0};
  hkpRigidBody* loose = HavokPhysics::CreateRigidBody(shape, &at, nullptr, kDynamic, hkpMotion::MOTION_DYNAMIC, 1, 0.5f,
                                                      0, 0, 0.05f, nullptr, nullptr);
  shape->removeReference();
  auto* socket = new hkpBallAndSocketConstraintData();
  socket->setInWorldSpace(loose->getTransform(), anchor->getTransform(), hkVector4(0, 5, 0));
  EXPECT_EQ(Join(loose, anchor, socket), nullptr);

  hkpRigidBody* a = AddBox({0, 4.5f, 0}, kChain, 0.1f);
  auto* data = new hkpBallSocketChainData();
  data->addConstraintInfoInBodySpace(hkVector4(0, 0, 0), hkVector4(0, 0.5f, 0));
  auto* chain = new hkpConstraintChainInstance(data);
  data->removeReference();
  chain->addEntity(anchor);
  chain->addEntity(a);
  chain->addEntity(AddBox({0, 4, 0}, kChain, 0.1f));
  EXPECT_EQ(HavokPhysics::GetWorld()->addConstraint(chain), nullptr);
  chain->removeReference();
  EXPECT_EQ(HavokPhysics::GetWorld()->getNumConstraints(), 0);
  loose->removeReference();
}

// A body leaving the world takes its constraints out; the instance keeps
// its bodies alive until it goes itself. The world's end releases the rest.
TEST_F(ConstraintTest, ABodyLeavingTheWorldTakesItsConstraintsAlong) {
  hkpWorld* world = HavokPhysics::GetWorld();
  hkpRigidBody* anchor = Anchor({0, 5, 0});
  hkpRigidBody* box = AddBox({0, 4, 0}, kDynamic, 0.2f);
  auto* data = new hkpBallAndSocketConstraintData();
  data->setInWorldSpace(box->getTransform(), anchor->getTransform(), hkVector4(0, 5, 0));
  auto* joint = new hkpConstraintInstance(box, anchor, data);
  data->removeReference();
  ASSERT_EQ(world->addConstraint(joint), joint);
  EXPECT_EQ(joint->getWorld(), world);

  box->addReference();
  world->removeEntity(box);
  EXPECT_EQ(world->getNumConstraints(), 0);
  EXPECT_EQ(joint->getWorld(), nullptr);
  EXPECT_EQ(box->getReferenceCount(), 2);  // the test's and the joint's
  Step(10);
  joint->removeReference();
  EXPECT_EQ(box->getReferenceCount(), 1);
  box->removeReference();

  // Left in the world at its end.
  hkpRigidBody* other = AddBox({2, 4, 0}, kDynamic, 0.2f);
  auto* socket = new hkpBallAndSocketConstraintData();
  socket->setInWorldSpace(other->getTransform(), anchor->getTransform(), hkVector4(2, 5, 0));
  Join(other, anchor, socket);
  EXPECT_EQ(world->getNumConstraints(), 1);
}

}  // namespace
