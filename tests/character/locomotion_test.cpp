/*
 * Checks what a PersonSim answers to type queries and holds after a reset, then which locomotion
 * LocoMotion_CreateForPerson picks for a movement mode. For the second part the fixture replaces
 * the registered makers with functions that build a probe and note the call in sLog. The saved
 * makers go back in TearDown, since they are shared by the whole program. Each mode is then judged
 * by the maker counts, the motion type of the result, the person's flags and the text on stderr.
 */
#include "character/locomotion.h"

#include <gtest/gtest.h>

#include <string>

#include "character/personsim.h"
#include "character/splinelocomotion.h"
#include "tests/character/person_fixture.h"

namespace {

using persontest::PathInstance;

TEST(PersonSimTest, IsAPersonToScriptsAndADefaultObject) {
  Mem_InitCoreHeaps();
  PersonSim* person = new PersonSim();
  ASSERT_NE(person, nullptr);
  EXPECT_EQ(person->mbActive, 0);
  EXPECT_TRUE(person->IsTalmyrType(static_cast<int>(0x69F0BC67u)));  // "personsim"
  // A person answers to its own type and to the base object's, so code looking for either finds
  // it.
  EXPECT_TRUE(person->IsTalmyrType(TalmyrObject::kTalmyrTypeId));
  EXPECT_FALSE(person->IsTalmyrType(static_cast<int>(Halvoran::Crc32("player").Value())));
  delete person;
}

TEST(PersonSimTest, CreationPutsAUsedRecordBackToItsStartingValues) {
  Mem_InitCoreHeaps();
  PersonSim* person = new PersonSim();
  ASSERT_NE(person, nullptr);
  // Every bit is set beforehand, so the exact comparison below fails if the reset only adds its
  // starting flags and leaves others standing.
  person->mnFlags = ~u64{0};
  person->mfHealth = 0.25f;
  person->mvGroundNormal = {1, 0, 0};
  person->mnRegenPhase = 3;
  person->mnPelvisBone = 4;
  person->mnDeathCause = 1;
  person->mvPos = {1, 2, 3};
  person->ResetForCreate();
  EXPECT_EQ(person->mnFlags, 0x0400000002400844ull);
  EXPECT_EQ(person->mfHealth, 1.0f);
  EXPECT_EQ(person->mfMaxHealth, 1.0f);
  EXPECT_EQ(person->mvGroundNormal.y, 1.0f);
  EXPECT_EQ(person->mvGroundNormal.x, 0.0f);
  EXPECT_EQ(person->mnRegenPhase, 100);
  EXPECT_EQ(person->mnPelvisBone, -1);
  EXPECT_EQ(person->mnLeftFootBone, -1);
  EXPECT_EQ(person->mnShadowType, 1);
  EXPECT_EQ(person->mnDeathCause, 0x7F9000CFu);
  EXPECT_EQ(person->mvPos.x, 0.0f);
  EXPECT_EQ(person->mnState, -1);
  delete person;
}

// Stand-ins for the character-proxy locomotions, recording how they were made.
struct ProxyLog {
  int proxies = 0;
  int splineProxies = 0;
  int splineId = 0;
};
// The makers are plain functions with no argument for user data, so they can report only through a
// variable at file level.
ProxyLog sLog;

// Borrows the spline locomotion for a complete object and changes only the motion type, so that a
// probe cannot be mistaken for the real track locomotion.
class ProxyProbe final : public SplineLocoMotion {
 public:
  explicit ProxyProbe(PersonSim* person) : SplineLocoMotion(person, 0) {}
  int GetMotionType() override { return kMotionPhysics; }
};

LocoMotion* MakeProxyProbe(PersonSim* person) {
  ++sLog.proxies;
  return new ProxyProbe(person);
}
LocoMotion* MakeSplineProxyProbe(PersonSim* person, int splineId) {
  ++sLog.splineProxies;
  sLog.splineId = splineId;
  return new ProxyProbe(person);
}

class LocoMotionChoiceTest : public persontest::PersonTest {
 protected:
  void SetUp() override {
    PersonTest::SetUp();
    sLog = {};
    // Saved before the replacement; the other order would store the probes and leave them
    // installed for later tests.
    mSaved = LocoMotion_GetMakers();
    LocoMotion_SetMakers({MakeProxyProbe, MakeSplineProxyProbe});
  }
  void TearDown() override {
    LocoMotion_SetMakers(mSaved);
    PersonTest::TearDown();
  }
  LocoMotionMakers mSaved{};
};

TEST_F(LocoMotionChoiceTest, TheMovementModeChoosesTheLocomotion) {
  constexpr u32 kPath = 0x77u;
  mInstances.Add(kPath, PathInstance(kPath, {0, 4}, {{0, 0, 0}, {4, 0, 0}}));
  struct Case {
    u32 mode;
    int proxies, splineProxies;
    bool track, turnToAngle, reported;
  };
  const Case cases[] = {
      {kPersonMoveModeNormal, 1, 0, false, false, false},
      {kPersonMoveModeSpline, 0, 0, true, false, false},
      {kPersonMoveModeSplineProxy, 0, 1, false, true, false},
      // A mistyped mode moves the person as "normal", with a message.
      {Halvoran::Crc32("nromal").Value(), 1, 0, false, false, true},
  };
  // The person is reset for each case because flags outlast a locomotion: kPsfTurnToAngle from the
  // spline proxy case would otherwise fail the mistyped one after it. The descriptor is attached
  // after the reset, as in the fixture.
  for (const Case& c : cases) {
    sLog = {};
    mPerson->ResetForCreate();
    mPerson->mpDesc = &mDesc;
    mDesc.mode = c.mode;
    mDesc.spline = kPath;
    testing::internal::CaptureStderr();
    LocoMotion* loco = LocoMotion_CreateForPerson(mPerson, 42);
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_NE(loco, nullptr) << c.mode;
    EXPECT_EQ(sLog.proxies, c.proxies) << c.mode;
    EXPECT_EQ(sLog.splineProxies, c.splineProxies) << c.mode;
    if (c.splineProxies != 0) {
      EXPECT_EQ(sLog.splineId, 42);
    }
    // The spline mode calls neither maker and gets the built-in track locomotion on path 0x77.
    EXPECT_EQ(loco->GetMotionType() == LocoMotion::kMotionTrack, c.track) << c.mode;
    EXPECT_EQ((mPerson->mnFlags & kPsfTurnToAngle) != 0, c.turnToAngle) << c.mode;
    EXPECT_EQ(messages.find("unknown movement mode") != std::string::npos, c.reported) << messages;
    loco->Destroy();
    delete loco;
  }
}

TEST_F(LocoMotionChoiceTest, AMissingProxyLocomotionIsReported) {
  // Empty braces leave both makers null. The default descriptor's mode needs one, so creation
  // returns null with a message, and TearDown restores the saved pair.
  LocoMotion_SetMakers({});
  testing::internal::CaptureStderr();
  EXPECT_EQ(LocoMotion_CreateForPerson(mPerson, 0), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no character-proxy locomotion"), std::string::npos);
}

}  // namespace
