// The physics layer against raw Bullet on the same scene in the same run: a
// soup floor of 800 triangles with 100 boxes dropped on it in a 10 x 10 grid,
// stepped for two seconds, then ray casts straight down through the settled
// scene. Both worlds use the same Bullet settings (small pools, the dynamic
// tree, inside-edge contact correction on the floor); the difference is the
// layer: its filter, its listener and key-frame bookkeeping, its heap and its
// wrappers.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include <memory>
#include <vector>

#include "bench/rawbulletmesh.h"
#include "core/snipheap.h"
#include "physics/havokphysics.h"
#include "tools/discwriter/collisionwriter.h"

namespace {

constexpr int kGrid = 20;        // floor quads per side
constexpr float kCell = 2.0f;    // floor quad size
constexpr int kBoxesPerSide = 10;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kSettleSteps = 120;
constexpr float kBoxInertia = 1.0f / 6.0f;  // a solid unit box of mass 1

std::vector<V_t> FloorVertices() {
  std::vector<V_t> vertices;
  for (int z = 0; z <= kGrid; ++z)
    for (int x = 0; x <= kGrid; ++x)
      vertices.push_back({(x - kGrid / 2) * kCell, 0.0f, (z - kGrid / 2) * kCell});
  return vertices;
}

std::vector<discwriter::CollisionRecordWriter::Triangle> FloorTriangles() { return GridTriangles(kGrid, kGrid); }

V_t BoxPosition(int i) {
  return {(i % kBoxesPerSide - kBoxesPerSide / 2) * 1.5f, 1.0f + (i % 3) * 0.5f,
          (i / kBoxesPerSide - kBoxesPerSide / 2) * 1.5f};
}

V_t RayStart(u32& seed) {
  seed = seed * 1664525u + 1013904223u;
  const float x = static_cast<float>(seed >> 8 & 0xFFFF) / 65535.0f * 16.0f - 8.0f;
  seed = seed * 1664525u + 1013904223u;
  const float z = static_cast<float>(seed >> 8 & 0xFFFF) / 65535.0f * 16.0f - 8.0f;
  return {x, 10.0f, z};
}

// The scene through the layer.
class LayerScene {
 public:
  LayerScene() {
    Mem_InitCoreHeaps();
    HavokPhysics::Init();
    HavokPhysics::Create();
    discwriter::CollisionRecordWriter writer;
    writer.AddSoup(FloorVertices(), FloorTriangles());
    mRecord = writer.Bytes();
    hkpShape* floor =
        HavokPhysics::CreateShapeFromStream(mRecord.data(), static_cast<u32>(mRecord.size()), nullptr, nullptr);
    const V_t origin{0, 0, 0};
    Add(HavokPhysics::CreateRigidBody(floor, &origin, nullptr, 1, hkpMotion::MOTION_FIXED, 1, 0.5f, 0, 0, 0.05f,
                                      nullptr, nullptr));
    floor->removeReference();
    hkpShape* box = new hkpBoxShape(hkVector4(0.45f, 0.45f, 0.45f));
    const V_t inertia{kBoxInertia, kBoxInertia, kBoxInertia};
    for (int i = 0; i < kBoxesPerSide * kBoxesPerSide; ++i) {
      const V_t at = BoxPosition(i);
      Add(HavokPhysics::CreateRigidBody(box, &at, nullptr, 5, hkpMotion::MOTION_BOX_INERTIA, 1, 0.5f, 0, 0, 0.05f,
                                        &inertia, nullptr));
    }
    box->removeReference();
  }
  ~LayerScene() {
    HavokPhysics::Destroy();
    HavokPhysics::Quit();
  }
  void Step() { HavokPhysics::Update(kStep); }
  bool Ray(const V_t& from) {
    const V_t to{from.x, -1.0f, from.z};
    float fraction;
    return HavokPhysics::DoRayCast(&from, &to, 5, &fraction, nullptr, nullptr) != 0;
  }
  static double HeapPeak() {
    const Heap* heap = HavokPhysics::mpHavokHeap;
    return heap->size - 64.0 - heap->lowestFree;
  }

 private:
  static void Add(hkpRigidBody* body) {
    HavokPhysics::GetWorld()->addEntity(body);
    body->removeReference();
  }
  std::vector<u8> mRecord;
};

// The same scene straight on Bullet.
class RawScene {
 public:
  RawScene() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 64;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 64;
    mConfig = std::make_unique<btDefaultCollisionConfiguration>(info);
    mDispatcher = std::make_unique<btCollisionDispatcher>(mConfig.get());
    mBroadphase = std::make_unique<btDbvtBroadphase>();
    mSolver = std::make_unique<btSequentialImpulseConstraintSolver>();
    mWorld = std::make_unique<btDiscreteDynamicsWorld>(mDispatcher.get(), mBroadphase.get(), mSolver.get(),
                                                       mConfig.get());
    mWorld->setGravity(btVector3(0, -9.8f, 0));
    mWorld->setForceUpdateAllAabbs(false);
    mPreviousContactAdded = gContactAddedCallback;
    gContactAddedCallback = AdjustEdges;

    mFloor = std::make_unique<RawBulletMesh>(FloorVertices(), FloorTriangles(), 0.05f);
    mFloorShape = mFloor->shape.get();
    btGenerateInternalEdgeInfo(mFloorShape, &mEdges);
    Add(0, mFloorShape, btVector3(0, 0, 0));
    mBodies.back()->setCollisionFlags(mBodies.back()->getCollisionFlags() |
                                      btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);

    mBoxShape = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
    mBoxShape->setMargin(0.05f);
    for (int i = 0; i < kBoxesPerSide * kBoxesPerSide; ++i) {
      const V_t at = BoxPosition(i);
      Add(1, mBoxShape.get(), btVector3(at.x, at.y, at.z));
    }
  }
  ~RawScene() {
    for (auto& body : mBodies) mWorld->removeRigidBody(body.get());
    gContactAddedCallback = mPreviousContactAdded;
  }
  void Step() { mWorld->stepSimulation(kStep, 0, kStep); }
  bool Ray(const V_t& from) {
    const btVector3 a(from.x, from.y, from.z);
    const btVector3 b(from.x, -1.0f, from.z);
    btCollisionWorld::ClosestRayResultCallback callback(a, b);
    mWorld->rayTest(a, b, callback);
    return callback.hasHit();
  }

 private:
  static bool AdjustEdges(btManifoldPoint& point, const btCollisionObjectWrapper* a, int partA, int indexA,
                          const btCollisionObjectWrapper* b, int partB, int indexB) {
    btAdjustInternalEdgeContacts(point, b, a, partB, indexB);
    btAdjustInternalEdgeContacts(point, a, b, partA, indexA);
    return true;
  }

  void Add(float mass, btCollisionShape* shape, const btVector3& at) {
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, btVector3(1, 1, 1) * kBoxInertia * mass);
    info.m_friction = 0.7071f;  // Bullet multiplies frictions: 0.5 for each pair, as the layer gives
    info.m_restitution = 0;
    info.m_angularDamping = 0.05f;
    info.m_startWorldTransform.setOrigin(at);
    mBodies.push_back(std::make_unique<btRigidBody>(info));
    mWorld->addRigidBody(mBodies.back().get());
  }

  std::unique_ptr<btDefaultCollisionConfiguration> mConfig;
  std::unique_ptr<btCollisionDispatcher> mDispatcher;
  std::unique_ptr<btDbvtBroadphase> mBroadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> mSolver;
  std::unique_ptr<btDiscreteDynamicsWorld> mWorld;
  std::unique_ptr<RawBulletMesh> mFloor;
  btBvhTriangleMeshShape* mFloorShape = nullptr;
  btTriangleInfoMap mEdges;
  ContactAddedCallback mPreviousContactAdded;
  std::unique_ptr<btBoxShape> mBoxShape;
  std::vector<std::unique_ptr<btRigidBody>> mBodies;
};

// Two seconds of falling and settling from a fresh scene per iteration.
template <class Scene>
void StepScene(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<Scene>();
    state.ResumeTiming();
    for (int i = 0; i < kSettleSteps; ++i) scene->Step();
    state.PauseTiming();
    if constexpr (std::is_same_v<Scene, LayerScene>) state.counters["heap_peak_bytes"] = LayerScene::HeapPeak();
    scene.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSettleSteps);
}

template <class Scene>
void CastRays(benchmark::State& state) {
  Scene scene;
  for (int i = 0; i < kSettleSteps; ++i) scene.Step();
  u32 seed = 12345;
  int hits = 0;
  for (auto _ : state) hits += scene.Ray(RayStart(seed));
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(StepScene<LayerScene>)->Name("BM_PhysicsStep_Layer")->Unit(benchmark::kMillisecond);
BENCHMARK(StepScene<RawScene>)->Name("BM_PhysicsStep_RawBullet")->Unit(benchmark::kMillisecond);
BENCHMARK(CastRays<LayerScene>)->Name("BM_PhysicsRayCast_Layer");
BENCHMARK(CastRays<RawScene>)->Name("BM_PhysicsRayCast_RawBullet");

}  // namespace
