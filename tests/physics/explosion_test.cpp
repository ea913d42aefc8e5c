// The explosion component in a scene: the damage fall-off, the damage done
// to health components and the pushes given to dynamic bodies by their
// distance, bodies never pushed, the scorch decal, and the trigger's time on.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "components/healthcomponent.h"
#include "entity/componentcontainer.h"
#include "physics/explosioncomponent.h"
#include "physics/havokphysics.h"
#include "physics/physicaldynamiccomponent.h"
#include "physics/surfacepropertiescomponent.h"
#include "physics/triggercomponent.h"
#include "physics/triggerlistener.h"
#include "physics/triggermgr.h"
#include "render/decalmgr.h"
#include "tests/physics/scene_fixture.h"

namespace {

using scene::Id;

const char* const kExplosionArchetypes = R"(
<archetypes>
  <archetype name="bomb">
    <component name="blast" type="trigger">
      <float name="range" value="4"/>
      <list name="objectlist"> <item value="player"/> </list>
    </component>
    <component name="explosion" type="explosion">
      <bool name="ispushing" value="1"/>
      <crc32 name="startmessage" value="boom"/>
      <float name="damage" value="0.5"/>
      <float name="falloffradius" value="1"/>
      <crc32 name="decaltexture" value="scorch"/>
    </component>
  </archetype>
  <archetype name="dud" parent="bomb">
    <component name="explosion" type="explosion">
      <bool name="ispushing" value="0"/>
    </component>
  </archetype>
  <archetype name="puff" parent="bomb">
    <component name="explosion" type="explosion">
      <float name="damage" value="0"/>
    </component>
  </archetype>
  <archetype name="armed" parent="bomb">
    <component name="explosion" type="explosion">
      <bool name="isactive" value="1"/>
    </component>
  </archetype>
  <archetype name="crate">
    <component name="body" type="physicaldynamic">
      <bool name="isactive" value="1"/>
      <bool name="isdynamic" value="1"/>
      <crc32 name="collisionsurface" value="crate_ics"/>
      <crc32 name="collisionlayer" value="layer_dynamic"/>
      <float name="mass" value="1"/>
      <float name="friction" value="0.5"/>
    </component>
    <component name="health" type="health">
      <bool name="isactive" value="1"/>
      <float name="damagefactor" value="1"/>
      <bool name="explosion" value="1"/>
    </component>
  </archetype>
  <archetype name="ground">
    <component name="body" type="physical">
      <bool name="isactive" value="1"/>
      <crc32 name="collisionsurface" value="floor_ics"/>
      <crc32 name="collisionlayer" value="layer_static"/>
    </component>
    <component name="surface" type="surfaceproperties"/>
  </archetype>
</archetypes>
)";

class ExplosionTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // Blasts damage health components and leave decals, as the program
    // installs them.
    ExplosionComponent::SetHealthHook(HealthComponent_HitByExplosion);
    ExplosionComponent::SetDecalHook(DecalMgr::AddDecal);
    LoadArchetypes(kExplosionArchetypes);
    OfferBox("crate_ics", 0.5f);
    OfferFloor("floor_ics");
    DecalMgr::Create();
  }
  void TearDown() override {
    ExplosionComponent::SetHealthHook(nullptr);
    ExplosionComponent::SetDecalHook(nullptr);
    DecalMgr::Destroy();
    SceneTest::TearDown();
  }

  // Bodies keep still where they are put, so that a push shows as the
  // velocity it leaves.
  static void NoGravity() { HavokPhysics::GetWorld()->setGravity(hkVector4(0, 0, 0)); }

  static hkpRigidBody* Body(ComponentContainer* c) { return Find<PhysicalDynamicComponent>(c)->GetRigidBody(); }
  static V_t Velocity(ComponentContainer* c) { return HavokPhysics::FromKitVector(Body(c)->getLinearVelocity()); }
  static float Health(ComponentContainer* c) { return Find<HealthComponent>(c)->GetHealth(); }
};

// Damage 0.5 at the centre, full within 1, none at 4: linear in the squared
// distance between.
TEST_F(ExplosionTest, DamageFallsOffWithTheSquaredDistance) {
  auto* explosion = Find<ExplosionComponent>(MakeAt("bomb", {0, 5, 0}));
  EXPECT_EQ(explosion->CalcExplosionDamage(0.0f), 0.0f);  // not exploding
  explosion->mnExploding = 1;
  const struct {
    float distance, damage;
  } table[] = {{0, 0.5f}, {1, 0.5f}, {2, 0.5f * (1 - 3.0f / 15)}, {3, 0.5f * (1 - 8.0f / 15)}, {4, 0}, {6, 0}};
  for (const auto& row : table)
    EXPECT_NEAR(explosion->CalcExplosionDamage(row.distance * row.distance), row.damage, 1e-6f) << row.distance;

  // No band to fall off across: full damage within the inner radius, none
  // beyond (also for an inner radius past the trigger's).
  for (float inner : {4.0f, 6.0f}) {
    explosion->mParams.falloffradius = inner;
    EXPECT_EQ(explosion->CalcExplosionDamage(0.0f), 0.5f);
    EXPECT_EQ(explosion->CalcExplosionDamage(inner * inner), 0.5f);
    EXPECT_EQ(explosion->CalcExplosionDamage(inner * inner + 0.1f), 0.0f);
  }
  EXPECT_EQ(explosion->GetTriggerRadius(), 4.0f);
}

// Each crate's health loses the damage at its distance; each is pushed
// outward by 5 and up by 2 times its fall-off, through the blast's centre.
TEST_F(ExplosionTest, TheBlastDamagesAndPushesByDistance) {
  NoGravity();
  const struct {
    V_t offset;
    float falloff;
    V_t push;
  } table[] = {
      {{1, 0, 0}, 1.0f, {5, 2, 0}},                                        // level, at the inner radius
      {{0, 0, -2.5f}, 1 - 5.25f / 15, {0, 2 * (1 - 5.25f / 15), -5 * (1 - 5.25f / 15)}},  // level, between
      {{0, 2, 0}, 0.8f, {0, 1.6f, 0}},                                     // straight above: only upward
      {{-4, 0, 0}, 0.0f, {0, 0, 0}},                                       // at the trigger's radius
      {{7, 0, 0}, 0.0f, {0, 0, 0}},                                        // outside
  };
  ComponentContainer* bomb = MakeAt("bomb", {0, 5, 0});
  std::vector<ComponentContainer*> crates;
  for (const auto& row : table) crates.push_back(MakeAt("crate", {row.offset.x, 5 + row.offset.y, row.offset.z}));
  Frames(2);
  bomb->SendMsg(Id("boom"), 0);
  for (size_t i = 0; i < crates.size(); ++i) {
    const V_t v = Velocity(crates[i]);
    EXPECT_NEAR(v.x, table[i].push.x, 1e-3f) << i;
    EXPECT_NEAR(v.y, table[i].push.y, 1e-3f) << i;
    EXPECT_NEAR(v.z, table[i].push.z, 1e-3f) << i;
    EXPECT_NEAR(Health(crates[i]), 1.0f - 0.5f * table[i].falloff, 1e-5f) << i;
  }
}

// No push without ispushing; a blast of no damage still pushes (its
// strength is the fall-off, not damage over damage); grenades and seeker
// fumes are never pushed.
TEST_F(ExplosionTest, WhatIsNotPushed) {
  NoGravity();
  ComponentContainer* dud = MakeAt("bomb|dud", {0, 5, 0});
  ComponentContainer* puff = MakeAt("bomb|puff", {20, 5, 0});
  ComponentContainer* bomb = MakeAt("bomb", {-20, 5, 0});
  ComponentContainer* near = MakeAt("crate", {1, 5, 0});
  ComponentContainer* pushed = MakeAt("crate", {21, 5, 0});
  ComponentContainer* grenade = MakeAt("crate", {-19, 5, 0});
  ComponentContainer* fume = MakeAt("crate", {-21, 5, 0});
  Frames(2);
  HavokPhysics::SetObjectProperty(Body(grenade), ExplosionComponent::kPropertyGrenade, nullptr);
  HavokPhysics::SetObjectProperty(Body(fume), ExplosionComponent::kPropertySeekerFume, nullptr);
  for (ComponentContainer* c : {dud, puff, bomb}) c->SendMsg(Id("boom"), 0);

  EXPECT_EQ(Velocity(near).x, 0.0f);
  EXPECT_NEAR(Health(near), 0.5f, 1e-6f);
  EXPECT_NEAR(Velocity(pushed).x, 5.0f, 1e-3f);
  EXPECT_EQ(Health(pushed), 1.0f);
  for (ComponentContainer* c : {grenade, fume}) {
    EXPECT_EQ(Velocity(c).x, 0.0f);
    EXPECT_NEAR(Health(c), 0.5f, 1e-6f);  // still damaged
  }
}

// A scorch decal goes on a decal surface up to 2 units below the blast.
TEST_F(ExplosionTest, AScorchDecalMarksTheSurfaceBelow) {
  ComponentContainer* ground = MakeAt("ground", {0, 0, 0});
  Frame();
  auto* surface = Find<SurfacePropertiesComponent>(ground);
  SurfacePropertiesRecord decals{};
  decals.decal = 1;
  surface->mpRecord = &decals;

  struct Case {
    V_t at;
    bool decalSurface;
    u32 decal;
    bool expected;
  };
  for (const Case& c : {Case{{1, 1, 2}, true, Id("scorch"), true}, Case{{1, 3, 2}, true, Id("scorch"), false},
                        Case{{1, 1, 2}, false, Id("scorch"), false}, Case{{1, 1, 2}, true, 0, false}}) {
    DecalMgr::Flush();
    decals.decal = c.decalSurface ? 1 : 0;
    ComponentContainer* bomb = MakeAt("bomb", c.at);
    Find<ExplosionComponent>(bomb)->mParams.decaltexture = c.decal;
    Frame();
    bomb->SendMsg(Id("boom"), 0);
    const DecalMgr::Group* scorches = DecalMgr::GetGroup(0);
    ASSERT_NE(scorches, nullptr);
    EXPECT_EQ(scorches->count, c.expected ? 1 : 0) << c.at.y << c.decalSurface << c.decal;
    if (c.expected && scorches->count == 1) {
      // A 1.5-unit square on the floor, centred under the blast.
      const DecalMgr::Quad& q = scorches->quads[0];
      EXPECT_EQ(q.texture, Id("scorch"));
      const V_t centre{q.origin.x + 0.5f * (q.edge1.x + q.edge2.x), q.origin.y + 0.5f * (q.edge1.y + q.edge2.y),
                       q.origin.z + 0.5f * (q.edge1.z + q.edge2.z)};
      EXPECT_NEAR(centre.x, 1.0f, 1e-5f);
      EXPECT_NEAR(centre.y, DecalMgr::kLift, 0.06f);
      EXPECT_NEAR(centre.z, 2.0f, 1e-5f);
      EXPECT_NEAR(std::fabs(q.edge1.x) + std::fabs(q.edge1.z), 1.5f, 1e-4f);
      EXPECT_NEAR(q.edge1.y, 0.0f, 1e-3f) << "flat on the floor";
      EXPECT_NEAR(q.edge2.y, 0.0f, 1e-3f);
    }
    bomb->Release();
    Frame();
  }
  surface->mpRecord = nullptr;
}

// The trigger is on for 0.2 s after the last start message, and listeners
// of the "explosion" bit hear it.
TEST_F(ExplosionTest, TheTriggerStaysOnForAFifthOfASecondAfterTheLastBlast) {
  ComponentContainer* bomb = MakeAt("bomb", {0, 5, 0});
  auto* trigger = Find<TriggerComponent>(bomb);
  auto* explosion = Find<ExplosionComponent>(bomb);
  int enters = 0;
  const V_t near{1, 5, 0};
  TriggerListener* ear = TriggerListener::Create(
      &near, 0.5f, [](TriggerComponent*, void* n) { ++*static_cast<int*>(n); }, [](TriggerComponent*, void*) {},
      &enters, nullptr, nullptr, 0);
  ear->maSlots[0].mvFilter = TriggerMgr::ParseCollisionFilterStr("player|explosion");
  ear->ApplyFilters(1);
  ear->Add();
  Frame();
  EXPECT_EQ(trigger->mnOn, 0);

  bomb->SendMsg(Id("boom"), 0);
  EXPECT_EQ(trigger->mnOn, 1);
  EXPECT_EQ(enters, 1);
  Frames(6);  // 0.1 s
  bomb->SendMsg(Id("boom"), 0);
  Frames(11);
  EXPECT_EQ(trigger->mnOn, 1);
  EXPECT_GT(explosion->CalcExplosionDamage(0.0f), 0.0f);
  Frames(2);
  EXPECT_EQ(trigger->mnOn, 0);
  EXPECT_EQ(explosion->CalcExplosionDamage(0.0f), 0.0f);
  ear->Destroy();
}

// Active at start: a blast at the reset; its time left starts at 0, so it
// does not outlive the reset's own 0.2 s.
TEST_F(ExplosionTest, AnArmedBombGoesOffWhenItStartsFresh) {
  NoGravity();
  ComponentContainer* crate = MakeAt("crate", {1, 5, 0});
  Frame();
  ComponentContainer* bomb = MakeAt("bomb|armed", {0, 5, 0});
  EXPECT_NEAR(Velocity(crate).x, 5.0f, 1e-3f);
  EXPECT_EQ(Find<TriggerComponent>(bomb)->mnOn, 1);
  Frames(13);
  EXPECT_EQ(Find<TriggerComponent>(bomb)->mnOn, 0);
}

}  // namespace
