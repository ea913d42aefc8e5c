// Character proxies against plain Bullet convex sweeps, in one run: 100
// capsule proxies walking on a ground of 10,000 triangles, each step a
// support test and an integration per proxy (the world's own step is not
// counted), beside 100 sweeps of the same capsule over the same path on the
// same triangles straight through Bullet. The ratio of the two is the cost
// of the proxy's manifold, solver and listeners over the bare sweep.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/rawbulletmesh.h"
#include "core/snipheap.h"
#include "host/physics/characterproxy.h"
#include "physics/havokphysics.h"
#include "tools/discwriter/collisionwriter.h"

namespace {

constexpr int kCellsX = 100;  // ground cells of one unit: 100 x 50 cells, two triangles each
constexpr int kCellsZ = 50;
constexpr int kProxies = 100;
constexpr float kRadius = 0.4f;
constexpr float kLength = 1.0f;
constexpr float kProxyStep = 1.0f / 60.0f;
constexpr float kSpeed = 3.0f;
// The ground undulates gently, so the proxies' contacts change as they walk.
float GroundY(int x, int z) { return 0.15f * std::sin(x * 0.7f) * std::cos(z * 0.5f); }

std::vector<V_t> GroundVertices() {
  std::vector<V_t> vertices;
  for (int z = 0; z <= kCellsZ; ++z)
    for (int x = 0; x <= kCellsX; ++x) vertices.push_back({x - kCellsX / 2.0f, GroundY(x, z), z - kCellsZ / 2.0f});
  return vertices;
}

std::vector<discwriter::CollisionRecordWriter::Triangle> GroundTriangles() { return GridTriangles(kCellsX, kCellsZ); }

// Proxy i starts on a 10 x 10 grid and walks round a circle.
hkVector4 Start(int i) { return hkVector4((i % 10) * 8.0f - 36.0f, 0.8f, (i / 10) * 4.0f - 18.0f); }
hkVector4 Walk(int i, int frame) {
  const float angle = i * 0.61f + frame * 0.01f;
  return hkVector4(std::cos(angle) * kSpeed, 0, std::sin(angle) * kSpeed);
}

class ProxyScene {
 public:
  ProxyScene() {
    Mem_InitCoreHeaps();
    HavokPhysics::Init();
    HavokPhysics::Create();
    discwriter::CollisionRecordWriter writer;
    writer.AddSoup(GroundVertices(), GroundTriangles());
    mRecord = writer.Bytes();
    hkpShape* ground =
        HavokPhysics::CreateShapeFromStream(mRecord.data(), static_cast<u32>(mRecord.size()), nullptr, nullptr);
    const V_t origin{0, 0, 0};
    hkpRigidBody* body = HavokPhysics::CreateRigidBody(ground, &origin, nullptr, 1, hkpMotion::MOTION_FIXED, 1, 0.5f,
                                                       0, 0, 0.05f, nullptr, nullptr);
    ground->removeReference();
    HavokPhysics::GetWorld()->addEntity(body);
    body->removeReference();
    hkpShape* capsule = new hkpCapsuleShape(hkVector4(0, 0, 0), hkVector4(0, kLength, 0), kRadius);
    for (int i = 0; i < kProxies; ++i) {
      hkTransform transform;
      transform.setIdentity();
      transform.m_translation = Start(i);
      auto* phantom = new hkpCachingShapePhantom(capsule, transform, 21);
      HavokPhysics::GetWorld()->addPhantom(phantom);
      hkpCharacterProxyCinfo info;
      info.m_position = transform.m_translation;
      info.m_shapePhantom = phantom;
      info.m_keepDistance = 0.01f;
      info.m_maxCharacterSpeedForSolver = 10;
      mProxies[i] = new hkpCharacterProxy(info);
      phantom->removeReference();
    }
    capsule->removeReference();
    // Settle onto the ground.
    for (int frame = 0; frame < 30; ++frame) Step(frame);
  }
  ~ProxyScene() {
    for (hkpCharacterProxy* proxy : mProxies) {
      HavokPhysics::GetWorld()->removePhantom(proxy->getShapePhantom());
      proxy->removeReference();
    }
    HavokPhysics::Destroy();
    HavokPhysics::Quit();
  }

  void Step(int frame) {
    hkStepInfo step;
    step.m_deltaTime = kProxyStep;
    step.m_invDeltaTime = 1 / kProxyStep;
    const hkVector4 gravity = HavokPhysics::GetWorld()->getGravity();
    for (int i = 0; i < kProxies; ++i) {
      hkpCharacterProxy* proxy = mProxies[i];
      hkpSurfaceInfo ground;
      proxy->checkSupport(hkVector4(0, -1, 0), ground);
      hkVector4 v = Walk(i, frame);
      v.y = ground.m_supportedState == hkpSurfaceInfo::UNSUPPORTED ? proxy->getLinearVelocity().y - 9.8f * kProxyStep
                                                                   : -0.1f;
      proxy->setLinearVelocity(v);
      proxy->integrate(step, gravity);
    }
  }
  void StepWorld() { HavokPhysics::Update(kProxyStep); }

 private:
  std::vector<u8> mRecord;
  hkpCharacterProxy* mProxies[kProxies] = {};
};

class SweepScene {
 public:
  SweepScene() : mCapsule(kRadius, kLength), mMesh(GroundVertices(), GroundTriangles(), 0.05f) {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 64;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 64;
    mConfig = std::make_unique<btDefaultCollisionConfiguration>(info);
    mDispatcher = std::make_unique<btCollisionDispatcher>(mConfig.get());
    mBroadphase = std::make_unique<btDbvtBroadphase>();
    mWorld = std::make_unique<btCollisionWorld>(mDispatcher.get(), mBroadphase.get(), mConfig.get());
    mGround.setCollisionShape(mMesh.shape.get());
    mWorld->addCollisionObject(&mGround);
    for (int i = 0; i < kProxies; ++i) {
      const hkVector4 start = Start(i);
      // The capsule's centre, where the proxies stand after settling.
      mPositions[i] = btVector3(start.x, GroundY(0, 0) + 0.06f + kRadius + kLength / 2, start.z);
    }
  }

  // One sweep per capsule along its walk for the step; the capsule moves to
  // where the sweep lets it.
  void Step(int frame) {
    for (int i = 0; i < kProxies; ++i) {
      const hkVector4 walk = Walk(i, frame);
      btTransform from;
      from.setIdentity();
      from.setOrigin(mPositions[i]);
      btTransform to = from;
      to.setOrigin(mPositions[i] + btVector3(walk.x, -0.1f, walk.z) * kProxyStep);
      btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
      mWorld->convexSweepTest(&mCapsule, from, to, callback);
      mPositions[i].setInterpolate3(from.getOrigin(), to.getOrigin(), callback.m_closestHitFraction);
    }
  }
  void StepWorld() {}

 private:
  btCapsuleShape mCapsule;
  std::unique_ptr<btDefaultCollisionConfiguration> mConfig;
  std::unique_ptr<btCollisionDispatcher> mDispatcher;
  std::unique_ptr<btDbvtBroadphase> mBroadphase;
  std::unique_ptr<btCollisionWorld> mWorld;
  RawBulletMesh mMesh;
  btCollisionObject mGround;
  btVector3 mPositions[kProxies];
};

template <class Scene>
void WalkSteps(benchmark::State& state) {
  Scene scene;
  int frame = 0;
  for (auto _ : state) {
    scene.Step(frame++);
    state.PauseTiming();
    scene.StepWorld();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kProxies);
}

}  // namespace

BENCHMARK(WalkSteps<ProxyScene>)->Name("BM_CharacterProxyStep_100")->Unit(benchmark::kMicrosecond);
BENCHMARK(WalkSteps<SweepScene>)->Name("BM_BulletConvexSweep_100")->Unit(benchmark::kMicrosecond);
