// What the player lets go of. A beam (a cutscene's actor, a transition or a
// script teleporting the player) leaves the slingshot, a crank or a slingshot
// only asked for, and the player stands at the beam's target in mode 0 with
// the aim camera, the movement lock and the first-person body given up; it
// stays so two seconds on. A world object the player keeps over frames (a
// crank, a push box, an interaction point, a ledge) deleted while in use is
// forgotten, and a player deleted while driving a crank releases it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "character/personsim.h"
#include "components/animationcontrolcomponent.h"
#include "components/interactcomponent.h"
#include "components/ledgecomponent.h"
#include "components/playerobjectcalls.h"
#include "components/pushboxstepcomponent.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "player/playermgr.h"
#include "player/playerobjects.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "tests/core/nameid.h"
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

using testnames::Id;

const char* const kWorldObjects = R"(
<archetypes>
  <archetype name="crank">
    <component name="control" type="animationcontrol">
      <bool name="isactive" value="1"/>
    </component>
  </archetype>
  <archetype name="box">
    <component name="step" type="pushboxstep"/>
  </archetype>
  <archetype name="well">
    <component name="point" type="interact"/>
  </archetype>
  <archetype name="sill">
    <component name="ledge" type="ledge"/>
  </archetype>
</archetypes>
)";

class PlayerLetGoTest : public PlayerWorldTest {
 protected:
  void SetUp() override {
    PlayerWorldTest::SetUp();
    DScriptMgr::Create();
    ArchetypeMgr::Create();
    ComponentFactoryMgr::Create();
    ComponentContainerMgr::Create();
    // Each type registers its factory from a static object in its own file:
    // naming the factories keeps them in this program, which names nothing
    // else of some of them (an optimised build links file by file).
    ASSERT_EQ(ComponentFactoryMgr::FindFactory(AnimationControlComponent::kType),
              &AnimationControlComponentFactory::mFactory);
    ASSERT_EQ(ComponentFactoryMgr::FindFactory(PushBoxStepComponent::kType), &PushBoxStepComponentFactory::mFactory);
    ASSERT_EQ(ComponentFactoryMgr::FindFactory(InteractComponent::kType), &InteractComponentFactory::mFactory);
    ASSERT_EQ(ComponentFactoryMgr::FindFactory(LedgeComponent::kType), &LedgeComponentFactory::mFactory);
    ASSERT_GT(ArchetypeMgr::ParseFile(kWorldObjects, static_cast<int>(std::strlen(kWorldObjects)), "archetyp.at"), 0);
    Player_SetObjectHooks(Components_PlayerObjectHooks());
    MakePlayer("- *400\n");
    Settle();
    PlayerMgr::Create();
    PlayerMgr::mpPlayerMgr->mapPlayers[0] = mPlayer;
    VM::VarType table;
    VM::SetTable(&table, mPlayer->GetTalmyrTable());
    VM::SetVar(Id("p"), &table);
  }
  void TearDown() override {
    if (PlayerMgr::mpPlayerMgr != nullptr) PlayerMgr::mpPlayerMgr->mapPlayers[0] = nullptr;
    PlayerMgr::Destroy();
    delete mPlayer;
    mPlayer = nullptr;
    Player::ReleaseTalmyrClass();
    Player_SetObjectHooks(nullptr);
    ComponentContainerMgr::Destroy();
    ComponentFactoryMgr::Destroy();
    ArchetypeMgr::Destroy();
    PlayerWorldTest::TearDown();
    DScriptMgr::Destroy();
  }

  // A container of the archetype beside the player, deleted with its last
  // release.
  static ComponentContainer* Place(const char* archetype) {
    Mtx_t at = animtest::IdentityMtx();
    at.m[3][0] = 1.0f;
    return ComponentContainerMgr::CreateContainer(&at, Id(archetype), 1, 0, 0, nullptr);
  }
  template <class C>
  static C* Find(ComponentContainer* c) {
    return static_cast<C*>(c->GetComponentByType(C::kType));
  }

  void Run(const std::string& body) {
    const std::string source = "function t()\n" + body + "\nend\n";
    ASSERT_EQ(DScriptMgr::LoadScript(source.c_str(), static_cast<int>(source.size()), "t.ds"), 1) << source;
    const int errors = VM::GetErrorCount();
    DScriptMgr::Call(Id("t"), 0, 0);
    EXPECT_EQ(VM::GetErrorCount(), errors) << VM::GetLastError();
  }

  // The player takes the crank from a script, as a mission hands it one.
  AnimationControlComponent* TakeCrank() {
    auto* crank = Find<AnimationControlComponent>(Place("crank"));
    VM::VarType table;
    VM::SetTable(&table, crank->GetTalmyrTable());
    VM::SetVar(Id("crank"), &table);
    Run("p:useanimationcontrol(crank)");
    return crank;
  }
};

TEST_F(PlayerLetGoTest, UseAnimationControlPutsThePlayerOnTheCrank) {
  AnimationControlComponent* crank = TakeCrank();
  EXPECT_EQ(mPlayer->mnMode, Player::kModeAnimControl);
  Frames(10);
  EXPECT_EQ(mPlayer->mnMode, Player::kModeAnimControl) << "still driving it";
  EXPECT_EQ(mPlayer->mnAnimControlStep, 101);
  EXPECT_TRUE(crank->IsInteracting());
  EXPECT_EQ(crank->GetPlayer(), mPlayer);
}

TEST_F(PlayerLetGoTest, ABeamLeavesWhatThePlayerHeldAndStaysInModeZero) {
  AnimationControlComponent* crank = nullptr;
  const struct {
    const char* what;
    std::function<void()> setUp;
    s8 modeBefore;
  } cases[] = {
      {"aiming the slingshot", [&] { Run("p:slingshotmode(true)"); Frames(5); }, Player::kModeSlingshot},
      {"the slingshot asked for by a script, not yet taken up", [&] { Run("p:slingshotmode(true)"); },
       Player::kModeNormal},
      {"leaving the slingshot behind a fade (quick return)",
       [&] {
         Run("p:slingshotmode(true)");
         Frames(5);
         Run("p:slingshotmode(false, true)");
       },
       Player::kModeSlingshot},
      {"driving a crank", [&] { crank = TakeCrank(); Frames(5); }, Player::kModeAnimControl},
  };
  V_t target{-3, 0, 2};  // away from the level's ramp
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    crank = nullptr;
    c.setUp();
    ASSERT_EQ(mPlayer->mnMode, c.modeBefore);
    mPlayer->Beam(target, 0.5f);
    EXPECT_EQ(mPlayer->mnMode, Player::kModeNormal);
    EXPECT_NEAR(Body().mvPos.x, target.x, 1e-4f);
    EXPECT_NEAR(Body().mvPos.z, target.z, 1e-4f);
    EXPECT_EQ(mPlayer->mnSlingshotRequest, 0);
    EXPECT_EQ(mPlayer->mbItemInHand, 0);
    EXPECT_EQ(mPlayer->mbMovementLocked, 0);
    EXPECT_EQ(PlayerMgr::mpPlayerMgr->mnCameraMode, PlayerMgr::kCameraModeRail);
    if (crank != nullptr) {
      EXPECT_FALSE(crank->IsInteracting()) << "released for the next player";
      EXPECT_EQ(crank->GetPlayer(), nullptr);
    }
    Frames(120);
    EXPECT_EQ(mPlayer->mnMode, Player::kModeNormal) << "two seconds on";
    EXPECT_EQ(mPlayer->mnSlingshotRequest, 0);
    EXPECT_NE(Body().mnState, kPsFirstPerson);
    EXPECT_EQ(mPlayer->mbMovementLocked, 0);
    target.x -= 3.0f;  // the next case beams elsewhere
  }
}

TEST_F(PlayerLetGoTest, AWorldObjectDeletedWhileInUseIsForgotten) {
  const struct {
    const char* what;
    std::function<void()> use;  // the player in the mode that keeps the object
    const char* archetype;
    std::function<bool()> kept;
  } cases[] = {
      {"the crank being driven", [&] { Run("p:useanimationcontrol(crank)"); }, "crank",
       [&] { return mPlayer->mpAnimControl != nullptr; }},
      {"the push box being pushed",
       [&] {
         mPlayer->mnMode = Player::kModePushBox;
         mPlayer->mnState = 10;
       },
       "box", [&] { return mPlayer->mpPushBox != nullptr; }},
      {"the interaction waiting for empty hands", [&] { mPlayer->mnMode = Player::kModePutAway; }, "well",
       [&] { return mPlayer->mpPendingInteraction != nullptr; }},
      {"the ledge to grab once the hands are empty",
       [&] {
         mPlayer->mnMode = Player::kModePutAway;
         mPlayer->mnLedgeMode = 0;
       },
       "sill", [&] { return mPlayer->mpLedge != nullptr; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComponentContainer* object = Place(c.archetype);
    ASSERT_NE(object, nullptr);
    Component* component = object->GetComponent(0);
    VM::VarType table;
    VM::SetTable(&table, component->GetTalmyrTable());
    VM::SetVar(Id("crank"), &table);
    // What the player's scan or probe found and keeps.
    if (auto* box = Find<PushBoxStepComponent>(object)) mPlayer->mpPushBox = box;
    if (auto* point = Find<InteractComponent>(object)) mPlayer->mpPendingInteraction = point;
    if (auto* ledge = Find<LedgeComponent>(object)) mPlayer->mpLedge = ledge;
    c.use();
    ASSERT_TRUE(c.kept());
    object->Release();
    EXPECT_FALSE(c.kept());
    Frames(5);  // would read the object that is gone
    EXPECT_EQ(mPlayer->mnMode, Player::kModeNormal) << "the mode ends without it";
  }
}

TEST_F(PlayerLetGoTest, APlayerDeletedOnTheCrankReleasesIt) {
  AnimationControlComponent* crank = TakeCrank();
  Frames(2);
  PlayerMgr::mpPlayerMgr->mapPlayers[0] = nullptr;
  delete mPlayer;
  mPlayer = nullptr;
  EXPECT_FALSE(crank->IsInteracting());
  EXPECT_EQ(crank->GetPlayer(), nullptr) << "the crank would name a player that is gone";
}

}  // namespace
}  // namespace playertest
