// The air, jump and land states on a bare person whose body is a ballistic
// point: jump, double jump and jump to a destination against traces worked
// out by hand, the landing kinds, the fall moves and the air safety.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "character/locomotion.h"
#include "character/personaiservices.h"
#include "character/personsim.h"
#include "tests/character/person_fixture.h"

namespace persontest {
namespace {

constexpr f32 kDt = 1.0f / 60.0f;
constexpr int kMoveJump = 13, kMoveJumpFwd = 14, kMoveJumpDouble = 15;
constexpr int kMoveFall = 16, kMoveFallFar = 17, kMoveFallVeryFar = 18;
constexpr int kMoveLand = 19, kMoveLandWalk = 20, kMoveLandRun = 21, kMoveLandHard = 22, kMoveLandVeryHard = 23;

// A point under gravity g above a floor at y = 0: each step adds the pending
// velocity change, then v.y -= g dt, then the position moves by v dt.
// Steering and the physical switches are recorded, nothing more.
class BallisticLoco final : public LocoMotion {
 public:
  explicit BallisticLoco(f32 g) : mG(g) {}
  void Step(f32 dt) {
    mVel = {mVel.x + mChange.x, mVel.y + mChange.y, mVel.z + mChange.z};
    mChange = {};
    if (!mStuck) mVel.y -= mG * dt;
    mPos = {mPos.x + mVel.x * dt, mPos.y + mVel.y * dt, mPos.z + mVel.z * dt};
    mHitGround = mPos.y <= 0.0f;
  }
  int GetMotionType() override { return kMotionPhysics; }
  void InitPhysical(int) override {}
  void SetPhysicalInternal(int on) override { mPhysical = on; }
  void ForcePhysicalInternal(int) override {}
  void ProcessPhysicalStateChange() override {}
  hkpRigidBody* GetRigidBody() override { return nullptr; }
  hkpShapePhantom* GetPhantomShape() override { return nullptr; }
  int SetCrouch(int) override { return 0; }
  V_t* GetDirection() override { return &mVel; }
  void SetPosition(V_t* pos) override { mPos = *pos; }
  V_t* GetVelocity() override { return &mVel; }
  void SetVelocity(V_t* vel) override {
    mVel = *vel;
    mSetVelocities.push_back(*vel);
  }
  void SetVelChange(V_t* change) override { mChange = *change; }
  void ClearVelocity() override { mVel = {}; }
  void IncrVelocity(const V_t* add) override { mVel = {mVel.x + add->x, mVel.y + add->y, mVel.z + add->z}; }
  void IncrVelChange(const V_t* add) override {
    mChange = {mChange.x + add->x, mChange.y + add->y, mChange.z + add->z};
  }
  void CalcIdleAcc() override {}
  void CalcClimbIdleAcc() override {}
  void CalcMoveAcc(const V_t* move) override { mLastMove = *move; ++mMoveCalls; }
  void CalcAirAcc(const V_t* wanted) override { mSteered = wanted != nullptr; }
  void UpdateMotion(float) override {}
  void CalcNewPosition(float dt) override { Step(dt); }
  int IsInAir(float, float) override { return mPos.y > 0.0f ? 1 : 0; }
  int IsHitGround() override { return mHitGround ? 1 : 0; }
  void CheckSupport(float) override {}
  void Beam(V_t* pos) override { mPos = *pos; }
  void Freeze() override {}
  int SwapPhantomShape(hkpShape*, const hkVector4&) override { return 0; }
  void RotatePhantomShape(const hkRotation&, const hkVector4&) override {}
  void SetSplineCorrection(int on) override { mSplineCorrection = on; }
  void RenderShape() override {}
  void RenderDebug(float, float, float, float) override {}

  f32 mG;
  V_t mPos{};
  V_t mVel{};
  V_t mChange{};
  bool mHitGround = false;
  bool mStuck = false;  // hangs on something: no gravity
  int mPhysical = -1;
  bool mSteered = false;
  V_t mLastMove{};
  int mMoveCalls = 0;
  int mSplineCorrection = 0;
  std::vector<V_t> mSetVelocities;
};

struct Heard {
  std::vector<u32> lines;
  std::vector<const V_t*> speakers;  // who started each line
  std::vector<const V_t*> stopped;   // whose line was stopped
  std::vector<f32> rumbles;
};
Heard gHeard;

const PersonAiServices kRecordingAi{
    [](const V_t* speaker, TalmyrObject*, VM::VMObject*, u32 line, VM::VMObject*, bool) {
      gHeard.lines.push_back(line);
      gHeard.speakers.push_back(speaker);
    },
    [](const V_t* speaker) { gHeard.stopped.push_back(speaker); }, nullptr, nullptr, nullptr, nullptr};

class PersonAirTest : public PersonTest {
 protected:
  void SetUp() override {
    PersonTest::SetUp();
    gHeard = {};
    mDesc.jumpspeed = 5.0f;
    mDesc.doublejumpspeed = 4.0f;
    mDesc.airExtraGravity = 0.0f;
    mDesc.speedMax = 4.0f;
    mDesc.runfwdthreshold = 0.6f;
    mDesc.hardspeed = 10.0f;
    mDesc.veryhardspeed = 15.0f;
    mDesc.veryhardtime = 0.5f;
    mDesc.veryharddamage = 0.25f;
    mDesc.fallfarspeed = 6.0f;
    mDesc.fallveryfarspeed = 12.0f;
    mLoco = new BallisticLoco(9.8f);
    mPerson->mpLocoMotion = mLoco;
    mPerson->mnState = kPsIdle;
    PersonSim_SetAiServices(&kRecordingAi);
    PersonSim_SetRumbleHook([](PlayerInput*, float length, float) { gHeard.rumbles.push_back(length); });
  }
  void TearDown() override {
    PersonSim_SetAiServices(nullptr);
    PersonSim_SetRumbleHook(nullptr);
    mPerson->mpLocoMotion = nullptr;
    delete mLoco;
    PersonTest::TearDown();
  }

  // One frame as the update orders it: the body's motion into the person,
  // the state function, a requested switch, then the integration.
  void Frame() {
    mPerson->mvPos = mLoco->mPos;
    mPerson->mvVel = mLoco->mVel;
    mPerson->mfLastDt = kDt;
    mPerson->mnNextState = -1;
    switch (mPerson->mnState) {
      case kPsAir:
        mPerson->StateAir();
        break;
      case kPsJump:
        mPerson->StateJump();
        break;
      case kPsLand:
        mPerson->StateLand();
        break;
      default:
        break;
    }
    if (mPerson->mnNextState >= 0) mPerson->SwitchState(mPerson->mnNextState);
    mLoco->Step(kDt);
  }
  // Frames until the state changes (at most limit); the frame number it
  // changed in, 0 when it did not.
  int FramesUntilLeaving(int state, int limit, const std::vector<int>& requestDoubleAt = {}) {
    for (int frame = 1; frame <= limit; ++frame) {
      for (int at : requestDoubleAt) {
        if (at == frame) mPerson->DoJump();
      }
      Frame();
      if (mPerson->mnState != state) return frame;
    }
    return 0;
  }

  BallisticLoco* mLoco = nullptr;
};

// jumpspeed 5, g 9.8: the flight takes 2 x 5 / 9.8 = 1.0204 s. With the
// point's steps v_n = 5 - 9.8 n / 60 the height first falls after step 31
// (seen by the state in frame 32), and the point is at or below the floor
// after step 61 (since 61.22 > 600 / 9.8 - 1), so frame 62 lands it with the
// lowest speed seen, v_61 = -4.9633: a soft landing, standing.
TEST_F(PersonAirTest, AJumpRisesFallsAndLandsOnTheHandComputedFrames) {
  ASSERT_EQ(mPerson->DoJump(), 1);
  EXPECT_EQ(mPerson->mnState, kPsJump);
  EXPECT_EQ(mLoco->mPhysical, 1);
  EXPECT_NEAR(mPerson->mfJumpDuration, 1.020408f, 1e-5f);
  EXPECT_EQ(mPerson->mnAnimMove, kMoveJump);
  EXPECT_NE(mPerson->mnFlags & kPsfStandingJump, 0u);

  int apexFrame = 0;
  int landFrame = 0;
  for (int frame = 1; frame <= 80 && landFrame == 0; ++frame) {
    const int phase = mPerson->mnJumpPhase;
    Frame();
    if (phase == 0 && mPerson->mnJumpPhase == 1) apexFrame = frame;
    if (mPerson->mnState == kPsLand) landFrame = frame;
    if (frame == 1) {
      EXPECT_NEAR(mLoco->mVel.y, 5.0f - 9.8f / 60.0f, 1e-5f) << "launched at jumpspeed";
    }
  }
  EXPECT_EQ(apexFrame, 32);
  EXPECT_EQ(landFrame, 62);
  EXPECT_EQ(mPerson->mnAnimMove, kMoveLand);
  EXPECT_FLOAT_EQ(mPerson->mfMinVelY, 0.0f) << "cleared by the landing";
  EXPECT_NEAR(mLoco->mSetVelocities.back().y, 0.0f, 1e-6f) << "the landing keeps no speed into the ground";
}

// The ground's vertical speed is added to the launch, and a running jump
// plays "jumpfwd" and steers with the move.
TEST_F(PersonAirTest, ARunningJumpOffARisingFloor) {
  mPerson->mvMoveDir = {3.0f, 0.0f, 0.0f};
  mPerson->mvGroundVel = {0.0f, 1.5f, 0.0f};
  mLoco->mVel = {3.0f, 1.5f, 0.0f};
  mPerson->DoJump();
  EXPECT_EQ(mPerson->mnAnimMove, kMoveJumpFwd);
  EXPECT_EQ(mPerson->mnFlags & kPsfStandingJump, 0u);
  Frame();
  EXPECT_TRUE(mLoco->mSteered);
  EXPECT_NEAR(mLoco->mVel.y, 6.5f - 9.8f / 60.0f, 1e-5f);
}

// The double jump fires only between 30 % and 70 % of the flight: pressed at
// 20 % (frame 13) it waits for frame 19, the first with t / T > 0.3
// (19 / 60 / 1.0204 = 0.31); there the speed becomes doublejumpspeed and the
// flight 2 x 4 / 9.8 + sqrt((25 / 19.6) / 9.8) = 1.177096 s from then.
// Pressed after 70 % (frame 44) it never fires.
TEST_F(PersonAirTest, TheDoubleJumpWaitsForTheMiddleOfTheFlight) {
  mPerson->DoJump();
  mPerson->mnState = kPsJump;
  int fired = 0;
  for (int frame = 1; frame <= 40 && fired == 0; ++frame) {
    if (frame == 13) {
      ASSERT_EQ(mPerson->DoJump(), 1);
    }
    Frame();
    if (mPerson->mbDoubleJumped != 0) fired = frame;
  }
  EXPECT_EQ(fired, 19);
  EXPECT_EQ(mPerson->mnAnimMove, kMoveJumpDouble);
  EXPECT_NEAR(mPerson->mfJumpDuration, 1.177096f, 1e-5f);
  EXPECT_NEAR(mLoco->mVel.y, 4.0f - 9.8f / 60.0f, 1e-5f);

  // A second jump from the start, asked for late.
  mLoco->mPos = {};
  mLoco->mVel = {};
  mPerson->SwitchState(kPsIdle);
  mPerson->DoJump();
  EXPECT_EQ(mPerson->mbDoubleJumpRequest, 0) << "a new jump clears an old request";
  const int left = FramesUntilLeaving(kPsJump, 80, {44});
  EXPECT_EQ(left, 62) << "the late request changed nothing";
  EXPECT_EQ(mPerson->mbDoubleJumped, 0);
}

// To (4, -2, 0) with a rise of 1, g = 9.81: u = sqrt(2 g) = 4.429447, the
// flight (u + sqrt(u^2 + 4 g)) / g = 1.233585 s, the horizontal speed
// 4 / 1.233585 = 3.242582; the closed-form arc then ends at the destination.
// Straight up to (0, 3, 0) with a rise of 4: u = 8.858894, the flight
// (u + sqrt(|u^2 - 6 g|)) / g = 1.354571 s, and no horizontal speed.
// A rise of -1 rises by nothing: to (3, -2, 0), u = 0, the flight
// sqrt(4 g) / g = 0.638551 s, the horizontal speed 3 / 0.638551 = 4.698137.
TEST_F(PersonAirTest, JumpsToADestinationFollowTheHandComputedArc) {
  struct Case {
    V_t dest;
    f32 height;
    f32 u, duration, vx;
  };
  for (const Case& c : {Case{{4, -2, 0}, 1.0f, 4.429447f, 1.233585f, 3.242582f},
                        Case{{0, 3, 0}, 4.0f, 8.858894f, 1.354571f, 0.0f},
                        Case{{3, -2, 0}, -1.0f, 0.0f, 0.638551f, 4.698137f}}) {
    mLoco->mSetVelocities.clear();
    mPerson->mnState = kPsIdle;
    mPerson->mvPos = {};
    mPerson->mnFlags |= kPsfTurnToAngle;
    ASSERT_EQ(mPerson->DoJumpToDest(&c.dest, c.height, 0), 1);
    EXPECT_EQ(mLoco->mPhysical, 0);
    EXPECT_NEAR(mPerson->mfJumpDuration, c.duration, 1e-5f);
    ASSERT_EQ(mLoco->mSetVelocities.size(), 1u);
    const V_t v = mLoco->mSetVelocities[0];
    EXPECT_NEAR(v.y, c.u, 1e-5f);
    EXPECT_NEAR(v.x, c.vx, 1e-5f);
    EXPECT_EQ(v.z, 0.0f);
    const f32 t = mPerson->mfJumpDuration;
    EXPECT_NEAR(v.x * t, c.dest.x, 1e-4f);
    EXPECT_NEAR(v.y * t - 0.5f * 9.81f * t * t, c.dest.y, 1e-4f);
    // Leaving the jump ends the destination request and gives the spline
    // locomotion its correction back.
    mPerson->SwitchState(kPsIdle);
    EXPECT_EQ(mPerson->mnJumpKind, 0);
    EXPECT_EQ(mLoco->mSplineCorrection, 1);
  }
}

// With an extra gravity of 9.81 or more nothing brings the body down: the
// flight has no time, so the jump is refused and the person stays as it was.
TEST_F(PersonAirTest, AJumpToADestinationWithoutGravityIsRefused) {
  for (const f32 extra : {9.81f, 12.0f}) {
    mDesc.airExtraGravity = extra;
    mPerson->mnState = kPsIdle;
    const V_t dest{4, 0, 0};
    EXPECT_EQ(mPerson->DoJumpToDest(&dest, 1.0f, 0), 0) << extra;
    EXPECT_EQ(mPerson->mnState, kPsIdle);
    EXPECT_TRUE(mLoco->mSetVelocities.empty());
  }
}

TEST_F(PersonAirTest, LandingKindsByTheLowestFallSpeed) {
  struct Case {
    f32 minVelY;
    f32 move;  // stick length
    int anim;
    f32 lock;
    bool damaged;
  };
  const Case cases[] = {
      {-15.0f, 0.0f, kMoveLandVeryHard, 0.5f, true},  // exactly -veryhardspeed is very hard
      {-20.0f, 3.0f, kMoveLandVeryHard, 0.5f, true},
      {-10.0f, 0.0f, kMoveLandHard, 0.0f, false},  // exactly -hardspeed is hard
      {-14.9f, 3.0f, kMoveLandRun, 0.0f, false},   // 3 / 4 > 0.6
      {-12.0f, 2.0f, kMoveLandWalk, 0.0f, false},  // 2 / 4 <= 0.6
      {-9.99f, 0.0f, kMoveLand, 0.0f, false},
      {-2.0f, 3.0f, kMoveLandRun, 0.0f, false},
      {-2.0f, 0.5f, kMoveLandWalk, 0.0f, false},
  };
  auto* input = reinterpret_cast<PlayerInput*>(&gHeard);  // only tested against null
  for (const Case& c : cases) {
    mPerson->mfHealth = 1.0f;
    gHeard.rumbles.clear();
    mPerson->mnState = kPsAir;
    mPerson->mpInput = input;
    mPerson->mfMinVelY = c.minVelY;
    mPerson->mvMoveDir = {c.move, 0, 0};
    mPerson->SwitchState(kPsLand);
    EXPECT_EQ(mPerson->mnAnimMove, c.anim) << c.minVelY << " " << c.move;
    EXPECT_FLOAT_EQ(mPerson->mfLandLockTime, c.lock) << c.minVelY;
    EXPECT_FLOAT_EQ(mPerson->mfHealth, c.damaged ? 0.75f : 1.0f) << c.minVelY;
    EXPECT_EQ(gHeard.rumbles.size(), c.damaged ? 1u : 0u) << c.minVelY;
  }
  mPerson->mpInput = nullptr;
}

// A very hard landing holds a standing person still until its lock time has
// run out, but a pushed stick runs at once.
TEST_F(PersonAirTest, AVeryHardLandingHoldsUntilTheStickMoves) {
  mPerson->mfMinVelY = -16.0f;
  mPerson->SwitchState(kPsLand);
  mPerson->mfLastDt = 0.2f;
  mPerson->StateLand();
  EXPECT_EQ(mPerson->mnNextState, -1);
  EXPECT_EQ(mLoco->mMoveCalls, 1);
  EXPECT_EQ(mLoco->mLastMove.x, 0.0f);
  mPerson->mvMoveDir = {1.0f, 0, 0};
  mPerson->StateLand();
  EXPECT_EQ(mPerson->mnNextState, kPsRun) << "lock time left: " << mPerson->mfLandLockTime;
  mPerson->mvMoveDir = {};
  mPerson->mnNextState = -1;
  mPerson->StateLand();
  EXPECT_EQ(mPerson->mnNextState, kPsIdle);
  EXPECT_FLOAT_EQ(mPerson->mfHealth, 0.75f);
}

TEST_F(PersonAirTest, FallMovesByVerticalSpeedAndOneFallLinePerFall) {
  mDesc.votagfall = 0xFA11u;
  mLoco->mPos = {0, 50, 0};
  mPerson->SwitchState(kPsAir);
  EXPECT_EQ(mPerson->mnAnimMove, kMoveFall);
  struct Case {
    f32 vy;
    int move;
  };
  for (const Case& c : {Case{-1.0f, kMoveFall}, Case{-6.5f, kMoveFallFar}, Case{-12.5f, kMoveFallVeryFar},
                        Case{-20.0f, kMoveFallVeryFar}}) {
    mLoco->mVel = {0, c.vy, 0};
    mLoco->mPos = {0, 50, 0};
    Frame();
    EXPECT_EQ(mPerson->mnAnimMove, c.move) << c.vy;
  }
  EXPECT_EQ(gHeard.lines, std::vector<u32>{0xFA11u});
  EXPECT_FLOAT_EQ(mPerson->mfMinVelY, -20.0f);

  // A muted person says nothing but counts the line as said.
  gHeard.lines.clear();
  mPerson->mnFlags |= kPsfDontPlayVO;
  mPerson->SwitchState(kPsAir);
  mLoco->mVel = {0, -13.0f, 0};
  Frame();
  EXPECT_TRUE(gHeard.lines.empty());
  EXPECT_EQ(mPerson->mbFallVOPlayed, 1);
}

// The voice-over manager knows a speaker by its position's address: the stop
// must name the same speaker as the line it ends, and a muted person's line
// (one started before the mute) can still be stopped.
TEST_F(PersonAirTest, AVoiceLineIsStoppedForTheSpeakerThatStartedIt) {
  mPerson->PlayVO(0x11u);
  mPerson->mnFlags |= kPsfDontPlayVO;
  mPerson->StopVO();
  ASSERT_EQ(gHeard.speakers.size(), 1u);
  EXPECT_EQ(gHeard.stopped, std::vector<const V_t*>{gHeard.speakers[0]});
  // Without the AI's voice-over manager nothing is stopped, and nothing breaks.
  PersonSim_SetAiServices(nullptr);
  mPerson->StopVO();
  EXPECT_EQ(gHeard.stopped.size(), 1u);
}

// A body hanging at a ledge (no vertical speed) is pushed down with -5 from
// its second frame (past 0.03 s) and stood up after 3 s with the air safety
// set; the hovering rule is kept out by the height.
TEST_F(PersonAirTest, ABodyHangingInTheAirIsPushedThenStoodUp) {
  mLoco->mPos = {0, 5, 0};
  mLoco->mStuck = true;
  mPerson->mfGroundY = 0.0f;
  mPerson->SwitchState(kPsAir);
  Frame();
  EXPECT_EQ(mPerson->mvVel.y, 0.0f);
  Frame();
  EXPECT_EQ(mPerson->mvVel.y, -5.0f);
  mLoco->mVel = {};
  const int stood = FramesUntilLeaving(kPsAir, 400);
  // 180 frames make 3 s up to rounding; the rule needs more than 3 s.
  EXPECT_GE(stood + 2, 180);
  EXPECT_LE(stood + 2, 181);
  EXPECT_EQ(mPerson->mnState, kPsIdle);
  EXPECT_NE(mPerson->mnFlags & kPsfAirSafety, 0u);
  EXPECT_EQ(mPerson->IsInAir(), 0) << "never in the air while the safety is set";

  // The next jump clears the safety.
  mPerson->DoJump();
  EXPECT_EQ(mPerson->mnFlags & kPsfAirSafety, 0u);
}

// Hovering within 0.1 of the ground for more than a second lands, whatever
// the locomotion says.
TEST_F(PersonAirTest, HoveringJustAboveTheGroundLands) {
  mLoco->mStuck = true;
  mPerson->mfGroundY = 1.0f;
  mLoco->mPos = {0, 1.05f, 0};
  mPerson->SwitchState(kPsAir);
  int landed = 0;
  for (int frame = 1; frame <= 100 && landed == 0; ++frame) {
    mLoco->mVel = {0, -1.0f, 0};  // outside the hanging band
    mLoco->mPos = {0, 1.05f, 0};
    Frame();
    if (mPerson->mnState == kPsLand) landed = frame;
  }
  EXPECT_GE(landed, 60);
  EXPECT_LE(landed, 61);
}

}  // namespace
}  // namespace persontest
