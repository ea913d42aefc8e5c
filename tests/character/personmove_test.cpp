// The movement calls on a bare person record: how the wanted move is shaped
// (speed factors, digital speeds, run flag, lean), which states refuse it,
// the facing by state, the body and render matrices, jumps and ground data.
#include <gtest/gtest.h>

#include <cmath>

#include "character/personmath.h"
#include "character/personsim.h"
#include "tests/character/person_fixture.h"

namespace persontest {
namespace {

using personmath::kPi;

f32 Length(const V_t& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Each test starts from an idle person facing +x, so a move along +x is forward and one along -x
// is backward.
class PersonMoveTest : public PersonTest {
 protected:
  void SetUp() override {
    PersonTest::SetUp();
    mPerson->mnState = kPsIdle;
    mPerson->mfAngle = 0.0f;  // facing +x
    // The matrix is derived from mfAngle, so it has to be computed again after the angle is set.
    mPerson->CalcPlayerMtx();
  }
};

TEST_F(PersonMoveTest, DigitalSpeedsWalkRunOrStandByDeflection) {
  mDesc.analogmovespd = 0;
  struct Case {
    f32 deflection;
    f32 length;
    bool run;
  };
  // The running case comes first, so the two after it also show that a weaker deflection takes the
  // run flag away again. At 0.4 the length is the walking speed 1.5 and not 0.4 of anything; at
  // 0.05 the person stands.
  for (const Case c : {Case{0.5f, 4.0f, true}, Case{0.4f, 1.5f, false}, Case{0.05f, 0.0f, false}}) {
    const V_t stick{c.deflection, 0, 0};
    EXPECT_EQ(mPerson->SetMoveDirection(&stick), 1);
    EXPECT_NEAR(Length(mPerson->mvMoveDir), c.length, 1e-5f) << c.deflection;
    EXPECT_EQ((mPerson->mnFlags & kPsfRunSpeed) != 0, c.run) << c.deflection;
  }
}

TEST_F(PersonMoveTest, BackwardAtFullDeflectionRunsAtTheBackwardFactor) {
  mPerson->mnFlags &= ~kPsfStrafe;
  const V_t stick{-1, 0, 0};
  ASSERT_EQ(mPerson->SetMoveDirection(&stick), 1);
  // The backward factor 0.5 enters under a square root: 0.7071 * 4 gives about 2.83, not 2.
  EXPECT_NEAR(Length(mPerson->mvMoveDir), std::sqrt(0.5f) * 4.0f, 1e-4f);
  EXPECT_LT(mPerson->mvMoveDir.x, 0.0f);
  EXPECT_NE(mPerson->mnFlags & kPsfRunSpeed, 0u);
  EXPECT_EQ(mPerson->mnMoveMode, 0) << "no strafe classification without kPsfStrafe";
}

// SetMoveDirection classifies the move still stored from the call before. The first sideways call
// therefore counts as forward and leans by -1; the second finds the sideways move, sets mode 2 and
// takes the lean target back to 0.
TEST_F(PersonMoveTest, TheModeLagsOneCallAndStrafesLeanNot) {
  // Sideways: the body's side axis at angle 0 is (0, 0, -1).
  const V_t forward{1, 0, 0}, side{0, 0, -1};
  mPerson->SetMoveDirection(&forward);
  mPerson->SetMoveDirection(&side);
  EXPECT_EQ(mPerson->mnMoveMode, 0) << "classified from the previous, forward move";
  EXPECT_FLOAT_EQ(mPerson->mfLeanTarget, -1.0f);
  mPerson->SetMoveDirection(&side);
  EXPECT_EQ(mPerson->mnMoveMode, 2);
  EXPECT_FLOAT_EQ(mPerson->mfLeanTarget, 0.0f);
  // The sideways factor 0.8 is under a square root too, giving about 3.58.
  EXPECT_NEAR(Length(mPerson->mvMoveDir), std::sqrt(0.8f) * 4.0f, 1e-4f);
}

TEST_F(PersonMoveTest, AZeroMoveInIdleStopsAndClearsTheRunFlag) {
  const V_t full{1, 0, 0}, zero{0, 0, 0};
  // A full move first, so that there is a speed and a run flag for the zero move to clear.
  mPerson->SetMoveDirection(&full);
  ASSERT_NE(mPerson->mnFlags & kPsfRunSpeed, 0u);
  EXPECT_EQ(mPerson->SetMoveDirection(&zero), 1);
  EXPECT_EQ(Length(mPerson->mvMoveDir), 0.0f);
  EXPECT_EQ(mPerson->mnFlags & kPsfRunSpeed, 0u);
  EXPECT_EQ(mPerson->mfLeanTarget, 0.0f);
}

// There are three outcomes for a move of length 0.5. Spawn, dead and cutscene return 0 and leave
// no move, air, jump and run scale it by the running speed 4 to 2.0, and throw and attack keep it
// at 0.5.
TEST_F(PersonMoveTest, StatesRefuseScaleOrKeepTheMove) {
  struct Case {
    int state;
    int result;
    f32 length;  // of a move (0.5, 0, 0)
  };
  for (const Case c : {Case{kPsSpawn, 0, 0.0f}, Case{kPsDead, 0, 0.0f}, Case{kPsCutscene, 0, 0.0f},
                       Case{kPsAir, 1, 2.0f}, Case{kPsJump, 1, 2.0f}, Case{kPsThrow, 1, 0.5f},
                       Case{kPsAttack, 1, 0.5f}, Case{kPsRun, 1, 2.0f}}) {
    mPerson->mnState = c.state;
    // The flag is set anew for each case, so finding it clear afterwards shows that the call
    // cleared it. Running is the one state here that is exempt from that check.
    mPerson->mnFlags |= kPsfRunSpeed;
    const V_t stick{0.5f, 0, 0};
    EXPECT_EQ(mPerson->SetMoveDirection(&stick), c.result) << c.state;
    EXPECT_NEAR(Length(mPerson->mvMoveDir), c.length, 1e-5f) << c.state;
    if (c.state != kPsRun) {
      EXPECT_EQ(mPerson->mnFlags & kPsfRunSpeed, 0u) << c.state;
    }
  }
}

// SetAngle stores the wanted angle in mfAltAngle in all these states, but spawn and stunned do not
// let mfAngle follow. Of these states, idle alone keeps the old facing in mfTurnFromAngle.
TEST_F(PersonMoveTest, TheFacingFollowsSetAngleByState) {
  struct Case {
    int state;
    bool turns;
    bool keepsFrom;
  };
  for (const Case c : {Case{kPsIdle, true, true}, Case{kPsRun, true, false}, Case{kPsDead, true, false},
                       Case{kPsSpawn, false, false}, Case{kPsStunned, false, false}, Case{kPsCutscene, true, false}}) {
    mPerson->mnState = c.state;
    mPerson->mfAngle = 0.25f;
    // A value that the call would not write, so that finding it again proves the field was left
    // alone.
    mPerson->mfTurnFromAngle = -9.0f;
    mPerson->SetAngle(1.0f, 0);
    EXPECT_FLOAT_EQ(mPerson->mfAltAngle, 1.0f) << c.state;
    EXPECT_FLOAT_EQ(mPerson->mfAngle, c.turns ? 1.0f : 0.25f) << c.state;
    EXPECT_FLOAT_EQ(mPerson->mfTurnFromAngle, c.keepsFrom ? 0.25f : -9.0f) << c.state;
  }
  // With the lock even mfAltAngle is not taken: it still holds the 1.0 of the loop's last case.
  mPerson->mnFlags |= kPsfAngleLocked;
  mPerson->SetAngle(2.0f, 0);
  EXPECT_FLOAT_EQ(mPerson->mfAltAngle, 1.0f);
}

TEST_F(PersonMoveTest, GetMovementDirClassifiesAgainstTheFacing) {
  struct Case {
    V_t move;
    int dir;
  };
  // Facing +x, the results are 0 for forward, 1 for backward, 2 for -z and 3 for +z. The small z
  // parts in the first two cases do not tip them over to a side.
  for (const Case c : {Case{{1, 0, 0.2f}, 0}, Case{{-1, 0, 0.1f}, 1}, Case{{0, 0, 1}, 3}, Case{{0, 0, -1}, 2}}) {
    mPerson->mvMoveDir = c.move;
    EXPECT_EQ(mPerson->GetMovementDir(0.7f), c.dir) << c.move.x << "," << c.move.z;
  }
}

TEST_F(PersonMoveTest, MatricesFromTheAngleAndTheLean) {
  mPerson->mfAngle = kPi / 2;  // facing +z
  mPerson->mvPos = V_t{1, 2, 3};
  mPerson->mfLean = 0.0f;
  mPerson->CalcPlayerMtx();
  const Mtx_t& m = mPerson->mMtx;
  EXPECT_NEAR(m.m[0][0], 1.0f, 1e-6f);  // side (sin a, 0, -cos a)
  EXPECT_NEAR(m.m[2][2], 1.0f, 1e-6f);  // forward (cos a, 0, sin a)
  EXPECT_FLOAT_EQ(m.m[3][1], 2.0f);
  EXPECT_FLOAT_EQ(mPerson->mRenderMtx.m[3][1], 2.0f - 0.01f) << "drawn just below the feet";
  EXPECT_FLOAT_EQ(mPerson->mfStartAngle, kPi / 2);

  mPerson->mfLean = 0.5f;  // turns the model about its own vertical axis
  mPerson->CalcPlayerMtx();
  // The lean is used as a sine and not as an angle: 0.5 gives the cosine sqrt(1 - 0.25) = 0.866,
  // where 0.5 radians would give 0.878.
  const f32 c = std::sqrt(0.75f);
  EXPECT_NEAR(mPerson->mRenderMtx.m[2][2], c, 1e-5f);
  EXPECT_NEAR(mPerson->mRenderMtx.m[2][0], -0.5f, 1e-5f);

  mPerson->mnFlags |= kPsfExternalMtx;
  mPerson->mMtx.m[0][1] = 0.5f;  // set from outside; only the position is rewritten
  mPerson->CalcPlayerMtx();
  // A matrix rebuilt from the angle would have 0 here, since the side axis has no y part. The 0.5
  // shows that the outside matrix was kept and passed on to the render matrix.
  EXPECT_EQ(mPerson->mRenderMtx.m[0][1], 0.5f);
}

TEST_F(PersonMoveTest, JumpsByState) {
  struct Case {
    int state;
    int result;
    int stateAfter;
    u8 doubleJump;
  };
  // A jump during a jump is accepted as a request for a double jump and the state stays as it is.
  // In the air without a jump it is refused.
  for (const Case c : {Case{kPsIdle, 1, kPsJump, 0}, Case{kPsRun, 1, kPsJump, 0}, Case{kPsJump, 1, kPsJump, 1},
                       Case{kPsAir, 0, kPsAir, 0}, Case{kPsDead, 0, kPsDead, 0}}) {
    mPerson->mnState = c.state;
    mPerson->mbDoubleJumpRequest = 0;
    // No jump uses 7 here, so a 0 afterwards was written by DoJump. The double jump is left out of
    // that check because it starts no new jump.
    mPerson->mnJumpKind = 7;
    EXPECT_EQ(mPerson->DoJump(), c.result) << c.state;
    EXPECT_EQ(mPerson->mnState, c.stateAfter) << c.state;
    EXPECT_EQ(mPerson->mbDoubleJumpRequest, c.doubleJump) << c.state;
    if (c.stateAfter == kPsJump && c.state != kPsJump) {
      EXPECT_EQ(mPerson->mnJumpKind, 0);
    }
  }
  // A jump to a destination is never refused.
  mPerson->mnState = kPsDead;
  const V_t dest{4, 1, 2};
  EXPECT_EQ(mPerson->DoJumpToDest(&dest, 1.5f, 0), 1);
  EXPECT_EQ(mPerson->mnState, kPsJump);
  // The state that was left is remembered even when it is one that DoJump refuses.
  EXPECT_EQ(mPerson->mnPrevState, kPsDead);
  EXPECT_EQ(mPerson->mnJumpKind, 1);
  EXPECT_FLOAT_EQ(mPerson->mfJumpHeight, 1.5f);
}

TEST_F(PersonMoveTest, GroundDataFromOutsideOnlyForExternalGround) {
  // A unit normal, since 0.64 + 0.36 = 1.
  const V_t tilted{0, 0.8f, 0.6f};
  mPerson->mfGroundY = 5.0f;
  // Without kPsfExternalGround the call changes nothing, so the ground height stays at 5.
  mPerson->SetGroundNormal(&tilted, 1.0f);
  EXPECT_FLOAT_EQ(mPerson->mfGroundY, 5.0f);
  mPerson->mnFlags |= kPsfExternalGround | kPsfGroundSurfaceFlag;
  // A velocity and the surface flag are put in place first, because accepting outside ground data
  // must also drop what was known of the old ground.
  mPerson->mvGroundVel = V_t{1, 0, 0};
  mPerson->SetGroundNormal(&tilted, 1.0f);
  EXPECT_FLOAT_EQ(mPerson->mfGroundY, 1.0f);
  EXPECT_FLOAT_EQ(mPerson->mfPelvisGroundY, 1.0f);
  EXPECT_FLOAT_EQ(mPerson->mvGroundNormal.z, 0.6f);
  EXPECT_EQ(mPerson->mvGroundVel.x, 0.0f);
  EXPECT_EQ(mPerson->mnFlags & kPsfGroundSurfaceFlag, 0u);
}

}  // namespace
}  // namespace persontest
