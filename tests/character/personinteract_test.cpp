// The interact state traced frame by frame in the person test level, at an
// interaction point that behaves as the world's interaction component does
// for a person: it says where to stand and which animations to play, and
// hears as each of them ends.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "character/personstatelinks.h"
#include "tests/character/personstates_fixture.h"
#include "tests/character/walker_fixture.h"

namespace persontest {
namespace {

// Lengths of one play of walker_walk, used for the in and out animations, and of walker_run, used
// for the loop. The frame counts below are measured against them.
constexpr float kInteractWalk = 1.0f, kInteractRun = 2.0f / 3.0f;  // seconds

// The fields are public so that a test can set what the point answers before the call and read
// afterwards what it heard.
class Point final : public PersonInteractPoint {
 public:
  int Activate(int, PersonSim*) override { return mActivates; }
  void AddUser(PersonSim* person) override { mUser = person; }
  // A person that is not the recorded user leaves mUser alone, so a late removal cannot wipe out a
  // newer user.
  void RemoveUser(PersonSim* person) override {
    if (mUser == person) mUser = nullptr;
  }
  u32 Flags() const override { return mFlags; }
  s32 AnimWord(int i) const override { return mWords[i]; }
  int Interaction() const override { return 1; }
  void GetAnimPos(V_t* pos, V_t* dir) override {
    *pos = mPos;
    *dir = mDir;
  }
  void SendInAnimationDoneMessage() override { mHeard.push_back("in"); }
  void SendLoopAnimationDoneMessage() override { mHeard.push_back("loop"); }
  void SendOutAnimationDoneMessage() override { mHeard.push_back("out"); }
  void SendNoteMessage() override { ++mNotes; }

  int mActivates = 1;
  u32 mFlags = 0;
  // Words 0 to 2 are the ids of the in, loop and out animations, where 0 means there is none. Word
  // 3 is the number of loop plays: 3 plays it three times, 0 and 1 both play it once, and -1
  // repeats it until the interaction is ended.
  s32 mWords[4] = {static_cast<s32>(animtest::IdOf("walker_walk")), static_cast<s32>(animtest::IdOf("walker_run")),
                   static_cast<s32>(animtest::IdOf("walker_walk")), 3};
  V_t mPos{-5, 0, 0};
  // Direction +z is the angle pi/2, which is the facing the tests expect after the person has
  // turned.
  V_t mDir{0, 0, 1};
  std::vector<std::string> mHeard;
  int mNotes = 0;
  PersonSim* mUser = nullptr;
};

int InteractPhase(PersonSim* p) { return p->mnInteractPhase; }

TEST_F(PersonStatesTest, APersonWalksToThePointAndPlaysInLoopAndOut) {
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 5);
  Point point;
  ASSERT_EQ(mPerson->UseInteractComponent(&point, 0), 1);
  ASSERT_EQ(mPerson->mnState, kPsInteract);
  EXPECT_NEAR(mPerson->mfInteractAngle, 1.5707963f, 1e-5f) << "to face the point's direction";

  // Phase 0 is the walk, 100 and 102 the in animation, 200 and 202 the loop, 300 and 302 the out
  // animation. Each play of the loop passes through 200 again, so three plays show as three 200,
  // 202 pairs.
  const auto trace = RunUntilIdle([this] { return InteractPhase(mPerson); });
  EXPECT_EQ(Phases(trace), (std::vector<int>{0, 100, 102, 200, 202, 200, 202, 200, 202, 300, 302}));
  EXPECT_NEAR(FramesIn(trace, 0) * kStep, 3.0f / 1.5f, 2 * kStep) << "three units at the walking speed";
  EXPECT_LT(std::fabs(FeetAtEndOf(trace, 0).x - point.mPos.x), 0.1f) << "at the point";
  EXPECT_NEAR(FramesIn(trace, 102) * kStep, kInteractWalk, 2 * kStep);
  // Three plays of 2/3 s make 2 s. The tolerance is wider than for a single play because each
  // restart may cost a frame in phase 200.
  EXPECT_NEAR(FramesIn(trace, 202) * kStep, 3 * kInteractRun, 4 * kStep) << "the loop three times";
  EXPECT_NEAR(FramesIn(trace, 302) * kStep, kInteractWalk, 2 * kStep);
  // The loop message comes once, after the last of the three plays, and not once a play.
  EXPECT_EQ(point.mHeard, (std::vector<std::string>{"in", "loop", "out"}));
  EXPECT_NEAR(mPerson->mfAngle, 1.5707963f, 0.05f) << "turned to the point's direction";
}

TEST_F(PersonStatesTest, AnEndlessLoopIsCutShortByTheEndOfTheInteraction) {
  // The person starts on the point itself, so there is no distance to walk.
  MakePerson({-5, 0, 0});
  Steer({0, 0, 0}, 0.0f, 5);
  Point point;
  point.mWords[0] = 0;  // no in animation: no in-done message
  point.mWords[1] = static_cast<s32>(animtest::IdOf("walker_act"));
  point.mWords[3] = -1;
  ASSERT_EQ(mPerson->UseInteractComponent(&point, 0), 1);
  std::vector<Sample> trace;
  // The steps are counted here because an endless loop does not bring the person back to idle,
  // which RunUntilIdle waits for.
  for (int i = 0; i < 150; ++i) {  // two and a half plays
    Step({0, 0, 0}, mPerson->mfAngle);
    trace.push_back({mPerson->mnState, mPerson->mnInteractPhase, mPerson->mnAnimMove, mPerson->mvPos});
  }
  ASSERT_EQ(mPerson->mnState, kPsInteract) << "the loop goes on";
  // The ten frames of slack cover the phases before the loop and the passes through 200 between
  // plays.
  EXPECT_GT(FramesIn(trace, 202), 140);
  int plays = 0;
  // A play is counted where the phase changes into 202. With 60 frames a play, the 150 frames hold
  // starts near frames 0, 60 and 120, which makes 3.
  for (size_t i = 1; i < trace.size(); ++i) plays += trace[i].phase == 202 && trace[i - 1].phase != 202 ? 1 : 0;
  EXPECT_EQ(plays, 3) << "the loop played again at each end";
  EXPECT_EQ(point.mNotes, 3) << "one note of each play reached the point";
  EXPECT_TRUE(point.mHeard.empty());

  // This call ends the interaction, but the phase is read after the next step, which moves it on
  // to 300.
  mPerson->EndInteractComponent();
  Step({0, 0, 0}, mPerson->mfAngle);
  EXPECT_EQ(mPerson->mnInteractPhase, 300) << "at once, not at the loop's end";
  const auto out = RunUntilIdle([this] { return InteractPhase(mPerson); });
  // The frame in phase 300 was spent by the single step above, so this trace begins with 302.
  EXPECT_EQ(Phases(out), (std::vector<int>{302}));
  // A loop that is cut short still reports its end, and still before the out message.
  EXPECT_EQ(point.mHeard, (std::vector<std::string>{"loop", "out"}));
}

// A point that goes away during its loop (its container deleted) is never
// called again: the interaction ends and the out animation plays out.
TEST_F(PersonStatesTest, APointGoneDuringItsLoopEndsTheInteraction) {
  MakePerson({-5, 0, 0});
  Steer({0, 0, 0}, 0.0f, 5);
  // Held by pointer so that the point can be destroyed while the person is still in the loop.
  auto point = std::make_unique<Point>();
  // With an endless loop, only the loss of the point can be what ends phase 202.
  point->mWords[3] = -1;
  ASSERT_EQ(mPerson->UseInteractComponent(point.get(), 0), 1);
  EXPECT_EQ(point->mUser, mPerson);
  while (mPerson->mnInteractPhase != 202) Step({0, 0, 0}, mPerson->mfAngle);
  // This has to come before the reset: the person holds a plain pointer to the point, which would
  // otherwise be left dangling.
  mPerson->ForgetInteractPoint(point.get());  // as the point's destructor does
  point.reset();
  const auto out = RunUntilIdle([this] { return InteractPhase(mPerson); });
  EXPECT_EQ(Phases(out), (std::vector<int>{300, 302})) << "the loop cut short at once";
  EXPECT_EQ(mPerson->mpInteract, nullptr);
}

// A descriptor's walking speed of 0 (its text allows it) walks no time: the
// person plays the point's animations where it stands.
TEST_F(PersonStatesTest, AWalkingSpeedOfZeroPlaysThePointsAnimationsWhereThePersonStands) {
  mPersonDesc.speedWalk = 0.0f;
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 5);
  Point point;
  ASSERT_EQ(mPerson->UseInteractComponent(&point, 0), 1);
  // The timer is the walking time. It is 0 although the point lies three units away.
  EXPECT_EQ(mPerson->mfInteractTimer, 0.0f);
  const auto trace = RunUntilIdle([this] { return InteractPhase(mPerson); });
  EXPECT_LE(FramesIn(trace, 0), 1);
  EXPECT_EQ(mPerson->mnState, kPsIdle);
  EXPECT_EQ(point.mHeard, (std::vector<std::string>{"in", "loop", "out"}));
}

TEST_F(PersonStatesTest, APointToFaceIsTurnedToInPlaceAndLoopCountsZeroAndOnePlayOnce) {
  for (int loops : {0, 1}) {
    MakePerson({-8, 0, 0});
    Steer({0, 0, 0}, 0.0f, 5);
    Point point;
    // With this flag the person turns toward mPos and ignores mDir. The point lies three units
    // along +z from the person, so the angle to reach is again pi/2.
    point.mFlags = PersonInteractPoint::kFacePoint;
    point.mPos = {-8, 0, 3};
    point.mWords[3] = loops;
    ASSERT_EQ(mPerson->UseInteractComponent(&point, 0), 1);
    const V_t start = mPerson->mvPos;
    const auto trace = RunUntilIdle([this] { return InteractPhase(mPerson); });
    EXPECT_EQ(Phases(trace), (std::vector<int>{100, 102, 200, 202, 300, 302})) << loops;
    EXPECT_LT(Dist(trace.back().feet, start), 0.02f) << "no walk";
    EXPECT_NEAR(FramesIn(trace, 202) * kStep, kInteractRun, 2 * kStep) << "one play of the loop";
    // Five times the remaining difference a second, from the start.
    const float turned = 1.5707963f * (1.0f - std::exp(-5.0f * (trace.size() - 1) * kStep));
    // The three animations last about 1 + 2/3 + 1 = 2.67 s, so exp(-13.3) has all but vanished and
    // the expected angle is practically pi/2.
    EXPECT_NEAR(mPerson->mfAngle, turned, 0.05f) << "turned toward the point";
    // Each pass makes a person of its own, so this one is destroyed before the next MakePerson.
    mPerson->Destroy();
  }
}

TEST_F(PersonStatesTest, WhoMayUseAPointAndASecondUseEndsTheInteraction) {
  MakePerson({-8, 0, 0});
  Steer({0, 0, 0}, 0.0f, 5);
  Point point;
  for (int s : {kPsAir, kPsDead, kPsLedge, kPsAttack}) {
    // The state is written directly, without the work of entering it, so idle can simply be
    // written back after the loop.
    mPerson->mnState = s;
    EXPECT_EQ(mPerson->UseInteractComponent(&point, 0), 0) << s;
  }
  mPerson->mnState = kPsIdle;
  point.mActivates = 0;
  EXPECT_EQ(mPerson->UseInteractComponent(&point, 0), 0) << "the point refuses";
  point.mActivates = 1;
  Point bare;
  // With no animation at all the call still reports success, but the person does not enter the
  // interact state.
  bare.mWords[0] = bare.mWords[1] = bare.mWords[2] = 0;
  EXPECT_EQ(mPerson->UseInteractComponent(&bare, 0), 1) << "nothing to play";
  EXPECT_EQ(mPerson->mnState, kPsIdle);

  // The endless loop makes sure that the interaction is still running when the second call comes.
  point.mWords[3] = -1;
  ASSERT_EQ(mPerson->UseInteractComponent(&point, 0), 1);
  EXPECT_EQ(mPerson->mnInteractActive, 1);
  // The 0 does not mean that nothing happened: the call has cleared mnInteractActive, while the
  // state itself is left later.
  EXPECT_EQ(mPerson->UseInteractComponent(&point, 0), 0);
  EXPECT_EQ(mPerson->mnInteractActive, 0) << "a second use ends it";
  // Leaving the interact state is what calls RemoveUser, so mUser is cleared here and not by the
  // second use.
  mPerson->SwitchState(kPsIdle);
  EXPECT_EQ(point.mUser, nullptr) << "the point is told the person left";
}

}  // namespace
}  // namespace persontest
