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

  // A soup floor at height y: a grid of 2-unit squares, 20 units a side.
  // (Bullet's contacts lose precision on triangles far larger than the
  // bodies on them, so floors are not two giant triangles.)
  hkpShape* FloorShape(float y = 0) {
    constexpr int kCells = 10;
    std::vector<V_t> vertices;
    for (int z = 0; z <= kCells; ++z)
      for (int x = 0; x <= kCells; ++x) vertices.push_back({2.0f * x - kCells, y, 2.0f * z - kCells});
    std::vector<discwriter::CollisionRecordWriter::Triangle> triangles;
    for (int z = 0; z < kCells; ++z) {
      for (int x = 0; x < kCells; ++x) {
        const u16 a = static_cast<u16>(z * (kCells + 1) + x);
        const u16 c = static_cast<u16>(a + kCells + 1);
        triangles.push_back({a, c, static_cast<u16>(a + 1)});
        triangles.push_back({static_cast<u16>(a + 1), c, static_cast<u16>(c + 1)});
      }
    }
    discwriter::CollisionRecordWriter writer;
    writer.AddSoup(vertices, triangles);
    return ShapeFrom(writer);
  }

  hkpShape* BoxHullShape(float half) {
    discwriter::CollisionRecordWriter writer;
    writer.AddBoxHull({0, 0, 0}, {half, half, half});
    return ShapeFrom(writer);
  }

  // Creates a body, adds it to the world and leaves the world as its owner.
  hkpRigidBody* AddBody(hkpShape* shape, V_t position, unsigned filterWord,
                        hkpMotion::MotionType type = hkpMotion::MOTION_DYNAMIC, const V_t* inertia = nullptr) {
    hkpRigidBody* body = HavokPhysics::CreateRigidBody(shape, &position, nullptr, filterWord, type, 1.0f, 0.5f, 0.0f,
                                                       0.0f, 0.05f, inertia, nullptr);
    shape->removeReference();
    HavokPhysics::GetWorld()->addEntity(body);
    body->removeReference();
    return body;
  }

  hkpRigidBody* AddFloor(float y = 0) { return AddBody(FloorShape(y), {0, 0, 0}, kStatic, hkpMotion::MOTION_FIXED); }
  // A box of mass 1 with the inertia of a solid box.
  hkpRigidBody* AddBox(V_t position, unsigned filterWord = kDynamic, float half = 0.5f,
                       hkpMotion::MotionType type = hkpMotion::MOTION_DYNAMIC) {
    const float i = 2.0f / 3.0f * half * half;
    const V_t inertia{i, i, i};
    return AddBody(BoxHullShape(half), position, filterWord, type, &inertia);
  }

  static void Step(int frames) {
    for (int i = 0; i < frames; ++i) HavokPhysics::Update(kStep);
  }

 private:
  std::deque<std::vector<u8>> mRecords;
};
