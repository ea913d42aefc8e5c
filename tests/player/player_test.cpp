// A player in the person test level, steered by a recorded remote: its
// records, the stick relative to the camera (and through a camera cut), the
// turn before the first step, walking, running and the run ability, jumps by
// ability, the random idle, and input applied in the frame it is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "entity/persistentstore.h"
#include "character/personmath.h"
#include "host/bigendian.h"
#include "tests/entity/teststores.h"
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

using personmath::kPi;

float Heading(const V_t& v) { return std::atan2(v.z, v.x); }
float HorizontalLength(const V_t& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

using PlayerTest = PlayerWorldTest;

TEST_F(PlayerTest, ANewGameHasOnlyTheAttackAndAnEmptyJournal) {
  const TestStores stores;
  MakePlayer("-\n");
  for (int a = 0; a < Player::kNumAbilities; ++a) EXPECT_EQ(mPlayer->HasAbility(a), a == Player::kAbilityAttack) << a;
  EXPECT_EQ(mPlayer->mnAttackNodes, 0) << "the descriptor names no start attacks";
  EXPECT_EQ(mPlayer->mfMaxHealth, 1.0f);
  EXPECT_EQ(mPlayer->mnJournal, 0);
  EXPECT_EQ(mPlayer->maJournal[0].objective, 0u);
  EXPECT_EQ(mPlayer->mnMode, Player::kModeNormal);
  EXPECT_EQ(mPlayer->mnState, -1);
  // The body is the player's: named "player", no strafing, turning smoothly.
  EXPECT_EQ(Body().mnName, Player::kNameId);
  EXPECT_EQ(Body().mpOwner, mPlayer);
  EXPECT_EQ(Body().mnFlags & (kPsfStrafe | kPsfAllowTurningAnims), 0u);
  EXPECT_NE(Body().mnFlags & kPsfSmoothTurn, 0u);
}

TEST_F(PlayerTest, RecordsKeepAbilitiesUnlocksHealthAndTheJournal) {
  const TestStores stores;
  // A game record saved before: its bytes 2-5 and 20-23 are not the player's.
  u8* old = static_cast<u8*>(Persistence_GameStore()->Save(Player::kNameId, Player::kGameRecordSize, nullptr));
  ASSERT_NE(old, nullptr);
  std::memset(old, 0, Player::kGameRecordSize);
  old[2] = 0xAB;
  old[23] = 0xCD;
  host::WriteBig<u32>(old + 12, 0xFFFFFu & ~(1u << 3));  // node 3 locked
  old[6 + Player::kAbilityRun - 2] = 1;
  host::WriteBig<f32>(old + 16, 1.5f);
  MakePlayer("-\n");
  EXPECT_TRUE(mPlayer->HasAbility(Player::kAbilityRun));
  EXPECT_FALSE(mPlayer->HasAbility(Player::kAbilityAttack)) << "a saved record holds every ability";
  EXPECT_EQ(mPlayer->maAttackNodes[3].unlocked, 0);
  EXPECT_EQ(mPlayer->maAttackNodes[4].unlocked, 1);
  EXPECT_EQ(mPlayer->mfMaxHealth, 1.5f);
  EXPECT_EQ(Body().mfMaxHealth, 1.5f);

  mPlayer->SetAbility(Player::kAbilityDoubleJump, true);
  EXPECT_TRUE(mPlayer->HasAbility(Player::kAbilityJump)) << "the double jump brings the jump";
  mPlayer->maAttackNodes[4].unlocked = 0;
  mPlayer->maJournal[2] = {0x11u, 0x22u};
  mPlayer->mnJournal = 3;
  mPlayer->UpdateGameState();
  delete mPlayer;
  mPlayer = nullptr;

  const u8* game = static_cast<const u8*>(Persistence_GameStore()->Load(Player::kNameId, nullptr));
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game[0], 1);
  EXPECT_EQ(game[1], 1);
  EXPECT_EQ(game[2], 0xAB);
  EXPECT_EQ(game[23], 0xCD);
  EXPECT_EQ(host::ReadBig<u32>(game + 12), 0xFFFFFu & ~(1u << 3) & ~(1u << 4));

  Mtx_t start = animtest::IdentityMtx();
  Player again(start, static_cast<int>(IdOf("player")), 1, 0, 0);
  EXPECT_TRUE(again.HasAbility(Player::kAbilityDoubleJump));
  EXPECT_EQ(again.maAttackNodes[4].unlocked, 0);
  EXPECT_EQ(again.maJournal[2].objective, 0x11u);
  EXPECT_EQ(again.maJournal[2].description, 0x22u);
  EXPECT_EQ(again.mnJournal, 0) << "the count is not saved";
}

TEST_F(PlayerTest, ANewGameRecordStartsCleared) {
  const TestStores stores;
  MakePlayer("-\n");
  mPlayer->UpdateGameState();
  const u8* game = static_cast<const u8*>(Persistence_GameStore()->Load(Player::kNameId, nullptr));
  ASSERT_NE(game, nullptr);
  for (int i : {2, 3, 4, 5, 20, 21, 22, 23}) EXPECT_EQ(game[i], 0) << i;
  EXPECT_EQ(host::ReadBig<u32>(game + 12), 0u) << "no attack nodes: every unlock bit is cleared";
  EXPECT_EQ(game[6 + Player::kAbilityAttack - 2], 1);
}

// The camera looks along +z from above the level (its x axis is -x); the
// stick's direction in the picture becomes the move on the ground.
TEST_F(PlayerTest, TheStickMovesRelativeToTheCamera) {
  MakePlayer("-\n");
  PlayerInput& in = *PlayerInputMgr::GetPlayerInput(Sys_Inputs);
  mPlayer->Update(Sys_Inputs, kFrame);
  const struct {
    V_t look;
    float stickAngle;
    V_t expected;
  } cases[] = {
      {{0, 0, 1}, kPi / 2, {0, 0, 1}},       // up: away from the camera
      {{0, 0, 1}, 0, {-1, 0, 0}},            // right: the camera's x axis
      {{0, -0.5f, 1}, kPi / 2, {0, 0, 1}},   // looking down a little: still along the ground
      {{1, 0, 0}, kPi, {0, 0, -1}},          // left of a camera looking along +x
      {{0.05f, -1, 0}, kPi / 2, {1, 0, 0}},  // looking straight down: up on the stick is the camera's -y
  };
  for (const auto& c : cases) {
    CameraLooking(c.look, {0, 5, 0});
    mPlayer->mvPrevCameraForward = {0, 0, 0};
    mPlayer->mnCameraBasisHold = 0;
    in.mfStickAngle = c.stickAngle;
    in.mfStickMagnitude = 1.0f;
    mPlayer->SetAbility(Player::kAbilityRun, true);
    mPlayer->mnCameraBasisHold = 0;
    V_t move{};
    mPlayer->AdjustMovementToCameraView(move);
    mPlayer->mnCameraBasisHold = 0;
    mPlayer->AdjustMovementToCameraView(move);
    SCOPED_TRACE(c.stickAngle);
    EXPECT_NEAR(move.x, c.expected.x, 1e-4f);
    EXPECT_NEAR(move.y, c.expected.y, 1e-4f);
    EXPECT_NEAR(move.z, c.expected.z, 1e-4f);
  }
}

// Without the run ability, or on walk-only ground, the stick is held just
// below the run threshold however far it is pushed.
TEST_F(PlayerTest, WithoutTheRunAbilityThePlayerOnlyWalks) {
  MakePlayer("- stick=0,1 *400\n");
  Settle();
  EXPECT_FALSE(mPlayer->HasAbility(Player::kAbilityRun));
  Frames(60);
  const float walkLimit = (0.5f - 0.01f) * 4.0f;  // (runfwdthreshold - 0.01) x max speed
  EXPECT_NEAR(HorizontalLength(Body().mvMoveDir), walkLimit, 1e-3f);
  EXPECT_EQ(Body().mnFlags & kPsfRunSpeed, 0u);

  mPlayer->SetAbility(Player::kAbilityRun, true);
  Frames(2);
  EXPECT_NEAR(HorizontalLength(Body().mvMoveDir), 4.0f, 1e-3f);
  EXPECT_NE(Body().mnFlags & kPsfRunSpeed, 0u);

  Body().mnFlags |= kPsfWalkOnly;
  Frames(2);
  EXPECT_NEAR(HorizontalLength(Body().mvMoveDir), walkLimit, 1e-3f);
}

// The body faces +x; the stick asks for -x (down on the stick, the camera
// looking along -x... here: left with the camera along +z). It turns in place
// first, then walks; a stick pushed along the facing walks at once.
TEST_F(PlayerTest, ThePlayerTurnsBeforeItMoves) {
  MakePlayer("- *30\n- stick=1,0 *120\n");  // right on the stick: -x in the world
  Settle();
  int still = 0;
  for (int i = 0; i < 120 && mPlayer->mbMoving == 0; ++i) {
    Frames(1);
    EXPECT_EQ(HorizontalLength(Body().mvMoveDir), 0.0f) << "no step before the turn, frame " << i;
    ++still;
  }
  EXPECT_EQ(mPlayer->mbMoving, 1);
  // The facing closed in on -x at turnspeed until within the 35 degree threshold.
  EXPECT_LT(std::fabs(std::fabs(mPlayer->mfFacingAngle) - kPi), 0.6109f);
  EXPECT_GT(still, 10);
  Frames(30);
  EXPECT_GT(HorizontalLength(Body().mvMoveDir), 0.5f);
  EXPECT_LT(Body().mvPos.x, -0.3f) << "walked toward -x";
}

TEST_F(PlayerTest, WithStrafeThePlayerMovesAtOnce) {
  MakePlayer("- *30\n- stick=1,0 *10\n");
  Settle();
  mPlayer->mbStrafe = 1;
  Frames(1);
  EXPECT_EQ(mPlayer->mbMoving, 1);
  Frames(1);
  EXPECT_GT(HorizontalLength(Body().mvMoveDir), 0.0f);
}

// A camera cut with the stick held: the player keeps walking the same way in
// the world until the stick swings away or is let go.
TEST_F(PlayerTest, ACameraCutKeepsTheWalkingDirection) {
  MakePlayer("- *30\n- stick=0,1 *120\n- *10\n- stick=0,1 *30\n");
  mPlayer->SetAbility(Player::kAbilityRun, true);
  Settle();
  Frames(60);
  const float before = Heading(Body().mvMoveDir);
  EXPECT_NEAR(before, kPi / 2, 0.05f);  // up on the stick: +z
  CameraLooking({1, 0, 0}, {0, 3, 0});  // the cut: now up on the stick would be +x
  Frames(60);
  EXPECT_EQ(mPlayer->mnCameraBasisHold, 1);
  EXPECT_NEAR(Heading(Body().mvMoveDir), before, 0.05f);
  Frames(10);  // let go, then up again: the new camera counts
  EXPECT_EQ(mPlayer->mnCameraBasisHold, 0);
  Frames(20);
  EXPECT_NEAR(Heading(mPlayer->mvLastMove), 0.0f, 0.05f);
}

TEST_F(PlayerTest, JumpsNeedTheirAbilities) {
  MakePlayer("- *40\na\n- *5\na\n- *5\na\n- *5\na\n- *60\n");
  Settle(40);
  ASSERT_EQ(Body().mnState, kPsIdle);
  Frames(1);
  EXPECT_EQ(Body().mnState, kPsIdle) << "no jump without the ability";
  Frames(5);
  mPlayer->SetAbility(Player::kAbilityJump, true);
  Frames(1);
  EXPECT_EQ(Body().mnState, kPsJump);
  Frames(5);
  ASSERT_EQ(Body().mnState, kPsJump);
  Frames(1);
  EXPECT_EQ(Body().mbDoubleJumped, 0) << "no second jump without its ability";
  Frames(5);
  mPlayer->SetAbility(Player::kAbilityDoubleJump, true);
  ASSERT_TRUE(Body().mnState == kPsJump || Body().mnState == kPsAir);
  Frames(1);
  EXPECT_TRUE(Body().mbDoubleJumped != 0 || Body().mbDoubleJumpRequest != 0);
}

// The press is read and acted on in the same frame: the frame of the press is
// the first frame in the jump state.
TEST_F(PlayerTest, APressChangesThePlayerInItsOwnFrame) {
  MakePlayer("- *40\na\n- *30\n");
  mPlayer->SetAbility(Player::kAbilityJump, true);
  Settle(40);
  ASSERT_EQ(Body().mnState, kPsIdle);
  Frames(1);
  EXPECT_EQ(PlayerInputMgr::GetPlayerInput(Sys_Inputs)->mbJumpPressed, 1);
  EXPECT_EQ(Body().mnState, kPsJump);
}

// The random idle is the table's "randomidle" animation, played once as a
// user animation after 2 to 3 s; then the body is idle again. A player whose
// movement a script locked fidgets too.
TEST_F(PlayerTest, AnUntouchedControllerPlaysARandomIdleAlsoWhileLocked) {
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "movement locked" : "free");
    if (locked) {  // a fresh level for the second player
      TearDown();
      SetUp();
    }
    MakePlayer("- *600\n", "<randomidle basetime=\"2\" variance=\"1\"/>");
    mPlayer->mbMovementLocked = locked ? 1 : 0;
    int started = -1;
    int ended = -1;
    for (int frame = 0; frame < 500 && ended < 0; ++frame) {
      Frames(1);
      if (started < 0 && Body().mnState == kPsUserAnim) started = frame;
      if (started >= 0 && Body().mnState == kPsIdle) ended = frame;
    }
    EXPECT_GE(started, 100);
    EXPECT_LT(started, 200);
    EXPECT_GT(ended, started);
    EXPECT_EQ(Body().mnUserAnim, static_cast<int>(IdOf("walker_run")));
    EXPECT_LT(mPlayer->mfIdleTime, 1.7f);
  }
}

TEST_F(PlayerTest, ThePushBoxModeWaitsForTheEndOfThePushAndModeOneHasNoHandler) {
  MakePlayer("- *10\n");
  Settle(5);
  // The push-box mode waits for the end of the body's push (state 20).
  mPlayer->mnMode = Player::kModePushBox;
  mPlayer->mnState = 10;
  Frames(1);
  EXPECT_EQ(mPlayer->mnMode, Player::kModePushBox);
  mPlayer->mnState = 20;  // what the body's end-of-push callback sets
  Frames(1);
  EXPECT_EQ(mPlayer->mnMode, Player::kModeNormal);
  EXPECT_EQ(mPlayer->mpPushBox, nullptr);
  mPlayer->mnMode = 1;  // no handler: left alone
  Frames(1);
  EXPECT_EQ(mPlayer->mnMode, 1);
}

// A racing player is made in the race mode. Pushed forward the speed grows
// by the acceleration up to the run speed, pulled back it falls to the walk
// speed, and at rest it settles at the idle speed, one step either side.
TEST_F(PlayerTest, TheRaceSpeedFollowsTheStickBetweenWalkAndRunAndSettlesAtIdle) {
  MakePlayer("- *30\n- stick=0,1 *120\n- stick=0,-1 *120\n- *60\n",
             "<SplineRace DoSplineRace=\"1\" Acceleration=\"2\" IdleSpeed=\"1\"/>");
  ASSERT_EQ(mPlayer->mnMode, Player::kModeSplineRace);
  EXPECT_NE(Body().mnFlags & kPsfUseAltFacing, 0u) << "the race faces the body by its own angle";
  CameraLooking({1, 0, 0}, {-5, 3, 0});  // behind the body: up on the stick is straight ahead
  const float step = 2.0f * kFrame;
  Frames(30);
  EXPECT_NEAR(mPlayer->mfRaceSpeed, 1.0f, step + 1e-4f);
  EXPECT_EQ(Body().mnFlags & kPsfStickInput, 0u);
  Frames(60);
  EXPECT_NEAR(mPlayer->mfRaceSpeed, 3.0f, step + 1e-4f) << "2 per second for a second";
  EXPECT_NE(Body().mnFlags & kPsfStickInput, 0u);
  Frames(30);
  EXPECT_NEAR(mPlayer->mfRaceSpeed, 4.0f, 1e-4f) << "held at the run speed";
  // The stick's side steers the body round to the stick's direction (+x);
  // there it races straight on at the run speed.
  const V_t from = Body().mvPos;
  Frames(30);
  EXPECT_GT(Body().mvPos.x - from.x, 1.6f) << "4 m/s for half a second, less what the proxy takes to catch up";
  EXPECT_NEAR(Body().mvPos.z - from.z, 0.0f, 0.05f);
  Frames(120);
  EXPECT_NEAR(mPlayer->mfRaceSpeed, 1.5f, 1e-4f) << "pulled back no slower than the walk speed";
  float low = 10;
  float high = 0;
  Frames(30);
  for (int i = 0; i < 30; ++i) {
    Frames(1);
    low = std::min(low, mPlayer->mfRaceSpeed);
    high = std::max(high, mPlayer->mfRaceSpeed);
  }
  EXPECT_LE(high - low, step + 1e-4f);
  EXPECT_NEAR(0.5f * (low + high), 1.0f, step);
  EXPECT_EQ(Body().mnFlags & kPsfStickInput, 0u);
}

TEST_F(PlayerTest, ABeamPutsThePlayerThereFacingTheAngle) {
  MakePlayer("- *10\n");
  Settle(5);
  mPlayer->mnMode = Player::kModeHeld;
  mPlayer->Beam({5, 2, 1}, 1.0f);
  EXPECT_EQ(mPlayer->mnMode, Player::kModeNormal);
  EXPECT_EQ(mPlayer->mnState, 0);
  EXPECT_EQ(mPlayer->mnFacingHold, 1);
  EXPECT_EQ(mPlayer->mfFacingAngle, 1.0f);
  EXPECT_NEAR(Body().mvPos.x, 5.0f, 1e-5f);
  EXPECT_NEAR(Body().mvPos.z, 1.0f, 1e-5f);
  EXPECT_EQ(Body().mnState, kPsIdle);
}

TEST_F(PlayerTest, PromptsStopAtFour) {
  MakePlayer("-\n");
  for (u32 id = 1; id <= 6; ++id) mPlayer->AddPrompt(id);
  EXPECT_EQ(mPlayer->mnPrompts, Player::kMaxPrompts);
  EXPECT_EQ(mPlayer->manPrompts[3], 4u);
}

}  // namespace
}  // namespace playertest
