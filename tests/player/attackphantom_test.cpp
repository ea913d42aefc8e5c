// The attack volume in a small world: a sword (a capsule along its local +Z)
// and a fist (a sphere) switched on and off by messages; a crate with attack
// listeners is hit once while it stays inside, again after an off and an on,
// pushed away, and the overlap message goes out once per update that had a
// new entry. The wielder's own object is never hit.
#include <gtest/gtest.h>

#include <cmath>

#include "entity/componentcontainer.h"
#include "host/physics/rigidbody.h"
#include "physics/havokphysics.h"
#include "physics/physicaldynamiccomponent.h"
#include "player/attacklistenercomponent.h"
#include "player/attackphantomcomponent.h"
#include "tests/entity/linkfactories.h"
#include "tests/physics/scene_fixture.h"

namespace {

using scene::CountMessages;
using scene::Id;

const char* const kAttackPhantomArchetypes = R"(
<archetypes>
  <archetype name="sword">
    <component name="log" type="msglog"/>
    <component name="blade" type="attackphantom">
      <crc32 name="startmessage" value="swing"/>
      <crc32 name="stopmessage" value="rest"/>
      <crc32 name="0xE293906B" value="struck"/>
      <float name="damage" value="0.25"/>
      <float name="radius" value="0.3"/>
      <float name="length" value="2"/>
      <crc32 name="attacktype" value="attack_melee"/>
      <crc32 name="collisionlayer" value="layer_dynamic"/>
    </component>
  </archetype>
  <archetype name="fist">
    <component name="blade" type="attackphantom">
      <bool name="isactive" value="1"/>
      <float name="damage" value="0.25"/>
      <float name="radius" value="0.3"/>
      <float name="length" value="-1"/>
      <crc32 name="attacktype" value="attack_melee"/>
      <crc32 name="collisionlayer" value="layer_dynamic"/>
    </component>
  </archetype>
  <archetype name="crate">
    <component name="log" type="msglog"/>
    <component name="body" type="physicaldynamic">
      <bool name="isactive" value="1"/>
      <bool name="isdynamic" value="1"/>
      <crc32 name="collisionsurface" value="crate_ics"/>
      <crc32 name="collisionlayer" value="layer_dynamic"/>
      <float name="mass" value="1"/>
    </component>
    <component name="melee" type="attacklistener">
      <bool name="isactive" value="1"/>
      <crc32 name="0xD2B16B66" value="hurt"/>
      <list name="attacktypes"><item value="attack_melee"/></list>
    </component>
    <component name="magic" type="attacklistener">
      <bool name="isactive" value="1"/>
      <crc32 name="0xD2B16B66" value="zapped"/>
      <list name="attacktypes"><item value="attack_magic"/></list>
    </component>
  </archetype>
</archetypes>
)";

class AttackPhantomTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    LinkFactories<AttackPhantomComponentFactory, AttackListenerComponentFactory, PhysicalDynamicComponentFactory>();
    SceneTest::SetUp();
    LoadArchetypes(kAttackPhantomArchetypes);
    OfferBox("crate_ics", 0.5f);
  }
  static AttackPhantomComponent* Blade(ComponentContainer* c) { return Find<AttackPhantomComponent>(c); }
  // The crate's body held where it is: no gravity pulls it out of the blade.
  static hkpRigidBody* Hold(ComponentContainer* crate) {
    Frame();  // the body is made once its collision record is read
    auto* body = Find<PhysicalDynamicComponent>(crate)->GetRigidBody();
    body->setLinearVelocity(hkVector4(0, 0, 0));
    HavokPhysics::AddAntiGravityAction(body);
    return body;
  }
};

TEST_F(AttackPhantomTest, ABodyInsideIsHitOnceUntilTheVolumeComesAgain) {
  ComponentContainer* sword = MakeAt("sword", {0, 1, 0});
  EXPECT_EQ(Blade(sword)->GetPhantom(), nullptr) << "not active";
  // The crate lies 1.5 along the sword's +Z: inside the capsule, outside a
  // sphere at the hilt.
  ComponentContainer* crate = MakeAt("crate", {0, 1, 1.5f});
  Hold(crate);
  sword->SendMsg(Id("swing"), 0);
  ASSERT_NE(Blade(sword)->GetPhantom(), nullptr);
  Frames(10);
  EXPECT_EQ(CountMessages("hurt"), 1) << "hit once while it stays";
  EXPECT_EQ(CountMessages("zapped"), 0) << "a melee attack is not magic";
  EXPECT_EQ(CountMessages("struck"), 1) << "the overlap message in the update of the entry";
  sword->SendMsg(AttackPhantomComponent::kMsgOff, 0);
  EXPECT_EQ(Blade(sword)->GetPhantom(), nullptr);
  sword->SendMsg(AttackPhantomComponent::kMsgOn, 0);
  Frames(2);
  EXPECT_EQ(CountMessages("hurt"), 2) << "a new volume starts with nothing inside";
}

TEST_F(AttackPhantomTest, ASphereHitsAndPushesWhatTouchesItsCentre) {
  ComponentContainer* far = MakeAt("crate", {0, 1, 1.5f});
  ComponentContainer* near = MakeAt("crate", {0.6f, 1, 0});
  Hold(far);
  hkpRigidBody* pushed = Hold(near);
  ComponentContainer* fist = MakeAt("fist", {0, 1, 0});
  ASSERT_NE(Blade(fist)->GetPhantom(), nullptr) << "active from the start";
  Frame();
  EXPECT_EQ(CountMessages("hurt"), 1) << "the sphere reaches 0.3 round its centre: only the near crate";
  const hkVector4 v = pushed->getLinearVelocity();
  EXPECT_GT(v.x, 1.0f) << "pushed away from the volume";
  EXPECT_NEAR(v.z, 0.0f, 0.1f);
  (void)far;
}

TEST_F(AttackPhantomTest, TheWieldersOwnObjectIsNeverHit) {
  ComponentContainer* crate = MakeAt("crate", {0, 1, 0.5f});
  Hold(crate);
  ComponentContainer* sword = MakeAt("sword", {0, 1, 0});
  Blade(sword)->SetOwner(crate, 0);
  sword->SendMsg(Id("swing"), 0);
  Frames(3);
  EXPECT_EQ(CountMessages("hurt"), 0);
}

}  // namespace
