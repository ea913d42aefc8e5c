// Sensor bodies: a bounding volume around a phantom callback shape hears
// bodies and shape phantoms come into its shape and go, and stops, touches
// and is hit by nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/physics/kitworld_fixture.h"

namespace {

// Writes down what it hears: "+" or "-" and the other body's index in the
// test's list.
class RecordingCallback : public hkpPhantomCallbackShape {
 public:
  explicit RecordingCallback(std::vector<const hkpCollidable*>* others) : mOthers(others) {}
  void phantomEnterEvent(const hkpCollidable* sensor, const hkpCollidable* other,
                         const hkpCollisionInput& /*env*/) override {
    Record('+', sensor, other);
  }
  void phantomLeaveEvent(const hkpCollidable* sensor, const hkpCollidable* other) override {
    Record('-', sensor, other);
  }

  std::string mEvents;
  const hkpCollidable* mSensor = nullptr;

 private:
  void Record(char kind, const hkpCollidable* sensor, const hkpCollidable* other) {
    mSensor = sensor;
    mEvents += kind;
    for (size_t i = 0; i < mOthers->size(); ++i)
      if ((*mOthers)[i] == other) mEvents += static_cast<char>('0' + i);
  }
  std::vector<const hkpCollidable*>* mOthers;
};

class SensorTest : public KitWorldTest {
 protected:
  // A fixed sensor body of the bounding volume at position; the callback
  // shape lives as long as the body.
  hkpRigidBody* AddSensor(hkpShape* boundingVolume, const hkVector4& position) {
    mCallback = new RecordingCallback(&mOthers);
    auto* bv = new hkpBvShape(boundingVolume, mCallback);
    boundingVolume->removeReference();
    mCallback->removeReference();
    return AddBody(bv, position);
  }

  hkpRigidBody* AddMover(const hkVector4& position, hkpMotion::MotionType type = hkpMotion::MOTION_KEYFRAMED) {
    hkpRigidBody* body = AddBody(new hkpSphereShape(0.25f), position, type);
    mOthers.push_back(body->getCollidable());
    return body;
  }

  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) mWorld->stepDeltaTime(kStep);
  }

  RecordingCallback* mCallback = nullptr;
  std::vector<const hkpCollidable*> mOthers;
};

// The sensor's shape decides, not its box: a sphere of radius 1 at the
// origin is entered by a body moved from a corner of its box (outside the
// sphere) to its middle, once however long it stays, and left once.
TEST_F(SensorTest, BodiesEnterAndLeaveTheSensorsShapeOnce) {
  hkpRigidBody* sensor = AddSensor(new hkpSphereShape(1), {0, 0, 0});
  hkpRigidBody* mover = AddMover({0.9f, 0.9f, 0.9f});
  Step(2);
  EXPECT_EQ(mCallback->mEvents, "") << "in the sensor's box, outside its sphere";
  mover->setPosition({0.3f, 0, 0});
  Step(3);
  EXPECT_EQ(mCallback->mEvents, "+0");
  EXPECT_EQ(mCallback->mSensor, sensor->getCollidable()) << "the sensor's own collidable, its shape the bv";
  mover->setPosition({4, 0, 0});
  Step(2);
  EXPECT_EQ(mCallback->mEvents, "+0-0");
}

// A sensor touches nothing: a dynamic body falls through a sensor box laid
// across its path (entering and leaving it), a ray through the box hits
// nothing, and a shape phantom standing in it finds no closest points,
// though it is heard entering. Fixed bodies in it are never heard.
TEST_F(SensorTest, ASensorStopsNothingAndHearsMoversOnly) {
  AddSensor(new hkpBoxShape({2, 0.5f, 2}), {0, 0, 0});
  AddMover({0, 2, 0}, hkpMotion::MOTION_DYNAMIC);
  AddMover({1.5f, 0, 1.5f}, hkpMotion::MOTION_FIXED);
  Step(60);
  EXPECT_EQ(mCallback->mEvents, "+0-0");

  hkpWorldRayCastInput ray;
  ray.m_from = hkVector4(-1, 3, -1);
  ray.m_to = hkVector4(-1, -3, -1);
  hkpWorldRayCastOutput hit;
  mWorld->castRay(ray, hit);
  EXPECT_FALSE(hit.hasHit());

  hkpShapePhantom* phantom = AddPhantom(new hkpSphereShape(0.3f), {-1, 0, -1});
  mOthers.push_back(phantom->getCollidable());
  Step();
  EXPECT_EQ(mCallback->mEvents, "+0-0+2");
  hkpAllCdPointCollector closest;
  phantom->getClosestPoints(closest, 0.5f);
  EXPECT_EQ(closest.getNumHits(), 0);
}

// Taking either body out of the world ends their overlap at once, inside the
// removal, so the sensor never keeps a body that has gone.
TEST_F(SensorTest, RemovingEitherBodyEndsTheOverlapAtOnce) {
  for (const bool removeSensor : {false, true}) {
    SCOPED_TRACE(removeSensor ? "the sensor goes" : "the body inside goes");
    mOthers.clear();
    hkpRigidBody* sensor = AddSensor(new hkpBoxShape({1, 1, 1}), {0, 0, 0});
    RecordingCallback* callback = mCallback;
    callback->addReference();
    hkpRigidBody* mover = AddMover({0, 0, 0});
    Step();
    ASSERT_EQ(callback->mEvents, "+0");
    mWorld->removeEntity(removeSensor ? sensor : mover);
    EXPECT_EQ(callback->mEvents, "+0-0");
    Step();
    EXPECT_EQ(callback->mEvents, "+0-0");
    mWorld->removeEntity(removeSensor ? mover : sensor);
    callback->removeReference();
  }
}

}  // namespace
