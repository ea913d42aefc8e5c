// Seeker fumes and their emitter: launches at their interval along the
// emitter's axis, the heat choice (the hotter for its distance, inside the
// cone), homing onto heat and dying in it, the limit and its fade, hits on
// persons and the explosion on contact, the trail boxes' hits, the kill and
// stop messages and the reset, and the death of every fume in a cutscene
// that disables weapons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "components/seekerfume.h"
#include "components/seekerfumeemittercomponent.h"
#include "components/seekerfumemgr.h"
#include "components/triggertags.h"
#include "core/snipheap.h"
#include "host/physics/world.h"
#include "physics/havokphysics.h"
#include "physics/triggercomponent.h"
#include "tests/entity/linkfactories.h"
#include "tests/render/effectworld.h"

namespace {

using effectscene::EffectWorldTest;
using effectscene::Id;
using worldfxscene::At;

const char* const kSeekerFumeArchetypes = R"(
<archetypes>
  <archetype name="emitter">
    <component name="emit" type="seekerfumeemitter">
      <crc32 name="startmessage" value="go"/>
      <crc32 name="stopmessage" value="halt"/>
      <crc32 name="donemessage" value="done"/>
      <crc32 name="0xC6789F78" value="kill"/>
      <int name="number" value="3"/>
      <float name="time" value="0.5"/>
      <float name="speed" value="5"/>
      <float name="range" value="30"/>
      <float name="lifetime" value="6"/>
      <float name="0x29BB6F44" value="20"/>
      <float name="0x7913BE01" value="0.2"/>
      <float name="damage" value="0.1"/>
    </component>
    <component name="log" type="msglog"/>
  </archetype>
  <archetype name="trailemitter">
    <component name="emit" type="seekerfumeemitter">
      <crc32 name="startmessage" value="go"/>
      <crc32 name="0xC6789F78" value="kill"/>
      <int name="number" value="1"/>
      <float name="time" value="0.5"/>
      <float name="speed" value="2"/>
      <float name="range" value="100"/>
      <float name="lifetime" value="30"/>
      <float name="0x7913BE01" value="0.3"/>
      <int name="0xD4FFCF0F" value="10"/>
      <bool name="isnolockon" value="1"/>
      <float name="damage" value="0.05"/>
      <float name="damagetime" value="0.25"/>
    </component>
  </archetype>
  <archetype name="blast">
    <component name="log" type="msglog"/>
  </archetype>
  <archetype name="fire">
    <component name="trigger" type="trigger">
      <bool name="isactive" value="1"/>
      <float name="range" value="0.5"/>
      <list name="objectlist"> <item value="enemies"/> </list>
    </component>
    <component name="heat" type="heat">
      <float name="heat" value="3"/>
    </component>
  </archetype>
  <archetype name="ember">
    <component name="trigger" type="trigger">
      <bool name="isactive" value="1"/>
      <float name="range" value="0.5"/>
      <list name="objectlist"> <item value="enemies"/> </list>
    </component>
    <component name="heat" type="heat">
      <float name="heat" value="1"/>
    </component>
  </archetype>
</archetypes>
)";

int sWeaponsDisabled = 0;

class SeekerFumeTest : public EffectWorldTest {
 protected:
  void SetUp() override {
    EffectWorldTest::SetUp();
    LinkFactories<SeekerFumeEmitterComponentFactory, HeatComponentFactory, TriggerComponentFactory>();
    LoadArchetypes(kSeekerFumeArchetypes);
    SeekerFumeMgr::Create();
    sWeaponsDisabled = 0;
    SeekerFumeMgr::SetWeaponsDisabledHook([] { return sWeaponsDisabled; });
    SeekerFumeDesc_SetDefaults(&mTuning);
    mTuning.isnolockon = 1;
    mPersonDesc = PersonSimDesc{};
    mPersonDesc.hurtbyfumes = 1;
    mPersonDesc.damagefactor = 1.0f;
    std::srand(3);
  }
  void TearDown() override {
    SeekerFumeMgr::SetWeaponsDisabledHook(nullptr);
    SeekerFumeMgr::Destroy();
    for (hkpRigidBody* body : mBodies) {
      if (body->getWorld() != nullptr) body->getWorld()->removeEntity(body);
      body->removeReference();
    }
    for (PersonSim* p : mPersons) delete p;
    EffectWorldTest::TearDown();
  }

  // The game's world frame for these objects: physics and triggers, the
  // fumes, then the components and containers.
  static void Frame(float dt = 1.0f / 60) {
    HavokPhysics::Update(dt);
    TriggerMgr::Update(dt);
    SeekerFumeMgr::Update(dt);
    Step(dt);
  }
  ComponentContainer* Place(const char* archetype, const Mtx_t& at) {
    ComponentContainer* c = Make(archetype, at, ++mIds);
    c->PersistenceReset();
    return c;
  }
  SeekerFume* Fume(const V_t& at = V_t{0, 2, 0}, const V_t& direction = V_t{0, 0, 1}) {
    const Mtx_t m = At(at.x, at.y, at.z);
    return SeekerFume::Launch(&m, &direction, &mTuning, nullptr);
  }
  PersonSim* Person(int player) {
    auto* p = new PersonSim();
    p->ResetForCreate();
    p->mpDesc = &mPersonDesc;
    p->mnPlayer = static_cast<s8>(player);
    p->mfHealth = 1.0f;
    p->mnState = kPsIdle;  // standing: fumes hurt it
    mPersons.push_back(p);
    return p;
  }
  // A person's body on the player layer, where the trail boxes find it.
  hkpRigidBody* PersonBody(PersonSim* person, const V_t& at) {
    auto* shape = new hkpSphereShape(0.3f);
    hkpRigidBody* body = HavokPhysics::CreateRigidBody(shape, &at, nullptr, 20, hkpMotion::MOTION_KEYFRAMED, 1.0f,
                                                       0.5f, 0.0f, 0.0f, 0.0f, nullptr, nullptr);
    shape->removeReference();
    HavokPhysics::SetObjectProperty(body, Id("person"), person);
    HavokPhysics::GetWorld()->addEntity(body);
    mBodies.push_back(body);
    return body;
  }
  static std::vector<std::string> Messages() { return testmsglog::Messages(); }
  // A line of the message log: the container heard the message.
  static std::string Heard(const ComponentContainer* c, const char* message) {
    char line[32];
    std::snprintf(line, sizeof line, "%u %08x", c->mvId, Id(message));
    return line;
  }

  SeekerFumeDesc mTuning;
  PersonSimDesc mPersonDesc;
  std::vector<PersonSim*> mPersons;
  std::vector<hkpRigidBody*> mBodies;
  u32 mIds = 0;
};

TEST_F(SeekerFumeTest, AFumeReachesItsLimitByDistanceBeforeItsLifetimeAndFadesOnce) {
  mTuning.trailparticles = Id("blast");  // a trail object that logs its messages
  SeekerFume* fume = Fume();
  ASSERT_NE(fume, nullptr);
  ASSERT_NE(fume->mpBody, nullptr);
  f32 fadedAt = 0.0f;
  for (int i = 0; i < 180 && fadedAt == 0.0f; ++i) {
    Frame();
    if ((fume->mnFlags & SeekerFume::kFlagFaded) != 0) fadedAt = fume->mvAge;
    if (fadedAt == 0.0f) {
      EXPECT_NEAR(fume->mvVelocity.z, 5.0f, 0.05f) << "straight on at its speed";
    }
  }
  // 10 units at 5 a second: two seconds, well before the lifetime of 4.
  EXPECT_NEAR(fadedAt, 2.0f, 0.05f);
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_NE(Messages()[0].find(" 9f79558f"), std::string::npos) << "the trail started at the launch";
  EXPECT_NE(Messages()[1].find(" b95616b6"), std::string::npos) << "and stopped at the fade";
  // This trail object never reports dead: the fume waits for it.
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(fume->mnFlags, SeekerFume::kFlagFaded | SeekerFume::kFlagShutDown);
  EXPECT_EQ(SeekerFumeMgr::GetCount(), 1);
}

// The emitter launches at its first update after the start, then every
// half second, all along its z axis without spread; they fly straight, fade
// and die, and then it reports that it has finished.
TEST_F(SeekerFumeTest, AnEmitterLaunchesItsSeriesAtItsIntervalAndReportsWhenAllAreDead) {
  Mtx_t facing;
  Mtx_EulerY(&facing, 1.5707963f);  // z axis along +x
  facing.m[3][1] = 2.0f;
  ComponentContainer* emitter = Place("emitter", facing);
  auto* emit = Of<SeekerFumeEmitterComponent>(emitter);
  emitter->SendMsg(Id("go"), 0);
  std::vector<int> launchedAt;
  for (int frame = 0; frame < 600 && Messages().size() < 2; ++frame) {
    const u32 before = emit->mnLaunched;
    Frame(0.0625f);
    if (emit->mnLaunched != before) {
      launchedAt.push_back(frame);
      const SeekerFume* fume = emit->GetFumes().back();
      EXPECT_NEAR(fume->mvVelocity.x, 5.0f, 1e-3f);
      EXPECT_NEAR(fume->mvVelocity.z, 0.0f, 1e-3f);
    }
  }
  EXPECT_EQ(launchedAt, (std::vector<int>{0, 8, 16}));
  EXPECT_EQ(Messages(), (std::vector<std::string>{Heard(emitter, "go"), Heard(emitter, "done")}))
      << "done once, after the last fume died";
  EXPECT_EQ(emit->mnActive, 0u);
  EXPECT_EQ(emit->IsDead(), 1);
}

// The record filled from the parameters keeps the descriptor's fade, cone
// and steering gain.
TEST_F(SeekerFumeTest, AnEmittersTuningKeepsTheDefaultsItHasNoParametersFor) {
  const SeekerFumeDesc& r = Of<SeekerFumeEmitterComponent>(Place("emitter", At(0, 0, 0)))->GetRecord();
  EXPECT_EQ(r.isfadeonlimit.get(), 1u);
  EXPECT_NEAR(r.lockangle, std::cos(30.0f * 3.14159265f / 180.0f), 1e-5f);
  EXPECT_EQ(r.traceaccuracy.get(), 2.0f);
  EXPECT_EQ(r.lockonrange.get(), 30.0f);
  EXPECT_EQ(r.speed.get(), 5.0f);
}

TEST_F(SeekerFumeTest, TheHeatChoiceTakesTheHotterForItsDistanceInsideTheCone) {
  // Owner-less fumes measure from their launch point along their launch
  // direction: here (0, 0, 0) along +z.
  SeekerFume* fume = Fume(V_t{0, 0, 0});
  auto trigger = [&](const char* archetype, f32 x, f32 z) {
    ComponentContainer* c = Place(archetype, At(x, 0, z));
    Step();
    return Of<TriggerComponent>(c);
  };
  // Heat 3 at a squared distance of 8 (8/3), then heat 1 at 3 (3/1): the
  // first stays; heat 1 at 2 (2/1): it replaces the first.
  TriggerComponent* fire = trigger("fire", 1.0f, std::sqrt(7.0f));
  SeekerFume::HeatListenerCBEnter(fire, fume);
  EXPECT_EQ(fume->mpTarget, fire);
  EXPECT_EQ(fume->mnRelockRequest, 0);
  SeekerFume::HeatListenerCBEnter(trigger("ember", -0.5f, std::sqrt(2.75f)), fume);
  EXPECT_EQ(fume->mpTarget, fire);
  TriggerComponent* nearer = trigger("ember", 0.0f, std::sqrt(2.0f));
  SeekerFume::HeatListenerCBEnter(nearer, fume);
  EXPECT_EQ(fume->mpTarget, nearer);
  EXPECT_EQ(fume->mnRelockRequest, 1) << "a replaced target asks for a new search";
  SeekerFume::HeatListenerCBExit(fire, fume);
  EXPECT_EQ(fume->mpTarget, nearer) << "only the target's exit drops it";
  SeekerFume::HeatListenerCBExit(nearer, fume);
  EXPECT_EQ(fume->mpTarget, nullptr);

  // The cone: exactly at the lock cosine is inside, a little beyond is not.
  fume->mvLockCos = 0.8f;
  SeekerFume::HeatListenerCBEnter(trigger("fire", 3.1f, 4.0f), fume);
  EXPECT_EQ(fume->mpTarget, nullptr);
  TriggerComponent* edge = trigger("fire", 3.0f, 4.0f);
  SeekerFume::HeatListenerCBEnter(edge, fume);
  EXPECT_EQ(fume->mpTarget, edge);
}

// Two heat sources ahead: the fume locks onto the hotter, homes in and dies
// in its heat.
TEST_F(SeekerFumeTest, AFumeHomesOntoTheHotterSourceAndDiesInIt) {
  mTuning.isnolockon = 0;
  mTuning.lockradious = 20.0f;
  mTuning.lockonrange = 40.0f;
  mTuning.lifetime = 10.0f;
  ComponentContainer* fire = Place("fire", At(3, 2, 8));
  Place("ember", At(-3, 2, 8));
  Step();
  SeekerFume* fume = Fume(V_t{0, 2, 0});
  int frames = 0;
  while (SeekerFumeMgr::GetCount() > 0 && frames < 600) {
    Frame();
    ++frames;
    if (frames == 5 && SeekerFumeMgr::GetCount() > 0) {
      ASSERT_NE(fume->mpTarget, nullptr);
      EXPECT_EQ(fume->mpTarget->GetOwner(), fire);
    }
  }
  EXPECT_EQ(SeekerFumeMgr::GetCount(), 0);
  EXPECT_LT(frames, 240) << "it reached the fire well before its limit";
}

TEST_F(SeekerFumeTest, PersonsAreHitAtTouchAndANonPlayerOwnerIsSpared) {
  PersonSim* owner = Person(0);
  PersonSim* player = Person(1);
  PersonSim* bystander = Person(0);
  mTuning.isexplodeoncontact = 0;
  mTuning.damage = 0.1f;
  mTuning.damagetime = 0.5f;
  const Mtx_t m = At(0, 2, 0);
  const V_t ahead{0, 0, 1};
  SeekerFume* fume = SeekerFume::Launch(&m, &ahead, &mTuning, owner);
  EXPECT_EQ(fume->HitPerson(owner, 1), 1) << "its own non-player owner does not count";
  EXPECT_FLOAT_EQ(owner->mfHealth, 1.0f);
  EXPECT_EQ(fume->HitPerson(bystander, 1), 0);
  EXPECT_FLOAT_EQ(bystander->mfHealth, 0.9f);
  EXPECT_EQ(fume->HitPerson(bystander, 1), 0);
  EXPECT_FLOAT_EQ(bystander->mfHealth, 0.9f) << "a body touch hits once a damage period";
  for (int i = 0; i < 31; ++i) Frame();
  EXPECT_EQ(fume->mContacts.size(), 0u) << "no trail box overlaps it: the record goes";
  EXPECT_EQ(fume->HitPerson(bystander, 1), 0);
  EXPECT_FLOAT_EQ(bystander->mfHealth, 0.8f);

  // A player who fired a fume can be hit by it.
  SeekerFume* own = SeekerFume::Launch(&m, &ahead, &mTuning, player);
  EXPECT_EQ(own->HitPerson(player, 1), 0);
  EXPECT_FLOAT_EQ(player->mfHealth, 0.9f);
}

TEST_F(SeekerFumeTest, AFumeThatTouchesAPersonExplodesAtItsNextUpdateAfterOneHit) {
  PersonSim* person = Person(0);
  mTuning.damage = 0.25f;
  mTuning.expparticle = Id("blast");
  SeekerFume* fume = Fume();
  EXPECT_EQ(fume->HitPerson(person, 1), 0);
  EXPECT_FLOAT_EQ(person->mfHealth, 0.75f);
  EXPECT_EQ(fume->mnFlags & SeekerFume::kFlagExploded, 0u);
  EXPECT_TRUE(Messages().empty());
  Frame();
  EXPECT_EQ(SeekerFumeMgr::GetCount(), 0) << "exploded, and without objects to wait for, dead and deleted";
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find(" 9f79558f"), std::string::npos) << "the explosion was started";
  EXPECT_FLOAT_EQ(person->mfHealth, 0.75f) << "hit once";
}

TEST_F(SeekerFumeTest, KillMarksTheHeldFumesDeadAndStopLetsThemFlyWithoutDone) {
  ComponentContainer* emitter = Place("emitter", At(0, 2, 0));
  auto* emit = Of<SeekerFumeEmitterComponent>(emitter);
  emitter->SendMsg(Id("go"), 0);
  for (int i = 0; i < 12; ++i) Frame(0.0625f);
  ASSERT_EQ(emit->GetFumes().size(), 2u);
  emitter->SendMsg(Id("kill"), 0);
  EXPECT_TRUE(emit->GetFumes().empty());
  EXPECT_EQ(emit->mnActive, 0u);
  Frame(0.0625f);
  EXPECT_EQ(SeekerFumeMgr::GetCount(), 0);

  emitter->SendMsg(Id("go"), 0);
  for (int i = 0; i < 12; ++i) Frame(0.0625f);
  emitter->SendMsg(Id("halt"), 0);
  EXPECT_EQ(emit->IsDead(), 0) << "its fumes still fly";
  for (int i = 0; i < 200; ++i) Frame(0.0625f);
  EXPECT_EQ(emit->mnLaunched, 2u);
  EXPECT_EQ(emit->IsDead(), 1);
  EXPECT_EQ(SeekerFumeMgr::GetCount(), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{Heard(emitter, "go"), Heard(emitter, "kill"), Heard(emitter, "go"),
                                                  Heard(emitter, "halt")}))
      << "no done";
}

// The fume drops a box behind it every so often; a person it has flown past
// stands in a box and is hit when the box arrives and then every damage
// time while a box still overlaps it.
TEST_F(SeekerFumeTest, TrailBoxesHitAPersonInThemEveryDamageTime) {
  PersonSim* person = Person(0);
  PersonBody(person, V_t{0, 2, 1});
  ComponentContainer* emitter = Place("trailemitter", At(0, 2, 0));
  emitter->SendMsg(Id("go"), 0);
  std::vector<int> hitFrames;
  f32 health = person->mfHealth;
  for (int frame = 0; frame < 150; ++frame) {
    Frame();
    if (person->mfHealth < health) hitFrames.push_back(frame);
    health = person->mfHealth;
  }
  ASSERT_GE(hitFrames.size(), 5u) << "hit on arrival, then again while it stands in the trail";
  for (size_t i = 1; i < hitFrames.size(); ++i)
    EXPECT_NEAR(hitFrames[i] - hitFrames[i - 1], 15, 1) << "every quarter second (hit " << i << ")";
  EXPECT_NEAR(person->mfHealth, 1.0f - 0.05f * static_cast<f32>(hitFrames.size()), 1e-4f);
}

// A kill or a reset lets go of the fumes in flight: they go at the next
// update, their trail boxes leave the world at once, and a person stepping
// where a box was is not touched. After the emitter's object goes nothing
// reads its tuning (the sanitizers watch).
TEST_F(SeekerFumeTest, AKillOrAResetLetsGoOfTheFumesAndTheirTrailBoxes) {
  for (const char* how : {"kill", "reset"}) {
    SCOPED_TRACE(how);
    ComponentContainer* emitter = Place("trailemitter", At(0, 2, 0));
    auto* emit = Of<SeekerFumeEmitterComponent>(emitter);
    emitter->SendMsg(Id("go"), 0);
    for (int i = 0; i < 30; ++i) Frame();
    ASSERT_EQ(emit->GetFumes().size(), 1u);
    SeekerFume* fume = emit->GetFumes()[0];
    int boxesInWorld = 0;
    for (const SeekerFume::TrailBox& box : fume->mBoxes) boxesInWorld += box.inWorld;
    ASSERT_GT(boxesInWorld, 0);
    if (std::string(how) == "kill") {
      emitter->SendMsg(Id("kill"), 0);
    } else {
      emitter->PersistenceReset();
    }
    EXPECT_TRUE(emit->GetFumes().empty());
    for (const SeekerFume::TrailBox& box : fume->mBoxes) EXPECT_EQ(box.inWorld, 0);
    PersonSim* person = Person(0);
    PersonBody(person, V_t{0, 2, 0.5f});  // where the trail lay
    Frame();
    EXPECT_FLOAT_EQ(person->mfHealth, 1.0f);
    EXPECT_EQ(SeekerFumeMgr::GetCount(), 0) << "no fume is kept for ever";
    emitter->Release();
    Frame();
  }
}

// An emitter that cannot list the fume it launched (its list cannot grow)
// lets it go at once: the fume, which flies on the emitter's tuning, goes
// with the next update instead of outliving the emitter's object. Each
// allocation of the launching frame is failed in turn until it is the list's.
TEST_F(SeekerFumeTest, AFumeItsEmitterCannotListGoesAtOnce) {
  bool reached = false;
  for (u32 n = 1; n <= 200 && !reached; ++n) {
    ComponentContainer* emitter = Place("trailemitter", At(0, 2, 0));
    auto* emit = Of<SeekerFumeEmitterComponent>(emitter);
    emitter->SendMsg(Id("go"), 0);
    Mem_FailAllocation(n);
    Frame();
    Mem_FailAllocation(0);
    reached = emit->mnLaunched == 1 && emit->GetFumes().empty() && SeekerFumeMgr::GetCount() == 1;
    if (reached) {
      SCOPED_TRACE(testing::Message() << "allocation " << n);
      emitter->Release();
      for (int i = 0; i < 3; ++i) Frame();
      EXPECT_EQ(SeekerFumeMgr::GetCount(), 0) << "the unlisted fume outlived its emitter";
    } else {
      emitter->SendMsg(Id("kill"), 0);
      emitter->Release();
      Frame();
    }
  }
  EXPECT_TRUE(reached) << "no failed allocation left a launched fume out of its emitter's list";
}

TEST_F(SeekerFumeTest, ACutsceneThatDisablesWeaponsKillsEveryFumeAtOnce) {
  Fume();
  Fume(V_t{1, 2, 0});
  Frame();
  EXPECT_EQ(SeekerFumeMgr::GetCount(), 2);
  sWeaponsDisabled = 1;
  Frame();
  EXPECT_EQ(SeekerFumeMgr::GetCount(), 0);
}

}  // namespace
