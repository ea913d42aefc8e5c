// What the player lets go of. A beam (a cutscene's actor, a transition or a
// script teleporting the player) leaves the slingshot, a crank or a slingshot
// only asked for, and the player stands at the beam's target in mode 0 with
// the aim camera, the movement lock and the first-person body given up; it
// stays so two seconds on. Pushing a box, the beam waits for the body to let
// go of it. A second control handed over by a script releases the first. A
// world object the player keeps over frames (a crank, a push box, an
// interaction point, a ledge) deleted while in use is forgotten, and a player
// deleted while driving a crank releases it. And the slingshot mode's own
// ways in and out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "character/personsim.h"
#include "character/personsimflags.h"
#include "components/animationcontrolcomponent.h"
#include "components/interactcomponent.h"
#include "components/ledgecomponent.h"
#include "components/playerobjectcalls.h"
#include "components/pushboxstepcomponent.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "host/input/pad.h"
#include "player/playermgr.h"
#include "player/playermgrhooks.h"
#include "player/playerobjects.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "tests/character/personstates_fixture.h"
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
    <component name="step" type="pushboxstep">
      <bool name="isactive" value="1"/>
      <float name="halflength" value="0.5"/>
      <float name="interactdist" value="1.5"/>
    </component>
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
    // The body's moves of the push box and the slingshot.
    mMoreRig = persontest::kActAnimation;
    mMoreMoves = persontest::SpecialStateMoves();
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
    // The components' class tables live in this case's script machine: the
    // next case's components must build theirs anew.
    AnimationControlComponent::DestroyTalmyrClass();
    InteractComponent::DestroyTalmyrClass();
    PushBoxStepComponent::DestroyTalmyrClass();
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
  // The crank's script class names its driver.
  Run("driven = 0\nif crank:getinteractingplayer() == p then\n  driven = 1\nend");
  const VM::VarType* driven = VM::GetVar(Id("driven"));
  ASSERT_NE(driven, nullptr);
  EXPECT_EQ(driven->GetNumber(), 1.0f);
}

// A script that hands the player a second control, or a control while it
// aims the slingshot, lets go of what the player held: the first crank is
// free for the next player, the slingshot's camera and lock are given up.
TEST_F(PlayerLetGoTest, ASecondControlLetsGoOfTheFirstAndTheSlingshot) {
  AnimationControlComponent* first = TakeCrank();
  Frames(5);
  AnimationControlComponent* second = TakeCrank();
  EXPECT_FALSE(first->IsInteracting()) << "stranded, held by a player that left it";
  EXPECT_EQ(first->GetPlayer(), nullptr);
  EXPECT_TRUE(second->IsInteracting());
  EXPECT_EQ(second->GetPlayer(), mPlayer);
  Frames(5);
  EXPECT_EQ(mPlayer->mnMode, Player::kModeAnimControl);
  EXPECT_EQ(mPlayer->mpAnimControl, second);

  // Beamed off the crank, then aiming.
  mPlayer->Beam(Body().mvPos, 0.0f);
  Run("p:slingshotmode(true)");
  Frames(5);
  ASSERT_EQ(mPlayer->mnMode, Player::kModeSlingshot);
  ASSERT_NE(mPlayer->mbMovementLocked, 0);
  AnimationControlComponent* third = TakeCrank();
  EXPECT_EQ(mPlayer->mnMode, Player::kModeAnimControl);
  EXPECT_EQ(mPlayer->mbMovementLocked, 0);
  EXPECT_EQ(mPlayer->mnSlingshotRequest, 0);
  EXPECT_EQ(mPlayer->mbItemInHand, 0);
  EXPECT_EQ(PlayerMgr::mpPlayerMgr->mnCameraMode, PlayerMgr::kCameraModeRail);
  Frames(5);
  EXPECT_EQ(mPlayer->mnMode, Player::kModeAnimControl);
  EXPECT_NE(Body().mnState, kPsFirstPerson);
  EXPECT_EQ(third->GetPlayer(), mPlayer);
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

// Pushing a box the player is not beamed off it at once: the body lets go of
// the box first (its release, once the box is at rest), then the player
// stands at the target in mode 0, the box free for the next person.
TEST_F(PlayerLetGoTest, ABeamWhilePushingWaitsForTheBodyToLetGoOfTheBox) {
  ComponentContainer* object = Place("box");
  auto* box = Find<PushBoxStepComponent>(object);
  ASSERT_NE(box, nullptr);
  mPlayer->SetAbility(Player::kAbilityPushBoxStep, true);
  // What the player's push-box start does with the box its scan found.
  ASSERT_EQ(Body().DoPushBoxStep(box, 0, nullptr, nullptr), 1);
  mPlayer->mpPushBox = box;
  mPlayer->mnMode = Player::kModePushBox;
  mPlayer->mnState = 10;
  // Walked up to it and holding it.
  for (int frame = 0; frame < 600 && !Body().IsPushingBoxStep(); ++frame) Frames(1);
  ASSERT_EQ(Body().IsPushingBoxStep(), 1);
  ASSERT_NE(Body().mnFlags & kPsfAttached, 0u);
  ASSERT_EQ(box->mpPerson, &Body());
  const V_t target{-3, 0, 2};
  mPlayer->Beam(target, 0.5f);
  EXPECT_EQ(mPlayer->mnMode, Player::kModePushBox) << "beamed while the body still holds the box";
  EXPECT_GT(std::fabs(Body().mvPos.x - target.x), 1.0f);
  for (int frame = 0; frame < 300 && mPlayer->mnMode == Player::kModePushBox; ++frame) Frames(1);
  EXPECT_EQ(mPlayer->mnMode, Player::kModeNormal);
  EXPECT_NEAR(Body().mvPos.x, target.x, 1e-3f);
  EXPECT_NEAR(Body().mvPos.z, target.z, 1e-3f);
  EXPECT_EQ(Body().mnFlags & kPsfAttached, 0u);
  EXPECT_EQ(box->mpPerson, nullptr) << "free for the next person";
  Frames(30);
  EXPECT_EQ(mPlayer->mnMode, Player::kModeNormal);
  EXPECT_NE(Body().mnState, kPsPushBoxStep);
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

// The slingshot mode's own steps, under an overlay fade the case sets: in by
// a script (state 0 to the aim, state 2) and out by a script, at once behind
// a quick return or else once the screen is black (state 1), then waiting
// for it to clear (states 3 and 4); the carried slingshot is put away by the
// equip button or swapped for the second item; a player that dies aiming is
// held.
float sFade = 0.0f;
PlayerMgrHooks FadeHooks() {
  PlayerMgrHooks hooks{};
  hooks.fadeAmount = [] { return sFade; };
  return hooks;
}
const PlayerMgrHooks kFadeHooks = FadeHooks();

class SlingshotModeTest : public PlayerLetGoTest {
 protected:
  void SetUp() override {
    sFade = 0.0f;
    PlayerMgr_SetHooks(&kFadeHooks);
    PlayerLetGoTest::SetUp();
  }
  void TearDown() override {
    PlayerLetGoTest::TearDown();
    PlayerMgr_SetHooks(nullptr);
  }
  // The player aiming, taken up by a script.
  void Aim() {
    Run("p:slingshotmode(true)");
    Frames(1);
    ASSERT_EQ(mPlayer->mnMode, Player::kModeSlingshot);
    EXPECT_EQ(Body().mnState, kPsFirstPerson);
    EXPECT_EQ(PlayerMgr::mpPlayerMgr->mnCameraMode, PlayerMgr::kCameraModeAim);
    Frames(1);
    ASSERT_EQ(mPlayer->mnState, 2) << "aiming";
    EXPECT_NE(mPlayer->mbMovementLocked, 0);
  }
  // The remote's buttons from now on: one press, then nothing.
  static void Press(const char* button) {
    ASSERT_TRUE(host::Pad_UseRecordedText((std::string(button) + "\n- *100\n").c_str(), "test"));
  }
};

TEST_F(SlingshotModeTest, AScriptLeavesTheSlingshotBehindTheFadeOrAtOnceOnAQuickReturn) {
  Aim();
  Run("p:slingshotmode(false)");
  Frames(1);
  EXPECT_EQ(mPlayer->mnState, 1);
  EXPECT_EQ(PlayerMgr::mpPlayerMgr->mnCameraMode, PlayerMgr::kCameraModeRail);
  Frames(30);
  EXPECT_EQ(mPlayer->mnState, 1) << "waits for the screen to be black";
  EXPECT_EQ(mPlayer->mnMode, Player::kModeSlingshot);
  EXPECT_NE(Body().mnState, kPsFirstPerson) << "the body has left its aim";
  sFade = 1.0f;
  Frames(2);
  EXPECT_EQ(mPlayer->mnState, 4);
  Frames(10);
  EXPECT_EQ(mPlayer->mnMode, Player::kModeSlingshot) << "waits for the screen to clear";
  EXPECT_NE(mPlayer->mbMovementLocked, 0);
  sFade = 0.0f;
  Frames(1);
  EXPECT_EQ(mPlayer->mnMode, Player::kModeNormal);
  EXPECT_EQ(mPlayer->mbMovementLocked, 0);
  EXPECT_EQ(mPlayer->mnSlingshotRequest, 0);

  // A quick return passes the black screen by.
  Aim();
  Run("p:slingshotmode(false, true)");
  Frames(4);
  EXPECT_EQ(mPlayer->mnMode, Player::kModeNormal);
  EXPECT_EQ(mPlayer->mbMovementLocked, 0);
}

TEST_F(SlingshotModeTest, TheCarriedSlingshotIsPutAwayByEquipOrSwappedForTheSecondItem) {
  constexpr int kSlingshotKind = static_cast<int>(0x25E2C5ACu);
  const struct {
    const char* what;
    const char* button;
    int slots;
  } cases[] = {
      {"the equip button", "plus", 1},
      {"the second item's button", "c", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Run("p:enableinventoryslot(" + std::to_string(c.slots) + ")");
    // The slingshot the player carries tells the body it is in hand.
    PersonSim::CarryObjectEventCB(&Body(), 0, kSlingshotKind);
    ASSERT_EQ(mPlayer->mnSlingshotRequest, 1);
    Frames(2);
    ASSERT_EQ(mPlayer->mnMode, Player::kModeSlingshot);
    ASSERT_EQ(mPlayer->mnState, 2);
    EXPECT_EQ(mPlayer->mbItemInHand, 0) << "the carried slingshot is aimed, not held";
    Press(c.button);
    Frames(1);
    EXPECT_EQ(mPlayer->mnState, 1);
    EXPECT_EQ(mPlayer->mnSlingshotRequest, 0);
    EXPECT_NE(mPlayer->mbItemInHand, 0);
    EXPECT_EQ(PlayerMgr::mpPlayerMgr->mnCameraMode, PlayerMgr::kCameraModeRail);
    sFade = 1.0f;
    Frames(2);
    sFade = 0.0f;
    Frames(1);
    EXPECT_EQ(mPlayer->mnMode, Player::kModeNormal);
  }
}

TEST_F(SlingshotModeTest, APlayerThatDiesAimingIsHeldAndTheCameraGoesBackAtOnce) {
  Aim();
  Body().Kill(0);
  Frames(2);
  EXPECT_EQ(mPlayer->mnMode, Player::kModeHeld);
  EXPECT_EQ(PlayerMgr::mpPlayerMgr->mnCameraMode, PlayerMgr::kCameraModeRail);
}

}  // namespace
}  // namespace playertest
