// The ray cast component snapping its container onto the surface ahead,
// and the impulse component pushing its container's dynamic body, with its
// script class.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "entity/componentcontainer.h"
#include "physics/havokphysics.h"
#include "physics/impulsecomponent.h"
#include "physics/physicalcomponent.h"
#include "physics/physicaldynamiccomponent.h"
#include "physics/raycastcomponent.h"
#include "physics/triggercomponent.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "tests/entity/linkfactories.h"
#include "tests/physics/scene_fixture.h"

namespace {

using scene::Id;

const char* const kRaycastArchetypes = R"(
<archetypes>
  <archetype name="ground">
    <component name="body" type="physical">
      <bool name="isactive" value="1"/>
      <crc32 name="collisionsurface" value="floor_ics"/>
      <crc32 name="collisionlayer" value="layer_static"/>
    </component>
  </archetype>
  <archetype name="wall">
    <component name="body" type="physical">
      <bool name="isactive" value="1"/>
      <crc32 name="collisionsurface" value="wall_ics"/>
      <crc32 name="collisionlayer" value="layer_static"/>
    </component>
  </archetype>
  <archetype name="marker">
    <component name="snap" type="raycast">
      <bool name="isactive" value="1"/>
      <crc32 name="startmessage" value="stick"/>
      <crc32 name="stopmessage" value="unstick"/>
      <float name="range" value="5"/>
      <int name="collisionlayer" value="5"/>
    </component>
  </archetype>
  <archetype name="eye">
    <component name="snap" type="raycast">
      <bool name="isactive" value="1"/>
      <float name="range" value="5"/>
      <int name="collisionlayer" value="5"/>
    </component>
    <component name="seen" type="trigger">
      <bool name="isactive" value="1"/>
      <float name="range" value="0.2"/>
    </component>
  </archetype>
  <archetype name="crate">
    <component name="body" type="physicaldynamic">
      <bool name="isactive" value="1"/>
      <crc32 name="collisionsurface" value="crate_ics"/>
      <crc32 name="collisionlayer" value="layer_dynamic"/>
      <float name="mass" value="1"/>
    </component>
    <component name="kick" type="impulse">
      <crc32 name="triggermessage" value="kick"/>
      <float name="force" value="3"/>
      <markmtx name="direction" pos="0 0 0" quat="0 0 0 1"/>
    </component>
  </archetype>
  <archetype name="ghost">
    <component name="kick" type="impulse">
      <crc32 name="triggermessage" value="kick"/>
      <float name="force" value="3"/>
    </component>
  </archetype>
</archetypes>
)";

Mtx_t Rows(V_t x, V_t y, V_t z, V_t t) {
  Mtx_t m;
  const f32 rows[4][4] = {{x.x, x.y, x.z, 0}, {y.x, y.y, y.z, 0}, {z.x, z.y, z.z, 0}, {t.x, t.y, t.z, 1}};
  std::memcpy(m.m, rows, sizeof rows);
  return m;
}

#define EXPECT_ROW(mtx, r, a, b, c, tolerance) \
  do {                                          \
    EXPECT_NEAR((mtx).m[r][0], a, tolerance);   \
    EXPECT_NEAR((mtx).m[r][1], b, tolerance);   \
    EXPECT_NEAR((mtx).m[r][2], c, tolerance);   \
  } while (0)

class RayCastTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    LinkFactories<RayCastComponentFactory, ImpulseComponentFactory, PhysicalComponentFactory,
                  PhysicalDynamicComponentFactory, TriggerComponentFactory>();
    SceneTest::SetUp();
    LoadArchetypes(kRaycastArchetypes);
    OfferFloor("floor_ics");
    OfferBox("wall_ics", 1.0f);
    OfferBox("crate_ics", 0.5f);
    MakeAt("ground", {0, 0, 0});
    MakeAt("wall", {0, 1, 5});  // its face toward -z at z = 4
    Frame();
  }
};

const float s = std::sqrt(0.5f);

// Head-on into the wall: the first fallback side (n.z, 0, -n.x); straight
// down onto the floor: the second, (0, n.z, -n.y); at a slant, forward x
// normal. The container sits 0.01 short of the surface, Z out of it.
TEST_F(RayCastTest, TheContainerSitsOnTheSurfaceAhead) {
  ComponentContainer* wall = Make("marker", Rows({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}));
  ComponentContainer* floor = Make("marker", Rows({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {3, 1, 0}));
  ComponentContainer* slant = Make("marker", Rows({1, 0, 0}, {0, s, s}, {0, -s, s}, {-3, 1, 0}));
  Frame();
  const float hull = 0.02f;  // the wall's convex radius
  EXPECT_ROW(wall->mWorld, 0, -1, 0, 0, 1e-3f);
  EXPECT_ROW(wall->mWorld, 1, 0, 1, 0, 1e-3f);
  EXPECT_ROW(wall->mWorld, 2, 0, 0, -1, 1e-3f);
  EXPECT_ROW(wall->mWorld, 3, 0, 1, 4 - hull - 0.01f, 0.03f);

  EXPECT_ROW(floor->mWorld, 0, 0, 0, -1, 1e-3f);
  EXPECT_ROW(floor->mWorld, 1, -1, 0, 0, 1e-3f);
  EXPECT_ROW(floor->mWorld, 2, 0, 1, 0, 1e-3f);
  EXPECT_ROW(floor->mWorld, 3, 3, 0.01f, 0, 0.02f);

  EXPECT_ROW(slant->mWorld, 0, -1, 0, 0, 1e-3f);
  EXPECT_ROW(slant->mWorld, 1, 0, 0, 1, 1e-3f);
  EXPECT_ROW(slant->mWorld, 2, 0, 1, 0, 1e-3f);
  EXPECT_ROW(slant->mWorld, 3, -3, 0.01f * s, 1 - 0.01f * s, 0.02f);
}

// Nothing within range, or switched off: the container keeps the placement
// of its own matrix; the switch is the saved word.
TEST_F(RayCastTest, WithoutAHitOrSwitchedOffTheContainerKeepsItsPlace) {
  const Mtx_t up = Rows({1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 1, 0});
  ComponentContainer* skyward = Make("marker", up);
  ComponentContainer* stopped = Make("marker", Rows({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}));
  stopped->SendMsg(Id("unstick"), 0);
  Frame();
  EXPECT_EQ(std::memcmp(&skyward->mWorld, &up, sizeof up), 0);
  EXPECT_ROW(stopped->mWorld, 3, 0, 1, 0, 0.0f);
  auto* snap = Find<RayCastComponent>(stopped);
  be_u32 word;
  snap->PersistenceSave(&word);
  EXPECT_EQ(static_cast<u32>(word), 0u);
  stopped->SendMsg(Id("stick"), 0);
  Frame();
  EXPECT_LT(stopped->mWorld.m[3][2], 4.0f);
  EXPECT_GT(stopped->mWorld.m[3][2], 3.9f);
}

// The container moves wherever the ray puts it, so what else it carries
// follows: a trigger on it sits on the wall, and comes back with the
// container once the ray is stopped.
TEST_F(RayCastTest, WhatTheContainerCarriesFollowsItOntoTheSurface) {
  ComponentContainer* eye = Make("eye", Rows({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}));
  Frames(2);
  EXPECT_TRUE(eye->IsMovable());
  V_t at;
  Find<TriggerComponent>(eye)->GetPos(&at);
  EXPECT_NEAR(at.z, eye->mWorld.m[3][2], 1e-4f);
  EXPECT_GT(at.z, 3.9f);
  Find<RayCastComponent>(eye)->mnActive = 0;
  Frames(2);
  Find<TriggerComponent>(eye)->GetPos(&at);
  EXPECT_NEAR(at.z, 0.0f, 1e-4f);
}

class ImpulseTest : public RayCastTest {
 protected:
  static constexpr int kResult = 40;

  void TearDown() override {
    ImpulseComponent::DestroyTalmyrClass();
    RayCastTest::TearDown();
  }

  static hkVector4 Velocity(ComponentContainer* c) {
    return Find<PhysicalDynamicComponent>(c)->GetRigidBody()->getLinearVelocity();
  }
};

// World space, identity: along +z with the force; local space: along the
// container's own Z axis. A key-framed body is made dynamic first.
TEST_F(ImpulseTest, TheFireMessagePushesAlongTheDirection) {
  HavokPhysics::GetWorld()->setGravity(hkVector4(0, 0, 0));
  ComponentContainer* world = MakeAt("crate", {0, 3, -5});
  ComponentContainer* local = Make("crate", Rows({0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {5, 3, -5}));
  Find<ImpulseComponent>(local)->mParams.islocalspace = 1;
  Frame();
  EXPECT_FALSE(Find<PhysicalDynamicComponent>(world)->IsDynamic());
  world->SendMsg(Id("kick"), 0);
  local->SendMsg(Id("kick"), 0);
  EXPECT_TRUE(Find<PhysicalDynamicComponent>(world)->IsDynamic());
  const hkVector4 v = Velocity(world);
  EXPECT_NEAR(v.x, 0.0f, 1e-5f);
  EXPECT_NEAR(v.z, 3.0f, 1e-5f);
  const hkVector4 w = Velocity(local);
  EXPECT_NEAR(w.x, 3.0f, 1e-5f);
  EXPECT_NEAR(w.z, 0.0f, 1e-5f);
}

// impulse:setforce(n) changes this component's force; 0 pushes with
// nothing; a non-number is refused with the system's message.
TEST_F(ImpulseTest, ScriptsSetTheForce) {
  const char* source = "function setforce(c, f) c.kick:setforce(f) end\n";
  ASSERT_EQ(DScriptMgr::LoadScript(source, static_cast<int>(std::strlen(source)), "impulse.ds"), 1);
  HavokPhysics::GetWorld()->setGravity(hkVector4(0, 0, 0));
  ComponentContainer* crate = MakeAt("crate", {0, 3, -5});
  Frame();
  auto call = [&](VM::VarType force) {
    VM::SetTable(&VM::maFullStack[0], crate->GetTalmyrTable());
    VM::maFullStack[1] = force;
    DScriptMgr::Call(Id("setforce"), 2, kResult);
  };
  VM::VarType number;
  VM::SetNumber(&number, 7.0f);
  call(number);
  EXPECT_EQ(static_cast<float>(Find<ImpulseComponent>(crate)->mParams.force), 7.0f);

  const int errors = VM::GetErrorCount();
  VM::VarType text;
  VM::SetUserdata(&text, 12);
  call(text);
  EXPECT_EQ(VM::GetErrorCount(), errors + 1);
  EXPECT_NE(std::strstr(VM::GetLastError(), "1st agrument is not a number!"), nullptr);
  EXPECT_EQ(static_cast<float>(Find<ImpulseComponent>(crate)->mParams.force), 7.0f);

  VM::SetNumber(&number, 0.0f);
  call(number);
  crate->SendMsg(Id("kick"), 0);
  EXPECT_EQ(Velocity(crate).length3(), 0.0f);
}

// Without a dynamic component there is nothing to push: nothing happens.
TEST_F(ImpulseTest, NoDynamicBodyNoPush) {
  ComponentContainer* ghost = MakeAt("ghost", {0, 3, 0});
  ghost->SendMsg(Id("kick"), 0);
  Frame();
  EXPECT_EQ(static_cast<float>(Find<ImpulseComponent>(ghost)->mParams.force), 3.0f);
}

}  // namespace
