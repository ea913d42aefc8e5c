// A person walking as a character proxy on the proxy test level: the level
// in a fresh physics world, a person with default descriptors, and one
// person update as the person code orders its locomotion calls (integrate,
// support, ground ray, the state's acceleration, hand-over) followed by the
// world's step.
#pragma once

#include <vector>

#include "character/havoklocomotion.h"
#include "physics/havokphysics.h"
#include "tests/character/person_fixture.h"
#include "tests/physics/proxylevel.h"

namespace persontest {

class ProxyPersonTest : public PersonTest {
 protected:
  static constexpr float kStep = 1.0f / 60.0f;
  static constexpr float kRadius = 0.4f;  // the default "proxyradius"

  void SetUp() override {
    PersonTest::SetUp();
    HavokPhysics::Init();
    HavokPhysics::Create();
    mLevel = proxylevel::LevelRecord();
    hkpShape* level = HavokPhysics::CreateShapeFromStream(mLevel.data(), static_cast<u32>(mLevel.size()), nullptr, nullptr);
    const V_t origin{0, 0, 0};
    AddBody(HavokPhysics::CreateRigidBody(level, &origin, nullptr, 1, hkpMotion::MOTION_FIXED, 1, 0.5f, 0, 0, 0,
                                          nullptr, nullptr));
    level->removeReference();
    mPerson->mMtx = Mtx_t{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  }

  void TearDown() override {
    delete mPerson->mpLocoMotion;
    mPerson->mpLocoMotion = nullptr;
    HavokPhysics::Destroy();
    HavokPhysics::Quit();
    PersonTest::TearDown();
  }

  static hkpRigidBody* AddBody(hkpRigidBody* body) {
    HavokPhysics::GetWorld()->addEntity(body);
    body->removeReference();
    return body;
  }

  // A physical person standing at feet, its proxy in the world.
  HavokLocoMotion* MakePerson(const V_t& feet, int player = 1) {
    mPerson->mnPlayer = static_cast<s8>(player);
    mPerson->mvPos = feet;
    mPerson->mnFlags |= kPsfPhysical;
    auto* loco = new HavokLocoMotion(mPerson);
    mPerson->mpLocoMotion = loco;
    loco->InitPhysical(1);
    return loco;
  }

  // One person update walking with move (on the ground) or steering toward
  // it (in the air); returns the feet.
  V_t Update(HavokLocoMotion* loco, const V_t& move, float dt = kStep) {
    mPerson->mfLastDt = dt;
    loco->UpdateMotion(dt);
    loco->CheckSupport(dt);
    GroundRay();
    mGrounded = loco->IsHitGround() != 0;
    if (mGrounded) {
      loco->CalcMoveAcc(&move);
    } else {
      loco->CalcAirAcc(&move);
    }
    loco->CalcNewPosition(dt);
    HavokPhysics::Update(dt);
    return mPerson->mvPos;
  }

  struct Frame {
    V_t feet;
    bool grounded;
  };
  std::vector<Frame> Walk(HavokLocoMotion* loco, const V_t& move, int frames) {
    std::vector<Frame> trace;
    for (int i = 0; i < frames; ++i) {
      const V_t feet = Update(loco, move);
      trace.push_back({feet, mGrounded});
    }
    return trace;
  }

  // The person's ground ray: the ground height and normal under its feet.
  void GroundRay() {
    const V_t from{mPerson->mvPos.x, mPerson->mvPos.y + 0.5f, mPerson->mvPos.z};
    const V_t to{mPerson->mvPos.x, mPerson->mvPos.y - 5.0f, mPerson->mvPos.z};
    float fraction = 1;
    V_t normal{0, 1, 0};
    if (HavokPhysics::DoRayCast(&from, &to, HavokLocoMotion::kLayerPlayer, &fraction, &normal, nullptr) != 0) {
      mPerson->mfGroundY = from.y + (to.y - from.y) * fraction;
      mPerson->mvGroundNormal = normal;
    }
  }

  std::vector<u8> mLevel;
  bool mGrounded = false;
};

}  // namespace persontest
