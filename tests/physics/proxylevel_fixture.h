// The character-proxy test level in a physics world, with capsule proxies of
// the settings persons use, driven by a small walker that falls when
// unsupported.
#pragma once

#include <vector>

#include "host/physics/characterproxy.h"
#include "tests/physics/physics_fixture.h"
#include "tests/physics/proxylevel.h"

class ProxyLevelTest : public PhysicsTest {
 protected:
  static constexpr float kRadius = 0.4f;
  static constexpr float kLength = 1.0f;  // capsule segment: feet + radius up to head - radius
  static constexpr unsigned kPlayer = 20;  // layer_player
  static constexpr float kRest = proxylevel::kRest;
  static constexpr float kRampLaneZ = proxylevel::kRampLaneZ;
  static constexpr float kRampFootX = proxylevel::kRampFootX;
  static constexpr float kLedgeLaneZ = proxylevel::kLedgeLaneZ;
  static constexpr float kLedgeX = proxylevel::kLedgeX;
  static constexpr float kPlatformY = proxylevel::kPlatformY;
  static constexpr float kCeilingY = proxylevel::kCeilingY;
  static constexpr float kCrateLaneZ = proxylevel::kCrateLaneZ;

  void SetUp() override {
    PhysicsTest::SetUp();
    const std::vector<u8>& record = Keep(proxylevel::LevelRecord());
    hkpShape* level =
        HavokPhysics::CreateShapeFromStream(record.data(), static_cast<u32>(record.size()), nullptr, nullptr);
    AddBody(level, {0, 0, 0}, kStatic, hkpMotion::MOTION_FIXED);
  }

  void TearDown() override {
    for (hkpCharacterProxy* proxy : mProxies) {
      HavokPhysics::GetWorld()->removePhantom(proxy->getShapePhantom());
      proxy->removeReference();
    }
    mProxies.clear();
    PhysicsTest::TearDown();
  }

  static hkpShape* StandingShape() {
    return new hkpCapsuleShape(hkVector4(0, 0, 0), hkVector4(0, kLength, 0), kRadius);
  }

  // A proxy whose feet stand at feet: the shape's origin is raised by the
  // radius, as persons place theirs.
  hkpCharacterProxy* AddProxy(const hkVector4& feet, hkpShape* shape = StandingShape(),
                              hkReal maxSlope = 3.14159265f / 2) {
    hkTransform transform;
    transform.setIdentity();
    transform.m_translation = feet + hkVector4(0, kRadius, 0);
    auto* phantom = new hkpCachingShapePhantom(shape, transform, kPlayer);
    shape->removeReference();
    HavokPhysics::GetWorld()->addPhantom(phantom);
    hkpCharacterProxyCinfo info;
    info.m_position = transform.m_translation;
    info.m_shapePhantom = phantom;
    info.m_keepContactTolerance = 0.1f;
    info.m_keepDistance = 0.01f;
    info.m_userPlanes = 4;
    info.m_maxCharacterSpeedForSolver = 10;
    info.m_maxSlope = maxSlope;
    auto* proxy = new hkpCharacterProxy(info);
    phantom->removeReference();
    mProxies.push_back(proxy);
    return proxy;
  }

  struct Frame {
    hkVector4 feet;
    bool supported;
  };

  // Walks at the horizontal velocity for the frames: on support the walk is
  // the velocity, unsupported the proxy falls under gravity. One world step
  // a frame.
  std::vector<Frame> Walk(hkpCharacterProxy* proxy, const hkVector4& walk, int frames) {
    std::vector<Frame> trace;
    hkStepInfo step;
    step.m_deltaTime = kStep;
    step.m_invDeltaTime = 1 / kStep;
    const hkVector4 gravity = HavokPhysics::GetWorld()->getGravity();
    for (int i = 0; i < frames; ++i) {
      hkpSurfaceInfo ground;
      proxy->checkSupport(hkVector4(0, -1, 0), ground);
      const bool supported = ground.m_supportedState != hkpSurfaceInfo::UNSUPPORTED;
      hkVector4 v = walk;
      v.y = supported ? -0.1f : proxy->getLinearVelocity().y + gravity.y * kStep;
      proxy->setLinearVelocity(v);
      proxy->integrate(step, gravity);
      Step(1);
      trace.push_back({proxy->getPosition() - hkVector4(0, kRadius, 0), supported});
    }
    return trace;
  }

 private:
  std::vector<hkpCharacterProxy*> mProxies;
};
