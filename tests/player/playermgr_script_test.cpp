// The script class "playermgr" called from Talmyr on the player in the person
// test level: a beam puts the player where the table says, also out of the
// slingshot's aim, and a beam of one player takes its number only in range; the movement lock and the health; the lives, held to their
// byte whether a script adds past it or a save holds more, kept in the game
// record across a new manager; a camera switch waits behind the overlay's
// fade unless the screen is black already or the switch is forced; the
// "railcam" class places the rail camera's goals on camera rails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstring>

#include "character/personsim.h"
#include "entity/archetypes.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "player/cameraaim.h"
#include "player/camerarail.h"
#include "player/railcameracomponent.h"
#include "entity/persistentstore.h"
#include "host/bigendian.h"
#include "player/playermgr.h"
#include "player/playermgrhooks.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "tests/core/nameid.h"
#include "tests/entity/teststores.h"
#include "tests/player/player_fixture.h"
#include "tests/player/railtrack.h"

namespace playertest {
namespace {

using testnames::Id;

class PlayerMgrScriptTest : public PlayerWorldTest {
 protected:
  void SetUp() override {
    PlayerWorldTest::SetUp();
    DScriptMgr::Create();
    ASSERT_TRUE(DScriptMgr::IsCreated());
    MakePlayer("- *400\n");
    Settle();
    StartManager();
    VM::VarType table;
    VM::SetTable(&table, mPlayer->GetTalmyrTable());
    VM::SetVar(Id("p"), &table);
  }
  void TearDown() override {
    PlayerMgr_SetHooks(nullptr);
    StopManager();
    delete mPlayer;
    mPlayer = nullptr;
    Player::ReleaseTalmyrClass();
    PlayerWorldTest::TearDown();
    DScriptMgr::Destroy();
  }
  void StartManager() {
    PlayerMgr::Create();
    PlayerMgr::mpPlayerMgr->mapPlayers[0] = mPlayer;
    PlayerMgr::mpPlayerMgr->mnPlayerCount = 1;
  }
  // The rail and aim cameras, as the manager makes them when it creates
  // player 1 (here it takes the fixture's player as it stands); it deletes
  // them when it goes.
  static void MakeCameras(PersonSim& body) {
    PlayerMgr* mgr = PlayerMgr::mpPlayerMgr;
    mgr->mpRailCamera = new CameraRail(body.mMtx);
    mgr->mpAimCamera = new CameraAim(body.mMtx, &body);
    mgr->mpActiveCamera = mgr->mpRailCamera;
  }
  void StopManager() {
    if (PlayerMgr::mpPlayerMgr == nullptr) return;
    PlayerMgr::mpPlayerMgr->mapPlayers[0] = nullptr;
    PlayerMgr::mpPlayerMgr->mnPlayerCount = 0;
    PlayerMgr::Destroy();
  }

  // Runs `body` as a script function; its result.
  VM::VarType Run(const std::string& body) {
    const std::string source = "function t()\n" + body + "\nend\n";
    EXPECT_EQ(DScriptMgr::LoadScript(source.c_str(), static_cast<int>(source.size()), "t.ds"), 1) << source;
    const int errors = VM::GetErrorCount();
    VM::maFullStack[0] = VM::VarType{};
    DScriptMgr::Call(Id("t"), 0, 0);
    EXPECT_EQ(VM::GetErrorCount(), errors) << VM::GetLastError();
    return VM::maFullStack[0];
  }
  float Number(const std::string& body) { return Run(body).GetNumber(); }
  // Runs `body`, which the class reports as a script error.
  void RunExpectingError(const std::string& body) {
    const std::string source = "function t()\n" + body + "\nend\n";
    ASSERT_EQ(DScriptMgr::LoadScript(source.c_str(), static_cast<int>(source.size()), "t.ds"), 1) << source;
    DScriptMgr::Call(Id("t"), 0, 0);
  }
};

TEST_F(PlayerMgrScriptTest, ABeamFromTalmyrPutsThePlayerThereAlsoOutOfTheAim) {
  Run("playermgr:beam({x = -4, y = 0, z = 3, angle = 90})");
  EXPECT_NEAR(Body().mvPos.x, -4.0f, 1e-4f);
  EXPECT_NEAR(Body().mvPos.z, 3.0f, 1e-4f);
  EXPECT_NEAR(mPlayer->mfFacingAngle, 1.5708f, 1e-4f) << "the table's angle is in degrees";
  // Aiming: the beam leaves the slingshot, and it stays left.
  Run("p:slingshotmode(true)");
  Frames(5);
  ASSERT_EQ(mPlayer->mnMode, Player::kModeSlingshot);
  Run("playermgr:beam({x = -8, y = 0, z = 3, angle = 0})");
  Frames(60);
  EXPECT_EQ(mPlayer->mnMode, Player::kModeNormal);
  EXPECT_EQ(PlayerMgr::GetCameraMode(), PlayerMgr::kCameraModeRail);
  EXPECT_NEAR(Body().mvPos.x, -8.0f, 0.05f);
}

// A position and a player number beam that player alone; a number that is
// no player's is refused and moves no one; a player who is not there is not
// moved either.
TEST_F(PlayerMgrScriptTest, ABeamOfOnePlayerTakesItsNumberOnlyInRange) {
  Run("playermgr:beam({x = -4, y = 0, z = 3, angle = 0}, 0)");
  EXPECT_NEAR(Body().mvPos.x, -4.0f, 1e-4f);
  EXPECT_NEAR(Body().mvPos.z, 3.0f, 1e-4f);
  Run("playermgr:beam({x = -6, y = 0, z = 3, angle = 0}, 1)");
  for (const char* number : {"2", "-1", "0/0", "1.5"}) {
    SCOPED_TRACE(number);
    const int errors = VM::GetErrorCount();
    RunExpectingError(std::string("playermgr:beam({x = -8, y = 0, z = 3, angle = 0}, ") + number + ")");
    EXPECT_EQ(VM::GetErrorCount(), errors + 1);
  }
  Frames(5);
  EXPECT_NEAR(Body().mvPos.x, -4.0f, 1e-4f) << "moved by a number that is no player's";
}

TEST_F(PlayerMgrScriptTest, MovementLockAndHealthFromTalmyr) {
  Run("playermgr:lockmovement()");
  EXPECT_EQ(mPlayer->mbMovementLocked, 1);
  Run("playermgr:unlockmovement()");
  EXPECT_EQ(mPlayer->mbMovementLocked, 0);
  Body().mfHealth = 0.5f;
  Run("playermgr:addhealth(0.25)");
  EXPECT_NEAR(Body().mfHealth, 0.75f, 1e-6f);
}

TEST_F(PlayerMgrScriptTest, LivesStayInTheirByteAndLastInTheGameRecord) {
  const TestStores stores;
  StopManager();
  StartManager();  // with the game store there
  const float first = Number("return playermgr:getlife()");
  Run("playermgr:addlife(2)");
  EXPECT_EQ(Number("return playermgr:getlife()"), first + 2);
  Run("playermgr:addlife(500)");
  EXPECT_EQ(Number("return playermgr:getlife()"), 127.0f) << "not round to a negative count";
  Run("playermgr:addlife(-1000)");
  EXPECT_EQ(Number("return playermgr:getlife()"), -128.0f);
  Run("playermgr:addlife(131)");
  PlayerMgr::UpdateGameState();
  StopManager();
  StartManager();
  EXPECT_EQ(Number("return playermgr:getlife()"), 3.0f) << "read back from the game record";
  // A save holding more lives than the byte keeps.
  u32 size = 0;
  auto* record = static_cast<u8*>(stores.mpGame->Save(PlayerMgr::kNameId, PlayerMgr::kRecordSize, &size));
  ASSERT_NE(record, nullptr);
  host::WriteBig<s32>(record + 4, 300);
  StopManager();
  StartManager();
  EXPECT_EQ(Number("return playermgr:getlife()"), 127.0f);
}

// The overlay's fade as the manager sees it: the amount the test sets, the
// rates the manager asked for, a switch fade of 0.4 s.
struct FakeFade {
  static inline float amount = 0;
  static inline std::vector<float> rates;
  static PlayerMgrHooks Hooks() {
    PlayerMgrHooks hooks{};
    hooks.fadeAmount = [] { return amount; };
    hooks.setFadeRate = [](float rate) { rates.push_back(rate); };
    hooks.camSwitchFadeTime = [] { return 0.4f; };
    return hooks;
  }
};

TEST_F(PlayerMgrScriptTest, ACameraSwitchWaitsBehindTheFadeUnlessBlackAlreadyOrForced) {
  MakeCameras(Body());
  ASSERT_NE(PlayerMgr::GetAimCamera(), nullptr);
  const PlayerMgrHooks hooks = FakeFade::Hooks();
  PlayerMgr_SetHooks(&hooks);
  struct Case {
    const char* why;
    float fadeAtRequest;
    int force;
    bool atOnce;
  };
  for (const Case& c : {Case{"clear screen: fade out, switch, fade in", 0.0f, 0, false},
                        Case{"screen black already", 1.0f, 0, true}, Case{"forced", 0.0f, 1, true}}) {
    SCOPED_TRACE(c.why);
    PlayerMgr::SwitchCamModeNow(PlayerMgr::kCameraModeRail);
    FakeFade::amount = c.fadeAtRequest;
    FakeFade::rates.clear();
    PlayerMgr::SetSwitchCamMode(PlayerMgr::kCameraModeAim, c.force);
    PlayerMgr::Update(Sys_Inputs, nullptr, kFrame);
    if (c.atOnce) {
      EXPECT_EQ(PlayerMgr::GetBaseCamera(), static_cast<BaseCamera*>(PlayerMgr::GetAimCamera()));
      EXPECT_TRUE(FakeFade::rates.empty());
      continue;
    }
    EXPECT_EQ(PlayerMgr::GetBaseCamera(), static_cast<BaseCamera*>(PlayerMgr::GetRailCamera())) << "not before the screen is black";
    ASSERT_EQ(FakeFade::rates.size(), 1u);
    EXPECT_NEAR(FakeFade::rates[0], 2.5f, 1e-5f) << "fades out over 0.4 s";
    FakeFade::amount = 0.9f;
    PlayerMgr::Update(Sys_Inputs, nullptr, kFrame);
    EXPECT_EQ(PlayerMgr::GetBaseCamera(), static_cast<BaseCamera*>(PlayerMgr::GetRailCamera()));
    FakeFade::amount = 1.0f;
    PlayerMgr::Update(Sys_Inputs, nullptr, kFrame);
    EXPECT_EQ(PlayerMgr::GetBaseCamera(), static_cast<BaseCamera*>(PlayerMgr::GetAimCamera()));
    ASSERT_EQ(FakeFade::rates.size(), 2u) << testing::PrintToString(FakeFade::rates);
    EXPECT_NEAR(FakeFade::rates[1], -2.5f, 1e-5f) << "fades back in once switched";
  }
}

// Two straight rails 20 m long at height 3 along +x, the street's at z = 0
// and the side street's at z = 10; an offset of 20 m on the street's rail is
// its whole length. The camera target stands at (5, 0, 4).
const char* const kRails = R"(
<archetypes>
  <archetype name="rail">
    <component name="rail" type="railcamera">
      <bool name="isactive" value="1"/>
      <float name="movespeed" value="2400"/>
      <float name="0x69230A24" value="20"/>
    </component>
  </archetype>
</archetypes>
)";

class RailCamScriptTest : public PlayerMgrScriptTest {
 protected:
  void SetUp() override {
    PlayerMgrScriptTest::SetUp();
    ArchetypeMgr::Create();
    ComponentFactoryMgr::Create();
    ComponentContainerMgr::Create();
    ASSERT_EQ(ComponentFactoryMgr::FindFactory(RailCameraComponent::kType), &RailCameraComponentFactory::mFactory);
    ASSERT_GT(ArchetypeMgr::ParseFile(kRails, static_cast<int>(std::strlen(kRails)), "archetyp.at"), 0);
    street_ = railtest::Track({{0, 3, 0}, {10, 3, 0}, {20, 3, 0}});
    side_ = railtest::Track({{0, 3, 10}, {10, 3, 10}, {20, 3, 10}});
    Rail("street_rail", street_);
    Rail("side_rail", side_);
    MakeCameras(Body());
    PlayerMgr::mpPlayerMgr->mvCameraTarget = {5, 0, 4};
    Run("rc = playermgr:railcam()");
    mCamera = PlayerMgr::GetRailCamera();
    ASSERT_NE(mCamera, nullptr);
  }
  void TearDown() override {
    ComponentContainerMgr::Destroy();
    ComponentFactoryMgr::Destroy();
    ArchetypeMgr::Destroy();
    RailCam_ReleaseClass();
    PlayerMgrScriptTest::TearDown();
  }
  static void Rail(const char* name, const std::vector<u8>& track) {
    const Mtx_t at = animtest::IdentityMtx();
    ASSERT_NE(ComponentContainerMgr::CreateContainer(&at, Id("rail"), 1, Id(name), 0, nullptr), nullptr);
    RailCameraComponent_Find(Id(name))->SetRail(reinterpret_cast<const AnimTrack*>(track.data()), track.size());
  }

  std::vector<u8> street_, side_;
  CameraRail* mCamera = nullptr;
};

void ExpectAt(const V_t& v, V_t want) {
  EXPECT_NEAR(v.x, want.x, 1e-3f);
  EXPECT_NEAR(v.y, want.y, 1e-3f);
  EXPECT_NEAR(v.z, want.z, 1e-3f);
}

TEST_F(RailCamScriptTest, GoalsGoWhereTheRailsPutThemForTheTarget) {
  struct Case {
    const char* call;
    bool lookAt;
    V_t goal;
  };
  const Case cases[] = {
      {"rc:setclosest('street_rail')", false, {5, 3, 0}},
      {"rc:setclosestoffset('street_rail', 5)", false, {10, 3, 0}},
      {"rc:setclosestoffset('street_rail', 100)", false, {20, 3, 0}},
      {"rc:settotime('street_rail', 0.75)", false, {15, 3, 0}},
      {"rc:setcrossblend('street_rail', 'side_rail')", false, {5, 3, 4}},
      {"rc:setcrossblend('street_rail', 'side_rail', 3)", false, {5, 3, 7}},
      {"rc:setcrossblend('street_rail', 'side_rail', 50)", false, {5, 3, 10}},
      {"rc:setcrossblend('street_rail', 'side_rail', -50)", false, {5, 3, 0}},
      {"rc:lookat_setclosest('side_rail')", true, {5, 3, 10}},
      {"rc:lookat_settotime('street_rail', 0.25)", true, {5, 3, 0}},
      {"rc:lookat_setcrossblend('street_rail', 'side_rail', 1)", true, {5, 3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    mCamera->mbLookAtHeld = 0;
    Run(c.call);
    ExpectAt(c.lookAt ? mCamera->mvGoalLookAt : mCamera->mvGoalEye, c.goal);
    EXPECT_EQ(mCamera->mbLookAtHeld, c.lookAt ? 1 : 0) << "a look-at goal is held";
  }
  EXPECT_NEAR(Number("return rc:getclosesttime('street_rail')"), 0.25f, 1e-4f);
  Run("rc:lookat_reset()");
  EXPECT_EQ(mCamera->mbLookAtHeld, 0);
  Run("rc:setblend(2) rc:lookat_offset(1.5) rc:setfwdoffset(3) rc:suppressblending()");
  EXPECT_EQ(mCamera->mfBlendTime, 2.0f);
  EXPECT_EQ(mCamera->mfLookAtHeight, 1.5f);
  EXPECT_EQ(mCamera->mfForwardOffset, 3.0f);
  EXPECT_EQ(mCamera->mnSnapFrames, 1);
}

// A rail no object carries leaves the goals where they are; arguments of the
// wrong kind are reported and change nothing.
TEST_F(RailCamScriptTest, AnUnknownRailOrABadArgumentLeavesTheGoals) {
  Run("rc:setclosest('street_rail')");
  const float blend = mCamera->mfBlendTime;
  Run("rc:setclosest('nowhere') rc:settotime('nowhere', 1) rc:setcrossblend('street_rail', 'nowhere')");
  ExpectAt(mCamera->mvGoalEye, {5, 3, 0});
  EXPECT_EQ(Run("return rc:getclosesttime('nowhere')").type, VM::TYPE_NIL);
  for (const char* bad : {"rc:setclosest(5)", "rc:settotime('street_rail')", "rc:setcrossblend('street_rail')",
                          "rc:setblend('slow')"}) {
    SCOPED_TRACE(bad);
    const int errors = VM::GetErrorCount();
    RunExpectingError(bad);
    EXPECT_EQ(VM::GetErrorCount(), errors + 1);
  }
  ExpectAt(mCamera->mvGoalEye, {5, 3, 0});
  EXPECT_EQ(mCamera->mfBlendTime, blend);
}

}  // namespace
}  // namespace playertest
