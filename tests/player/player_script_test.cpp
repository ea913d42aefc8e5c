// The script class "player" called from Talmyr on a player in the person test
// level: each of its forty functions, with the edge cases that matter (the
// second jump bringing the jump, the journal's repeats, the meter's cap,
// strafing's flags, balance outside its mode, the slingshot in its mode,
// argument errors) and the input callback called every update.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "character/personsimflags.h"
#include "core/crc32.h"
#include "entity/archetypes.h"
#include "entity/component.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "player/playerhooks.h"
#include "player/playermgr.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "tests/core/nameid.h"
#include "tests/entity/teststores.h"
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

using testnames::Id;

class PlayerScriptTest : public PlayerWorldTest {
 protected:
  void SetUp() override {
    PlayerWorldTest::SetUp();
    DScriptMgr::Create();
    ASSERT_TRUE(DScriptMgr::IsCreated());
  }
  void TearDown() override {
    delete mPlayer;
    mPlayer = nullptr;
    Player::ReleaseTalmyrClass();
    PlayerWorldTest::TearDown();
    DScriptMgr::Destroy();
  }

  // The player, and the global "p" holding its script table.
  void Start(const std::string& recording = "- *200\n", const std::string& playerRows = "") {
    MakePlayer(recording, playerRows);
    VM::VarType table;
    VM::SetTable(&table, mPlayer->GetTalmyrTable());
    VM::SetVar(Id("p"), &table);
  }

  // Runs `body` as a script function; its result.
  VM::VarType Run(const std::string& body) {
    const std::string source = "function t()\n" + body + "\nend\n";
    EXPECT_EQ(DScriptMgr::LoadScript(source.c_str(), static_cast<int>(source.size()), "t.ds"), 1)
        << DScriptMgr::GetLastLoadError().message << "\n" << source;
    errors_ = VM::GetErrorCount();
    VM::maFullStack[0] = VM::VarType{};
    DScriptMgr::Call(Id("t"), 0, 0);
    return VM::maFullStack[0];
  }
  // The container managers and a container of an empty archetype "jar",
  // whose carried-object component a test puts in the body's hand.
  static ComponentContainer* MakeJar() {
    constexpr char kJar[] = "<archetypes><archetype name=\"jar\"></archetype></archetypes>";
    ArchetypeMgr::Create();
    ComponentFactoryMgr::Create();
    ComponentContainerMgr::Create();
    if (ArchetypeMgr::ParseFile(kJar, static_cast<int>(sizeof kJar - 1), "archetyp.at") <= 0) return nullptr;
    const Mtx_t at = animtest::IdentityMtx();
    return ComponentContainerMgr::CreateContainer(&at, Id("jar"), 1, Id("jar"), 0, nullptr);
  }
  // The last error of the last Run, or "" without one.
  std::string Error() const { return VM::GetErrorCount() > errors_ ? VM::GetLastError() : ""; }

  int errors_ = 0;
};

TEST_F(PlayerScriptTest, EachFunctionAnswersFromTalmyr) {
  const TestStores stores;
  Start();
  Settle(5);
  struct Case {
    const char* body;
    int type;          // of the result
    float number;      // a Number result
    const char* error;  // part of the message reported, or null
  };
  const Case cases[] = {
      {"local t = p:position() return t.x + t.y * 0 + t.angle", VM::TYPE_NUMBER, 0.0f, nullptr},
      {"return p:person()", VM::TYPE_TABLE, 0, nullptr},
      {"return p:gethealth()", VM::TYPE_NUMBER, 1.0f, nullptr},
      {"return p:getflashlightmeter()", VM::TYPE_NUMBER, 1.0f, nullptr},
      {"return p:isflashlighton()", VM::TYPE_BOOLEAN, 1, nullptr},
      {"return p:isjarout()", VM::TYPE_BOOLEAN, 0, nullptr},
      {"return p:getnumjournalentries()", VM::TYPE_NUMBER, 0, nullptr},
      {"return p:enableinventoryslot(2)", VM::TYPE_NIL, 0, nullptr},
      {"return p:enableinventoryslot(3)", VM::TYPE_NIL, 0, "should be either 0, 1 or 2"},
      {"return p:enableability('nosuchability')", VM::TYPE_NIL, 0, "Ability tpye is not found"},
      {"return p:enableability(1)", VM::TYPE_NIL, 0, "Syntax is player:enableability"},
      {"return p:enableability()", VM::TYPE_NIL, 0, "Expected 1 or 2 parameters"},
      {"return p:isabilityenabled(2)", VM::TYPE_NIL, 0, "Syntax is player:isabilityenabled"},
      {"return p:addflashlightmeter('x')", VM::TYPE_NIL, 0, "addflashlightmeter(amount)"},
      {"return p:setflashlightmeterchangedcallback(5)", VM::TYPE_NIL, 0, "setflashlightmeterchangedcallback(function)"},
      {"return p:changevolookuptable(5)", VM::TYPE_NIL, 0, "changevolookuptable(function)"},
      {"return p:attach('nowhere')", VM::TYPE_NIL, 0, "Object '"},
      {"return p:detach()", VM::TYPE_NIL, 0, nullptr},
      {"return p:equipitem('lamp')", VM::TYPE_NIL, 0, nullptr},
      {"return p:equipitem(nil)", VM::TYPE_NIL, 0, nullptr},
      {"return p:equipitem(5)", VM::TYPE_NIL, 0, "component container or userdata"},
      {"return p:changeanimtable(nil)", VM::TYPE_NIL, 0, nullptr},
      {"return p:useanimationcontrol(p)", VM::TYPE_NIL, 0, "useanimationcontrol(animationcontrolcomponent)"},
      {"return p:playvo('hello')", VM::TYPE_NIL, 0, nullptr},
      {"return p:playvo_ex(nil, 'hello')", VM::TYPE_NIL, 0, nullptr},
      {"return p:queuevo('hello')", VM::TYPE_NIL, 0, nullptr},
      {"return p:flushvo()", VM::TYPE_NIL, 0, nullptr},
      {"return p:keepjarincutscene(true)", VM::TYPE_NIL, 0, nullptr},
      {"return p:keepjarincutscene(1)", VM::TYPE_NIL, 0, "param 1 must be a bool"},
      {"return p:setslingshotaimpos(0.25, 2)", VM::TYPE_NIL, 0, "invalid input for param2"},
      {"return p:balanceuseranim('lean')", VM::TYPE_NIL, 0, nullptr},
      {"return p:balancelocked(false)", VM::TYPE_NIL, 0, nullptr},
      {"return p:addbalancevalue(0.5)", VM::TYPE_NIL, 0, nullptr},
      {"return p:setbalancestrugglefinished(true)", VM::TYPE_NIL, 0, nullptr},
      {"return p:getbalancevalue()", VM::TYPE_NIL, 0, nullptr},
      {"return p:unlockattack('kick')", VM::TYPE_NIL, 0, "is not being used by the player"},
      {"return p:lockmovement()", VM::TYPE_NIL, 0, nullptr},
      {"return p:unlockmovement()", VM::TYPE_NIL, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const VM::VarType r = Run(c.body);
    EXPECT_EQ(r.type, c.type);
    if (c.type == VM::TYPE_NUMBER) {
      EXPECT_NEAR(r.GetNumber(), c.number, 1e-4f);
    }
    if (c.type == VM::TYPE_BOOLEAN) {
      EXPECT_EQ(r.value != 0, c.number != 0);
    }
    if (c.error != nullptr) {
      EXPECT_NE(Error().find(c.error), std::string::npos) << Error();
    } else {
      EXPECT_EQ(Error(), "");
    }
  }
  EXPECT_EQ(mPlayer->mbInventorySlot1, 1);
  EXPECT_EQ(mPlayer->mbInventorySlot2, 1);
  EXPECT_EQ(mPlayer->mnKeepJarInCutscene, 0u) << "the check only asserts: a number counts as false";
  EXPECT_EQ(mPlayer->mfAimX, 0.25f);
  EXPECT_EQ(mPlayer->mfAimY, 2.0f) << "a check that only asserts keeps the value";
  EXPECT_EQ(mPlayer->mbBalanceLocked, 0);
  EXPECT_EQ(mPlayer->mfBalanceValue, 0.0f) << "outside balance mode nothing is added";
  EXPECT_EQ(mPlayer->mbMovementLocked, 0);
  EXPECT_EQ(mPlayer->mbItemInHand, 0) << "dropped";
}

TEST_F(PlayerScriptTest, TheSecondJumpBringsTheJumpAndStaysApartFromIt) {
  const TestStores stores;
  Start();
  mPlayer->SetAbility(Player::kAbilityJump, false);
  mPlayer->SetAbility(Player::kAbilityDoubleJump, false);
  Run("p:enableability('doublejump')");
  EXPECT_TRUE(mPlayer->HasAbility(Player::kAbilityDoubleJump));
  EXPECT_TRUE(mPlayer->HasAbility(Player::kAbilityJump)) << "the jump comes with it";
  Run("p:enableability('doublejump', false)");
  EXPECT_FALSE(mPlayer->HasAbility(Player::kAbilityDoubleJump));
  EXPECT_TRUE(mPlayer->HasAbility(Player::kAbilityJump)) << "and stays";
  EXPECT_EQ(Run("return p:isabilityenabled('doublejump')").value, 0u);
}

TEST_F(PlayerScriptTest, TheJournalSkipsARepeatAndClearsWhole) {
  const TestStores stores;
  Start();
  Run("p:addjournal('find', 'the_well') p:addjournal('find', 'the_well')");
  EXPECT_EQ(Run("return p:getnumjournalentries()").GetNumber(), 1.0f);
  Run("p:addjournal('ask', 'the_smith') p:addjournal('find', 'the_well')");
  EXPECT_EQ(Run("return p:getnumjournalentries()").GetNumber(), 3.0f) << "apart, the pair is added again";
  EXPECT_EQ(Run("return p:getjournalobjective(1.9)").value, Id("ask")) << "the index is truncated";
  EXPECT_EQ(Run("return p:getjournaldescription(2)").value, Id("the_well"));
  EXPECT_EQ(Run("return p:getjournaldescription(3)").type, VM::TYPE_NIL) << "past the entries";
  for (int i = 0; i < 20; ++i) Run("p:addjournal('a" + std::to_string(i) + "', 'b')");
  EXPECT_EQ(mPlayer->mnJournal, Player::kMaxJournal) << "a full journal keeps what it has";
  Run("p:deletejournal()");
  EXPECT_EQ(mPlayer->mnJournal, 0);
  for (const Player::JournalEntry& e : mPlayer->maJournal) EXPECT_EQ(e.objective | e.description, 0u);
}

TEST_F(PlayerScriptTest, TheMeterCapsAtOneStrafeSwapsTheTurnFlagsAndTheJarIsTheLight) {
  const TestStores stores;
  Start();
  EXPECT_EQ(Run("return p:addflashlightmeter(-5)").GetNumber(), 1.0f) << "the meter before";
  EXPECT_EQ(mPlayer->mfFlashlightMeter, -4.0f) << "no lower bound";
  Run("p:addflashlightmeter(50)");
  EXPECT_EQ(mPlayer->mfFlashlightMeter, 1.0f);
  Run("p:strafemovement(true)");
  EXPECT_EQ(mPlayer->mbStrafe, 1);
  EXPECT_NE(Body().mnFlags & kPsfStrafe, 0u);
  EXPECT_EQ(Body().mnFlags & kPsfSmoothTurn, 0u);
  Run("p:strafemovement(false)");
  EXPECT_EQ(mPlayer->mbStrafe, 0);
  EXPECT_EQ(Body().mnFlags & kPsfStrafe, 0u);
  EXPECT_NE(Body().mnFlags & kPsfSmoothTurn, 0u);
  // The jar is out while the body's carried light shines.
  EXPECT_EQ(Run("return p:isjarout()").value, 0u);
  Body().mnFlags |= kPsfFlashlightOn;
  EXPECT_EQ(Run("return p:isjarout()").value, 1u);
}

// The jar held out lit: the meter drains by the descriptor's rate each time
// the drain delay has run out, the halo and the script's callback follow
// every change, the overlay's hold bit stops the drain, a swipe of the jar
// costs more, and an empty meter drains no further.
TEST_F(PlayerScriptTest, TheLitJarDrainsTheMeterAndASwipeCostsMore) {
  const TestStores stores;
  ComponentContainer* jar = MakeJar();
  ASSERT_NE(jar, nullptr);
  // Per drain 0.6 / 60, per swipe 0.9 / 60; a drain at most every 0.1 s.
  Start("- *60\nz\n- *600\n", "<flashlight degeneration=\"0.6\" degeneratetimer=\"0.1\" swipe=\"0.9\"/>");
  Component light(Id("light"), jar);
  Body().mpCarry = &light;  // the jar in the hand
  const std::string counter = "function counted()\ncalls = calls + 1\nend\n";
  ASSERT_EQ(DScriptMgr::LoadScript(counter.c_str(), static_cast<int>(counter.size()), "counted.ds"), 1);
  Run("calls = 0 p:setflashlightmeterchangedcallback(counted)");
  auto calls = [&] { return static_cast<int>(Run("return calls").GetNumber()); };
  constexpr float kDrain = 0.6f / 60;
  constexpr float kSwipe = 0.9f / 60;

  Frames(30);
  EXPECT_EQ(mPlayer->mfFlashlightMeter, 1.0f) << "the jar is not out";
  EXPECT_EQ(calls(), 0);

  // Out: a drain at once (the delay ran out long ago), then one every six
  // or seven frames.
  Body().mnFlags |= kPsfFlashlightOn;
  Frames(30);
  const int drains = calls();
  EXPECT_GE(drains, 5);
  EXPECT_LE(drains, 6);
  EXPECT_NEAR(mPlayer->mfFlashlightMeter, 1.0f - kDrain * static_cast<float>(drains), 1e-4f);
  EXPECT_EQ(Body().mnFlashlightStep, 4);

  // Frame 61 presses the action button: the swipe costs its share (and a
  // drain may fall on the same frame).
  const float before = mPlayer->mfFlashlightMeter;
  Frames(1);
  const int more = calls() - drains;
  ASSERT_GE(more, 1) << "the swipe";
  ASSERT_LE(more, 2);
  EXPECT_NEAR(mPlayer->mfFlashlightMeter, before - kSwipe - kDrain * static_cast<float>(more - 1), 1e-4f);

  // A menu holding the meter: nothing drains.
  static const PlayerHooks kHold = {nullptr, nullptr, nullptr, [] { return 4u; }, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  Player_SetHooks(&kHold);
  const float held = mPlayer->mfFlashlightMeter;
  const int heldCalls = calls();
  Frames(30);
  Player_SetHooks(nullptr);
  EXPECT_EQ(mPlayer->mfFlashlightMeter, held);
  EXPECT_EQ(calls(), heldCalls);

  // The halo follows the meter down a step.
  mPlayer->mfFlashlightMeter = 0.335f;
  Body().SetFlashlightHalo(0.335f);
  ASSERT_EQ(Body().mnFlashlightStep, 3);
  Frames(8);
  EXPECT_LT(mPlayer->mfFlashlightMeter, 0.33f);
  EXPECT_EQ(Body().mnFlashlightStep, 2);

  // Empty: the light goes out and the meter stays.
  mPlayer->mfFlashlightMeter = 0.005f;
  Frames(8);
  EXPECT_EQ(Body().mnFlashlightStep, 1);
  const float empty = mPlayer->mfFlashlightMeter;
  EXPECT_LE(empty, 0.0f);
  const int emptyCalls = calls();
  Frames(30);
  EXPECT_EQ(mPlayer->mfFlashlightMeter, empty);
  EXPECT_EQ(calls(), emptyCalls);
  Body().mpCarry = nullptr;
  jar->Release();
}

// A cutscene that takes the control puts the lit jar away at once, unless
// the script asked to keep it out.
TEST_F(PlayerScriptTest, ACutsceneTakesTheJarUnlessTheScriptKeepsIt) {
  const TestStores stores;
  ComponentContainer* jar = MakeJar();
  ASSERT_NE(jar, nullptr);
  Start();
  Component light(Id("light"), jar);
  Body().mpCarry = &light;  // the jar in the hand, lit
  Body().mnFlags |= kPsfFlashlightOn;
  static const PlayerHooks kScene = {nullptr, [] { return 1; }, [] { return 0; }, nullptr, nullptr, nullptr,
                                     nullptr, nullptr,            nullptr,          nullptr, nullptr, nullptr};
  Player_SetHooks(&kScene);
  Run("p:keepjarincutscene(true)");
  Frames(2);
  EXPECT_EQ(Body().mpCarry, &light);
  EXPECT_NE(Body().mnFlags & kPsfFlashlightOn, 0u);
  Run("p:keepjarincutscene(false)");
  Frames(1);
  Player_SetHooks(nullptr);
  EXPECT_EQ(Body().mpCarry, nullptr);
  EXPECT_EQ(Body().mnFlags & (kPsfFlashlightOn | kPsfWalkOnly), 0u);
  EXPECT_EQ(Body().mnPendingCarryId, 0u) << "nothing to take up after it";
  jar->Release();
}

TEST_F(PlayerScriptTest, BalanceAndSlingshotModes) {
  const TestStores stores;
  Start();
  // A body in its jump has left the ground: a balance asked for is turned
  // down (false, no script error) and the jump goes on.
  ASSERT_EQ(Body().DoJump(), 1);
  const VM::VarType inAir = Run("return p:balancemode(true, 0.5)");
  EXPECT_EQ(inAir.type, VM::TYPE_BOOLEAN);
  EXPECT_EQ(inAir.value, 0u) << "taken out of a jump";
  EXPECT_EQ(Error(), "");
  EXPECT_EQ(mPlayer->mnMode, Player::kModeNormal);
  EXPECT_EQ(Body().mnState, kPsJump);
  for (int i = 0; i < 300 && (Body().mnState == kPsJump || Body().mnState == kPsAir); ++i) Frames(1);
  ASSERT_NE(Body().mnState, kPsJump) << "never landed";
  mPlayer->mbBalanceLocked = 0;
  Run("p:balancemode()");
  EXPECT_EQ(mPlayer->mbBalanceLocked, 1) << "a wrong count still locks the balance";
  EXPECT_NE(Error().find("Wrong param count"), std::string::npos);
  EXPECT_EQ(Run("return p:balancemode(true, 0.5)").value, 1u) << "taken";
  EXPECT_EQ(mPlayer->mnMode, Player::kModeBalance);
  EXPECT_EQ(Body().mnState, kPsBalance) << "the body balances";
  EXPECT_EQ(Body().mfBalanceSpeed, 0.5f);
  Run("p:balanceuseranim('lean')");
  EXPECT_EQ(Body().mnBalanceUserAnim, static_cast<s32>(Id("lean")));
  Run("p:balancelocked(false) p:addbalancevalue(3)");
  EXPECT_EQ(mPlayer->mfBalanceValue, 1.0f) << "clamped";
  EXPECT_EQ(Run("return p:getbalancevalue()").GetNumber(), 1.0f);
  Run("p:setbalancestrugglefinished(true)");
  EXPECT_EQ(Body().mnBalancePhase, 4) << "pulled up";
  EXPECT_NEAR(Body().mfBalancePos, 0.5f, 0.01f) << "a new balance near the middle";
  Run("p:balancemode(false)");
  EXPECT_EQ(Body().mnBalancePhase, 12) << "the body is told to stop";
  EXPECT_EQ(mPlayer->mnMode, Player::kModeNormal);
  EXPECT_EQ(mPlayer->mfBalanceValue, 0.0f);
  // The slingshot: on from normal, not again while in its mode.
  EXPECT_EQ(Run("return p:slingshotmode(true)").value, 1u);
  EXPECT_EQ(mPlayer->mnSlingshotRequest, 2);
  EXPECT_EQ(mPlayer->mbMovementLocked, 1);
  Frames(1);
  EXPECT_EQ(mPlayer->mnMode, Player::kModeSlingshot) << "taken up although the movement is locked";
  EXPECT_EQ(Run("return p:slingshotmode(true)").value, 0u);
  EXPECT_EQ(mPlayer->mnSlingshotRequest, 2) << "nothing changes";
  EXPECT_EQ(Run("return p:slingshotmode(false, true)").value, 1u);
  EXPECT_EQ(mPlayer->mnSlingshotRequest, 3);
  EXPECT_EQ(mPlayer->mbQuickReturn, 1);
  // Outside the person state (aiming here, a box carried alike) a balance
  // asked for, or ended, is refused: the answer is false, no script error
  // (a script asking as the player steps somewhere expects it), and nothing
  // changes.
  const int state = Body().mnState;
  for (const char* call : {"return p:balancemode(true, 0.5)", "return p:balancemode(false)"}) {
    SCOPED_TRACE(call);
    const VM::VarType answer = Run(call);
    EXPECT_EQ(answer.type, VM::TYPE_BOOLEAN);
    EXPECT_EQ(answer.value, 0u) << "refused";
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(mPlayer->mnMode, Player::kModeSlingshot);
    EXPECT_EQ(Body().mnState, state);
    EXPECT_EQ(mPlayer->mnSlingshotRequest, 3);
  }
}

// On the beam: locked, the value stays at the middle; unlocked it starts a
// little off it and drifts further, the stick pushes it back past the middle,
// and once it reaches an end the body falls and the player stops feeding it.
TEST_F(PlayerScriptTest, OnTheBeamTheBalanceDriftsTheStickPushesItBackAndAnEndFallsOff) {
  const TestStores stores;
  Start("- *80\n- stick=1,0 *40\n- *600\n");
  Run("p:balancemode(true, 0.5)");
  Frames(20);
  EXPECT_EQ(mPlayer->mfBalanceValue, 0.0f) << "locked";
  EXPECT_EQ(Body().mfBalancePos, 0.5f);
  Run("p:balancelocked(false)");
  Frames(1);
  EXPECT_LE(std::fabs(mPlayer->mfBalanceValue), 0.01f);
  Frames(1);
  const float start = mPlayer->mfBalanceValue;
  ASSERT_NE(start, 0.0f);
  Frames(58);
  const float drifted = mPlayer->mfBalanceValue;
  EXPECT_GT(drifted * start, 0.0f) << "the same side";
  EXPECT_GE(std::fabs(drifted), std::fabs(start) + 0.09f) << "at least half the random speed";
  EXPECT_LE(std::fabs(drifted), std::fabs(start) + 0.21f) << "at most the random speed";
  EXPECT_NEAR(Body().mfBalancePos, 0.5f * drifted + 0.5f, 1e-6f);
  Frames(40);  // the stick right pushes it down by 5 x 0.2 a second, against the drift
  EXPECT_LT(mPlayer->mfBalanceValue, drifted - 0.4f);
  int fell = -1;
  for (int frame = 0; frame < 500 && fell < 0; ++frame) {
    Frames(1);
    if (Body().IsBalanceFinished()) fell = frame;
  }
  ASSERT_GE(fell, 0) << "the drift reaches an end";
  EXPECT_GT(std::fabs(mPlayer->mfBalanceValue), 0.9998f) << "the body loses it past 0.9999 of its range";
  EXPECT_EQ(Body().mnState, kPsBalance) << "fallen, the body stays on the beam until the script stops it";
  const float fallen = mPlayer->mfBalanceValue;
  Body().mfBalancePos = 0.25f;
  Frames(10);
  EXPECT_EQ(Body().mfBalancePos, 0.25f) << "no longer fed";
  EXPECT_EQ(mPlayer->mfBalanceValue, fallen);
  EXPECT_EQ(mPlayer->mnMode, Player::kModeBalance);
}

// A modal menu (the title's, the pause's) takes the presses and the stick: the
// balance held under it stands as it is, neither drifting nor pushed, and the
// script's input callback reads a table with nothing pressed in place of the
// controller's, until the menu closes and the stick reaches them again. A body that leaves its
// balance while the player holds the mode (knocked out of it, or given back
// idle) is let go of: the mode ends at the next update.
TEST_F(PlayerScriptTest, AModalMenuHoldsTheBalanceAndABodyOffItsBalanceIsLetGo) {
  const TestStores stores;
  Start("- *10\na stick=1,0 *20\n- *10\n- stick=1,0 *20\n- *100\n");
  Run("p:balancemode(true, 0.5)");
  Run("p:balancelocked(false)");
  Frames(10);
  const float before = mPlayer->mfBalanceValue;
  ASSERT_NE(before, 0.0f);
  static int sMenu = 0;
  static const PlayerHooks kMenu = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, [] { return sMenu; }};
  // The script's input callback runs on, with a table of nothing pressed.
  Run("nils = 0");
  Run("presses = 0");
  Run("pushes = 0");
  const std::string cb =
      "function seen(input, dt)\n"
      "  if input == nil then\n"
      "    nils = nils + 1\n"
      "  else\n"
      "    if input.btn_1 then\n"
      "      presses = presses + 1\n"
      "    end\n"
      "    if input[0x90385164] ~= 0 then\n"  // the stick's x
      "      pushes = pushes + 1\n"
      "    end\n"
      "  end\n"
      "end\n";
  ASSERT_EQ(DScriptMgr::LoadScript(cb.c_str(), static_cast<int>(cb.size()), "cb.ds"), 1);
  Run("p:setinputcb(seen)");
  Player_SetHooks(&kMenu);
  sMenu = 1;
  for (int frame = 0; frame < 20; ++frame) {
    Frames(1);
    ASSERT_EQ(mPlayer->mnMode, Player::kModeBalance) << frame;
    ASSERT_EQ(mPlayer->mfBalanceValue, before) << frame << ": moved under the menu";
    ASSERT_EQ(Body().mvMoveDir.x, 0.0f) << frame;
    ASSERT_EQ(Body().mvMoveDir.z, 0.0f) << frame;
  }
  EXPECT_EQ(VM::GetVar(Id("nils"))->GetNumber(), 0.0f) << "called without a table";
  EXPECT_EQ(VM::GetVar(Id("presses"))->GetNumber(), 0.0f) << "the menu's A reached the script";
  EXPECT_EQ(VM::GetVar(Id("pushes"))->GetNumber(), 0.0f) << "the menu's stick reached the script";
  sMenu = 0;
  Frames(10);
  const float closed = mPlayer->mfBalanceValue;
  EXPECT_NE(closed, before) << "drifts again once the menu closes";
  Frames(20);
  EXPECT_LT(mPlayer->mfBalanceValue, closed - 0.2f) << "the stick pushes it again";
  EXPECT_EQ(VM::GetVar(Id("pushes"))->GetNumber(), 20.0f) << "the controller's table once the menu closed";
  EXPECT_EQ(VM::GetVar(Id("nils"))->GetNumber(), 0.0f);
  Run("p:setinputcb(nil)");
  Player_SetHooks(nullptr);

  Body().SwitchState(kPsIdle);
  Frames(1);
  EXPECT_EQ(mPlayer->mnMode, Player::kModeNormal) << "held on a body that left its balance";
  EXPECT_EQ(mPlayer->mfBalanceValue, 0.0f);
}

// The input callback gets the controller's script table and dt every update,
// until nil clears it; a third argument suppresses the edges for frames.
TEST_F(PlayerScriptTest, TheInputCallbackRunsEveryUpdate) {
  const TestStores stores;
  Start();
  Run("calls = 0");
  const std::string cb = "function oninput(input, dt)\n  calls = calls + 1\n  lastdt = dt\nend\n";
  ASSERT_EQ(DScriptMgr::LoadScript(cb.c_str(), static_cast<int>(cb.size()), "cb.ds"), 1);
  Run("p:setinputcb(oninput, 3)");
  EXPECT_EQ(mPlayer->mnEdgeSuppressionFrames, 3);
  Frames(4);
  EXPECT_EQ(VM::GetVar(Id("calls"))->GetNumber(), 4.0f);
  EXPECT_NEAR(VM::GetVar(Id("lastdt"))->GetNumber(), kFrame, 1e-6f);
  EXPECT_EQ(mPlayer->mnEdgeSuppressionFrames, 0);
  Run("p:setinputcb(nil)");
  Frames(2);
  EXPECT_EQ(VM::GetVar(Id("calls"))->GetNumber(), 4.0f);
}

// The manager's zone questions ask the players' bodies: every player in the
// zone, or one of them; player 1 alone answers for itself.
TEST_F(PlayerScriptTest, TheManagerAsksThePlayersBodiesForTheirZones) {
  const TestStores stores;
  Start();
  // What the zones would have told each body; a list stands for its zones.
  std::set<int> firstZones, secondZones;
  PersonSim_SetZoneListHooks({nullptr, nullptr, [](const ZoneList* list, int id) {
                                return static_cast<int>(reinterpret_cast<const std::set<int>*>(list)->count(id));
                              }});
  Mtx_t beside = animtest::IdentityMtx();
  beside.m[3][0] = 3.0f;
  Player* second = new Player(beside, static_cast<int>(Id("player")), 2, 0, 0);
  ASSERT_NE(second->mpBody, nullptr);
  Body().mpZoneList = reinterpret_cast<ZoneList*>(&firstZones);
  second->mpBody->mpZoneList = reinterpret_cast<ZoneList*>(&secondZones);
  PlayerMgr::Create();
  PlayerMgr::mpPlayerMgr->mapPlayers[0] = mPlayer;
  const int park = static_cast<int>(Id("park"));

  struct Case {
    bool secondPlays, firstIn, secondIn;
    bool all, one;
  } const cases[] = {
      {false, true, false, true, true},   {false, false, true, false, false}, {true, true, true, true, true},
      {true, true, false, false, true},   {true, false, true, false, true},   {true, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.secondPlays << c.firstIn << c.secondIn);
    PlayerMgr::mpPlayerMgr->mapPlayers[1] = c.secondPlays ? second : nullptr;
    firstZones = c.firstIn ? std::set<int>{park} : std::set<int>{};
    secondZones = c.secondIn ? std::set<int>{park} : std::set<int>{};
    const VM::VarType all = Run("return playermgr:allplayerinzone('park')");
    ASSERT_EQ(all.type, VM::TYPE_BOOLEAN);
    EXPECT_EQ(all.value != 0, c.all);
    const VM::VarType one = Run("return playermgr:oneplayerinzone('park')");
    ASSERT_EQ(one.type, VM::TYPE_BOOLEAN);
    EXPECT_EQ(one.value != 0, c.one);
  }
  Run("return playermgr:oneplayerinzone(5)");
  EXPECT_NE(Error().find("playermgr:oneplayerinzone('zone_name')"), std::string::npos) << Error();

  PlayerMgr::mpPlayerMgr->mapPlayers[0] = PlayerMgr::mpPlayerMgr->mapPlayers[1] = nullptr;
  PlayerMgr::Destroy();
  Body().mpZoneList = second->mpBody->mpZoneList = nullptr;
  PersonSim_SetZoneListHooks({});
  delete second;
}

// What the script asks of the body reaches it: attached, it rides on the
// object until detached; its animation table changes; its lines go to the
// voice-over manager with the player as speaker at its position.
TEST_F(PlayerScriptTest, TheBodyRidesChangesItsTableAndSpeaksAsTheScriptAsks) {
  const TestStores stores;
  constexpr char kCart[] = "<archetypes><archetype name=\"cart\"></archetype></archetypes>";
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  ComponentContainerMgr::Create();
  ASSERT_GT(ArchetypeMgr::ParseFile(kCart, static_cast<int>(sizeof kCart - 1), "archetyp.at"), 0);
  Start();
  Settle(5);
  Mtx_t at = animtest::IdentityMtx();
  at.m[3][0] = 4.0f;
  ComponentContainer* cart = ComponentContainerMgr::CreateContainer(&at, Id("cart"), 1, Id("cart"), 0, nullptr);
  ASSERT_NE(cart, nullptr);

  Run("p:attach('cart', true)");
  EXPECT_EQ(Error(), "");
  EXPECT_EQ(Body().mpAttachMtx, &cart->mWorld);
  EXPECT_EQ(Body().mnFlags & (kPsfAttached | kPsfAttachYaw | kPsfAttachVelocity), kPsfAttached | kPsfAttachYaw);
  cart->mWorld.m[3][0] = 6.0f;
  Frames(1);
  EXPECT_FLOAT_EQ(Body().mvPos.x, 6.0f) << "the rider follows the object";
  Run("p:detach()");
  EXPECT_EQ(Body().mnFlags & kPsfAttached, 0u);
  EXPECT_NE(Body().mnFlags & kPsfPhysical, 0u);

  Run("p:changeanimtable('other_table')");
  EXPECT_EQ(Body().mnAnimTable, static_cast<s32>(Id("other_table")));
  Run("p:changeanimtable(nil)");
  EXPECT_EQ(Body().mnAnimTable, static_cast<s32>(Id("walker_person"))) << "nil gives the descriptor's table back";

  struct Spoken {
    const V_t* speaker;
    TalmyrObject* owner;
    u32 line;
    int positional, queue, flushes;
  };
  static Spoken spoken;
  spoken = {};
  static const PlayerHooks kVoices = {
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      [](const V_t* speaker, TalmyrObject* owner, VM::VMObject*, u32 line, VM::VMObject*, int positional, int queue) {
        spoken = {speaker, owner, line, positional, queue, spoken.flushes};
      },
      [](const V_t*) { ++spoken.flushes; },
      nullptr,
      nullptr,
      nullptr, nullptr};
  Player_SetHooks(&kVoices);
  Run("p:playvo('hello', nil, true)");
  EXPECT_EQ(spoken.speaker, &Body().mvPos);
  EXPECT_EQ(spoken.owner, mPlayer);
  EXPECT_EQ(spoken.line, Id("hello"));
  EXPECT_EQ(spoken.positional, 1);
  EXPECT_EQ(spoken.queue, 0);
  Run("p:queuevo('bye')");
  EXPECT_EQ(spoken.line, Id("bye"));
  EXPECT_EQ(spoken.queue, 1);
  Run("p:flushvo()");
  EXPECT_EQ(spoken.flushes, 1);
  Player_SetHooks(nullptr);

  delete mPlayer;
  mPlayer = nullptr;
  ComponentContainerMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
}

}  // namespace
}  // namespace playertest
