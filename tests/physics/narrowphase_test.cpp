// The overlap phantom that enters each body once: a unit sphere against boxes
// of half size 0.5 placed where the overlap is plain by hand (a box centred
// 1.3 away along an axis reaches 0.8 from the sphere's centre: inside; one
// centred at (1.3, 1.3) has its nearest corner 1.13 away: its bounding box
// meets the sphere's but the shapes do not touch), bodies entered once and
// left, two in one refresh, and bodies of the phantom's own owner.
#include <gtest/gtest.h>

#include <vector>

#include "host/physics/shapes.h"
#include "physics/narrowphaseoverlapphantom.h"
#include "tests/physics/physics_fixture.h"

namespace {

struct Recorder : PhantomCollisionListener {
  void collisionEnterCallback(const PhantomCollisionEvent& e) override { entered.push_back(e.m_other); }
  void collisionExitCallback(const PhantomCollisionEvent& e) override { left.push_back(e.m_other); }
  std::vector<const hkpCollidable*> entered, left;
};

class NarrowPhaseTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    auto* sphere = new hkpSphereShape(1.0f);
    hkTransform at;
    at.setIdentity();
    phantom_ = new NarrowPhaseOverlapPhantom(sphere, at, HavokPhysics::GetCollisionFilter(kDynamic, 0), &recorder_);
    sphere->removeReference();
    HavokPhysics::GetWorld()->addPhantom(phantom_);
  }
  void TearDown() override {
    HavokPhysics::GetWorld()->removePhantom(phantom_);
    phantom_->removeReference();
    PhysicsTest::TearDown();
  }
  hkpRigidBody* Box(V_t at) { return AddBox(at, kStatic, 0.5f, hkpMotion::MOTION_KEYFRAMED); }
  static const hkpCollidable* Of(const hkpRigidBody* b) { return b->getCollidable(); }

  Recorder recorder_;
  NarrowPhaseOverlapPhantom* phantom_ = nullptr;
};

TEST_F(NarrowPhaseTest, OnlyBodiesThatTouchTheShapeAreEnteredAndEachOnce) {
  hkpRigidBody* inside = Box({1.3f, 0, 0});
  hkpRigidBody* corner = Box({1.3f, 1.3f, 0});
  hkpRigidBody* other = Box({0, -1.3f, 0});
  EXPECT_EQ(phantom_->refreshNarrowPhaseCollisions(), 1);
  EXPECT_EQ(recorder_.entered, (std::vector<const hkpCollidable*>{Of(inside), Of(other)}))
      << "two in one refresh; the corner's box is near, its shape is not";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(phantom_->refreshNarrowPhaseCollisions(), 0) << "still inside: no new entry";
  EXPECT_EQ(recorder_.entered.size(), 2u);
  EXPECT_TRUE(recorder_.left.empty());
  (void)corner;

  // Out and back in: left once, entered again.
  inside->setPosition(hkVector4(3, 0, 0));
  Step(1);
  EXPECT_EQ(phantom_->refreshNarrowPhaseCollisions(), 0);
  EXPECT_EQ(recorder_.left, (std::vector<const hkpCollidable*>{Of(inside)}));
  inside->setPosition(hkVector4(1.3f, 0, 0));
  Step(1);
  EXPECT_EQ(phantom_->refreshNarrowPhaseCollisions(), 1);
  EXPECT_EQ(recorder_.entered.back(), Of(inside));
  EXPECT_EQ(phantom_->getTracked().getSize(), 2);
}

TEST_F(NarrowPhaseTest, TheOwnersOwnBodiesAreNeverEntered) {
  hkpRigidBody* own = Box({1.3f, 0, 0});
  hkpRigidBody* sameObject = Box({-1.3f, 0, 0});
  hkpRigidBody* stranger = Box({0, 1.3f, 0});
  own->addProperty(HitObjectsCollection::kPropertyOwner, hkpPropertyValue(7));
  phantom_->addProperty(HitObjectsCollection::kPropertyOwner, hkpPropertyValue(7));
  sameObject->addProperty(HitObjectsCollection::kPropertyComponentContainer, hkpPropertyValue(9));
  phantom_->addProperty(HitObjectsCollection::kPropertyComponentContainer, hkpPropertyValue(9));
  EXPECT_EQ(phantom_->refreshNarrowPhaseCollisions(), 1);
  EXPECT_EQ(recorder_.entered, (std::vector<const hkpCollidable*>{Of(stranger)}));
}

// A body that leaves the world while it touches the shape is left at once,
// while it still exists; put back (the same object at the same address, as
// a new body can be where a freed one was), it is entered anew.
TEST_F(NarrowPhaseTest, ABodyTakenOutOfTheWorldIsLeftAndEnteredAgainWhenBack) {
  hkpRigidBody* box = Box({1.3f, 0, 0});
  EXPECT_EQ(phantom_->refreshNarrowPhaseCollisions(), 1);
  box->addReference();
  HavokPhysics::GetWorld()->removeEntity(box);
  EXPECT_EQ(recorder_.left, (std::vector<const hkpCollidable*>{Of(box)}));
  EXPECT_EQ(phantom_->getTracked().getSize(), 0);
  HavokPhysics::GetWorld()->addEntity(box);
  box->removeReference();
  EXPECT_EQ(phantom_->refreshNarrowPhaseCollisions(), 1);
  EXPECT_EQ(recorder_.entered, (std::vector<const hkpCollidable*>{Of(box), Of(box)}));
}

}  // namespace
