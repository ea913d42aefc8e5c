// Persons among component containers: explosions reaching a person through
// its damage listener (the line of sight from the blast, blocked by a low
// wall, looked for again from below a ceiling over the blast; the damage by
// distance and the hit reaction), and the effect a stunned person drives.
#include <gtest/gtest.h>

#include <cmath>

#include "character/personsim.h"
#include "character/personstatelinks.h"
#include "character/personsimdesc.h"
#include "entity/componentcontainer.h"
#include "host/arena.h"
#include "host/physics/rigidbody.h"
#include "host/physics/shapes.h"
#include "physics/explosioncomponent.h"
#include "physics/havokphysics.h"
#include "physics/physicalbasecomponent.h"
#include "physics/physicaldynamiccomponent.h"
#include "physics/triggercomponent.h"
#include "tests/entity/linkfactories.h"
#include "tests/physics/scene_fixture.h"

namespace {

const char* const kArchetypes = R"(
<archetypes>
  <archetype name="bomb">
    <component name="blast" type="trigger">
      <float name="range" value="4"/>
      <list name="objectlist"> <item value="player"/> </list>
    </component>
    <component name="explosion" type="explosion">
      <crc32 name="startmessage" value="boom"/>
      <float name="damage" value="0.5"/>
      <float name="falloffradius" value="1"/>
    </component>
  </archetype>
  <archetype name="stars">
    <component name="log" type="msglog"/>
  </archetype>
  <archetype name="alarm">
    <component name="zone" type="trigger">
      <float name="range" value="4"/>
      <list name="objectlist"> <item value="player"/> </list>
    </component>
  </archetype>
</archetypes>
)";

constexpr int kMoveHitMelee = 36, kMoveHitMeleeBack = 37;

class PersonSceneTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    LinkFactories<PhysicalDynamicComponentFactory, TriggerComponentFactory, ExplosionComponentFactory>();
    SceneTest::SetUp();
    LoadArchetypes(kArchetypes);
    PersonSimDesc_SetDefaults(&mDesc);
    mDesc.hurtbyexplosions = 1;
    mPerson = new PersonSim();
    mPerson->ResetForCreate();
    mPerson->mpDesc = &mDesc;
    mPerson->mnState = kPsIdle;
    mPerson->mMtx = Mtx_t{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    mPerson->mRenderMtx = mPerson->mMtx;
    mPerson->mvPos = {3, 0.5f, 0};  // without a body the blast aims at the feet
  }
  void TearDown() override {
    delete mPerson;
    SceneTest::TearDown();
  }

  // A fixed box of the half extent centred at at.
  static void Box(const V_t& at, const V_t& half) {
    hkpShape* shape = new hkpBoxShape(hkVector4(half.x, half.y, half.z));
    hkpRigidBody* body = HavokPhysics::CreateRigidBody(shape, &at, nullptr, 1, hkpMotion::MOTION_FIXED, 1, 0.5f, 0, 0,
                                                       0, nullptr, nullptr);
    shape->removeReference();
    HavokPhysics::GetWorld()->addEntity(body);
    body->removeReference();
  }

  // A bomb at the blast point, in the world for a frame, then going off.
  ExplosionComponent* Bomb(const V_t& at) {
    ComponentContainer* bomb = MakeAt("bomb", at);
    mExplosion = Find<ExplosionComponent>(bomb);
    mTrigger = Find<TriggerComponent>(bomb);
    Frame();
    mExplosion->mnExploding = 1;
    return mExplosion;
  }

  PersonSimDesc mDesc{};
  PersonSim* mPerson = nullptr;
  TriggerComponent* mTrigger = nullptr;
  ExplosionComponent* mExplosion = nullptr;
};

TEST_F(PersonSceneTest, TheBlastHurtsAlongAFreeLineOfSight) {
  const V_t blast{0, 0.5f, 0};
  ExplosionComponent* explosion = Bomb(blast);
  ASSERT_NE(mTrigger->mvActiveFilter & 2u, 0u) << "the explosion tagged its trigger";
  PersonSim::DamageCBEnter(mTrigger, mPerson);
  const f32 dmg = explosion->CalcExplosionDamage(9.0f);
  ASSERT_GT(dmg, 0.0f);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, 1.0f - dmg);
  EXPECT_EQ(mPerson->mnDamageKind, 0x728F0147u);
  EXPECT_NE(mPerson->mnFlags & kPsfHitRequest, 0u);
  EXPECT_EQ(mPerson->mnHitAnim, kMoveHitMeleeBack) << "facing +z, the blast is level: behind";

  // In front of a person facing it: the front hit. A trigger that is no
  // explosion and a person explosions do not hurt take nothing.
  mPerson->mMtx.m[2][0] = -1.0f;
  mPerson->mMtx.m[2][2] = 0.0f;
  PersonSim::DamageCBEnter(mTrigger, mPerson);
  EXPECT_EQ(mPerson->mnHitAnim, kMoveHitMelee);
  const f32 health = mPerson->mfHealth;
  TriggerComponent* alarm = Find<TriggerComponent>(MakeAt("alarm", {0, 0.5f, 0}));
  Frame();
  explosion->mnExploding = 1;
  PersonSim::DamageCBEnter(alarm, mPerson);
  mDesc.hurtbyexplosions = 0;
  PersonSim::DamageCBEnter(mTrigger, mPerson);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, health);
}

TEST_F(PersonSceneTest, AWallBetweenBlocksUnlessTheBlastSeesOverItFromBelowACeiling) {
  Box({1.5f, 0.4f, 0}, {0.1f, 0.4f, 2.0f});  // a wall 0.8 high between blast and person
  ExplosionComponent* explosion = Bomb({0, 0.5f, 0});
  PersonSim::DamageCBEnter(mTrigger, mPerson);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, 1.0f) << "nothing above the blast within 1.5: no second look";
  EXPECT_EQ(mPerson->mnFlags & kPsfHitRequest, 0u);

  // A ceiling 1.0 above the blast: the blast point rises 0.99 and sees over.
  Box({0, 1.6f, 0}, {0.5f, 0.1f, 0.5f});
  Frame();
  explosion->mnExploding = 1;
  PersonSim::DamageCBEnter(mTrigger, mPerson);
  // The ceiling's underside as the physics kit sees it (boxes carry a small
  // convex margin): about 1.0 above the blast.
  const V_t from{0, 0.5f, 0}, up{0, 2.0f, 0};
  f32 f = 0.0f;
  ASSERT_EQ(HavokPhysics::DoRayCast(&from, &up, 0x30u, &f, nullptr, nullptr), 1);
  EXPECT_NEAR(1.5f * f, 1.0f, 0.05f);
  const f32 rise = 0.99f * 1.5f * f;
  const f32 dmg = explosion->CalcExplosionDamage(9.0f + rise * rise);
  ASSERT_GT(dmg, 0.0f);
  EXPECT_NEAR(mPerson->mfHealth, 1.0f - dmg, 1e-5f) << "the damage from the raised point";

  // With a hit sub-state running the blast still hurts but adds no reaction.
  mDesc.meleeIsHitSubState = 1;
  mPerson->mnFlags &= ~kPsfHitRequest;
  mPerson->mnHitSubState = 1;
  const f32 before = mPerson->mfHealth;
  PersonSim::DamageCBEnter(mTrigger, mPerson);
  EXPECT_LT(mPerson->mfHealth, before);
  EXPECT_EQ(mPerson->mbHitSubStateAnim, 0);
  EXPECT_EQ(mPerson->mnFlags & kPsfHitRequest, 0u);
}

// Without a body the stun animation is never queued: the state waits in its
// first phase and asks again every frame, starting its effect each time.
TEST_F(PersonSceneTest, AStunWaitingForItsAnimationKeepsStartingItsEffect) {
  mDesc.stunoffsety = 1.8f;
  ComponentContainer* stars = MakeAt("stars", {0, 0, 0});
  mPerson->mpStunnedFx = stars;
  mPerson->mfStunTime = 2.0f;
  mPerson->SwitchState(kPsStunned);
  EXPECT_NE(mPerson->mnFlags & kPsfAngleLocked, 0u);
  EXPECT_FLOAT_EQ(stars->mLocal.m[3][1], 0.5f + 1.8f) << "above the person by stunoffsety";
  EXPECT_FLOAT_EQ(stars->mLocal.m[3][0], 3.0f);
  mPerson->mfLastDt = 0.5f;
  for (int i = 0; i < 6; ++i) mPerson->StateStunned();
  EXPECT_EQ(mPerson->mnStunPhase, 100);
  EXPECT_EQ(mPerson->mnNextState, -1);
  EXPECT_FLOAT_EQ(mPerson->mfStunTime, 2.0f) << "the stun's time runs from the animation's start";
  EXPECT_EQ(scene::CountMessages("start"), 6);
  mPerson->SwitchState(kPsIdle);
  EXPECT_EQ(scene::CountMessages("stop"), 1);
  EXPECT_EQ(mPerson->mnFlags & kPsfAngleLocked, 0u);
  mPerson->mpStunnedFx = nullptr;
}

// The throw's launch: the object released at the hand flies on a ballistic
// arc that reaches the target at the asked horizontal speed, from where it
// is when the launch step runs.
TEST_F(PersonSceneTest, AThrownObjectReachesItsTargetOnABallisticArc) {
  LoadArchetypes(R"(
<archetypes>
  <archetype name="stone">
    <component name="body" type="physicaldynamic">
      <bool name="isactive" value="1"/>
      <bool name="isdynamic" value="1"/>
      <crc32 name="collisionsurface" value="stone_ics"/>
      <float name="mass" value="2"/>
    </component>
  </archetype>
</archetypes>
)");
  OfferBox("stone_ics", 0.1f);
  ComponentContainer* stone = MakeAt("stone", {0, 3, 0});  // the state's reference
  Frame();
  const V_t target{4, 3, 2};
  mPerson->mnState = kPsThrow;
  mPerson->mpThrowProjectile = stone;
  stone->Lock();  // the test keeps looking at it after the state lets go
  mPerson->mfThrowTimer = 2.0f;
  mPerson->mnThrowPhase = 3;
  mPerson->mvThrowTarget = target;
  mPerson->mfThrowSpeed = std::sqrt(20.0f) / 1.0f;  // a horizontal way of sqrt(20): one second
  mPerson->mfLastDt = kStep;
  mPerson->StateThrow();
  EXPECT_EQ(mPerson->mnThrowPhase, 4);
  hkpRigidBody* body = PhysicalBaseComponent::BodyOf(stone, PhysicalDynamicComponent::kType);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(host::Arena_FromOffset(HavokPhysics::GetObjectProperty(body, 0x007269B7u)), stone)
      << "marked as being thrown";
  const hkVector4 v = body->getLinearVelocity();
  EXPECT_NEAR(v(1), 4.9f, 0.01f) << "a target at the same height: vy = 4.9 t";
  EXPECT_NEAR(std::sqrt(v(0) * v(0) + v(2) * v(2)), std::sqrt(20.0f), 0.01f);
  Frames(60);
  const V_t at = stone->GetWorldPosition();
  EXPECT_NEAR(at.x, target.x, 0.1f);
  EXPECT_NEAR(at.y, target.y, 0.15f);
  EXPECT_NEAR(at.z, target.z, 0.1f);

  // The follow-through lets go of the object once the animation has played.
  mPerson->mfThrowTimer = kStep / 2;
  mPerson->StateThrow();
  EXPECT_EQ(mPerson->mpThrowProjectile, nullptr);
  EXPECT_EQ(mPerson->mnNextState, kPsIdle);
  stone->Release();
}

// The release note in the throw animation's last frame: the object appears
// (the state holds its reference) and the animation ends before the launch;
// leaving the state gives the reference back.
TEST_F(PersonSceneTest, AThrowEndingAtItsReleaseNoteLetsGoOfTheObject) {
  ComponentContainer* stone = MakeAt("bomb", {0, 3, 0});  // the state's reference
  stone->Lock();                                          // the test's
  mPerson->mnState = kPsThrow;
  mPerson->mnThrowInstance = 1;
  mPerson->mnThrowPhase = 2;  // waiting for the note
  mPerson->mpThrowProjectile = stone;
  mPerson->mfThrowTimer = kStep / 2;
  mPerson->mfLastDt = kStep;
  mPerson->StateThrow();
  EXPECT_EQ(mPerson->mnNextState, kPsIdle);
  mPerson->SwitchState(kPsIdle);
  EXPECT_EQ(mPerson->mpThrowProjectile, nullptr);
  EXPECT_EQ(stone->mnLockCount, 1) << "only the test's lock is left";
  stone->Release();
}

// An attack tells the weapons on the body when it starts and ends and, for
// the places whose attack says so, when its attack step starts (a body-less
// person: its moves are never queued, so the attack ends at once in idle);
// the alert state stops the body and eye effects while it lasts and starts
// them again as it calms down.
class PersonMessagesTest : public PersonSceneTest {
 protected:
  // The messages the container of that id heard, in hexadecimal.
  static std::vector<std::string> Heard(u32 id) {
    std::vector<std::string> heard;
    const std::string prefix = std::to_string(id) + " ";
    for (const std::string& line : scene::Messages())
      if (line.compare(0, prefix.size(), prefix) == 0) heard.push_back(line.substr(prefix.size()));
    return heard;
  }
  ComponentContainer* Log(u32 id) {
    ComponentContainer* c = MakeAt("stars", {0, 0, 0}, id);
    mLogs.push_back(c);
    return c;
  }
  void TearDown() override {
    for (ComponentContainer* c : mLogs) c->Release();
    PersonSceneTest::TearDown();
  }
  std::vector<ComponentContainer*> mLogs;
};

class EffectOnRightHand final : public PersonAttackDef {
 public:
  int getAnimMove() const override { return 38; }
  int getOutAnimMove() const override { return 39; }
  float MoveDist() const override { return 1.0f; }
  u32 SoundEffect() const override { return 0; }
  int ActivatesEffect(int location) const override { return location == PersonSim::kWeaponRightHand ? 1 : 0; }
};

TEST_F(PersonMessagesTest, TheWeaponsHearAnAttackStartAndEnd) {
  mPerson->mapWeapon[PersonSim::kWeaponLeftHand] = Log(11);
  mPerson->mapWeapon[PersonSim::kWeaponRightHand] = Log(12);
  scene::Messages().clear();
  EffectOnRightHand attack;
  ASSERT_EQ(mPerson->DoAttack(&attack, 0), 1);
  mPerson->mfLastDt = kStep;
  mPerson->StateAttack();
  EXPECT_EQ(mPerson->mnNextState, kPsIdle) << "no body to play the attack";
  mPerson->SwitchState(kPsIdle);
  // start, ready (0x0FDBA924); the right hand the step's start (0xD0BB24E3);
  // on leaving collision off (0xA7A73C35), stop, over (0x4BD19A03).
  const std::string start = "9f79558f", stop = "b95616b6";
  EXPECT_EQ(Heard(11), (std::vector<std::string>{start, "0fdba924", "a7a73c35", stop, "4bd19a03"}));
  EXPECT_EQ(Heard(12), (std::vector<std::string>{start, "0fdba924", "d0bb24e3", "a7a73c35", stop, "4bd19a03"}));
  mPerson->mapWeapon[PersonSim::kWeaponLeftHand] = mPerson->mapWeapon[PersonSim::kWeaponRightHand] = nullptr;
}

TEST_F(PersonMessagesTest, TheAlertStopsTheEffectsAndStartsThemAgain) {
  mPerson->mpBodyFx = Log(21);
  mPerson->mpEyeCenterFx = Log(22);
  mPerson->mpEyeLeftFx = Log(23);
  scene::Messages().clear();
  mPerson->SwitchState(kPsAlert);
  mPerson->mfLastDt = kStep;
  // No body: the alert goes on without waiting for its animations.
  for (int i = 0; i < 5; ++i) mPerson->StateAlert();
  EXPECT_EQ(mPerson->mnAlertPhase, 102) << "held until its end is asked";
  mPerson->mbAlertEnd = 1;
  for (int i = 0; i < 3; ++i) mPerson->StateAlert();
  EXPECT_EQ(mPerson->mnNextState, kPsIdle);
  const std::string start = "9f79558f", stop = "b95616b6";
  EXPECT_EQ(Heard(21), (std::vector<std::string>{stop, start}));
  EXPECT_EQ(Heard(22), (std::vector<std::string>{stop, start}));
  EXPECT_EQ(Heard(23), (std::vector<std::string>{stop, start}));
  mPerson->mpBodyFx = mPerson->mpEyeCenterFx = mPerson->mpEyeLeftFx = nullptr;
}

}  // namespace
