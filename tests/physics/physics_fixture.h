// A started physics kit and a fresh world, with helpers that build bodies
// from written collision records.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "core/snipheap.h"
#include "physics/havokphysics.h"
#include "tools/discwriter/collisionwriter.h"

class PhysicsTest : public ::testing::Test {
 protected:
  static constexpr float kStep = 1.0f / 60.0f;
  static constexpr unsigned kStatic = 1;   // layer_static
  static constexpr unsigned kDynamic = 5;  // layer_dynamic

  void SetUp() override {
    Mem_InitCoreHeaps();
    HavokPhysics::Init();
    HavokPhysics::Create();
  }
  void TearDown() override {
    HavokPhysics::Destroy();
    HavokPhysics::Quit();
  }

  // Keeps a record for as long as the test runs: shapes read it in place.
  const std::vector<u8>& Keep(std::vector<u8> record) { return mRecords.emplace_back(std::move(record)); }

  hkpShape* ShapeFrom(const discwriter::CollisionRecordWriter& writer) {
    const std::vector<u8>& record = Keep(writer.Bytes());
    return HavokPhysics::CreateShapeFromStream(record.data(), static_cast<u32>(record.size()), nullptr, nullptr);
  }

  // A square soup floor of two triangles at height y.
  hkpShape* FloorShape(float y = 0, float half = 20) {
    discwriter::CollisionRecordWriter writer;
    writer.AddSoup({{-half, y, -half}, {half, y, -half}, {half, y, half}, {-half, y, half}}, {{0, 2, 1}, {0, 3, 2}});
    return ShapeFrom(writer);
  }

  hkpShape* BoxHullShape(float half) {
    discwriter::CollisionRecordWriter writer;
    writer.AddBoxHull({0, 0, 0}, {half, half, half});
    return ShapeFrom(writer);
  }

  // Creates a body, adds it to the world and leaves the world as its owner.
  hkpRigidBody* AddBody(hkpShape* shape, V_t position, unsigned filterWord,
                        hkpMotion::MotionType type = hkpMotion::MOTION_DYNAMIC) {
    hkpRigidBody* body = HavokPhysics::CreateRigidBody(shape, &position, nullptr, filterWord, type, 1.0f, 0.5f, 0.0f,
                                                       0.0f, 0.05f, nullptr, nullptr);
    shape->removeReference();
    HavokPhysics::GetWorld()->addEntity(body);
    body->removeReference();
    return body;
  }

  hkpRigidBody* AddFloor(float y = 0) { return AddBody(FloorShape(y), {0, 0, 0}, kStatic, hkpMotion::MOTION_FIXED); }
  hkpRigidBody* AddBox(V_t position, unsigned filterWord = kDynamic, float half = 0.5f,
                       hkpMotion::MotionType type = hkpMotion::MOTION_DYNAMIC) {
    return AddBody(BoxHullShape(half), position, filterWord, type);
  }

  static void Step(int frames) {
    for (int i = 0; i < frames; ++i) HavokPhysics::Update(kStep);
  }

 private:
  std::deque<std::vector<u8>> mRecords;
};
