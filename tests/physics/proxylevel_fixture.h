// The character-proxy test level: one collision record written by the
// collision writer, holding a flat ground, a 45-degree ramp, a raised
// platform with a ledge and a low ceiling, laid out in lanes so a walker in
// one lane meets only its feature; and capsule proxies with the settings
// persons use, driven by a small walker that falls when unsupported.
#pragma once

#include <vector>

#include "host/physics/characterproxy.h"
#include "tests/physics/physics_fixture.h"

class ProxyLevelTest : public PhysicsTest {
 protected:
  static constexpr float kRadius = 0.4f;
  static constexpr float kLength = 1.0f;  // capsule segment: feet + radius up to head - radius
  static constexpr unsigned kPlayer = 20;  // layer_player
  // Where feet rest on a surface: the mesh's skin (its convex radius) and
  // the proxy's keep distance above it.
  static constexpr float kRest = hkConvexShapeDefaultRadius + 0.01f;

  // Lanes (z) and features (x) of the level.
  static constexpr float kRampLaneZ = 6.0f;  // ramp from x 2 (y 0) up to x 6 (y 4)
  static constexpr float kRampFootX = 2.0f;
  static constexpr float kLedgeLaneZ = -6.0f;  // platform of height 1 from x -10 to the edge at x -2
  static constexpr float kLedgeX = -2.0f;
  static constexpr float kPlatformY = 1.0f;
  static constexpr float kCeilingY = 1.3f;  // over x 4..8, z -2..2
  static constexpr float kCrateLaneZ = 10.0f;

  void SetUp() override {
    PhysicsTest::SetUp();
    AddBody(LevelShape(), {0, 0, 0}, kStatic, hkpMotion::MOTION_FIXED);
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
  hkpShape* LevelShape();

  std::vector<hkpCharacterProxy*> mProxies;
};
