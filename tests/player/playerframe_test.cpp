// What the player's frame hears from the layers above it and tells them: the
// body's object hears enemies come within 10 m once and their going once; a
// scripted line of the player keeps the body's own barks quiet (not in a
// cutscene without control).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "character/personsim.h"
#include "character/personsimflags.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "player/playerhooks.h"
#include "tests/core/nameid.h"
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

using testnames::Id;

// What the hooks answer, set by each case.
struct World {
  bool enemies = false;
  bool voice = false;
  bool cutscene = false;
};
World gWorld;
std::vector<u32> gHeard;

const PlayerHooks kHooks = {
    nullptr,
    [] { return gWorld.cutscene ? 1 : 0; },
    [] { return 0; },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](const V_t*) { return gWorld.voice ? 1 : 0; },
    [](const V_t*, float radius) { return gWorld.enemies && radius == 10.0f ? 0 : 1; },
    nullptr,
};

class PlayerFrameTest : public PlayerWorldTest {
 protected:
  void SetUp() override {
    PlayerWorldTest::SetUp();
    gWorld = {};
    gHeard.clear();
    Player_SetHooks(&kHooks);
  }
  void TearDown() override {
    ComponentContainer::SetMessageObserver(nullptr);
    if (mPlayer != nullptr && mObject != nullptr) Body().mpContainer = nullptr;
    if (mObject != nullptr) mObject->Release();
    mObject = nullptr;
    if (ComponentContainerMgr::mpMgr != nullptr) {
      ComponentContainerMgr::Destroy();
      ComponentFactoryMgr::Destroy();
      ArchetypeMgr::Destroy();
    }
    Player_SetHooks(nullptr);
    PlayerWorldTest::TearDown();
  }

  // The body's own object (the sample city's persons have one from their
  // descriptor), whose messages the test hears.
  void GiveTheBodyItsObject() {
    constexpr char kBody[] = "<archetypes><archetype name=\"body\"></archetype></archetypes>";
    ArchetypeMgr::Create();
    ComponentFactoryMgr::Create();
    ComponentContainerMgr::Create();
    ASSERT_GT(ArchetypeMgr::ParseFile(kBody, static_cast<int>(sizeof kBody - 1), "archetyp.at"), 0);
    const Mtx_t at = animtest::IdentityMtx();
    mObject = ComponentContainerMgr::CreateContainer(&at, Id("body"), 1, 0, 0, nullptr);
    ASSERT_NE(mObject, nullptr);
    Body().mpContainer = mObject;
    ComponentContainer::SetMessageObserver([](const ComponentContainer*, u32 msg) { gHeard.push_back(msg); });
  }

  ComponentContainer* mObject = nullptr;
};

TEST_F(PlayerFrameTest, TheBodysObjectHearsEnemiesComeAndGoOnceEach) {
  MakePlayer("- *200\n");
  GiveTheBodyItsObject();
  Frames(5);
  EXPECT_TRUE(gHeard.empty()) << "nobody near";
  gWorld.enemies = true;
  Frames(10);
  EXPECT_EQ(gHeard, (std::vector<u32>{Player::kMsgEnemiesNear}));
  gWorld.enemies = false;
  Frames(10);
  EXPECT_EQ(gHeard, (std::vector<u32>{Player::kMsgEnemiesNear, Player::kMsgEnemiesGone}));
}

TEST_F(PlayerFrameTest, AScriptedLineKeepsTheBodysBarksQuietOutsideCutscenes) {
  MakePlayer("- *200\n");
  const struct {
    bool voice, cutscene, quiet;
  } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}, {false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "voice " << c.voice << " cutscene " << c.cutscene);
    gWorld.voice = c.voice;
    gWorld.cutscene = c.cutscene;
    Frames(1);
    EXPECT_EQ((Body().mnFlags & kPsfDontPlayVO) != 0, c.quiet);
  }
}

}  // namespace
}  // namespace playertest
