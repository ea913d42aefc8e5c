// Effect components over the written night scene with a physics world
// beside it (a ground slab whose top lies at height 0, for the components'
// rays) and the trigger broadphase (for the shockwaves' triggers).
#pragma once

#include <deque>
#include <vector>

#include "physics/havokphysics.h"
#include "physics/triggermgr.h"
#include "tests/render/effectscene.h"
#include "tools/discwriter/collisionwriter.h"

namespace effectscene {

class EffectWorldTest : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    HavokPhysics::Init();
    TriggerMgr::Create(static_cast<int>(TRIGGER_GROUP_MASK), static_cast<int>(TRIGGER_TRIP_MASK),
                       TriggerMgr_GetParseArrayString(), TriggerMgr_GetParseArrayCrc32());
    HavokPhysics::Create();
  }
  // The containers go first: their triggers leave the broadphase.
  void TearDown() override {
    EffectTest::TearDown();
    HavokPhysics::Destroy();
    TriggerMgr::Destroy();
    HavokPhysics::Quit();
  }

  // A fixed slab 40 units square whose top face is at height top.
  void AddGround(f32 top = 0.0f) {
    discwriter::CollisionRecordWriter writer;
    writer.AddBoxHull({0, 0, 0}, {20, 0.5f, 20});
    mRecords.push_back(writer.Bytes());
    const std::vector<u8>& record = mRecords.back();
    hkpShape* shape =
        HavokPhysics::CreateShapeFromStream(record.data(), static_cast<u32>(record.size()), nullptr, nullptr);
    const V_t at{0, top - 0.5f, 0};
    hkpRigidBody* body = HavokPhysics::CreateRigidBody(shape, &at, nullptr, 1, hkpMotion::MOTION_FIXED, 1.0f, 0.5f,
                                                       0.0f, 0.0f, 0.05f, nullptr, nullptr);
    shape->removeReference();
    HavokPhysics::GetWorld()->addEntity(body);
    body->removeReference();
  }

  std::deque<std::vector<u8>> mRecords;
};

}  // namespace effectscene
