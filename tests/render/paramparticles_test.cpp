// The particle emitter: its closed-form life (births, deaths, stop and
// restart, the done message), particles that follow or stay behind, the
// colour and size over a life, the checks of parameters from disc, its
// script functions and persistence, and pictures of three emitters.
#include "render/components/paramparticlescomponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "script/vm.h"
#include "tests/render/effectscene.h"
#include "script/vmobject.h"

namespace {

using effectscene::EffectTest;
using effectscene::Id;
using worldfxscene::At;

// The numbers here set the times the tests wait for. The burst has 10 particles at 20 a second, so
// the last is born at 9 / 20 = 0.45 s and, with a lifetime of 1, dies at 1.45 s. Trail and tether
// differ only in 0xAA9373F5, and refused leaves out 0xE7965460, so a change to one of these has to
// be matched in the tests.
const char* const kArchetypes = R"(
<archetypes>
  <archetype name="burst">
    <component name="fx" type="paramparticles">
      <vector name="position" pos="0 1 0" quat="0 0 0 1"/>
      <int name="max" value="10"/>
      <float name="0xE7965460" value="20"/>
      <float name="lifetime" value="1"/>
      <float name="speed" value="2"/>
      <float name="0x118A27C7" value="0.1"/>
      <float name="0x9C822A32" value="0.1"/>
      <float name="0x27703ECE" value="0.4"/>
      <color name="0x5A6CE323" value="0 0 0 255"/>
      <color name="0xC365B299" value="90 0 0 255"/>
      <color name="0xB462820F" value="210 60 0 255"/>
      <color name="0x2A0617AC" value="255 255 255 0"/>
      <crc32 name="0x8541406C" value="go"/>
      <crc32 name="0x8C1D1043" value="burst_done"/>
    </component>
    <component name="log" type="msglog"/>
  </archetype>
  <archetype name="fountain">
    <component name="fx" type="paramparticles">
      <vector name="position" pos="0 0 0" quat="0 0 0 1"/>
      <int name="max" value="10"/>
      <float name="0xE7965460" value="20"/>
      <float name="speed" value="1"/>
      <bool name="0xC806A61B" value="1"/>
      <crc32 name="0x8541406C" value="go"/>
      <crc32 name="0xF7BE9018" value="halt"/>
    </component>
  </archetype>
  <archetype name="trail">
    <component name="fx" type="paramparticles">
      <vector name="position" pos="0 0 0" quat="0 0 0 1"/>
      <int name="max" value="20"/>
      <float name="0xE7965460" value="20"/>
      <bool name="0xC806A61B" value="1"/>
      <bool name="0xAA9373F5" value="1"/>
      <bool name="isActive" value="1"/>
    </component>
  </archetype>
  <archetype name="refused">
    <component name="fx" type="paramparticles">
      <vector name="position" pos="0 0 0" quat="0 0 0 1"/>
      <int name="max" value="10"/>
      <float name="lifetime" value="1"/>
    </component>
  </archetype>
  <archetype name="tether">
    <component name="fx" type="paramparticles">
      <vector name="position" pos="0 0 0" quat="0 0 0 1"/>
      <int name="max" value="20"/>
      <float name="0xE7965460" value="20"/>
      <bool name="0xC806A61B" value="1"/>
      <bool name="isActive" value="1"/>
    </component>
  </archetype>
</archetypes>
)";

// Collects the quads of one ForEachQuad call; its address travels through the callback's user
// pointer.
struct Seen {
  std::vector<ParticleQuad> quads;
};

// Passes the X and Y unit vectors as the two axes, so a test can read a quad's width from x and
// its height from y. The lambda captures nothing and reaches its results through the user pointer
// alone.
std::vector<ParticleQuad> Quads(const ParamParticlesComponent* c) {
  Seen seen;
  c->ForEachQuad(V_t{1, 0, 0}, V_t{0, 1, 0},
                 [](const ParticleQuad& q, void* user) { static_cast<Seen*>(user)->quads.push_back(q); }, &seen);
  return seen.quads;
}

// Corners 0 and 2 lie opposite each other, so their midpoint is the middle of the quad whatever
// its size.
V_t Centre(const ParticleQuad& q) {
  return V_t{(q.corner[0].x + q.corner[2].x) / 2, (q.corner[0].y + q.corner[2].y) / 2,
             (q.corner[0].z + q.corner[2].z) / 2};
}

class ParticlesTest : public EffectTest {
 protected:
  // The factory is checked before any archetype is loaded, since every container in these tests
  // needs it to build its emitter. The fixed seed gives each test the same sequence from
  // std::rand, whichever tests ran before it.
  void SetUp() override {
    EffectTest::SetUp();
    ASSERT_EQ(ComponentFactoryMgr::FindFactory(ParamParticlesComponent::kType), &ParamParticlesComponentFactory::mFactory);
    LoadArchetypes(kArchetypes);
    std::srand(7);
  }
  // Each call replaces mpOwner with the new container. A test with two emitters has to copy
  // mpOwner before it makes the second, or its messages go to the wrong one.
  ParamParticlesComponent* Emitter(const char* archetype, const Mtx_t& at = At(0, 0, 0)) {
    mpOwner = Make(archetype, at, ++mIds);
    return Of<ParamParticlesComponent>(mpOwner);
  }
  // Steps of 1/100 s up to the emitter's given age.
  static void AgeTo(ParamParticlesComponent* c, f32 age) {
    while (c->mEmitterAge + 0.005f < age) Step(0.01f);
  }
  // The container Emitter made last, or the one a test set by hand. The fixture does not delete
  // it.
  ComponentContainer* mpOwner = nullptr;
  // Raised before use, so the first container made through Emitter has id 1.
  u32 mIds = 0;
};

TEST_F(ParticlesTest, AOneShotBurstLivesItsLifePastTheLastBirthAndTellsItsOwnerOnce) {
  ParamParticlesComponent* fx = Emitter("burst");
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->IsDead(), 1) << "idle after Init";
  EXPECT_TRUE(Quads(fx).empty());
  // The start has to come before AgeTo, which loops until the emitter's age reaches the target and
  // so needs an age that grows with each step.
  mpOwner->SendMsg(Id("go"), 0);
  EXPECT_EQ(Quads(fx).size(), 1u) << "particle 0 is born at once";
  // One step past the last birth at 0.45 s, so a rounding error in the summed steps cannot hide
  // the tenth particle. The first, born at 0, is still alive until 1 s.
  AgeTo(fx, 0.46f);
  EXPECT_EQ(Quads(fx).size(), 10u) << "the last is born at 0.45 s";
  // No step runs between the two readings, so the ages can be compared exactly: a restart would
  // show as a changed age.
  const f32 ageAtRestartTry = fx->mEmitterAge;
  mpOwner->SendMsg(Id("go"), 0);
  EXPECT_EQ(fx->mEmitterAge, ageAtRestartTry) << "a live one-shot emitter is not restarted";
  // Particle 8 was born at 8 / 20 = 0.40 s and died at 1.40 s; particle 9 has 0.01 s left.
  AgeTo(fx, 1.44f);
  EXPECT_EQ(Quads(fx).size(), 1u) << "only the last one lives until 1.45 s";
  EXPECT_EQ(fx->IsDead(), 0);
  char done[32];
  std::snprintf(done, sizeof done, "1 %08x", Id("burst_done"));
  // Counts afresh in the message log at each call, so the same lambda serves before and after the
  // death.
  auto doneCount = [&] { return std::count(testmsglog::Messages().begin(), testmsglog::Messages().end(), done); };
  EXPECT_EQ(doneCount(), 0);
  AgeTo(fx, 1.52f);
  EXPECT_TRUE(Quads(fx).empty());
  EXPECT_EQ(fx->IsDead(), 1);
  // Two more steps with the emitter already dead: a message sent on every dead update would bring
  // the count above 1.
  Step();
  Step();
  EXPECT_EQ(doneCount(), 1) << "the done message is sent once";
}

TEST_F(ParticlesTest, ParticlesRiseFromTheEmitterAndTakeTheirColourAndSizeFromTheirAge) {
  ParamParticlesComponent* fx = Emitter("burst", At(3, 0, 0));
  mpOwner->SendMsg(Id("go"), 0);
  AgeTo(fx, 0.5f);
  const std::vector<ParticleQuad> quads = Quads(fx);
  // Stops the test here if nothing was drawn, since front() on an empty vector is undefined.
  ASSERT_FALSE(quads.empty());
  // Particle 0 is 0.5 s old: half its life, 1 m along the emitter's Z axis.
  const ParticleQuad& first = quads.front();
  // The quad's t is the age as a share of the life: 0.5 s of 1 s.
  EXPECT_NEAR(first.t, 0.5f, 1e-4f);
  EXPECT_NEAR(Centre(first).z, 1.0f, 1e-4f);
  EXPECT_NEAR(Centre(first).x, 0.0f, 1e-4f) << "relative to the emitter at (3, 1, 0)";
  // The emitter's place is the container's (3, 0, 0) plus the archetype's own position (0, 1, 0).
  EXPECT_FLOAT_EQ(fx->mEmitterPos.x, 3.0f);
  EXPECT_FLOAT_EQ(fx->mEmitterPos.y, 1.0f);
  // Halfway between the keys at a third and at two thirds: (150, 30, 0).
  EXPECT_NEAR(first.rgba[0], 150.0f / 255, 1e-3f);
  EXPECT_NEAR(first.rgba[1], 30.0f / 255, 1e-3f);
  // Both middle colour keys have alpha 255, so the particle is still opaque here; the fade to the
  // last key's alpha of 0 comes after two thirds of the life.
  EXPECT_NEAR(first.rgba[3], 1.0f, 1e-3f);
  // Half width 0.1 + 0.5 x 0.4 grown; height 0.1 unchanged.
  EXPECT_NEAR(first.corner[2].x - first.corner[0].x, 0.6f, 1e-4f);
  // Opposite corners are two half sizes apart: 2 x 0.3 = 0.6 across and 2 x 0.1 = 0.2 up.
  EXPECT_NEAR(first.corner[2].y - first.corner[0].y, 0.2f, 1e-4f);
}

// IsOn and IsDead answer different questions here: a stop turns IsOn off at once, while IsDead
// stays 0 until the particles already in the air are gone.
TEST_F(ParticlesTest, ALoopStopsBirthsAtOnceEndsItsCycleAndResumesWithoutAGap) {
  ParamParticlesComponent* fx = Emitter("fountain");
  mpOwner->SendMsg(Id("go"), 0);
  EXPECT_TRUE(fx->IsOn());
  AgeTo(fx, 0.3f);
  // A Start while stopping keeps it running.
  mpOwner->SendMsg(Id("halt"), 0);
  EXPECT_FALSE(fx->IsOn());
  mpOwner->SendMsg(Id("go"), 0);
  EXPECT_TRUE(fx->IsOn());
  // Ten particles at 20 a second take 0.5 s. The age is brought just short of that, then 30 steps
  // of 0.01 s carry the loop over the seam to about 0.79 s, where a gap between cycles would show
  // as fewer than ten quads.
  AgeTo(fx, 0.49f);
  for (int i = 0; i < 30; ++i) Step(0.01f);
  EXPECT_EQ(Quads(fx).size(), 10u) << "a running loop keeps its pool in the air";
  EXPECT_EQ(fx->IsDead(), 0);

  mpOwner->SendMsg(Id("halt"), 0);
  const size_t before = Quads(fx).size();
  // 0.05 s is one birth interval at 20 a second, long enough for an old particle to die without a
  // new one taking its place.
  Step(0.05f);
  EXPECT_LT(Quads(fx).size(), before) << "none is born after the stop, the old ones die";
  int steps = 0;
  // The limit of 200 steps makes an emitter that never dies fail the checks below instead of
  // hanging the test.
  while (fx->IsDead() == 0 && steps < 200) {
    Step(0.01f);
    ++steps;
  }
  EXPECT_TRUE(Quads(fx).empty());
  // 110 steps are 1.1 s: room for the rest of a 0.5 s cycle, another 0.5 s for the last particles,
  // and a little slack.
  EXPECT_LE(steps, 110) << "dead one life after the cycle ends";
  EXPECT_EQ(fx->IsDead(), 1);
  // From dead, a start begins afresh: one particle at once, as after the first start.
  mpOwner->SendMsg(Id("go"), 0);
  EXPECT_TRUE(fx->IsOn());
  EXPECT_EQ(Quads(fx).size(), 1u);
}

TEST_F(ParticlesTest, WorldSpaceParticlesStayWhereTheyWereBornWhileOthersFollowTheEmitter) {
  ParamParticlesComponent* stay = Emitter("trail");
  // Kept now because the next Emitter call overwrites mpOwner.
  ComponentContainer* stayOwner = mpOwner;
  ParamParticlesComponent* follow = Emitter("tether");
  ComponentContainer* followOwner = mpOwner;
  ASSERT_NE(stayOwner, nullptr);
  ASSERT_NE(followOwner, nullptr);
  // No start message is sent in this test: both archetypes carry isActive, and the emitters are
  // expected to be on after the reset.
  for (ComponentContainer* c : {stayOwner, followOwner}) {
    c->EnableMovable();
    c->PersistenceReset();
  }
  ASSERT_TRUE(stay->IsOn());
  Step(0.1f);
  // The owners jump 5 m: world-space particles keep their birth places.
  const Mtx_t moved = At(5, 0, 0);
  for (ComponentContainer* c : {stayOwner, followOwner}) {
    c->mLocal = moved;
    c->Beam(&moved);
  }
  // A very short step lets the components update with the new place while the particles hardly
  // age. The front ones were born before the jump.
  Step(0.001f);
  const std::vector<ParticleQuad> stayed = Quads(stay), followed = Quads(follow);
  ASSERT_FALSE(stayed.empty());
  ASSERT_FALSE(followed.empty());
  // The same x of 0 means two things. For the trail it is a world place, 5 m behind the owner; for
  // the tether it is an offset, which with mEmitterPos at 5 puts the particle at the owner.
  EXPECT_NEAR(Centre(stayed.front()).x, 0.0f, 1e-4f) << "in the world, where it was born";
  EXPECT_NEAR(Centre(followed.front()).x, 0.0f, 1e-4f) << "relative to the emitter...";
  EXPECT_NEAR(follow->mEmitterPos.x, 5.0f, 1e-4f) << "...which is drawn where the owner is now";
}

TEST_F(ParticlesTest, ParametersFromDiscAreCheckedBeforeTheyDriveAnEmitter) {
  struct Case {
    const char* what;
    u32 max;
    f32 rate, lifetime, width;
    bool loop;
    bool good;
  };
  // A lifetime of 0 passes with the loop on and fails with it off, so that check depends on the
  // flag. The not-a-number and infinity rows matter because a plain comparison with a limit can
  // let such values through.
  const Case cases[] = {
      {"a good one-shot burst", 10, 20, 1, 0.1f, false, true},
      {"a good loop needs no lifetime", 10, 20, 0, 0.1f, true, true},
      {"no particles", 0, 20, 1, 0.1f, false, false},
      {"a pool too large", 100000, 20, 1, 0.1f, false, false},
      {"a rate of 0", 10, 0, 1, 0.1f, true, false},
      {"a negative rate", 10, -5, 1, 0.1f, false, false},
      {"a one-shot without a life", 10, 20, 0, 0.1f, false, false},
      {"a life that is no number", 10, 20, std::nanf(""), 0.1f, false, false},
      {"a width that is no number", 10, 20, 1, std::numeric_limits<f32>::infinity(), false, false},
  };
  for (const Case& c : cases) {
    // Zeroes the fields the table does not set, so a row's outcome rests on its own five values.
    ParamParticlesParams p{};
    p.maxParticles = c.max;
    p.rate = c.rate;
    p.lifetime = c.lifetime;
    p.startWidth = c.width;
    p.flags = c.loop ? PARTICLES_LOOP : 0u;
    // A null result means the parameters are accepted.
    EXPECT_EQ(ParamParticles_CheckParams(p) == nullptr, c.good) << c.what;
  }
  // A refused emitter never starts, never dies into a message and never draws.
  ParamParticlesParams bad{};
  bad.maxParticles = 10;
  bad.rate = 0;
  // The burst container only serves as an owner. The refused component is built by hand, so Init,
  // Start and Update are called on it directly, in that order; bad is declared first and so
  // outlives it.
  mpOwner = Make("burst", At(0, 0, 0), 99);
  ParamParticlesComponent refused(0, mpOwner, &bad);
  refused.Init();
  refused.Start();
  refused.Update(0.1f);
  EXPECT_FALSE(refused.IsUsable());
  EXPECT_EQ(refused.Render(1), 0);
  EXPECT_TRUE(Quads(&refused).empty());
}

// A fire-and-forget effect is a container its maker releases at once; it
// goes when its components are dead. One whose emitter was refused (here:
// no rate) is dead from the start and goes, while a live burst stays.
TEST_F(ParticlesTest, AReleasedContainerWhoseEmitterWasRefusedGoes) {
  ComponentContainer* refused = Make("refused", At(0, 0, 0), 41);
  ComponentContainer* burst = Make("burst", At(2, 0, 0), 42);
  ASSERT_NE(refused, nullptr);
  ASSERT_NE(burst, nullptr);
  // The burst has to be started before its release: an emitter is dead while idle after Init, and
  // an unstarted burst would go as well.
  burst->SendMsg(Id("go"), 0);
  // The refused emitter gets the start message too, to show that it does not bring it to life.
  refused->SendMsg(Id("go"), 0);
  refused->Release();
  burst->Release();
  Step();
  // Looked up by id, because the refused pointer may no longer be used once the container has
  // gone.
  EXPECT_EQ(ComponentContainerMgr::FindContainer(41), nullptr);
  EXPECT_EQ(ComponentContainerMgr::FindContainer(42), burst) << "its particles still live";
}

TEST_F(ParticlesTest, ScriptsStartStopPlaceAndRetextureAnEmitter) {
  // Comes before the calls below, since the script's functions use the particles_ names it
  // registers.
  ParamParticlesComponent::RegisterTalmyrFunctions();
  const char* source =
      "function go(c) particles_start(c.fx) end\n"
      "function halt(c) particles_stop(c.fx) end\n"
      "function place(c) particles_setlocalposnormal(c.fx, {x = 1, y = 2, z = 3}, {x = 0, y = 1, z = 0}) end\n"
      "function glow(c) particles_settexture(c.fx, 'fx_glow') end\n"
      "function wrongtexture(c) particles_settexture(c.fx, 3) end\n"
      "function wrongplace(c) particles_setlocalposnormal(c.fx, 1, 2) end\n";
  ASSERT_EQ(DScriptMgr::LoadScript(source, static_cast<int>(std::strlen(source)), "fx.ds"), 1);
  ParamParticlesComponent* fx = Emitter("fountain");
  // Puts the owner's script table in the first stack slot as the function's argument c, so c.fx in
  // the script is the component named fx in the archetype.
  auto call = [&](const char* fn) {
    VM::SetTable(&VM::maFullStack[0], mpOwner->GetTalmyrTable());
    DScriptMgr::Call(Id(fn), 1, 40);
  };
  call("go");
  call("place");
  call("glow");
  EXPECT_TRUE(fx->IsOn());
  EXPECT_EQ(fx->mTexture, worldfxscene::kGlowTexture);
  EXPECT_FLOAT_EQ(fx->mEmitterPos.y, 2.0f);
  // The fountain's speed is 1 and the normal passed by place is (0, 1, 0), so the base velocity is
  // 1 along Y.
  EXPECT_NEAR(fx->mBaseVel.y, 1.0f, 1e-5f) << "emitting up, along the normal";
  // The sum is the squared length of the matrix's first row. An axis made by crossing two parallel
  // vectors would have length 0, and 1 shows that this did not happen.
  const Mtx_t& m = fx->mLocalMtx;
  EXPECT_NEAR(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2], 1.0f, 1e-5f)
      << "a vertical normal takes the fallback X axis";
  call("halt");
  EXPECT_FALSE(fx->IsOn());
  // Wrong arguments say so and change nothing.
  const int errors = VM::GetErrorCount();
  call("wrongtexture");
  EXPECT_EQ(VM::GetErrorCount(), errors + 1);
  EXPECT_NE(std::strstr(VM::GetLastError(), "syntax is 'particles_settexture('texture')'"), nullptr);
  call("wrongplace");
  EXPECT_EQ(VM::GetErrorCount(), errors + 2);
  EXPECT_NE(std::strstr(VM::GetLastError(), "syntax is 'particles_setlocalposnormal(pos, normal)'"), nullptr);
  EXPECT_EQ(fx->mTexture, worldfxscene::kGlowTexture);
  EXPECT_FLOAT_EQ(fx->mEmitterPos.y, 2.0f);
}

TEST_F(ParticlesTest, ARunningLoopIsSavedOnAndAStoppedOneOff) {
  ParamParticlesComponent* fx = Emitter("fountain");
  // The state is read from the last of the four bytes, where a big-endian word holds its lowest
  // bits: on is 0, 0, 0, 1.
  u8 word[4] = {};
  fx->PersistenceSave(word);
  EXPECT_EQ(word[3], 0);
  fx->Start();
  fx->PersistenceSave(word);
  EXPECT_EQ(word[3], 1);
  // A second emitter that was never started, so only the loaded word can have turned it on.
  ParamParticlesComponent* other = Emitter("fountain");
  other->PersistenceLoad(word);
  EXPECT_TRUE(other->IsOn());
}

// Sparks (additive, under gravity), smoke (blended, growing, spinning) and a
// cut-out ring burst, seen over the ground.
TEST_F(ParticlesTest, SparksSmokeAndABurstOverTheGround) {
  // The quaternion of sparks and smoke is a quarter turn about X, which sets the emitter's Z axis
  // vertical. The ring has no speed and gives birth to its 16 particles at 1000 a second, so all
  // are out after 15 ms.
  LoadArchetypes(R"(
<archetypes>
  <archetype name="sparks">
    <component name="fx" type="paramparticles">
      <vector name="position" pos="0 0 0" quat="0.7071 0 0 0.7071"/>
      <int name="max" value="60"/>
      <float name="0xE7965460" value="60"/>
      <float name="speed" value="5"/>
      <vector name="spread" value="2 1 2"/>
      <vector name="Acceleration" value="0 -9.8 0"/>
      <float name="0x118A27C7" value="0.06"/>
      <float name="0x9C822A32" value="0.06"/>
      <color name="0x5A6CE323" value="255 255 200 255"/>
      <color name="0xC365B299" value="255 200 80 255"/>
      <color name="0xB462820F" value="255 120 20 255"/>
      <color name="0x2A0617AC" value="120 20 0 255"/>
      <texture name="texture" value="fx_glow"/>
      <int name="0x22944C2A" value="-432291063"/>
      <bool name="0xC806A61B" value="1"/>
      <bool name="billboard" value="1"/>
      <bool name="isActive" value="1"/>
    </component>
  </archetype>
  <archetype name="smoke">
    <component name="fx" type="paramparticles">
      <vector name="position" pos="0 0 0" quat="0.7071 0 0 0.7071"/>
      <int name="max" value="24"/>
      <float name="0xE7965460" value="8"/>
      <float name="speed" value="1.2"/>
      <float name="rotation" value="40"/>
      <vector name="spread" value="0.3 0.1 0.3"/>
      <vector name="AREA" value="0.3 0 0.3"/>
      <vector name="Acceleration" value="0.4 0 0"/>
      <float name="0x118A27C7" value="0.3"/>
      <float name="0x9C822A32" value="0.3"/>
      <float name="0x27703ECE" value="0.8"/>
      <float name="0xAA78333B" value="0.8"/>
      <color name="0x5A6CE323" value="90 90 90 200"/>
      <color name="0xC365B299" value="120 120 120 160"/>
      <color name="0xB462820F" value="150 150 150 90"/>
      <color name="0x2A0617AC" value="170 170 170 0"/>
      <texture name="texture" value="fx_spot"/>
      <crc32 name="0x22944C2A" value="normal"/>
      <bool name="0xC806A61B" value="1"/>
      <bool name="billboard" value="1"/>
      <bool name="isActive" value="1"/>
    </component>
  </archetype>
  <archetype name="ring">
    <component name="fx" type="paramparticles">
      <vector name="position" pos="0 0 0" quat="0 0 0 1"/>
      <int name="max" value="16"/>
      <float name="0xE7965460" value="1000"/>
      <float name="lifetime" value="2"/>
      <vector name="AREA" value="1 0.01 1"/>
      <bool name="0x3E7E0252" value="1"/>
      <float name="0x118A27C7" value="0.25"/>
      <float name="0x9C822A32" value="0.25"/>
      <color name="0x5A6CE323" value="255 255 255 255"/>
      <color name="0xC365B299" value="255 255 255 255"/>
      <color name="0xB462820F" value="255 255 255 255"/>
      <color name="0x2A0617AC" value="255 255 255 255"/>
      <texture name="texture" value="fx_ring"/>
      <bool name="billboard" value="1"/>
      <crc32 name="0x8541406C" value="go"/>
    </component>
  </archetype>
</archetypes>
)");
  Make("sparks", At(-2.5f, 0.2f, 0), 1);
  Make("smoke", At(0.5f, 0.5f, -1), 2);
  ComponentContainer* ring = Make("ring", At(2.5f, 1.0f, 1), 3);
  ComponentContainerMgr::Update(0);
  // Sparks and smoke are reached by id and get the reset; the ring has no isActive and waits for
  // its message.
  for (ComponentContainer* c : {ComponentContainerMgr::FindContainer(1), ComponentContainerMgr::FindContainer(2)})
    if (c != nullptr) c->PersistenceReset();
  ring->SendMsg(Id("go"), 0);
  // 90 steps make 1.5 s. The sparks are then in their second cycle of 60 / 60 = 1 s, the smoke is
  // halfway through its first of 24 / 8 = 3 s, and the ring, with a lifetime of 2, is still whole.
  // Another count of steps gives another picture.
  for (int i = 0; i < 90; ++i) Step(1.0f / 60);
  DrawFrame(V_t{0, 2.5f, 7}, V_t{0, 1.0f, 0});
  EXPECT_TRUE(Frame("particles_sparks_smoke_ring"));
}

}  // namespace
