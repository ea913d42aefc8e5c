// The attack volume in a small world: a sword (a capsule along its local +Z)
// and a fist (a sphere) switched on and off by messages; a crate with attack
// listeners is hit once while it stays inside or leaves and comes back, again
// after an off and an on,
// pushed away, and the overlap message goes out once per update that had a
// new entry. The wielder's own object is never hit. A person struck takes
// the first volume's damage times the attack its wielder performs, when the
// groups and its attackable types allow, and a person that reflects melee
// damage sends it back to the wielder.
#include <gtest/gtest.h>

#include <cmath>

#include <vector>

#include "character/attackdefinition.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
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
  <archetype name="twoblades">
    <component name="first" type="attackphantom">
      <crc32 name="startmessage" value="swing"/>
      <float name="damage" value="0.25"/>
      <float name="radius" value="0.3"/>
      <float name="length" value="2"/>
      <crc32 name="attacktype" value="attack_melee"/>
      <crc32 name="collisionlayer" value="layer_dynamic"/>
    </component>
    <component name="second" type="attackphantom">
      <float name="damage" value="0.75"/>
      <float name="radius" value="0.3"/>
      <float name="length" value="2"/>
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
  // Out of the blade and back in while it stays on: the blow came once, so
  // its listeners hear nothing more and it is not pushed again.
  auto* body = Find<PhysicalDynamicComponent>(crate)->GetRigidBody();
  body->setPosition(hkVector4(0, 1, 5));
  Frames(2);
  body->setPosition(hkVector4(0, 1, 1.5f));
  body->setLinearVelocity(hkVector4(0, 0, 0));
  Frames(2);
  EXPECT_EQ(CountMessages("hurt"), 1) << "a blow that comes again is not heard again";
  EXPECT_LT(body->getLinearVelocity().length3(), 1e-3f) << "nor pushes again";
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

// The person-damage steps of a hit, on a bare victim whose body (a
// keyframed ball carrying the "person" property) lies inside a sword's
// capsule.
class AttackPhantomPersonTest : public AttackPhantomTest {
 protected:
  // An attack being performed, with its damage multiplier.
  struct Attack : AttackDefinition {
    explicit Attack(float multiplier) {
      mDesc.dmgmultiplier = multiplier;
      mpDesc = &mDesc;
    }
    AttackDefinitionDesc mDesc{};
  };
  void SetUp() override {
    AttackPhantomTest::SetUp();
    for (PersonSimDesc* d : {&mVictimDesc, &mWielderDesc}) {
      *d = PersonSimDesc{};
      d->damagefactor = 1.0f;
    }
  }
  void TearDown() override {
    for (hkpRigidBody* body : mBodies) {
      if (body->getWorld() != nullptr) body->getWorld()->removeEntity(body);
      body->removeReference();
    }
    for (PersonSim* p : mPersons) delete p;
    AttackPhantomTest::TearDown();
  }
  PersonSim* Person(PersonSimDesc* desc) {
    auto* p = new PersonSim();
    p->ResetForCreate();
    p->mpDesc = desc;
    p->mfHealth = 1.0f;
    p->mnState = kPsIdle;
    mPersons.push_back(p);
    return p;
  }
  void Body(PersonSim* person, const V_t& at) {
    person->mvPos = at;
    auto* shape = new hkpSphereShape(0.3f);
    hkpRigidBody* body = HavokPhysics::CreateRigidBody(shape, &at, nullptr, 5, hkpMotion::MOTION_KEYFRAMED, 1.0f,
                                                       0.5f, 0.0f, 0.0f, 0.0f, nullptr, nullptr);
    shape->removeReference();
    HavokPhysics::SetObjectProperty(body, Id("person"), person);
    HavokPhysics::GetWorld()->addEntity(body);
    mBodies.push_back(body);
  }

  PersonSimDesc mVictimDesc;
  PersonSimDesc mWielderDesc;
  std::vector<PersonSim*> mPersons;
  std::vector<hkpRigidBody*> mBodies;
};

TEST_F(AttackPhantomPersonTest, AStruckPersonTakesTheDamageItsWieldersAttackAndGroupsAllow) {
  constexpr u32 kMelee = 1, kRange = 2;
  constexpr u32 kGuards = 0x1, kVillagers = 0x2;
  struct Case {
    const char* what;
    bool wielder;
    float multiplier;  // of the attack performed; 0: none performed
    u32 affected;      // the wielder's affected groups
    u32 victimGroup;
    u32 attackable;
    bool reflects;
    float victimLoses;
    float wielderLoses;
  };
  const Case cases[] = {
      {"no wielder: the volume's damage", false, 0, 0, kGuards, kMelee, false, 0.25f, 0},
      {"no wielder: nothing to reflect to", false, 0, 0, kGuards, kMelee, true, 0.25f, 0},
      {"the attack's multiplier", true, 2, kGuards, kGuards, kMelee, false, 0.5f, 0},
      {"between attacks: the damage unchanged", true, 0, kGuards, kGuards, kMelee, false, 0.25f, 0},
      {"groups that share no bit", true, 2, kVillagers, kGuards, kMelee, false, 0, 0},
      {"not attackable by melee", true, 2, kGuards, kGuards, kRange, false, 0, 0},
      {"reflected even when the groups refuse", true, 2, kVillagers, kGuards, kMelee, true, 0, 0.5f},
      {"reflected and hurt", true, 1.5f, kGuards | kVillagers, kGuards, kMelee, true, 0.375f, 0.375f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mVictimDesc.triggerGroup = c.victimGroup;
    mVictimDesc.attackableflags = c.attackable;
    mVictimDesc.ismeleereflectdamage = c.reflects ? 1 : 0;
    mWielderDesc.meleeAffectedGroup = c.affected;
    PersonSim* victim = Person(&mVictimDesc);
    Body(victim, {0, 1, 1.5f});
    PersonSim* wielder = Person(&mWielderDesc);
    Attack attack(c.multiplier);
    if (c.multiplier > 0) wielder->mpAttackDef = &attack;
    ComponentContainer* sword = MakeAt("sword", {0, 1, 0});
    if (c.wielder) Blade(sword)->SetOwner(wielder, 1);
    sword->SendMsg(Id("swing"), 0);
    Frames(3);
    EXPECT_NEAR(1.0f - victim->mfHealth, c.victimLoses, 1e-5f);
    EXPECT_NEAR(1.0f - wielder->mfHealth, c.wielderLoses, 1e-5f);
    sword->SendMsg(Id("rest"), 0);
    wielder->mpAttackDef = nullptr;
    // The next case's victim stands alone in its sword.
    hkpRigidBody* body = mBodies.back();
    body->getWorld()->removeEntity(body);
  }
}

TEST_F(AttackPhantomPersonTest, TwoVolumesOfOneObjectBothDealTheFirstOnesDamage) {
  mVictimDesc.attackableflags = 1;
  PersonSim* victim = Person(&mVictimDesc);
  Body(victim, {0, 1, 1.5f});
  ComponentContainer* blades = MakeAt("twoblades", {0, 1, 0});
  // The second volume alone, then the first as well: 0.25 each time.
  for (u32 i = 0; i < blades->GetNumComponents(); ++i) {
    auto* blade = static_cast<AttackPhantomComponent*>(blades->GetComponent(i));
    if (blade->GetType() == AttackPhantomComponent::kType && blade->GetParams().damage.get() > 0.5f) {
      blade->Message(AttackPhantomComponent::kMsgOn);
    }
  }
  Frames(2);
  EXPECT_NEAR(victim->mfHealth, 0.75f, 1e-5f);
  blades->SendMsg(Id("swing"), 0);
  Frames(2);
  EXPECT_NEAR(victim->mfHealth, 0.5f, 1e-5f);
}

}  // namespace
