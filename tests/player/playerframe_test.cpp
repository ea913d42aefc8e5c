// What the player's frame hears from the layers above it and tells them: the
// body's object hears enemies come within 10 m once and their going once; a
// scripted line of the player keeps the body's own barks quiet (not in a
// cutscene without control); an automatic interaction point fires while the
// player is free or a cutscene plays, not while a script alone holds the
// player; the interface learns which player pressed for an interaction.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "character/personsim.h"
#include "character/personsimflags.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "components/interactcomponent.h"
#include "components/playerobjectcalls.h"
#include "player/playerhooks.h"
#include "player/playermgr.h"
#include "player/playerobjects.h"
#include "physics/triggercomponent.h"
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
  bool cutsceneControl = false;
};
World gWorld;
std::vector<u32> gHeard;
std::vector<int> gInteractingPlayers;

const PlayerHooks kHooks = {
    nullptr,
    [] { return gWorld.cutscene ? 1 : 0; },
    [] { return gWorld.cutsceneControl ? 1 : 0; },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](const V_t*) { return gWorld.voice ? 1 : 0; },
    [](const V_t*, float radius) { return gWorld.enemies && radius == 10.0f ? 0 : 1; },
    [](int player) { gInteractingPlayers.push_back(player); },
    nullptr,
};

// The body's object, and interaction points a metre in front of the player:
// a lever used with the action button and a plate that fires by itself.
constexpr char kObjects[] = R"(
<archetypes>
  <archetype name="body"></archetype>
  <archetype name="lever">
    <component name="trigger" type="trigger">
      <bool name="isactive" value="1"/>
      <float name="range" value="2"/>
      <list name="objectlist"> <item value="player"/> </list>
    </component>
    <component name="point" type="interact">
      <crc32 name="interactmode" value="normal"/>
      <bool name="isactive" value="1"/>
    </component>
  </archetype>
  <archetype name="plate">
    <component name="trigger" type="trigger">
      <bool name="isactive" value="1"/>
      <float name="range" value="2"/>
      <list name="objectlist"> <item value="player"/> </list>
    </component>
    <component name="point" type="interact">
      <crc32 name="interactmode" value="normal"/>
      <bool name="isactive" value="1"/>
      <bool name="isauto" value="1"/>
    </component>
  </archetype>
</archetypes>
)";

class PlayerFrameTest : public PlayerWorldTest {
 protected:
  void SetUp() override {
    PlayerWorldTest::SetUp();
    gWorld = {};
    gHeard.clear();
    gInteractingPlayers.clear();
    Player_SetHooks(&kHooks);
  }
  void TearDown() override {
    ComponentContainer::SetMessageObserver(nullptr);
    if (mPlayer != nullptr && mObject != nullptr) Body().mpContainer = nullptr;
    if (mObject != nullptr) mObject->Release();
    mObject = nullptr;
    if (mPoint != nullptr) mPoint->GetOwner()->Release();
    mPoint = nullptr;
    if (PlayerMgr::mpPlayerMgr != nullptr) {
      PlayerMgr::mpPlayerMgr->mapPlayers[0] = nullptr;
      PlayerMgr::mpPlayerMgr->mapPlayers[1] = nullptr;
    }
    PlayerMgr::Destroy();
    Player_SetObjectHooks(nullptr);
    if (ComponentContainerMgr::mpMgr != nullptr) {
      ComponentContainerMgr::Destroy();
      ComponentFactoryMgr::Destroy();
      ArchetypeMgr::Destroy();
    }
    Player_SetHooks(nullptr);
    PlayerWorldTest::TearDown();
  }

  void MakeObjects() {
    ArchetypeMgr::Create();
    ComponentFactoryMgr::Create();
    ComponentContainerMgr::Create();
    ASSERT_GT(ArchetypeMgr::ParseFile(kObjects, static_cast<int>(sizeof kObjects - 1), "archetyp.at"), 0);
  }

  // The body's own object (the sample city's persons have one from their
  // descriptor), whose messages the test hears.
  void GiveTheBodyItsObject() {
    MakeObjects();
    const Mtx_t at = animtest::IdentityMtx();
    mObject = ComponentContainerMgr::CreateContainer(&at, Id("body"), 1, 0, 0, nullptr);
    ASSERT_NE(mObject, nullptr);
    Body().mpContainer = mObject;
    ComponentContainer::SetMessageObserver([](const ComponentContainer*, u32 msg) { gHeard.push_back(msg); });
  }

  // An interaction point of the archetype in front of the player, found by
  // the player's trigger listener.
  InteractComponent* PlacePoint(const char* archetype) {
    MakeObjects();
    Player_SetObjectHooks(Components_PlayerObjectHooks());
    Mtx_t at = animtest::IdentityMtx();
    at.m[3][0] = 1.0f;
    ComponentContainer* object = ComponentContainerMgr::CreateContainer(&at, Id(archetype), 1, 0, 0, nullptr);
    if (object == nullptr) return nullptr;
    mPoint = static_cast<InteractComponent*>(object->GetComponentByType(InteractComponent::kType));
    return mPoint;
  }

  ComponentContainer* mObject = nullptr;
  InteractComponent* mPoint = nullptr;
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

// An automatic point fires with no button while the player is free, and
// while a cutscene plays (with control or without, whatever the script
// holds); a player only held by a script, or one a cutscene holds dead, does
// not set it off.
TEST_F(PlayerFrameTest, AnAutomaticPointFiresWhileFreeOrInACutsceneNotWhileAScriptHoldsThePlayer) {
  const struct {
    const char* name;
    bool locked, cutscene, control, held, fires;
  } cases[] = {
      {"free", false, false, false, false, true},
      {"movement locked", true, false, false, false, false},
      {"cutscene without control", false, true, false, false, true},
      {"cutscene with control, movement locked", true, true, true, false, true},
      {"cutscene without control, player held", false, true, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakePlayer("- *200\n");
    gWorld.cutscene = c.cutscene;
    gWorld.cutsceneControl = c.control;
    mPlayer->mbMovementLocked = c.locked ? 1 : 0;
    if (c.held) mPlayer->mnMode = Player::kModeHeld;
    InteractComponent* plate = PlacePoint("plate");
    ASSERT_NE(plate, nullptr);
    Frames(5);
    EXPECT_EQ(plate->IsActive(), c.fires);
    EXPECT_TRUE(gInteractingPlayers.empty()) << "no button, so no interacting player";
    TearDown();
    SetUp();
  }
}

// The action button at a lever uses it, and the interface is told whose
// button it was: 0 for the first player, 1 for the second.
TEST_F(PlayerFrameTest, TheInterfaceLearnsWhichPlayerPressedForAnInteraction) {
  for (const int slot : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "player " << slot + 1);
    MakePlayer("- *20\nz *3\n- *200\n");
    InteractComponent* lever = PlacePoint("lever");
    ASSERT_NE(lever, nullptr);
    PlayerMgr::Create();
    PlayerMgr::mpPlayerMgr->mapPlayers[slot] = mPlayer;
    Frames(15);
    EXPECT_TRUE(gInteractingPlayers.empty()) << "nobody pressed yet";
    Frames(10);
    EXPECT_TRUE(lever->IsActive());
    ASSERT_FALSE(gInteractingPlayers.empty());
    EXPECT_EQ(gInteractingPlayers.front(), slot);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace playertest
