// A blow of the hero's fist on a person in the person test level: the fist's
// attack volume, wielded by the hero's body, is switched on where another
// body stands. The victim loses the fist's damage once while the fist stays,
// more while the hero performs an attack with a multiplier; nothing when the
// hero's attacks do not reach its group or its attack types; a victim that
// reflects melee damage hurts the hero instead. A fist the hero let go of
// strikes for nobody.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "character/attackdefinition.h"
#include "character/personsim.h"
#include "character/personsimmgr.h"
#include "core/descmgr.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "player/attackdefinitiondesc.h"
#include "player/attackphantomcomponent.h"
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

// The hero's attacks reach the default group; "stranger" and "mirror" are of
// another, "mirror" reflecting melee damage; "ghost" can be hurt by magic only.
const char* const kVictims =
    "<descriptors>\n"
    "<person name=\"dummy\"><object proxylength=\"1.2\" proxyradius=\"0.4\"/>"
    "<health attackableflags=\"attack_melee\"/></person>\n"
    "<person name=\"stranger\"><object proxylength=\"1.2\" proxyradius=\"0.4\"/>"
    "<health attackableflags=\"attack_melee\"/><triggers group=\"player\"/></person>\n"
    "<person name=\"mirror\"><object proxylength=\"1.2\" proxyradius=\"0.4\"/>"
    "<health attackableflags=\"attack_melee\" ismeleereflectdamage=\"1\"/><triggers group=\"player\"/></person>\n"
    "<person name=\"ghost\"><object proxylength=\"1.2\" proxyradius=\"0.4\"/>"
    "<health attackableflags=\"attack_magic\"/></person>\n"
    "<attackdefinition name=\"jab\"><attackinfo move=\"punch\" dmgmultiplier=\"2\" triggerbuttons=\"btn_1\" "
    "isunlocked=\"1\"/></attackdefinition>\n"
    "</descriptors>\n";

const char* const kFist = R"(
<archetypes>
  <archetype name="fist">
    <component name="blade" type="attackphantom">
      <float name="damage" value="0.25"/>
      <float name="radius" value="0.5"/>
      <crc32 name="attacktype" value="attack_melee"/>
      <crc32 name="collisionlayer" value="layer_magic"/>
    </component>
  </archetype>
</archetypes>
)";

class AttackHitTest : public PlayerWorldTest {
 protected:
  void SetUp() override {
    PlayerWorldTest::SetUp();
    ASSERT_TRUE(AttackDefinitionDesc_Register());
    ASSERT_EQ(DescMgr::AddXML(kVictims, static_cast<int>(std::strlen(kVictims)), 0, "victims.ddf"), 1);
    ArchetypeMgr::Create();
    ComponentFactoryMgr::Create();
    ComponentContainerMgr::Create();
    ASSERT_GT(ArchetypeMgr::ParseFile(kFist, static_cast<int>(std::strlen(kFist)), "archetyp.at"), 0);
    MakePlayer("- *400\n", "<startattacks attackdef=\"jab\"/>");
    Settle();
    const Mtx_t at = animtest::IdentityMtx();
    mFist = ComponentContainerMgr::CreateContainer(&at, IdOf("fist"), 1, 0, 0, nullptr);
    ASSERT_NE(mFist, nullptr);
    mBlade = static_cast<AttackPhantomComponent*>(mFist->GetComponentByType(AttackPhantomComponent::kType));
    ASSERT_NE(mBlade, nullptr);
    // What the person simulation does when the hero takes the fist up.
    mBlade->SetOwner(&Body(), 1);
  }
  void TearDown() override {
    if (mVictim != nullptr) mPersons->ReleasePersonSim(mVictim);
    mVictim = nullptr;
    if (mFist != nullptr) mFist->Release();
    mFist = nullptr;
    ComponentContainerMgr::Destroy();
    ComponentFactoryMgr::Destroy();
    ArchetypeMgr::Destroy();
    PlayerWorldTest::TearDown();
  }

  // A body of the descriptor 1.5 m ahead of the hero, settled.
  PersonSim* Victim(const char* desc) {
    if (mVictim != nullptr) mPersons->ReleasePersonSim(mVictim);
    PersonSimCreateParams p{};
    p.Init(0, static_cast<int>(IdOf(desc)), static_cast<int>(IdOf("walker")), static_cast<int>(IdOf("walker_person")),
           0, 1, 0, 0, 0, nullptr, nullptr);
    const V_t at{Body().mvPos.x + 1.5f, Body().mvPos.y, Body().mvPos.z};
    mVictim = mPersons->GetPersonSim(&at, 0.0f, p);
    Frames(10);
    return mVictim;
  }

  // The fist swung onto the victim's chest for a few frames, then off again.
  void Strike(int frames = 5) {
    Mtx_t at = animtest::IdentityMtx();
    at.m[3][0] = mVictim->mvPos.x;
    at.m[3][1] = mVictim->mvPos.y + 0.8f;
    at.m[3][2] = mVictim->mvPos.z;
    mFist->mWorld = at;
    mFist->KeepWorldPlacement();
    mFist->SendMsg(AttackPhantomComponent::kMsgOn, 0);
    for (int i = 0; i < frames; ++i) {
      Frames(1);
      ComponentFactoryMgr::Update(kFrame);
    }
    mFist->SendMsg(AttackPhantomComponent::kMsgOff, 0);
  }

  ComponentContainer* mFist = nullptr;
  AttackPhantomComponent* mBlade = nullptr;
  PersonSim* mVictim = nullptr;
};

TEST_F(AttackHitTest, ABlowTakesTheFistsDamageAsTheGroupsTypesAndReflectionSay) {
  const struct {
    const char* victim;
    bool attacking;  // the hero performs the jab (multiplier 2)
    float victimLoss, heroLoss;
  } cases[] = {
      {"dummy", false, 0.25f, 0.0f},   {"dummy", true, 0.5f, 0.0f},   {"stranger", false, 0.0f, 0.0f},
      {"mirror", false, 0.0f, 0.25f},  {"mirror", true, 0.0f, 0.5f},  {"ghost", false, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.victim << (c.attacking ? " during the jab" : ""));
    PersonSim* victim = Victim(c.victim);
    ASSERT_NE(victim, nullptr);
    Body().mfHealth = 1.0f;
    if (c.attacking) {
      Input jab{};
      jab.pressed = jab.held = 0x80000u;  // btn_1
      ASSERT_EQ(mPlayer->AttemptAttack(&jab), 1);
      ASSERT_NE(dynamic_cast<const AttackDefinition*>(Body().mpAttackDef), nullptr);
    }
    const float before = victim->mfHealth;
    Strike();
    EXPECT_NEAR(before - victim->mfHealth, c.victimLoss, 1e-5f) << "hit once while the fist stays";
    EXPECT_NEAR(1.0f - Body().mfHealth, c.heroLoss, 1e-5f);
    Body().SwitchState(kPsIdle);
    Body().mpAttackDef = nullptr;
  }
}

TEST_F(AttackHitTest, AFistLetGoOfStrikesForNobody) {
  PersonSim* victim = Victim("mirror");
  ASSERT_NE(victim, nullptr);
  mBlade->ForgetWielder(&Body());
  EXPECT_EQ(mBlade->GetOwnerKind(), 0);
  EXPECT_EQ(mBlade->GetOwnerObject(), mFist);
  Body().mfHealth = 1.0f;
  Strike();
  EXPECT_EQ(Body().mfHealth, 1.0f) << "no wielder to reflect onto";
  // Let go of while the volume is live: the next contact knows no wielder.
  mBlade->SetOwner(&Body(), 1);
  mFist->SendMsg(AttackPhantomComponent::kMsgOn, 0);
  mBlade->ForgetWielder(&Body());
  Strike();
  EXPECT_EQ(Body().mfHealth, 1.0f);
}

}  // namespace
}  // namespace playertest
