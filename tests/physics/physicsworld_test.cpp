// The physics world: its heap, its lifetime, the step, bodies at rest on
// streamed collision, contact listeners, actions and key-framed bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/arena.h"
#include "host/physics/action.h"
#include "physics/havokphysics.h"
#include "physics_fixture.h"

namespace {

bool InHeap(const Heap* heap, const void* p) {
  const u8* base = static_cast<const u8*>(static_cast<const void*>(heap));
  return p >= base && p < base + heap->size;
}

TEST(PhysicsMemory, KitMemoryComesFromThePhysicsHeapAndGoesBack) {
  Mem_InitCoreHeaps();
  Heap* core1 = Mem_GetHeap();
  const u32 core1Before = core1->used;
  HavokPhysics::Init();
  Heap* heap = HavokPhysics::mpHavokHeap;
  ASSERT_NE(heap, nullptr);
  EXPECT_STREQ(heap->name, "Havok Heap");
  EXPECT_EQ(heap->size, HavokPhysics::HavokHeapSize());
  EXPECT_TRUE(InHeap(heap, HavokPhysics::mpHkThreadMemory));
  EXPECT_TRUE(InHeap(heap, HavokPhysics::mpHkStackBuffer));
  EXPECT_EQ(hkThreadMemory::getInstance().getStackAreaSize(), 0x20000);

  const u32 usedBeforeWorld = heap->used;
  HavokPhysics::Create();
  EXPECT_TRUE(InHeap(heap, HavokPhysics::GetWorld()));
  EXPECT_GT(heap->used, usedBeforeWorld + 16 * 1024);  // Bullet's world and pools
  {
    hkpShape* box = new hkpBoxShape(hkVector4(1, 1, 1));
    EXPECT_TRUE(InHeap(heap, box));
    const V_t at{0, 5, 0};
    hkpRigidBody* body = HavokPhysics::CreateRigidBody(box, &at, nullptr, 5, hkpMotion::MOTION_DYNAMIC, 1, 0.5f, 0,
                                                       0, 0, nullptr, nullptr);
    box->removeReference();
    HavokPhysics::GetWorld()->addEntity(body);
    // Joints too, Bullet's part included; one held to the world keeps the
    // body hanging from its pivot.
    auto* socket = new hkpBallAndSocketConstraintData();
    socket->setInWorldSpace(body->getTransform(), body->getTransform(), hkVector4(0, 6, 0));
    auto* joint = new hkpConstraintInstance(body, nullptr, socket);
    socket->removeReference();
    EXPECT_TRUE(InHeap(heap, joint));
    const u32 beforeJoint = heap->used;
    EXPECT_EQ(HavokPhysics::GetWorld()->addConstraint(joint), joint);
    EXPECT_GT(heap->used, beforeJoint);
    joint->removeReference();
    body->removeReference();
    for (int i = 0; i < 30; ++i) HavokPhysics::Update(1.0f / 60);
    EXPECT_NEAR(body->getPosition().y, 5.0f, 0.02f);
  }
  HavokPhysics::Destroy();
  EXPECT_EQ(HavokPhysics::GetWorld(), nullptr);
  EXPECT_EQ(heap->used, usedBeforeWorld);  // the world left nothing behind
  HavokPhysics::Quit();
  EXPECT_EQ(HavokPhysics::mpHavokHeap, nullptr);
  EXPECT_EQ(core1->used, core1Before);
}

TEST(PhysicsMemory, AlignmentsBecomeExponentsByHalving) {
  Mem_InitCoreHeaps();
  HavokPhysics::Init();
  for (int align : {16, 24, 64}) {
    void* p = HavokPhysics::hkOmbrilMalloc(40, align);
    const int expected = align == 24 ? 16 : align;  // 24 halves to exponent 4
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % expected, 0u) << align;
    HavokPhysics::hkOmbrilFree(p);
  }
  HavokPhysics::Quit();
  EXPECT_EQ(HavokPhysics::hkOmbrilMalloc(16, 16), nullptr);  // no heap, no memory
}

// Bullet cannot survive a null allocation: past the physics heap the layer
// reports the shortage and takes the memory from the C library.
TEST_F(PhysicsTest, AFullPhysicsHeapReportsAndKeepsWorking) {
  hkpRigidBody* floor = AddFloor();
  hkpShape* shape = BoxHullShape(0.5f);
  const V_t at{0, 2, 0};
  ::testing::internal::CaptureStderr();
  Mem_FailAllocation(1);  // the body's own allocation
  const V_t inertia{1 / 6.0f, 1 / 6.0f, 1 / 6.0f};
  hkpRigidBody* box = HavokPhysics::CreateRigidBody(shape, &at, nullptr, kDynamic, hkpMotion::MOTION_DYNAMIC, 1, 0.5f,
                                                    0, 0, 0.05f, &inertia, nullptr);
  Mem_FailAllocation(0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("out of physics memory"), std::string::npos);
  EXPECT_FALSE(host::Arena_Contains(box));
  shape->removeReference();
  HavokPhysics::GetWorld()->addEntity(box);
  box->removeReference();
  Step(120);
  EXPECT_NEAR(box->getPosition().y, 0.57f, 0.02f);
  HavokPhysics::GetWorld()->removeEntity(box);  // released to the C library
  HavokPhysics::GetWorld()->removeEntity(floor);
}

TEST_F(PhysicsTest, KitErrorReportsReachTheLog) {
  ::testing::internal::CaptureStderr();
  hkError_Report("shape %d has no vertices", 7);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "physics kit: shape 7 has no vertices\n");
}

TEST_F(PhysicsTest, ABoxFallsOntoAStreamedFloorAndComesToRest) {
  AddFloor();
  hkpRigidBody* box = AddBox({0.3f, 3, -0.2f});
  Step(60);
  EXPECT_LT(box->getPosition().y, 1.0f);
  Step(240);
  // Flat on the floor, where it landed, and asleep: half extent 0.5 plus the
  // hull's radius 0.02 and the floor's 0.05.
  EXPECT_NEAR(box->getPosition().y, 0.57f, 0.01f);
  EXPECT_NEAR(box->getPosition().x, 0.3f, 0.01f);
  EXPECT_NEAR(box->getPosition().z, -0.2f, 0.01f);
  EXPECT_NEAR(box->getTransform().m_rotation(1, 1), 1.0f, 1e-3f);
  EXPECT_LT(box->getLinearVelocity().length3(), 0.01f);
  EXPECT_FALSE(box->isActive());
}

// Counts the contacts that appear on a body and can turn it key-framed from
// inside the step.
struct ContactCounter : hkpCollisionListener {
  void contactPointAddedCallback(hkpContactPointAddedEvent& event) override {
    ++count;
    fastest = std::fmin(fastest, event.m_projectedVelocity);
    other = event.m_bodyA->getRootCollidable()->getOwner() == body ? event.m_bodyB : event.m_bodyA;
    if (freezeOnContact) body->setMotionType(hkpMotion::MOTION_KEYFRAMED);
  }
  hkpRigidBody* body = nullptr;
  bool freezeOnContact = false;
  int count = 0;
  float fastest = 0;
  const hkpCdBody* other = nullptr;
};

TEST_F(PhysicsTest, NoTimeMeansNoStepAndNoCallbacks) {
  AddFloor();
  hkpRigidBody* box = AddBox({0, 0.5f, 0});  // inside the floor's skin
  box->setLinearVelocity(hkVector4(0, -1, 0));
  ContactCounter counter;
  counter.body = box;
  box->addCollisionListener(&counter);
  for (float dt : {0.0f, -0.1f}) HavokPhysics::Update(dt);
  EXPECT_EQ(counter.count, 0);
  EXPECT_FLOAT_EQ(box->getPosition().y, 0.5f);
  EXPECT_FLOAT_EQ(box->getLinearVelocity().y, -1.0f);
  HavokPhysics::Update(kStep);
  EXPECT_GT(counter.count, 0);
  box->removeCollisionListener(&counter);
}

// Hears every step of the world and how long it was (in the kit's memory,
// which keeps no heap of its own).
class StepLengths : public hkpUnaryAction {
 public:
  static constexpr size_t kMost = 16;
  explicit StepLengths(hkpEntity* body) : hkpUnaryAction(body) {}
  void applyAction(const hkStepInfo& step) override {
    if (count < kMost) lengths[count] = step.m_deltaTime;
    ++count;
  }
  hkpAction* clone(const hkArray<hkpEntity*>&, const hkArray<hkpPhantom*>&) const override { return nullptr; }
  float lengths[kMost] = {};
  size_t count = 0;
};

// A frame of a sixtieth or a fiftieth of a second is one step; a longer one
// (real-time play on a slow machine) is cut into equal steps of at most a
// fiftieth, up to eight of them, and together they make the whole frame.
TEST_F(PhysicsTest, ALongFrameIsSteppedInEqualPartsOfAtMostAFiftiethOfASecond) {
  auto* heard = new StepLengths(AddBox({0, 2, 0}));
  HavokPhysics::GetWorld()->addAction(heard);
  const struct {
    float frame;
    size_t steps;
  } cases[] = {{1.0f / 60.0f, 1}, {0.02f, 1}, {0.0201f, 2}, {0.05f, 3}, {0.1f, 5}, {0.16f, 8}, {1.0f, 8}};
  for (const auto& c : cases) {
    heard->count = 0;
    const u32 frames = HavokPhysics::GetStepCount();
    HavokPhysics::Update(c.frame);
    ASSERT_EQ(heard->count, c.steps) << "a frame of " << c.frame << " s";
    for (size_t i = 0; i < c.steps; ++i) EXPECT_FLOAT_EQ(heard->lengths[i], c.frame / static_cast<float>(c.steps));
    EXPECT_EQ(HavokPhysics::GetStepCount(), frames + 1) << "counted as one frame";
  }
  HavokPhysics::GetWorld()->removeAction(heard);
  heard->removeReference();
}

TEST_F(PhysicsTest, ContactListenersHearTheImpactAndTheirChangesWaitForTheStepToEnd) {
  hkpRigidBody* floor = AddFloor();
  hkpRigidBody* box = AddBox({0, 2, 0});
  ContactCounter counter;
  counter.body = box;
  counter.freezeOnContact = true;
  box->addCollisionListener(&counter);
  for (int i = 0; i < 60 && counter.count == 0; ++i) {
    HavokPhysics::Update(kStep);
    EXPECT_EQ(box->getMotionType(), counter.count == 0 ? hkpMotion::MOTION_DYNAMIC : hkpMotion::MOTION_KEYFRAMED);
  }
  ASSERT_GT(counter.count, 0);
  EXPECT_EQ(counter.other->getRootCollidable(), floor->getCollidable());
  EXPECT_LT(counter.fastest, -3.0f);  // it fell about 1.4 units: approaching at over 5 units a second
  box->setLinearVelocity(hkVector4(0, 0, 0));
  const float y = box->getPosition().y;
  Step(30);
  EXPECT_FLOAT_EQ(box->getPosition().y, y);  // key-framed: no gravity
  box->removeCollisionListener(&counter);
}

TEST_F(PhysicsTest, AntiGravityHoldsABodyWhereItIs) {
  hkpRigidBody* held = AddBox({0, 10, 0});
  hkpRigidBody* free = AddBox({5, 10, 0});
  HavokPhysics::AddAntiGravityAction(held);
  EXPECT_EQ(HavokPhysics::GetWorld()->getNumActions(), 1);
  Step(60);
  EXPECT_NEAR(held->getPosition().y, 10.0f, 0.01f);
  EXPECT_LT(free->getPosition().y, 6.0f);
  // The action leaves the world with its body.
  HavokPhysics::GetWorld()->removeEntity(held);
  EXPECT_EQ(HavokPhysics::GetWorld()->getNumActions(), 0);
}

TEST_F(PhysicsTest, AHardKeyFrameReachesItsTargetInOneStep) {
  hkpRigidBody* door = AddBox({0, 1, 0}, kDynamic, 0.5f, hkpMotion::MOTION_KEYFRAMED);
  const hkVector4 target(1, 1.5f, -2);
  const hkQuaternion turned(0, std::sin(0.25f), 0, std::cos(0.25f));  // half a radian about y
  hkpKeyFrameUtility::applyHardKeyFrame(target, turned, 1.0f / kStep, door);
  HavokPhysics::Update(kStep);
  EXPECT_NEAR((door->getPosition() - target).length3(), 0.0f, 1e-4f);
  const hkQuaternion q = door->getRotation();
  EXPECT_NEAR(std::fabs(q.x * turned.x + q.y * turned.y + q.z * turned.z + q.w * turned.w), 1.0f, 1e-5f);
  // Without a new key frame it keeps its velocity, as key-framed bodies do.
  HavokPhysics::Update(kStep);
  EXPECT_GT(door->getPosition().x, 1.1f);
}

TEST_F(PhysicsTest, ARecreatedWorldStartsFresh) {
  EXPECT_EQ(HavokPhysics::GetNewCollisionGroup(), 1u);
  AddBox({0, 0, 0});
  HavokPhysics::Destroy();
  EXPECT_EQ(HavokPhysics::GetWorld(), nullptr);
  EXPECT_EQ(HavokPhysics::GetNewCollisionGroup(), 0u);  // no world, no groups
  HavokPhysics::Create();
  EXPECT_EQ(HavokPhysics::GetWorld()->getNumEntities(), 0);
  EXPECT_EQ(HavokPhysics::GetNewCollisionGroup(), 1u);
  EXPECT_EQ(HavokPhysics::GetNewCollisionGroup(), 2u);
}

}  // namespace
