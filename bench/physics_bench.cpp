// The physics layer against raw Bullet on the same scene in the same run: a
// soup floor of 800 triangles with 100 boxes dropped on it in a 10 x 10 grid,
// stepped for two seconds, then ray casts straight down through the settled
// scene. Both worlds use the same Bullet settings (small pools, the dynamic
// tree, inside-edge contact correction on the floor); the difference is the
// layer: its filter, its listener and key-frame bookkeeping, its heap and its
// wrappers.
//
// The same floor then takes ten ragdolls, each let fall limp from a standing
// pose: through the layer (the character's ragdoll, its joints over Bullet's
// cone-twist and hinge constraints, the damping action on its pelvis and the
// limits' blend each frame) against the same bodies and joints made straight
// on Bullet from what the layer built. The layer hands Bullet its own heap
// while a layer world lives, so the raw scene is made after the layer's is
// gone (its copy of the ragdolls is read once).
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/rawbulletmesh.h"
#include "character/bonearray.h"
#include "character/ragdoll.h"
#include "core/snipheap.h"
#include "host/physics/constraint.h"
#include "physics/havokphysics.h"
#include "tools/discwriter/collisionwriter.h"

namespace {

constexpr int kGrid = 20;        // floor quads per side
constexpr float kCell = 2.0f;    // floor quad size
constexpr int kBoxesPerSide = 10;
constexpr float kPhysicsStep = 1.0f / 60.0f;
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

// A fresh layer world with the floor in it; the floor's collision record,
// which its shape reads, goes to the caller to keep.
std::vector<u8> StartLayerWorldWithFloor() {
  Mem_InitCoreHeaps();
  HavokPhysics::Init();
  HavokPhysics::Create();
  discwriter::CollisionRecordWriter writer;
  writer.AddSoup(FloorVertices(), FloorTriangles());
  std::vector<u8> record = writer.Bytes();
  hkpShape* floor = HavokPhysics::CreateShapeFromStream(record.data(), static_cast<u32>(record.size()), nullptr, nullptr);
  const V_t origin{0, 0, 0};
  hkpRigidBody* body = HavokPhysics::CreateRigidBody(floor, &origin, nullptr, 1, hkpMotion::MOTION_FIXED, 1, 0.5f, 0, 0,
                                                     0.05f, nullptr, nullptr);
  HavokPhysics::GetWorld()->addEntity(body);
  body->removeReference();
  floor->removeReference();
  return record;
}

// A Bullet world as both raw scenes make it: the layer's settings (small
// pools, the dynamic tree, gravity 9.8).
struct RawWorld {
  RawWorld() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 64;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 64;
    config = std::make_unique<btDefaultCollisionConfiguration>(info);
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
    world->setGravity(btVector3(0, -9.8f, 0));
    world->setForceUpdateAllAabbs(false);
  }
  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
};

// The scene through the layer.
class LayerScene {
 public:
  LayerScene() {
    mRecord = StartLayerWorldWithFloor();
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
  void Step() { HavokPhysics::Update(kPhysicsStep); }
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
  void Step() { mWorld->stepSimulation(kPhysicsStep, 0, kPhysicsStep); }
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

  RawWorld mRaw;
  btDiscreteDynamicsWorld* mWorld = mRaw.world.get();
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

// ---- Ten ragdolls ----

constexpr int kRagdolls = 10;
constexpr int kRigBones = 11;

// A standing rig with the eleven bones a ragdoll rides on (pelvis, chest,
// head, arms hanging, legs straight), every bone unturned.
struct RigBone {
  int parent;
  int type;
  V_t pos;  // relative to the parent
};
constexpr RigBone kRig[kRigBones] = {
    {-1, 31, {0, 1.0f, 0}},     {0, 33, {0, 0.3f, 0}},      {1, 1, {0, 0.35f, 0}},      {1, 38, {0.2f, 0.25f, 0}},
    {1, 57, {-0.2f, 0.25f, 0}}, {3, 39, {0, -0.3f, 0}},     {4, 58, {0, -0.3f, 0}},     {0, 75, {0.1f, -0.05f, 0}},
    {0, 93, {-0.1f, -0.05f, 0}}, {7, 76, {0, -0.45f, 0}},   {8, 94, {0, -0.45f, 0}}};

struct Rig {
  Rig() : bytes(sizeof(BoneArray) + kRigBones * sizeof(SkelBone)) {
    auto* bones = reinterpret_cast<BoneArray*>(bytes.data());
    bones->maxBones = kRigBones;
    bones->numBones = kRigBones;
    for (int i = 0; i < kRigBones; ++i) {
      SkelBone* bone = BoneArray_Bone(bones, i);
      bone->rot.set(Q_t{0, 0, 0, 1});
      bone->pos.set(kRig[i].pos);
      bone->scale.set(V_t{1, 1, 1});
      bone->parent = kRig[i].parent < 0 ? SKELBONE_ROOT : static_cast<u8>(kRig[i].parent);
      bone->type = static_cast<u16>(kRig[i].type);
    }
    BoneArray_MakeMtx(bones, 0.0f, mtx, nullptr);
  }
  const BoneArray* Bones() const { return reinterpret_cast<const BoneArray*>(bytes.data()); }
  std::vector<u8> bytes;
  Mtx_t mtx[kRigBones];
};

Mtx_t RagdollWorld(int i) {
  Mtx_t m{};
  for (int r = 0; r < 4; ++r) m.m[r][r] = 1.0f;
  m.m[3][0] = (i - kRagdolls / 2) * 2.5f;
  m.m[3][1] = 0.2f;
  m.m[3][2] = (i % 2) * 1.5f;
  return m;
}

// The ragdolls through the layer, on the floor of the scene above (without
// its boxes).
class LayerRagdolls {
 public:
  LayerRagdolls() {
    mRecord = StartLayerWorldWithFloor();
    for (int i = 0; i < kRagdolls; ++i) {
      const Mtx_t world = RagdollWorld(i);
      mRagdolls.push_back(std::make_unique<RagDoll>(nullptr, &world, mRig.Bones(), mRig.mtx, nullptr, 0, 0));
    }
  }
  ~LayerRagdolls() {
    mRagdolls.clear();
    HavokPhysics::Destroy();
    HavokPhysics::Quit();
  }
  void Step() {
    for (auto& ragdoll : mRagdolls) ragdoll->Update(kPhysicsStep);
    HavokPhysics::Update(kPhysicsStep);
  }
  const std::vector<std::unique_ptr<RagDoll>>& Ragdolls() const { return mRagdolls; }

 private:
  std::vector<u8> mRecord;
  Rig mRig;
  std::vector<std::unique_ptr<RagDoll>> mRagdolls;
};

btTransform ToBullet(const hkTransform& t) {
  const hkRotation& r = t.m_rotation;
  const btMatrix3x3 basis(r(0, 0), r(0, 1), r(0, 2), r(1, 0), r(1, 1), r(1, 2), r(2, 0), r(2, 1), r(2, 2));
  return btTransform(basis, btVector3(t.m_translation.x, t.m_translation.y, t.m_translation.z));
}

// What the layer built for the ragdolls, read through the kit's interface:
// each body's shape, pose, mass and inertia (a capsule's length the table's,
// which the kit does not give back: about the one fitted to the bones), each
// joint's bodies, frames and limits.
struct RagdollCopy {
  struct Body {
    bool box;
    hkVector4 halfExtents;
    f32 radius, length, mass;
    hkMatrix3 inertia;
    hkQuaternion rotation;
    hkVector4 position;
  };
  struct Joint {
    int a, b;  // indices into bodies
    bool cone;
    hkTransform frameA, frameB;
    f32 limits[3];  // cone: the spans; hinge: minimum and maximum
  };
  std::vector<Body> bodies;
  std::vector<Joint> joints;

  // Made from a layer scene of its own, gone before any raw Bullet object
  // is made (the layer hands Bullet its own allocator while it lives).
  static RagdollCopy OfLayer() {
    RagdollCopy copy;
    const LayerRagdolls layer;
    for (const auto& ragdoll : layer.Ragdolls()) {
      int index[RagDoll::kPieces];
      for (int p = 0; p < RagDoll::kPieces; ++p) {
        index[p] = -1;
        const hkpRigidBody* body = ragdoll->Body(p);
        if (body == nullptr) continue;
        Body b{};
        const hkpShape* shape = body->getShape();
        b.box = shape->getType() == HK_SHAPE_BOX;
        if (b.box) {
          b.halfExtents = static_cast<const hkpBoxShape*>(shape)->getHalfExtents();
        } else {
          b.radius = static_cast<const hkpCapsuleShape*>(shape)->getRadius();
          b.length = ragdoll->Info(p).size[0];
        }
        b.mass = body->getMass();
        body->getInertiaLocal(b.inertia);
        b.rotation = body->getRotation();
        b.position = body->getPosition();
        index[p] = static_cast<int>(copy.bodies.size());
        copy.bodies.push_back(b);
      }
      auto indexOf = [&](const hkpEntity* entity) {
        for (int p = 0; p < RagDoll::kPieces; ++p)
          if (ragdoll->Body(p) == entity) return index[p];
        return -1;
      };
      for (int p = 0; p < RagDoll::kPieces; ++p) {
        const hkpConstraintInstance* joint = ragdoll->Joint(p);
        if (joint == nullptr) continue;
        Joint j{};
        j.a = indexOf(joint->getEntityA());
        j.b = indexOf(joint->getEntityB());
        if (j.a < 0 || j.b < 0) continue;
        const hkpConstraintData* data = joint->getData();
        j.cone = data->getType() == hkpConstraintData::CONSTRAINT_TYPE_RAGDOLL;
        if (j.cone) {
          const auto* d = static_cast<const hkpRagdollConstraintData*>(data);
          j.frameA = d->m_frameA;
          j.frameB = d->m_frameB;
          j.limits[0] = d->getConeAngle();
          j.limits[1] = 0.5f * (d->getPlaneMaxAngle() - d->getPlaneMinAngle());
          j.limits[2] = 0.5f * (d->getTwistMaxAngle() - d->getTwistMinAngle());
        } else {
          const auto* d = static_cast<const hkpLimitedHingeConstraintData*>(data);
          j.frameA = d->m_frameA;
          j.frameB = d->m_frameB;
          j.limits[0] = d->getMinAngle();
          j.limits[1] = d->getMaxAngle();
        }
        copy.joints.push_back(j);
      }
    }
    return copy;
  }
};

// The same bodies and joints straight on Bullet (each cone-twist's spans the
// half-widths of the layer's ranges). A ragdoll's bodies meet only the
// floor, as the layer's collision group keeps them from meeting each other.
class RawRagdolls {
 public:
  RawRagdolls() {
    static const RagdollCopy copy = RagdollCopy::OfLayer();
    mFloor = std::make_unique<RawBulletMesh>(FloorVertices(), FloorTriangles(), 0.05f);
    btRigidBody::btRigidBodyConstructionInfo floorInfo(0, nullptr, mFloor->shape.get());
    floorInfo.m_friction = 0.7071f;
    mFloorBody = std::make_unique<btRigidBody>(floorInfo);
    mWorld->addRigidBody(mFloorBody.get(), 1, -1);

    for (const RagdollCopy::Body& b : copy.bodies) {
      if (b.box) {
        mShapes.push_back(std::make_unique<btBoxShape>(btVector3(b.halfExtents.x, b.halfExtents.y, b.halfExtents.z)));
      } else {
        mShapes.push_back(std::make_unique<btCapsuleShapeZ>(b.radius, b.length));
      }
      btRigidBody::btRigidBodyConstructionInfo body(b.mass, nullptr, mShapes.back().get(),
                                                    btVector3(b.inertia(0, 0), b.inertia(1, 1), b.inertia(2, 2)));
      body.m_friction = 0.2f;
      body.m_startWorldTransform =
          btTransform(btQuaternion(b.rotation.x, b.rotation.y, b.rotation.z, b.rotation.w),
                      btVector3(b.position.x, b.position.y, b.position.z));
      mBodies.push_back(std::make_unique<btRigidBody>(body));
      mBodies.back()->setActivationState(DISABLE_DEACTIVATION);
      mWorld->addRigidBody(mBodies.back().get(), 2, 1);
    }
    for (const RagdollCopy::Joint& j : copy.joints) {
      btRigidBody& a = *mBodies[static_cast<size_t>(j.a)];
      btRigidBody& b = *mBodies[static_cast<size_t>(j.b)];
      if (j.cone) {
        auto cone = std::make_unique<btConeTwistConstraint>(a, b, ToBullet(j.frameA), ToBullet(j.frameB));
        cone->setLimit(j.limits[0], j.limits[1], j.limits[2]);
        mJoints.push_back(std::move(cone));
      } else {
        auto hinge = std::make_unique<btHingeConstraint>(a, b, ToBullet(j.frameA), ToBullet(j.frameB));
        hinge->setLimit(j.limits[0], j.limits[1]);
        mJoints.push_back(std::move(hinge));
      }
      mWorld->addConstraint(mJoints.back().get(), true);
    }
  }
  ~RawRagdolls() {
    for (auto& c : mJoints) mWorld->removeConstraint(c.get());
    for (auto& body : mBodies) mWorld->removeRigidBody(body.get());
    mWorld->removeRigidBody(mFloorBody.get());
  }
  void Step() { mWorld->stepSimulation(kPhysicsStep, 0, kPhysicsStep); }

 private:
  RawWorld mRaw;
  btDiscreteDynamicsWorld* mWorld = mRaw.world.get();
  std::unique_ptr<RawBulletMesh> mFloor;
  std::unique_ptr<btRigidBody> mFloorBody;
  std::vector<std::unique_ptr<btCollisionShape>> mShapes;
  std::vector<std::unique_ptr<btRigidBody>> mBodies;
  std::vector<std::unique_ptr<btTypedConstraint>> mJoints;
};

BENCHMARK(StepScene<LayerScene>)->Name("BM_PhysicsStep_Layer")->Unit(benchmark::kMillisecond);
BENCHMARK(StepScene<RawScene>)->Name("BM_PhysicsStep_RawBullet")->Unit(benchmark::kMillisecond);
BENCHMARK(CastRays<LayerScene>)->Name("BM_PhysicsRayCast_Layer");
BENCHMARK(CastRays<RawScene>)->Name("BM_PhysicsRayCast_RawBullet");
BENCHMARK(StepScene<LayerRagdolls>)->Name("BM_RagdollStep_Layer")->Unit(benchmark::kMillisecond);
BENCHMARK(StepScene<RawRagdolls>)->Name("BM_RagdollStep_RawBullet")->Unit(benchmark::kMillisecond);

}  // namespace
