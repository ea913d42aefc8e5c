// Chains and hinges built from world instances: a chain of five links
// hanging from a hook and swinging down from level, a link holding a crate,
// a hinged door held by its limits, a flap swinging as a pendulum, and the
// joints leaving the world with their components.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/snipheap.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "host/mtxvec.h"
#include "physics/havokphysics.h"
#include "physics/physicalchaincomponent.h"
#include "physics/physicalcomponent.h"
#include "physics/physicaldynamiccomponent.h"
#include "physics/physicalhingecomponent.h"
#include "stream/rominstance.h"
#include "tests/entity/linkfactories.h"
#include "tests/physics/scene_fixture.h"
#include "tools/discwriter/collisionwriter.h"
#include "tools/discwriter/rominstancewriter.h"

namespace {

using scene::Id;

const char* const kChainArchetypes = R"(
<archetypes>
  <archetype name="hook">
    <component name="body" type="physical">
      <bool name="isactive" value="1"/>
      <crc32 name="collisionsurface" value="hook_ics"/>
      <crc32 name="collisionlayer" value="layer_static"/>
    </component>
  </archetype>
  <archetype name="link">
    <component name="link" type="physicalchain">
      <float name="mass" value="1"/>
      <float name="tau" value="0.6"/>
      <float name="lineardamping" value="0.1"/>
      <float name="angulardamping" value="0.2"/>
      <vector name="endpoint" value="0 0.5 0"/>
    </component>
  </archetype>
  <archetype name="weight">
    <component name="body" type="physicaldynamic">
      <bool name="isactive" value="1"/>
      <bool name="isdynamic" value="1"/>
      <crc32 name="collisionsurface" value="weight_ics"/>
      <crc32 name="collisionlayer" value="layer_dynamic"/>
      <float name="mass" value="2"/>
      <float name="friction" value="0.5"/>
    </component>
  </archetype>
  <archetype name="door">
    <component name="body" type="physicaldynamic">
      <bool name="isactive" value="1"/>
      <bool name="isdynamic" value="1"/>
      <crc32 name="collisionsurface" value="door_ics"/>
      <crc32 name="collisionlayer" value="layer_dynamic"/>
      <float name="mass" value="1"/>
    </component>
    <component name="hinge" type="physicalhinge">
      <bool name="isaxishinge" value="1"/>
      <float name="angle" value="90"/>
    </component>
  </archetype>
  <archetype name="flap">
    <component name="body" type="physicaldynamic">
      <bool name="isactive" value="1"/>
      <bool name="isdynamic" value="1"/>
      <crc32 name="collisionsurface" value="flap_ics"/>
      <crc32 name="collisionlayer" value="layer_dynamic"/>
      <float name="mass" value="1"/>
    </component>
    <component name="hinge" type="physicalhinge">
      <bool name="isaxishinge" value="1"/>
      <float name="angle" value="-1"/>
    </component>
  </archetype>
</archetypes>
)";

constexpr float kGravity = 9.8f;
constexpr float kLinkLength = 0.5f;

V_t Sub(const V_t& a, const V_t& b) { return V_t{a.x - b.x, a.y - b.y, a.z - b.z}; }
float Length(const V_t& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
V_t Translation(const Mtx_t& m) { return V_t{m.m[3][0], m.m[3][1], m.m[3][2]}; }

// The body's energy: motion (with its own inertia) and height.
float Energy(const hkpRigidBody* body) {
  const hkVector4 v = body->getLinearVelocity();
  const hkVector4 w = body->getAngularVelocity();
  const hkTransform t = body->getTransform();
  hkMatrix3 inertia;
  body->getInertiaLocal(inertia);
  float spin = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float along = w.dot3(t.m_rotation.getColumn(i));  // w about the body's axis i
    spin += inertia(i, i) * along * along;
  }
  const float m = body->getMass();
  return 0.5f * m * v.dot3(v) + 0.5f * spin + m * kGravity * body->getCenterOfMassInWorld().y;
}

// The angle of a body turned from its start about the world axis (kit
// quaternions turn right-handed).
float TurnAbout(const hkpRigidBody* body, int axis) {
  const hkQuaternion q = body->getRotation();
  const float part = axis == 0 ? q.x : axis == 1 ? q.y : q.z;
  return 2.0f * std::atan2(part, q.w);
}

class ChainHingeTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    LinkFactories<PhysicalComponentFactory, PhysicalDynamicComponentFactory, PhysicalChainComponentFactory,
                  PhysicalHingeComponentFactory>();
    SceneTest::SetUp();
    LoadArchetypes(kChainArchetypes);
    Box("hook_ics", {0, 5, 0}, {0.1f, 0.1f, 0.1f}, 1);  // well clear of whatever hangs from the hook
    // A link spans from its origin up to its end point, a little short of both.
    Box("link_ics", {0, 0.25f, 0}, {0.05f, 0.2f, 0.05f}, 1);
    Box("weight_ics", {0, -0.3f, 0}, {0.2f, 0.2f, 0.2f}, 2);
    Box("door_ics", {0, 0, 0}, {0.5f, 1.0f, 0.05f}, 1);
    Box("flap_ics", {0, 0, 0}, {0.5f, 0.05f, 0.5f}, 1);
  }

  // A solid box of the mass; the record's inertia is that of mass 1 about
  // the box's centre, which is the shape's centre of mass.
  static void Box(const char* name, V_t centre, V_t half, float /*mass*/) {
    discwriter::CollisionRecordWriter writer;
    writer.AddBoxHull(centre, half);
    writer.SetCentreOfMass(centre);
    const float x = half.x * half.x, y = half.y * half.y, z = half.z * half.z;
    writer.SetInertia({(y + z) / 3, 0, 0, 0, (x + z) / 3, 0, 0, 0, (x + y) / 3});
    OfferRecord(name, writer);
  }

  struct Instance {
    u32 id;
    const char* archetype;
    V_t position;  // relative to the parent
    Q_t rotation;
    const char* shape;  // the instance's own collision shape, or null
    std::vector<u32> children;
  };

  // The tree of instances, its root made into a container (and its children
  // with it).
  static ComponentContainer* MakeTree(const std::vector<Instance>& instances) {
    // Children are streamed before their parents, so that a parent's entry
    // finds them when it resolves.
    std::vector<RomInstanceStr*> entries(instances.size(), nullptr);
    for (size_t k = instances.size(); k-- > 0;) {
      const Instance& i = instances[k];
      discwriter::RomInstanceWriter writer(i.id, Id(i.archetype));
      writer.Position(i.position.x, i.position.y, i.position.z);
      writer.Rotation(i.rotation.x, i.rotation.y, i.rotation.z, i.rotation.w);
      if (i.shape != nullptr) {
        const u32 shape = Id(i.shape);
        writer.Collision(0x22, shape);  // word 0 is no shape's name
      }
      if (!i.children.empty()) writer.Children(i.children);
      entries[k] = StreamInstance(writer.Bytes());
    }
    const Instance& root = instances.front();
    const Mtx_t at = Placement(root.position, root.rotation);
    ComponentContainer* c = ComponentContainerMgr::CreateContainer(&at, entries.front(), 0, 0, nullptr);
    for (RomInstanceStr* e : entries) {
      if (e != nullptr) e->Delete(0);
    }
    return c;
  }

  // A hook at (0, 5, 0) with five links below it, each the child of the one
  // before; the first link turned by `first` about the hook.
  static std::vector<ComponentContainer*> MakeChain(Q_t first, const char* lastChildArchetype = nullptr) {
    Mtx_t turn;
    Mtx_Q(&turn, &first);
    const V_t end{0, kLinkLength, 0};
    V_t endInHook;
    Mtx_MulV3(&turn, &end, &endInHook);
    std::vector<Instance> tree{{100, "hook", {0, 5, 0}, {0, 0, 0, 1}, nullptr, {101}}};
    tree.push_back({101, "link", {-endInHook.x, -endInHook.y, -endInHook.z}, first, "link_ics", {102}});
    for (u32 id = 102; id <= 105; ++id) {
      std::vector<u32> children;
      if (id < 105) children.push_back(id + 1);
      if (id == 105 && lastChildArchetype != nullptr) children.push_back(106);
      tree.push_back({id, "link", {0, -kLinkLength, 0}, {0, 0, 0, 1}, "link_ics", children});
    }
    if (lastChildArchetype != nullptr) tree.push_back({106, lastChildArchetype, {0, 0, 0}, {0, 0, 0, 1}, nullptr, {}});
    ComponentContainer* hook = MakeTree(tree);
    std::vector<ComponentContainer*> chain{hook};
    for (ComponentContainer* c = hook->mpFirstChild; c != nullptr; c = c->mpFirstChild) chain.push_back(c);
    return chain;
  }

  // A container of the archetype at the world placement, made an owned
  // child of parent (which then holds its only lock).
  static ComponentContainer* Child(const char* archetype, ComponentContainer* parent, V_t position,
                                   Q_t rotation = Q_t{0, 0, 0, 1}) {
    const Mtx_t at = Placement(position, rotation);
    ComponentContainer* c = ComponentContainerMgr::CreateContainer(&at, Id(archetype), 1, 0, 0, nullptr);
    EXPECT_TRUE(parent->AddChild(c, 1, 0));
    c->Release();
    return c;
  }

  static hkpRigidBody* LinkBody(ComponentContainer* c) { return Find<PhysicalChainComponent>(c)->GetRigidBody(); }

  // Worst distance between a link's end point and its parent's origin.
  static float WorstJointGap(const std::vector<ComponentContainer*>& chain) {
    float worst = 0.0f;
    for (size_t i = 1; i < chain.size(); ++i) {
      const V_t end{0, kLinkLength, 0};
      V_t world;
      Mtx_MulV(&chain[i]->mWorld, &end, &world);
      const V_t parent = i == 1 ? V_t{0, 5, 0} : Translation(chain[i - 1]->mWorld);
      worst = std::fmax(worst, Length(Sub(world, parent)));
    }
    return worst;
  }
};

// The link's body starts with the fixed friction and restitution and takes
// mass and damping from its parameters; one chain instance joins it.
TEST_F(ChainHingeTest, AHangingChainOfFiveLinksStaysWhereItHangs) {
  const std::vector<ComponentContainer*> chain = MakeChain(Q_t{0, 0, 0, 1});
  ASSERT_EQ(chain.size(), 6u);
  Frames(2);
  hkpRigidBody* first = LinkBody(chain[1]);
  ASSERT_NE(first, nullptr);
  EXPECT_FLOAT_EQ(first->getFriction(), 0.5f);
  EXPECT_FLOAT_EQ(first->getRestitution(), 0.4f);
  EXPECT_FLOAT_EQ(first->getMass(), 1.0f);
  EXPECT_FLOAT_EQ(first->getLinearDamping(), 0.1f);
  EXPECT_FLOAT_EQ(first->getAngularDamping(), 0.2f);
  EXPECT_EQ(first->getMotionType(), hkpMotion::MOTION_DYNAMIC);
  // Each link's container follows its body, and is movable for what it
  // carries (a mesh, a trigger) to follow it too.
  for (size_t i = 1; i < chain.size(); ++i) {
    EXPECT_NE(Find<PhysicalChainComponent>(chain[i])->GetChain(), nullptr);
    EXPECT_TRUE(chain[i]->IsMovable());
  }
  EXPECT_EQ(HavokPhysics::GetWorld()->getNumConstraints(), 5);

  Frames(120);
  for (size_t i = 1; i < chain.size(); ++i) {
    const V_t at = Translation(chain[i]->mWorld);
    EXPECT_NEAR(at.x, 0.0f, 0.01f);
    EXPECT_NEAR(at.y, 5.0f - kLinkLength * static_cast<float>(i), 0.02f);
    EXPECT_NEAR(at.z, 0.0f, 0.01f);
  }
}

// Released level, the chain swings down: the joints hold, and over ten
// seconds it never has more energy than it started with.
TEST_F(ChainHingeTest, AChainReleasedLevelSwingsWithoutGainingEnergy) {
  const float s = std::sqrt(0.5f);
  const std::vector<ComponentContainer*> chain = MakeChain(Q_t{0, 0, s, s});  // level along one side
  Frame();
  std::vector<hkpRigidBody*> bodies;
  for (size_t i = 1; i < chain.size(); ++i) bodies.push_back(LinkBody(chain[i]));
  float start = 0.0f;
  for (hkpRigidBody* b : bodies) start += Energy(b);
  EXPECT_NEAR(Translation(chain[5]->mWorld).y, 5.0f, 0.01f);

  float highest = start;
  float worstGap = 0.0f;
  float lowest = 5.0f;
  for (int frame = 0; frame < 600; ++frame) {
    Frame();
    float energy = 0.0f;
    for (hkpRigidBody* b : bodies) energy += Energy(b);
    highest = std::fmax(highest, energy);
    worstGap = std::fmax(worstGap, WorstJointGap(chain));
    lowest = std::fmin(lowest, Translation(chain[5]->mWorld).y);
  }
  EXPECT_LT(highest, start + 0.05f * std::fabs(start) + 0.1f);
  EXPECT_LT(worstGap, 0.05f);
  EXPECT_LT(lowest, 5.0f - 1.5f);  // it did swing down
}

// A crate below the last link is held at the link's origin by a chain of
// three bodies built in one update.
TEST_F(ChainHingeTest, ALinkHoldsItsDynamicChildAtItsOrigin) {
  const std::vector<ComponentContainer*> chain = MakeChain(Q_t{0, 0, 0, 1}, "weight");
  ComponentContainer* weight = chain[5]->mpFirstChild;
  ASSERT_NE(weight, nullptr);
  Frames(2);
  auto* last = Find<PhysicalChainComponent>(chain[5]);
  ASSERT_NE(last->GetChain(), nullptr);
  auto* held = static_cast<hkpConstraintChainInstance*>(last->GetChain());
  EXPECT_EQ(held->getNumEntities(), 3);
  Frames(120);
  const hkpRigidBody* crate = Find<PhysicalDynamicComponent>(weight)->GetRigidBody();
  EXPECT_LT(Length(Sub(HavokPhysics::FromKitVector(crate->getPosition()), Translation(chain[5]->mWorld))), 0.03f);
}

// The door turns about a vertical axis through its edge; a hard push swings
// it to its limit of 45 degrees to either side and no further, and without
// gravity doing work its energy only falls.
TEST_F(ChainHingeTest, AHingedDoorSwingsToItsLimitAndNoFurther) {
  // The hinge's axis is the Z row of its rotation: a quarter turn about x
  // makes it vertical.
  const float s = std::sqrt(0.5f);
  ComponentContainer* hook = MakeAt("hook", {0, 5, 0});
  ComponentContainer* door = Child("door", hook, {0.5f, 5, 0});
  auto* hinge = Find<PhysicalHingeComponent>(door);
  hinge->mParams.hingeaxis[0] = -0.5f;  // the pivot on the door's edge
  hinge->mParams.hingeaxis[3] = s;
  hinge->mParams.hingeaxis[6] = s;
  Frames(2);
  ASSERT_NE(hinge->GetConstraint(), nullptr);
  auto* limits = static_cast<const hkpLimitedHingeConstraintData*>(hinge->GetConstraint()->getData());
  ASSERT_EQ(limits->getType(), hkpConstraintData::CONSTRAINT_TYPE_LIMITEDHINGE);
  EXPECT_NEAR(limits->getMinAngle(), -0.7853982f, 1e-5f);
  EXPECT_NEAR(limits->getMaxAngle(), 0.7853982f, 1e-5f);

  hkpRigidBody* body = Find<PhysicalDynamicComponent>(door)->GetRigidBody();
  body->applyPointImpulse(hkVector4(0, 0, 1.5f), hkVector4(1.0f, 5, 0));
  float widest = 0.0f;
  float energy = Energy(body);
  float rise = 0.0f;
  for (int frame = 0; frame < 600; ++frame) {
    Frame();
    widest = std::fmax(widest, std::fabs(TurnAbout(body, 1)));
    const float now = Energy(body);
    rise = std::fmax(rise, now - energy);
    energy = now;
    // The edge stays on the pivot.
    const hkTransform t = body->getTransform();
    const V_t edge{t.m_translation.x - 0.5f * t.m_rotation(0, 0), t.m_translation.y - 0.5f * t.m_rotation(1, 0),
                   t.m_translation.z - 0.5f * t.m_rotation(2, 0)};
    ASSERT_LT(Length(Sub(edge, V_t{0, 5, 0})), 0.05f) << "frame " << frame;
  }
  EXPECT_GT(widest, 0.7f);
  EXPECT_LT(widest, 0.7853982f + 0.06f);
  EXPECT_LT(rise, 0.02f);
}

// A flap hinged along one edge about a level axis falls from level like a
// physical pendulum: it reaches the bottom when the pendulum's equation says.
TEST_F(ChainHingeTest, AFlapFallsLikeAPendulum) {
  ComponentContainer* hook = MakeAt("hook", {0, 5, 0});
  ComponentContainer* flap = Child("flap", hook, {0, 5, 0.5f});
  auto* hinge = Find<PhysicalHingeComponent>(flap);
  const float s = std::sqrt(0.5f);
  hinge->mParams.hingeaxis[2] = -0.5f;  // the pivot on the flap's edge at the hook
  hinge->mParams.hingeaxis[4] = s;      // a quarter turn about y: the axis is level, along x
  hinge->mParams.hingeaxis[6] = s;
  auto* dynamic = Find<PhysicalDynamicComponent>(flap);
  dynamic->mParams.angulardamping = 0.0f;
  Frame();
  ASSERT_NE(hinge->GetConstraint(), nullptr);
  EXPECT_EQ(hinge->GetConstraint()->getData()->getType(), hkpConstraintData::CONSTRAINT_TYPE_HINGE);

  // theta'' = -(g d / k^2) sin theta from theta = pi/2 at rest, with k^2 the
  // flap's inertia about the edge per unit mass.
  const float d = 0.5f;
  const float k2 = (0.05f * 0.05f + 0.5f * 0.5f) / 3.0f + d * d;
  double theta = 1.5707963, rate = 0.0, t = 0.0;
  const double h = 1e-5;
  while (theta > 0.0) {
    rate -= h * kGravity * d / k2 * std::sin(theta);
    theta += h * rate;
    t += h;
  }
  hkpRigidBody* body = dynamic->GetRigidBody();
  float lowestAt = 0.0f;
  float lowest = 10.0f;
  const float start = Energy(body);
  float highest = start;
  for (int frame = 1; frame <= 600; ++frame) {
    Frame();
    const float y = body->getCenterOfMassInWorld().y;
    if (frame * kStep < 1.2f * t && y < lowest) {
      lowest = y;
      lowestAt = static_cast<float>(frame) * kStep;
    }
    highest = std::fmax(highest, Energy(body));
  }
  EXPECT_NEAR(lowest, 5.0f - d, 0.03f);
  EXPECT_NEAR(lowestAt, static_cast<float>(t), 0.05f * static_cast<float>(t) + kStep);
  EXPECT_LT(highest, start + 0.02f);
}

// The hinge's parameters as the component turns them into a joint.
TEST_F(ChainHingeTest, HingeParametersChooseTheJoint) {
  const float s = std::sqrt(0.5f);
  const struct {
    u32 isaxishinge;
    float angle;
    Q_t rotation;
    hkpConstraintData::ConstraintType type;
    float min, max;
  } cases[] = {
      {1, 90, {0, 0, 0, 1}, hkpConstraintData::CONSTRAINT_TYPE_LIMITEDHINGE, 0.7853982f, 2.3561945f},  // axis z
      {1, 0, {0, 0, 0, 1}, hkpConstraintData::CONSTRAINT_TYPE_LIMITEDHINGE, 1.5707964f, 1.5707964f},
      {1, -1, {0, 0, 0, 1}, hkpConstraintData::CONSTRAINT_TYPE_HINGE, 0, 0},
      {1, 400, {0, s, 0, s}, hkpConstraintData::CONSTRAINT_TYPE_HINGE, 0, 0},
      {0, 90, {s, 0, 0, s}, hkpConstraintData::CONSTRAINT_TYPE_BALLANDSOCKET, 0, 0},
  };
  for (const auto& c : cases) {
    ComponentContainer* hook = MakeAt("hook", {0, 5, 0});
    ComponentContainer* door = Child("door", hook, {3, 5, 0});
    auto* hinge = Find<PhysicalHingeComponent>(door);
    hinge->mParams.isaxishinge = c.isaxishinge;
    hinge->mParams.angle = c.angle;
    hinge->mParams.hingeaxis[3] = c.rotation.x;
    hinge->mParams.hingeaxis[4] = c.rotation.y;
    hinge->mParams.hingeaxis[5] = c.rotation.z;
    hinge->mParams.hingeaxis[6] = c.rotation.w;
    Frame();
    ASSERT_NE(hinge->GetConstraint(), nullptr) << c.angle;
    const hkpConstraintData* data = hinge->GetConstraint()->getData();
    EXPECT_EQ(data->getType(), c.type) << c.angle;
    if (c.type == hkpConstraintData::CONSTRAINT_TYPE_LIMITEDHINGE) {
      EXPECT_NEAR(static_cast<const hkpLimitedHingeConstraintData*>(data)->getMinAngle(), c.min, 1e-5f);
      EXPECT_NEAR(static_cast<const hkpLimitedHingeConstraintData*>(data)->getMaxAngle(), c.max, 1e-5f);
    }
    hook->Release();
    Frames(3);
  }
}

// The pivot lies the offset away from the container's origin along the
// world's axes, whatever the container's rotation.
TEST_F(ChainHingeTest, TheHingePivotIsNotTurnedWithTheContainer) {
  ComponentContainer* hook = MakeAt("hook", {0, 5, 0});
  const float s = std::sqrt(0.5f);
  ComponentContainer* door = Child("door", hook, {2, 5, 0}, Q_t{0, s, 0, s});
  auto* hinge = Find<PhysicalHingeComponent>(door);
  hinge->mParams.isaxishinge = 0;
  hinge->mParams.hingeaxis[0] = 1.0f;
  Frame();
  ASSERT_NE(hinge->GetConstraint(), nullptr);
  auto* socket = static_cast<const hkpBallAndSocketConstraintData*>(hinge->GetConstraint()->getData());
  const hkpRigidBody* parent = Find<PhysicalComponent>(hook)->GetRigidBody();
  // The hook stands unturned at (0, 5, 0): the pivot in its space is the
  // world pivot (3, 5, 0) less the hook's place.
  EXPECT_NEAR(socket->m_pivotB.x, 3.0f, 1e-4f);
  EXPECT_NEAR(socket->m_pivotB.y, 0.0f, 1e-4f);
  EXPECT_NEAR(socket->m_pivotB.z, 0.0f, 1e-4f);
  EXPECT_NE(parent, nullptr);
}

// Released components take their joints out of the world (the bodies they
// held may go with their own components), and a link gives back its body.
TEST_F(ChainHingeTest, JointsLeaveTheWorldWithTheirComponents) {
  const std::vector<ComponentContainer*> chain = MakeChain(Q_t{0, 0, 0, 1});
  ComponentContainer* hook2 = MakeAt("hook", {5, 5, 0});
  Child("door", hook2, {5.5f, 5, 0});
  Frames(2);
  hkpWorld* world = HavokPhysics::GetWorld();
  EXPECT_EQ(world->getNumConstraints(), 6);
  const int entities = world->getNumEntities();

  hook2->Release();
  Frames(3);
  EXPECT_EQ(world->getNumConstraints(), 5);
  chain[0]->Release();
  Frames(8);  // the links go one generation a frame
  EXPECT_EQ(world->getNumConstraints(), 0);
  EXPECT_EQ(world->getNumEntities(), entities - 2 - 6);
  Frames(10);  // nothing left refers to what went
}

// A link without a parent gets its body and follows it; a link whose
// instance names no collision shape gets neither body nor chain.
TEST_F(ChainHingeTest, ALinkAloneFallsAndALinkWithoutShapeWaits) {
  ComponentContainer* alone = MakeTree({{200, "link", {0, 5, 0}, {0, 0, 0, 1}, "link_ics", {}}});
  ComponentContainer* bare = MakeTree({{201, "hook", {3, 5, 0}, {0, 0, 0, 1}, nullptr, {202}},
                                       {202, "link", {0, -0.5f, 0}, {0, 0, 0, 1}, nullptr, {}}});
  Frames(30);
  auto* link = Find<PhysicalChainComponent>(alone);
  ASSERT_NE(link->GetRigidBody(), nullptr);
  EXPECT_EQ(link->GetChain(), nullptr);
  EXPECT_LT(Translation(alone->mWorld).y, 4.5f);
  EXPECT_NEAR(Translation(alone->mWorld).y, HavokPhysics::FromKitVector(link->GetRigidBody()->getPosition()).y, 1e-5f);
  auto* waiting = Find<PhysicalChainComponent>(bare->mpFirstChild);
  EXPECT_EQ(waiting->GetRigidBody(), nullptr);
  EXPECT_EQ(waiting->GetChain(), nullptr);
}

}  // namespace
