// Health, hits and death of a person without a body: the health rule and its
// callback, attacks by kind, kills by cause, damage zones, pushback requests,
// regeneration against hand-computed values, and the dead state of a person
// without a model.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/character/person_fixture.h"
#include "tests/character/scriptcalls.h"

namespace persontest {
namespace {

constexpr u32 kMelee = 0xCAD99652u;
constexpr u32 kTemptation = 0x728F0147u;
constexpr u32 kNone = PersonSimFields::kDeathCauseNone;
constexpr int kMoveHitMelee = 36, kMoveHitMeleeBack = 37;

class PersonHitsTest : public PersonTest {
 protected:
  void SetUp() override {
    PersonTest::SetUp();
    DScriptMgr::Create();
    ScriptCallLog().clear();
    mPerson->mnState = kPsIdle;
    mPerson->mpHealthChangedCB = Fn("health");
    mPerson->mpMeleeHitCB = Fn("melee");
    mPerson->mpMagicHitCB = Fn("magic");
    mPerson->mpFumesHitCB = Fn("fumes");
    mPerson->mpDeathCB = Fn("death");
  }
  void TearDown() override {
    DScriptMgr::Destroy();
    PersonTest::TearDown();
  }
  static VM::VMObject* Fn(const char* name) { return RecordingCallback(name); }
  static std::vector<std::string> Calls() { return TakeScriptCalls(); }
};

TEST_F(PersonHitsTest, HealthChangesMoveAnAdjustmentFurtherAndTellTheChange) {
  mDesc.healthAdjustment = 0.01f;
  mPerson->Damage(0.25f, 7);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, 0.74f);
  EXPECT_EQ(mPerson->mnDamageKind, 7u);
  EXPECT_EQ(Calls(), std::vector<std::string>{"health -0.2500"}) << "without the adjustment";

  mPerson->mfMaxHealth = 1.0f;
  mPerson->AddHealth(0.5f);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, 1.01f) << "capped at the maximum, then the adjustment";
  EXPECT_EQ(Calls(), std::vector<std::string>{"health 0.2600"});

  // Damage is scaled by the factor; spawning and invulnerable bodies take
  // none, but still get health.
  mDesc.healthAdjustment = 0.0f;
  mDesc.damagefactor = 0.5f;
  mPerson->mfHealth = 1.0f;
  mPerson->Damage(0.4f, 0);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, 0.8f);
  for (u64 shield : {kPsfSpawning, kPsfInvulnerable}) {
    mPerson->mnFlags |= shield;
    mPerson->Damage(0.4f, 0);
    mPerson->HitByAttack(0.4f, 1, nullptr);
    mPerson->HitByAttack(0.4f, 8, nullptr);
    EXPECT_FLOAT_EQ(mPerson->mfHealth, 0.8f);
    mPerson->AddHealth(0.1f);
    EXPECT_FLOAT_EQ(mPerson->mfHealth, 0.9f);
    mPerson->mfHealth = 0.8f;
    mPerson->mnFlags &= ~shield;
  }

  // Values that are no numbers leave the health alone and tell nothing.
  Calls();
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  mPerson->Damage(nan, 0);
  mPerson->AddHealth(std::numeric_limits<f32>::infinity() - std::numeric_limits<f32>::infinity());
  mDesc.damagefactor = std::numeric_limits<f32>::infinity();
  mPerson->Damage(0.0f, 0);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, 0.8f);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(PersonHitsTest, KillSetsTheCauseItKnows) {
  struct Case {
    int cause;
    u64 flags;
    u32 deathCause;
  };
  const Case cases[] = {
      {0, 0, kTemptation},                    // no cause: the default one
      {static_cast<int>(kMelee), 0, kMelee},  // a known cause
      {static_cast<int>(kNone), 0, kNone},
      {0x12345678, 0, kNone},  // unknown: health 0 but alive
      {0, kPsfNoDie, kNone},
      {0, kPsfInvulnerable, kNone},
      {0, kPsfSpawning, kNone},
  };
  mDesc.healthAdjustment = 0.01f;
  for (const Case& c : cases) {
    mPerson->mfHealth = 1.0f;
    mPerson->mnDeathCause = kNone;
    mPerson->mnFlags = c.flags;
    mPerson->Kill(c.cause);
    EXPECT_FLOAT_EQ(mPerson->mfHealth, -0.01f) << std::hex << c.cause;
    EXPECT_EQ(mPerson->mnDamageKind, static_cast<u32>(c.cause));
    EXPECT_EQ(mPerson->mnDeathCause, c.deathCause) << std::hex << c.cause;
  }
  EXPECT_EQ(Calls().size(), std::size(cases)) << "every kill changes the health";
}

TEST_F(PersonHitsTest, AttacksByKind) {
  mPerson->mnFlags &= ~kPsfHitFromBehind;
  mPerson->mRenderMtx.m[2][0] = 1.0f;  // facing +x
  const V_t fromFront{-1, 0, 0};  // against the facing
  const V_t fromBehind{1, 0, 0};

  // Melee: damage, the hit request with the direction's move, the callback.
  mPerson->HitByAttack(0.25f, 1, &fromFront);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, 0.75f);
  EXPECT_EQ(mPerson->mnDamageKind, kMelee);
  EXPECT_NE(mPerson->mnFlags & kPsfHitRequest, 0u);
  EXPECT_EQ(mPerson->mnHitAnim, kMoveHitMelee);
  EXPECT_EQ(mPerson->mnFlags & kPsfHitFromBehind, 0u);
  mPerson->HitByAttack(0.25f, 1, &fromBehind);
  EXPECT_EQ(mPerson->mnHitAnim, kMoveHitMeleeBack);
  EXPECT_NE(mPerson->mnFlags & kPsfHitFromBehind, 0u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"health -0.2500", "melee table", "health -0.2500", "melee table"}));

  // Magic: only its callback. Another kind: damage of the default kind, no hit.
  mPerson->mnFlags &= ~kPsfHitRequest;
  mPerson->HitByAttack(0.25f, 4, &fromFront);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, 0.5f);
  mPerson->HitByAttack(0.25f, 8, &fromFront);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, 0.25f);
  EXPECT_EQ(mPerson->mnDamageKind, kTemptation);
  EXPECT_EQ(mPerson->mnFlags & kPsfHitRequest, 0u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"magic table", "health -0.2500"}));

  // Dead: nothing at all.
  mPerson->mnState = kPsDead;
  mPerson->HitByAttack(0.25f, 1, &fromFront);
  mPerson->HitByAttack(0.25f, 4, &fromFront);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, 0.25f);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(PersonHitsTest, MeleeStunsInsteadOfDamagingAndPushesBackWhenAllowed) {
  const V_t dir{0, 0, 1};
  mDesc.ismeleehitstun = 1;
  mDesc.stuntime = 2.0f;
  mDesc.stunanim = 0x51u;
  mPerson->HitByAttack(0.25f, 1, &dir);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, 1.0f);
  EXPECT_NE(mPerson->mnFlags & kPsfStunRequest, 0u);
  EXPECT_EQ(mPerson->mnStunAnim, 0x51u);
  EXPECT_FLOAT_EQ(mPerson->mfStunTime, 2.0f);
  EXPECT_FLOAT_EQ(mPerson->mfStunBlend, 5.0f);

  // In the air: no stun, but the direction, the hit and the callback.
  mPerson->mnFlags &= ~(kPsfStunRequest | kPsfHitRequest);
  mPerson->mnState = kPsAir;
  Calls();
  mPerson->HitByAttack(0.25f, 1, &dir);
  EXPECT_EQ(mPerson->mnFlags & kPsfStunRequest, 0u);
  EXPECT_NE(mPerson->mnFlags & kPsfHitRequest, 0u);
  EXPECT_EQ(Calls(), std::vector<std::string>{"melee table"});

  // Pushbackable: a push instead of everything else; in Pushback a hit.
  mDesc.ismeleehitstun = 0;
  mDesc.pushbackable = 1;
  mPerson->mnState = kPsIdle;
  mPerson->mnFlags &= ~kPsfHitRequest;
  mPerson->mpfConstraintCB = [](void*, PersonSim*, const V_t*) { return 1.0f; };
  mPerson->HitByAttack(0.25f, 1, &dir);
  EXPECT_NE(mPerson->mnFlags & kPsfPushbackRequest, 0u);
  EXPECT_EQ(mPerson->mnFlags & kPsfHitRequest, 0u);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, 1.0f);
  EXPECT_TRUE(Calls().empty());
  mPerson->mnState = kPsPushback;
  mPerson->HitByAttack(0.25f, 1, &dir);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, 0.75f);
  EXPECT_NE(mPerson->mnFlags & kPsfHitRequest, 0u);
}

TEST_F(PersonHitsTest, PushbackDistanceByTheFreeWay) {
  static f32 free = 1.0f;
  static V_t probe{};
  mDesc.pushbackable = 1;
  mDesc.pushbackDistance = 1.0f;
  mPerson->mvPos = {2, 0, 0};
  const V_t dir{0, 0, -3};
  EXPECT_EQ(mPerson->DoPushback(&dir), 0) << "a player has no constraint callback";
  EXPECT_EQ(mPerson->mnFlags & kPsfPushbackRequest, 0u);

  mPerson->mpfConstraintCB = [](void*, PersonSim*, const V_t* at) {
    probe = *at;
    return free;
  };
  struct Case {
    f32 free;
    f32 distance;
    f32 pushed;
  };
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  for (const Case c : {Case{1.0f, 1.0f, 1.0f}, Case{0.0f, 1.0f, 0.0f}, Case{0.3f, 1.0f, 0.0f},
                       Case{0.75f, 2.0f, 0.99f}, Case{nan, 1.0f, 0.0f}, Case{4.0f, 1.0f, 1.0f}}) {
    free = c.free;
    mDesc.pushbackDistance = c.distance;
    mPerson->mnFlags &= ~kPsfPushbackRequest;
    EXPECT_EQ(mPerson->DoPushback(&dir), 1);
    EXPECT_NE(mPerson->mnFlags & kPsfPushbackRequest, 0u);
    EXPECT_NEAR(mPerson->mfPushbackDist, c.pushed, 1e-6f) << c.free << " of " << c.distance;
    EXPECT_FLOAT_EQ(probe.z, -c.distance) << "the probe lies the distance along the unit push";
  }
  for (int refused : {kPsPushback, kPsDead}) {
    mPerson->mnState = refused;
    EXPECT_EQ(mPerson->DoPushback(&dir), 0) << refused;
  }
  mPerson->mnState = kPsUserAnim;
  EXPECT_EQ(mPerson->DoPushback(&dir), 1);
  mDesc.pushbackable = 0;
  mPerson->mnState = kPsIdle;
  EXPECT_EQ(mPerson->DoPushback(&dir), 0);
}

TEST_F(PersonHitsTest, DamageZonesOnlyForPersonsHurtByZones) {
  mPerson->SetDamageZone(0.5f, 1.0f);
  EXPECT_EQ(mPerson->mfZoneDamage, 0.0f);
  mDesc.hurtbyzones = 1;
  mPerson->mfZoneTimer = 0.7f;
  mPerson->SetDamageZone(0.5f, 1.0f);
  EXPECT_EQ(mPerson->mfZoneTimer, 0.7f) << "into a zone from none: the last burn's interval runs on";
  mPerson->SetDamageZone(0.25f, 1.0f);
  EXPECT_EQ(mPerson->mfZoneTimer, 0.0f) << "another damage hurts at once";
  mPerson->SetDamageZone(0.5f, 1.0f);
  mPerson->mfZoneTimer = 0.7f;
  mPerson->SetDamageZone(0.5f, 2.0f);
  EXPECT_EQ(mPerson->mfZoneTimer, 0.7f) << "the same damage keeps its timer";
  EXPECT_EQ(mPerson->mfZoneInterval, 2.0f);
  mPerson->SetDamageZone(0.0f, 0.0f);
  EXPECT_EQ(mPerson->mfZoneTimer, 0.7f);
  EXPECT_EQ(mPerson->mfZoneDamage, 0.0f);
}

// A zone burns at once on coming in, then once an interval: a body in and out
// of it at its edge over a few frames is not burnt again at each entry, and
// one that stayed out longer than the interval is burnt at once again.
TEST_F(PersonHitsTest, AZoneBurnsOnceAnIntervalHoweverOftenTheBodyComesIn) {
  mDesc.hurtbyzones = 1;
  constexpr f32 dt = 1.0f / 60.0f;
  int burns = 0;
  f32 health = mPerson->mfHealth;
  auto frames = [&](int n, f32 damage) {
    for (int i = 0; i < n; ++i) {
      mPerson->SetDamageZone(damage, damage != 0.0f ? 1.0f : 0.0f);
      mPerson->Update(dt);
      if (mPerson->mfHealth < health - 1e-6f) ++burns;
      health = mPerson->mfHealth;
    }
  };
  frames(1, 0.05f);
  EXPECT_EQ(burns, 1) << "burnt on coming in";
  frames(2, 0.05f);
  frames(1, 0.0f);
  frames(1, 0.05f);
  frames(1, 0.0f);
  frames(40, 0.05f);
  EXPECT_EQ(burns, 1) << "in and out at the edge within the interval";
  frames(20, 0.05f);
  EXPECT_EQ(burns, 2) << "a second later";
  frames(70, 0.0f);
  frames(1, 0.05f);
  EXPECT_EQ(burns, 3) << "back in after more than the interval";
}

TEST_F(PersonHitsTest, RegenerationWaitsRegrowsAndHoldsInPhases) {
  mDesc.enableregenerate = 1;
  mDesc.timetoregen = 0.25f;
  mDesc.healthregenrate = 0.5f;
  mDesc.minregentime = 1.0f;
  mDesc.healthAdjustment = 0.0f;
  mPerson->Damage(0.2f, 0);
  ASSERT_NE(mPerson->mnFlags & kPsfRegenPending, 0u);
  Calls();
  // dt 1/8: the wait takes two steps, one of rest, then 1/16 a step up to 1.
  struct Step {
    int phase;
    f32 health;
  };
  const Step steps[] = {{100, 0.8f},    {101, 0.8f},    {102, 0.8f}, {102, 0.8625f}, {102, 0.925f},
                        {102, 0.9875f}, {102, 1.0f},    {103, 1.0f}, {103, 1.0f},    {103, 1.0f},
                        {103, 1.0f},    {104, 1.0f}};
  int i = 0;
  for (const Step& s : steps) {
    mPerson->UpdateRegeneration(0.125f);
    EXPECT_EQ(mPerson->mnRegenPhase, s.phase) << "step " << i;
    EXPECT_FLOAT_EQ(mPerson->mfHealth, s.health) << "step " << i;
    EXPECT_NE(mPerson->mnFlags & kPsfRegenPending, 0u) << "step " << i;
    ++i;
  }
  EXPECT_FLOAT_EQ(mPerson->mfRegenElapsed, 1.0f) << "minregentime since the start, full or not";
  mPerson->UpdateRegeneration(0.125f);
  EXPECT_EQ(mPerson->mnFlags & kPsfRegenPending, 0u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"health 0.0625", "health 0.0625", "health 0.0625", "health 0.0125"}));

  // Damage while regenerating waits the whole time again; a dying body stops.
  mPerson->Damage(0.5f, 0);
  for (int n = 0; n < 4; ++n) mPerson->UpdateRegeneration(0.125f);
  EXPECT_EQ(mPerson->mnRegenPhase, 102);
  mPerson->Damage(0.1f, 0);
  EXPECT_EQ(mPerson->mnRegenPhase, 100);
  EXPECT_FLOAT_EQ(mPerson->mfRegenDelay, 0.25f);
  mPerson->mfHealth = -0.5f;
  for (int n = 0; n < 4; ++n) mPerson->UpdateRegeneration(0.125f);
  EXPECT_EQ(mPerson->mnRegenPhase, 104);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, -0.5f);
}

TEST_F(PersonHitsTest, TheDeadStateOfAPersonWithoutAModel) {
  // No animation for this cause: dying at once, but only a model locks its
  // pose, so the person never counts as dead and the second callback never runs.
  mPerson->mnDeathCause = 0x3BAC798Cu;
  mPerson->SwitchState(kPsDead);
  EXPECT_EQ(mPerson->mnDeadPhase, 1);
  mPerson->mfLastDt = 0.5f;
  for (int n = 0; n < 4; ++n) mPerson->StateDead();
  EXPECT_EQ(mPerson->mnDeadPhase, 1);
  EXPECT_EQ(mPerson->IsDead(), 0);
  EXPECT_NE(mPerson->mnFlags & kPsfUseAltFacing, 0u);
  EXPECT_EQ(mPerson->mnFlags & kPsfSmoothTurn, 0u);
  EXPECT_EQ(Calls(), std::vector<std::string>{"death"});
  EXPECT_EQ(mPerson->DoHit(kMoveHitMelee, 0), 0) << "the dead are not hit";
}

}  // namespace
}  // namespace persontest
