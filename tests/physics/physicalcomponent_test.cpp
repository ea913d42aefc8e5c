// The physical components in a scene built from archetypes: a static floor,
// a key-framed door, crates falling onto the floor, switching between dynamic
// and key-framed, actions, and poses kept through persistence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "tests/entity/teststores.h"
#include "physics/collisionshaperef.h"
#include "physics/havokphysics.h"
#include "physics/physicalcomponent.h"
#include "physics/physicaldynamiccomponent.h"
#include "stream/rominstance.h"
#include "tests/physics/scene_fixture.h"
#include "tools/discwriter/rominstancewriter.h"

namespace {

using scene::Id;

const char* const kPhysicalArchetypes = R"(
<archetypes>
  <archetype name="floor" persistent="0">
    <component name="body" type="physical">
      <bool name="isactive" value="1"/>
      <crc32 name="collisionsurface" value="floor_ics"/>
      <crc32 name="collisionlayer" value="layer_static"/>
    </component>
  </archetype>
  <archetype name="door">
    <component name="body" type="physical">
      <bool name="isactive" value="1"/>
      <crc32 name="createmessage" value="shut"/>
      <crc32 name="destroymessage" value="vanish"/>
      <crc32 name="collisionsurface" value="door_ics"/>
      <crc32 name="collisionlayer" value="layer_static"/>
    </component>
  </archetype>
  <archetype name="ghostdoor" parent="door">
    <component name="body" type="physical">
      <crc32 name="collisionsurface" value="missing_ics"/>
    </component>
  </archetype>
  <archetype name="crate">
    <component name="body" type="physicaldynamic">
      <bool name="isactive" value="1"/>
      <bool name="isdynamic" value="1"/>
      <crc32 name="createmessage" value="appear"/>
      <crc32 name="destroymessage" value="vanish"/>
      <crc32 name="dynamicmessage" value="push"/>
      <crc32 name="nondynamicmessage" value="hold"/>
      <crc32 name="collisionsurface" value="crate_ics"/>
      <crc32 name="collisionlayer" value="layer_dynamic"/>
      <float name="mass" value="1"/>
      <float name="friction" value="0.5"/>
      <float name="angulardamping" value="0.05"/>
    </component>
  </archetype>
  <archetype name="heldcrate" parent="crate">
    <component name="body" type="physicaldynamic">
      <bool name="isdynamic" value="0"/>
      <bool name="isdeactivated" value="1"/>
    </component>
  </archetype>
  <archetype name="sleepingcrate" parent="crate">
    <component name="body" type="physicaldynamic">
      <bool name="isdeactivated" value="1"/>
    </component>
  </archetype>
  <archetype name="heavycrate" parent="crate">
    <component name="body" type="physicaldynamic">
      <float name="mass" value="4"/>
      <crc32 name="collisionsurface" value="odd_ics"/>
    </component>
  </archetype>
  <archetype name="instancecrate" parent="crate">
    <component name="body" type="physicaldynamic">
      <int name="collisionsurface" value="0"/>
    </component>
  </archetype>
</archetypes>
)";

// A half-unit box rests on the floor at its half extent plus the convex
// radii of hull (0.02) and floor (0.05).
constexpr float kRestHeight = 0.57f;

bool InList(Component* head, Component* c) {
  for (Component* x = head ? head->mpNext : nullptr; x != nullptr; x = x->mpNext) {
    if (x == c) return true;
  }
  return false;
}

V_t Position(const hkpRigidBody* body) { return HavokPhysics::FromKitVector(body->getPosition()); }
V_t Translation(const Mtx_t& m) { return V_t{m.m[3][0], m.m[3][1], m.m[3][2]}; }
float RowLength(const Mtx_t& m, int r) {
  return std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
}

#define EXPECT_V_NEAR(a, b, tolerance)     \
  do {                                     \
    const V_t va = (a), vb = (b);          \
    EXPECT_NEAR(va.x, vb.x, tolerance);    \
    EXPECT_NEAR(va.y, vb.y, tolerance);    \
    EXPECT_NEAR(va.z, vb.z, tolerance);    \
  } while (0)

class PhysicalTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    LoadArchetypes(kPhysicalArchetypes);
    OfferFloor("floor_ics");
    OfferBox("door_ics", 1.0f);
    OfferBox("crate_ics", 0.5f);
  }
};

// A fixed body on the first update after its shape arrived, in the world,
// and in the static list in the same factory update.
TEST_F(PhysicalTest, AStaticFloorSettlesIntoTheStaticList) {
  ComponentContainer* floor = MakeAt("floor", {0, 0, 0}, 11);
  auto* body = Find<PhysicalComponent>(floor);
  PhysicalComponentFactory* f = PhysicalComponentFactory::mpFactory;
  EXPECT_EQ(body->GetRigidBody(), nullptr);  // the shape has not arrived
  EXPECT_TRUE(InList(f->GetListHead(0), body));

  Frame();
  hkpRigidBody* rigid = body->GetRigidBody();
  ASSERT_NE(rigid, nullptr);
  EXPECT_EQ(rigid->getMotionType(), hkpMotion::MOTION_FIXED);
  EXPECT_EQ(rigid->getWorld(), HavokPhysics::GetWorld());
  EXPECT_TRUE(InList(f->GetStaticHead(0), body));
  EXPECT_FALSE(InList(f->GetListHead(0), body));
  // The body leads back to its component and container.
  EXPECT_EQ(HavokPhysics::GetObjectName(rigid), 11);
  EXPECT_EQ(HavokPhysics::GetObjectComponent(rigid), body);
  EXPECT_EQ(host::Arena_FromOffset(HavokPhysics::GetObjectProperty(rigid, HavokPhysics::kPropertyContainer)), floor);
  EXPECT_EQ(rigid->getCollidable()->getCollisionFilterInfo(), 1u);  // layer_static, group 0
  // Saves nothing without messages.
  u8 record[4] = {7, 7, 7, 7};
  EXPECT_EQ(body->PersistenceSize(), 0u);
  EXPECT_EQ(body->PersistenceSave(record), record);
  EXPECT_EQ(body->PersistenceLoad(record), record);
  EXPECT_EQ(record[0], 7);
}

// destroymessage moves a static component back to pending; its next update
// takes the body out, and it stays pending until it is physical again.
TEST_F(PhysicalTest, MessagesTakeTheBodyOutAndPutItBack) {
  ComponentContainer* door = MakeAt("door", {0, 1, 0}, 12, 1);
  auto* body = Find<PhysicalComponent>(door);
  PhysicalComponentFactory* f = PhysicalComponentFactory::mpFactory;
  Frame();
  ASSERT_TRUE(InList(f->GetStaticHead(0), body));
  door->SendMsg(Id("vanish"), 0);
  EXPECT_TRUE(InList(f->GetListHead(0), body));
  Frames(2);
  EXPECT_EQ(body->GetRigidBody()->getWorld(), nullptr);
  EXPECT_TRUE(InList(f->GetListHead(0), body));
  u8 record[4];
  EXPECT_EQ(body->PersistenceSave(record), record + 4);
  EXPECT_EQ(host::ReadBig<u32>(record), 0u);

  door->SendMsg(Id("shut"), 0);
  Frame();
  EXPECT_EQ(body->GetRigidBody()->getWorld(), HavokPhysics::GetWorld());
  EXPECT_TRUE(InList(f->GetStaticHead(0), body));
  body->PersistenceSave(record);
  EXPECT_EQ(host::ReadBig<u32>(record), 4u);
}

TEST_F(PhysicalTest, AShapeThatNeverArrivesLeavesItPendingWithoutABody) {
  ComponentContainer* door = MakeAt("door|ghostdoor", {0, 0, 0});
  ComponentContainer* crate = MakeAt("crate|heavycrate", {0, 0, 0});  // odd_ics is not offered here
  auto* body = Find<PhysicalComponent>(door);
  Frames(3);
  EXPECT_EQ(body->GetRigidBody(), nullptr);
  EXPECT_TRUE(InList(PhysicalComponentFactory::mpFactory->GetListHead(0), body));
  door->SendMsg(Id("vanish"), 0);
  crate->SendMsg(Id("hold"), 0);
  Frame();
  EXPECT_EQ(body->mvFlags & PhysicalComponent::FLAG_PHYSICAL, 0u);
  EXPECT_EQ(Find<PhysicalDynamicComponent>(crate)->GetRigidBody(), nullptr);
  EXPECT_FALSE(Find<PhysicalDynamicComponent>(crate)->IsDynamic());
}

// A shape that no file holds, or no shape named at all, leaves the object
// without a body that anything could stop against: each object says so
// once, with its container, its archetype and the shape's name.
TEST_F(PhysicalTest, AnObjectWithoutItsShapeSaysSoOnce) {
  ::testing::internal::CaptureStderr();
  MakeAt("door|ghostdoor", {0, 0, 0}, 21);
  MakeAt("crate|instancecrate", {0, 0, 0}, 22);  // collisionsurface 0, and no instance
  discwriter::RomInstanceWriter writer(501, Id("crate|instancecrate"));
  writer.Collision(0x22, Id("lost_ics"));
  RomInstanceStr* instance = StreamInstance(writer.Bytes());
  ComponentContainer* instanced =
      instance != nullptr ? ComponentContainerMgr::CreateContainer(instance, nullptr, 0, 0, nullptr, 0, 0) : nullptr;
  if (instance != nullptr) instance->Delete(0);
  Frames(3);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(instanced, nullptr);
  EXPECT_EQ(Find<PhysicalDynamicComponent>(instanced)->GetRigidBody(), nullptr);

  char lines[3][256];
  std::snprintf(lines[0], sizeof lines[0],
                "PhysicalComponent %08X of container 0x00000015 (archetype 0x%08x): collision surface 0x%08x of its "
                "collisionsurface field is in no stream file or loaded dataset; it gets no body",
                Id("body"), Id("door|ghostdoor"), Id("missing_ics"));
  std::snprintf(lines[1], sizeof lines[1],
                "PhysicalDynamicComponent %08X of container 0x00000016 (archetype 0x%08x) names no collision surface: "
                "no collisionsurface field and no instance record; it gets no body",
                Id("body"), Id("crate|instancecrate"));
  std::snprintf(lines[2], sizeof lines[2],
                "(archetype 0x%08x): collision surface 0x%08x of the collision entry of its instance record "
                "0x000001f5 is in no stream file or loaded dataset; it gets no body",
                Id("crate|instancecrate"), Id("lost_ics"));
  for (const char* line : lines) {
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    EXPECT_EQ(n, 1u) << line << "\n" << log;
  }
}

// A movable container drives its key-framed body: a step of 1 unit by a hard
// key frame over max(dt, 0.02), a jump of 20 units directly; once it stops,
// the body is stopped a second later; the container keeps its scale.
TEST_F(PhysicalTest, AKeyFramedDoorFollowsItsContainer) {
  Mtx_t placement = Placement({0, 1, 0});
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) placement.m[r][k] *= 2.0f;  // scale 2
  ComponentContainer* door = Make("door", placement, 13);
  door->EnableMovable();
  auto* body = Find<PhysicalComponent>(door);
  Frame();
  hkpRigidBody* rigid = body->GetRigidBody();
  ASSERT_NE(rigid, nullptr);
  EXPECT_EQ(rigid->getMotionType(), hkpMotion::MOTION_KEYFRAMED);
  EXPECT_TRUE(InList(PhysicalComponentFactory::mpFactory->GetActiveHead(0), body));

  door->mLocal.m[3][0] = 1.0f;
  Frame();
  EXPECT_NEAR(rigid->getLinearVelocity().x, 1.0f / 0.02f, 1e-3f);
  EXPECT_TRUE(body->mvFlags & PhysicalComponent::FLAG_KEYFRAMING);
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(RowLength(door->mWorld, r), 2.0f, 1e-5f);

  door->mLocal.m[3][0] = 21.0f;
  Frame();
  EXPECT_V_NEAR(Position(rigid), (V_t{21, 1, 0}), 1e-4f);

  // Standing still: driven for one more second, then stopped.
  int frames = 0;
  while ((body->mvFlags & PhysicalComponent::FLAG_KEYFRAMING) && frames < 200) {
    Frame();
    ++frames;
  }
  EXPECT_GE(frames, 60);
  EXPECT_LE(frames, 64);
  EXPECT_EQ(rigid->getLinearVelocity().length3(), 0.0f);
  EXPECT_V_NEAR(Position(rigid), (V_t{21, 1, 0}), 0.01f);
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(RowLength(door->mWorld, r), 2.0f, 1e-5f);
}

// Crates fall onto the floor and rest on it; their containers follow their
// bodies. One takes its shape from its instance record.
TEST_F(PhysicalTest, CratesFallOntoTheFloor) {
  MakeAt("floor", {0, 0, 0});
  ComponentContainer* crates[3] = {MakeAt("crate", {-3, 2, 0}), MakeAt("crate", {0, 4, 0}), nullptr};
  discwriter::RomInstanceWriter writer(500, Id("crate|instancecrate"));
  writer.Position(3, 6, 0);
  const u32 shape = Id("crate_ics");
  writer.Collision(0x22, shape);  // word 0 is no shape's name
  RomInstanceStr* instance = StreamInstance(writer.Bytes());
  ASSERT_NE(instance, nullptr);
  crates[2] = ComponentContainerMgr::CreateContainer(instance, nullptr, 0, 0, nullptr, 0, 0);
  instance->Delete(0);
  ASSERT_NE(crates[2], nullptr);

  Frames(240);
  for (ComponentContainer* crate : crates) {
    auto* body = Find<PhysicalDynamicComponent>(crate);
    hkpRigidBody* rigid = body->GetRigidBody();
    ASSERT_NE(rigid, nullptr);
    EXPECT_EQ(rigid->getMotionType(), hkpMotion::MOTION_BOX_INERTIA);
    EXPECT_NEAR(Position(rigid).y, kRestHeight, 0.02f);
    EXPECT_V_NEAR(Translation(crate->mWorld), Position(rigid), 1e-5f);
    EXPECT_NE(crate->mvFlags & CONTAINER_FLAG_MOVABLE, 0u);
  }
}

// isdeactivated: the body enters the world asleep (a dynamic one hangs in
// the air until something wakes it); isdynamic 0: it is key-framed.
TEST_F(PhysicalTest, DeactivatedCratesEnterAsleep) {
  ComponentContainer* held = MakeAt("crate|heldcrate", {0, 3, 0});
  ComponentContainer* sleeper = MakeAt("crate|sleepingcrate", {4, 3, 0});
  Frame();
  hkpRigidBody* heldBody = Find<PhysicalDynamicComponent>(held)->GetRigidBody();
  hkpRigidBody* sleeperBody = Find<PhysicalDynamicComponent>(sleeper)->GetRigidBody();
  ASSERT_NE(heldBody, nullptr);
  ASSERT_NE(sleeperBody, nullptr);
  EXPECT_EQ(heldBody->getMotionType(), hkpMotion::MOTION_KEYFRAMED);
  // Created: it enters asleep, then the change to key-framed wakes it.
  EXPECT_TRUE(heldBody->isActive());
  EXPECT_FALSE(sleeperBody->isActive());
  Frames(30);
  EXPECT_V_NEAR(Position(heldBody), (V_t{0, 3, 0}), 1e-4f);
  EXPECT_V_NEAR(Position(sleeperBody), (V_t{4, 3, 0}), 1e-4f);
  sleeper->SendMsg(Id("push"), 0);  // wakes it
  Frames(30);
  EXPECT_LT(Position(sleeperBody).y, 2.0f);

  // Re-entering the world, the key-framed body stays asleep until its
  // container moves it.
  held->SendMsg(Id("vanish"), 0);
  Frame();
  EXPECT_EQ(heldBody->getWorld(), nullptr);
  held->SendMsg(Id("appear"), 0);
  Frame();
  EXPECT_EQ(heldBody->getWorld(), HavokPhysics::GetWorld());
  EXPECT_EQ(heldBody->getMotionType(), hkpMotion::MOTION_KEYFRAMED);
  EXPECT_FALSE(heldBody->isActive());
  held->mLocal.m[3][0] = 1.0f;
  Frames(10);
  EXPECT_TRUE(heldBody->isActive());
  EXPECT_V_NEAR(Position(heldBody), (V_t{1, 3, 0}), 0.01f);  // followed until within the 0.01 tolerance
}

// Inertia = the shape's diagonal times the mass.
TEST_F(PhysicalTest, InertiaIsTheShapesDiagonalTimesTheMass) {
  const V_t diagonal{1, 2, 3};
  OfferBox("odd_ics", 0.5f, &diagonal);
  ComponentContainer* crate = MakeAt("crate|heavycrate", {0, 3, 0});
  Frame();
  hkpRigidBody* rigid = Find<PhysicalDynamicComponent>(crate)->GetRigidBody();
  ASSERT_NE(rigid, nullptr);
  hkMatrix3 inertia;
  rigid->getInertiaLocal(inertia);
  EXPECT_NEAR(inertia(0, 0), 4.0f, 1e-4f);
  EXPECT_NEAR(inertia(1, 1), 8.0f, 1e-4f);
  EXPECT_NEAR(inertia(2, 2), 12.0f, 1e-4f);
  EXPECT_EQ(rigid->getMass(), 4.0f);
}

// nondynamicmessage takes the body out; the next update puts it back at the
// container's pose as a key-framed body; dynamicmessage lets it fall again.
TEST_F(PhysicalTest, SwitchingBetweenDynamicAndKeyFramed) {
  MakeAt("floor", {0, 0, 0});
  ComponentContainer* crate = MakeAt("crate", {0, 2, 0});
  auto* body = Find<PhysicalDynamicComponent>(crate);
  Frames(2);
  hkpRigidBody* rigid = body->GetRigidBody();
  ASSERT_NE(rigid, nullptr);
  auto* action = new HavokPhysics::AntiGravityAction(rigid);
  body->AddAction(action);
  body->AddAction(action);  // a second is ignored
  EXPECT_EQ(HavokPhysics::GetWorld()->getNumActions(), 1);

  crate->SendMsg(Id("hold"), 0);
  EXPECT_EQ(rigid->getWorld(), nullptr);
  EXPECT_EQ(HavokPhysics::GetWorld()->getNumActions(), 0);
  Frame();
  EXPECT_EQ(rigid->getWorld(), HavokPhysics::GetWorld());
  EXPECT_EQ(rigid->getMotionType(), hkpMotion::MOTION_KEYFRAMED);
  EXPECT_V_NEAR(Position(rigid), (V_t{0, 2, 0}), 1e-4f);
  EXPECT_EQ(HavokPhysics::GetWorld()->getNumActions(), 1);

  body->RemoveAction();
  EXPECT_EQ(HavokPhysics::GetWorld()->getNumActions(), 0);
  crate->SendMsg(Id("push"), 0);
  EXPECT_EQ(rigid->getMotionType(), hkpMotion::MOTION_BOX_INERTIA);
  EXPECT_TRUE(rigid->isActive());
  Frames(120);
  EXPECT_NEAR(Position(rigid).y, kRestHeight, 0.02f);

  crate->SendMsg(Id("vanish"), 0);
  Frame();
  EXPECT_EQ(rigid->getWorld(), nullptr);
  crate->SendMsg(Id("appear"), 0);
  Frame();
  EXPECT_EQ(rigid->getWorld(), HavokPhysics::GetWorld());
}

// A crate that fell over is saved; made again, its container and then its
// new body take the saved pose.
TEST_F(PhysicalTest, AFallenCratesPoseIsSavedAndRestored) {
  MakeAt("floor", {0, 0, 0});
  const Q_t tilt{0, 0, std::sin(0.35f), std::cos(0.35f)};  // 40 degrees about z
  const Mtx_t spawn = Placement({0, 1.5f, 0}, tilt);
  ComponentContainer* crate = Make("crate", spawn, 42, 1);
  ASSERT_NE(crate->mvFlags & CONTAINER_FLAG_PERSISTENT, 0u);
  Frames(240);
  hkpRigidBody* rigid = Find<PhysicalDynamicComponent>(crate)->GetRigidBody();
  const V_t fallenAt = Position(rigid);
  const Q_t fallen = HavokPhysics::FromKitRotation(rigid->getRotation());
  EXPECT_NEAR(fallenAt.y, kRestHeight, 0.02f);

  ComponentContainerMgr::ForcePersistenceSave();
  u32 size = 0;
  const auto* record = static_cast<const PhysicalDynamicSave*>(mpMission->Load(42, &size));
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(size, sizeof(PhysicalDynamicSave));
  EXPECT_EQ(record->physical, 1);
  EXPECT_EQ(record->dynamic, 1);
  EXPECT_EQ(record->poseValid, 1);

  crate->Release();
  Frame();  // dead and unlocked: the manager deletes it
  ASSERT_EQ(ComponentContainerMgr::FindContainer(42), nullptr);

  crate = Make("crate", spawn, 42, 1);
  EXPECT_V_NEAR(Translation(crate->mWorld), fallenAt, 1e-5f);
  Frame();
  rigid = Find<PhysicalDynamicComponent>(crate)->GetRigidBody();
  ASSERT_NE(rigid, nullptr);
  EXPECT_V_NEAR(Position(rigid), fallenAt, 1e-3f);
  Q_t now = HavokPhysics::FromKitRotation(rigid->getRotation());
  Q_MakeClosest(&now, &fallen);
  EXPECT_NEAR(now.x, fallen.x, 1e-3f);
  EXPECT_NEAR(now.y, fallen.y, 1e-3f);
  EXPECT_NEAR(now.z, fallen.z, 1e-3f);
  EXPECT_NEAR(now.w, fallen.w, 1e-3f);
  Frames(30);
  EXPECT_V_NEAR(Position(rigid), fallenAt, 0.02f);  // it lies where it lay
}

// A key-framed crate saves no pose and comes back at its container's pose; a
// saved pose that is not a number is not used.
TEST_F(PhysicalTest, KeyFramedAndDamagedSavesComeBackAtTheContainer) {
  ComponentContainer* crate = MakeAt("crate|heldcrate", {2, 3, 0}, 43, 1);
  Frame();
  ComponentContainerMgr::ForcePersistenceSave();
  const auto* record = static_cast<const PhysicalDynamicSave*>(mpMission->Load(43));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->poseValid, 0);
  crate->Release();
  Frame();

  crate = MakeAt("crate|heldcrate", {2, 3, 0}, 43, 1);
  Frame();
  EXPECT_V_NEAR(Position(Find<PhysicalDynamicComponent>(crate)->GetRigidBody()), (V_t{2, 3, 0}), 1e-4f);

  PhysicalDynamicSave damaged{};
  damaged.physical = 1;
  damaged.dynamic = 1;
  damaged.poseValid = 1;
  damaged.position[0] = std::nanf("");
  damaged.rotation[3] = 1;
  auto* body = Find<PhysicalDynamicComponent>(crate);
  body->PersistenceLoad(&damaged);
  Frame();
  EXPECT_V_NEAR(Position(body->GetRigidBody()), (V_t{2, 3, 0}), 0.01f);
}

}  // namespace

namespace {

// Deleting a physical component's body gives its shape's reference back.
TEST(PhysicalBodyDelete, GivesBackTheShapeReference) {
  struct CountingShape : CollisionShapeRef {
    int released = 0;
    void ReleaseShape() override { ++released; }
  } shape;
  PhysicalBody_Delete(nullptr, &shape, 0);
  EXPECT_EQ(shape.released, 1);
  PhysicalBody_Delete(nullptr, nullptr, 0);  // neither body nor shape: nothing to do
}

}  // namespace
