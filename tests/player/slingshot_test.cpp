// The slingshot's shot and its tracers, from a camera behind the player in
// the person test level: a shot at open sky flies to the point 100 units
// along the aim in the tracers' whole life; a shot at a near wall stops at
// the wall sooner, with the wall's normal as the impact frame's third axis;
// a tracer removed from the middle of the block gives its place to the last;
// a trail object rides a tracer's head and goes with it; a shot that meets a
// person hurts it once, however many frames of its flight cross the body.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "character/personsim.h"
#include "character/personsimmgr.h"
#include "core/descmgr.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "player/camerafixed.h"
#include "player/playermgr.h"
#include "render/core/nimbra.h"
#include "tests/entity/teststores.h"
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

class SlingshotTest : public PlayerWorldTest {
 protected:
  void SetUp() override {
    PlayerWorldTest::SetUp();
    MakePlayer("-\n", "<tracers life=\"2\" maxflydist=\"50\" width=\"0.1\" trail=\"streak\"/>");
    Settle();
    PlayerMgr::Create();
    PlayerMgr::mpPlayerMgr->mapPlayers[0] = mPlayer;
    // The camera 3 behind the player's feet and 1.5 up, looking along -x
    // (away from the level's ramp).
    Mtx_t m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    camera_ = new CameraFixed(m);
    const V_t feet = Body().mvPos;
    camera_->GetCamera()->cam.eye = {feet.x + 3, feet.y + 1.5f, feet.z};
    camera_->GetCamera()->cam.look = {feet.x - 7, feet.y + 1.5f, feet.z};
    camera_->mbLocked = 1;
    camera_->UpdateMtx();
    PlayerMgr::SetActiveCamera(camera_);
    Nimbra_CamFovY = 60.0f;
  }
  void TearDown() override {
    PlayerMgr::mpPlayerMgr->mapPlayers[0] = nullptr;
    PlayerMgr::Destroy();
    delete camera_;
    PlayerWorldTest::TearDown();
  }
  void Fly(float seconds) {
    for (float t = 0; t < seconds; t += kFrame) mPlayer->UpdateTracers(kFrame);
  }

  CameraFixed* camera_ = nullptr;
};

// The containers alive in the manager's list.
int Containers() {
  int n = 0;
  for (const ComponentContainer* c = ComponentContainerMgr::mpMgr->mpHead; c != nullptr; c = c->mpNext) ++n;
  return n;
}

TEST_F(SlingshotTest, TheTrailObjectRidesTheTracersHeadAndGoesWithIt) {
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  ComponentContainerMgr::Create();
  const char* archetypes = "<archetypes><archetype name=\"streak\"></archetype></archetypes>";
  ASSERT_GT(ArchetypeMgr::ParseFile(archetypes, static_cast<int>(std::strlen(archetypes)), "archetyp.at"), 0);
  mPlayer->Shoot();
  mPlayer->Shoot();
  ASSERT_EQ(mPlayer->mnTracers, 2);
  ASSERT_NE(mPlayer->maTracers[0].trail, nullptr);
  EXPECT_EQ(Containers(), 2) << "one trail a tracer";
  Fly(1.0f);
  const Player::Tracer& t = mPlayer->maTracers[0];
  const V_t at = t.trail->GetWorldPosition();
  const float share = t.age / t.life;
  EXPECT_NEAR(at.x, t.start.x + (t.end.x - t.start.x) * share, 1e-3f) << "at the head";
  EXPECT_NEAR(t.trail->mWorld.m[2][0], -1.0f, 1e-3f) << "looking along the shot";
  EXPECT_NEAR(t.trail->mWorld.m[0][1], 0.0f, 1e-5f) << "its side level";
  Fly(1.1f);
  EXPECT_EQ(mPlayer->mnTracers, 0);
  EXPECT_EQ(Containers(), 0) << "the trails went with their tracers";
  // A player that goes while its shots fly takes their trails with it.
  mPlayer->Shoot();
  EXPECT_EQ(Containers(), 1);
  delete mPlayer;
  mPlayer = nullptr;
  EXPECT_EQ(Containers(), 0);
  ComponentContainerMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
}

TEST_F(SlingshotTest, AShotAtOpenSkyFliesToTheEndOfTheAimInItsWholeLife) {
  mPlayer->Shoot();
  ASSERT_EQ(mPlayer->mnTracers, 1);
  const Player::Tracer& t = mPlayer->maTracers[0];
  const V_t eye = camera_->GetCamera()->cam.eye;
  EXPECT_NEAR(t.end.x, eye.x - 100.0f, 1e-3f);
  EXPECT_NEAR(t.end.y, eye.y, 1e-3f);
  EXPECT_NEAR(t.life, 2.0f, 1e-5f);
  Fly(1.9f);
  EXPECT_EQ(mPlayer->mnTracers, 1);
  Fly(0.2f);
  EXPECT_EQ(mPlayer->mnTracers, 0);
}

TEST_F(SlingshotTest, AShotAtANearWallStopsThereSooner) {
  const V_t feet = Body().mvPos;
  Wall({feet.x - 10.5f, feet.y + 1.5f, feet.z}, {0.5f, 5.0f, 5.0f});  // its face at feet.x - 10
  mPlayer->Shoot();
  ASSERT_EQ(mPlayer->mnTracers, 1);
  const Player::Tracer& t = mPlayer->maTracers[0];
  EXPECT_NEAR(t.end.x, feet.x - 10.0f, 0.1f) << "at the wall";
  // The first ray from the start (level with the body, 3 ahead of the eye)
  // meets the wall at 10 of its 100 units: f = 0.1, so the tracer flies
  // 0.1 x 100 / 50 of the tracers' life (h a hair below 1).
  EXPECT_NEAR(t.life, 0.1f * 100.0f / 50.0f * 2.0f, 0.02f);
  Fly(t.life + 0.05f);
  EXPECT_EQ(mPlayer->mnTracers, 0);
  EXPECT_NEAR(mPlayer->maTracers[0].impact.m[2][0], 1.0f, 1e-3f) << "the wall's normal as the third axis";
  EXPECT_NEAR(mPlayer->maTracers[0].impact.m[3][0], feet.x - 10.0f, 0.1f);
}

TEST_F(SlingshotTest, AShotHurtsAPersonInItsLineOfFireOnce) {
  // The hero's shots take its melee damage (1) times the target's factor.
  const char* const target =
      "<descriptors><person name=\"target\"><object proxylength=\"1.2\" proxyradius=\"0.4\"/>"
      "<health slingshotattackable=\"1\" damagefactor=\"0.25\"/></person></descriptors>\n";
  ASSERT_EQ(DescMgr::AddXML(target, static_cast<int>(std::strlen(target)), 0, "target.ddf"), 1);
  DescMgr::Fixup();
  PersonSimCreateParams p{};
  p.Init(0, static_cast<int>(IdOf("target")), static_cast<int>(IdOf("walker")), static_cast<int>(IdOf("walker_person")),
         0, 1, 0, 0, 0, nullptr, nullptr);
  const V_t feet = Body().mvPos;
  const V_t at{feet.x - 6.0f, feet.y, feet.z};
  PersonSim* victim = mPersons->GetPersonSim(&at, 0.0f, p);
  ASSERT_NE(victim, nullptr);
  Frames(10);
  const float before = victim->mfHealth;
  mPlayer->Shoot();
  ASSERT_EQ(mPlayer->mnTracers, 1);
  EXPECT_LT(mPlayer->maTracers[0].end.x, at.x + 1.0f) << "the shot flies to the body";
  Fly(mPlayer->maTracers[0].life + 0.1f);
  EXPECT_EQ(mPlayer->mnTracers, 0);
  EXPECT_NEAR(victim->mfHealth, before - 0.25f, 1e-4f) << "one shot, one blow";
  mPersons->ReleasePersonSim(victim);
}

TEST_F(SlingshotTest, ATracerThatEndsGivesItsPlaceToTheLast) {
  for (int i = 0; i < 6; ++i) mPlayer->Shoot();
  EXPECT_EQ(mPlayer->mnTracers, Player::kMaxTracers) << "a sixth shot while five fly leaves no tracer";
  mPlayer->mnTracers = 3;
  mPlayer->maTracers[1].life = 0.001f;
  mPlayer->maTracers[2].start.z = 42.0f;  // the last one, marked
  mPlayer->UpdateTracers(kFrame);
  ASSERT_EQ(mPlayer->mnTracers, 2);
  EXPECT_EQ(mPlayer->maTracers[1].start.z, 42.0f);
  EXPECT_FLOAT_EQ(mPlayer->maTracers[1].age, 0.0f) << "the moved tracer waits for the next frame";
}

}  // namespace
}  // namespace playertest
