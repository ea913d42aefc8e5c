// The script class "playermgr" called from Talmyr on the player in the person
// test level: a beam puts the player where the table says, also out of the
// slingshot's aim; the movement lock and the health; the lives, held to their
// byte whether a script adds past it or a save holds more, kept in the game
// record across a new manager.
#include <gtest/gtest.h>

#include <string>

#include "character/personsim.h"
#include "entity/persistentstore.h"
#include "host/bigendian.h"
#include "player/playermgr.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "tests/core/nameid.h"
#include "tests/entity/teststores.h"
#include "tests/player/player_fixture.h"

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

}  // namespace
}  // namespace playertest
