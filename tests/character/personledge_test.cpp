// The ledge state traced frame by frame (the walker's animations arrive at
// once, so that each request step is over within the frame that makes it) on the side edge of the test level's
// plateau (y 2, z up to 2): a grab that hangs and pulls up onto the plateau,
// a ledge that does not allow the pull-up, a climb down over the edge, the
// failed pull-up from the ground, and the calls it refuses.
#include <gtest/gtest.h>

#include "character/personstatelinks.h"
#include "tests/character/personstates_fixture.h"

namespace persontest {
namespace {

constexpr int kMoveLedgeIdle = 68, kMoveLedgePullUp = 70, kMoveLedgePullUpFail = 72;

// A ledge as the world's ledge component behaves for a person: it links and
// unlinks the person both ways and says whether a pull-up is allowed.
class Ledge final : public PersonLedge {
 public:
  explicit Ledge(int pullUp) : mPullUp(pullUp) {}
  void AddLedgePerson(PersonSim* p) override {
    ++mAdded;
    mPerson = p;
    p->mpLedge = this;
  }
  void RemoveLedgePerson(PersonSim* p) override {
    ++mRemoved;
    mPerson = nullptr;
    p->mpLedge = nullptr;
  }
  int CanPullUp() const override { return mPullUp; }

  int mPullUp;
  int mAdded = 0, mRemoved = 0;
  PersonSim* mPerson = nullptr;
};

const V_t kEdge{10, 2, 2};
const V_t kOut{0, 0, 1};
// With the default offsets (up 1.7, in 0.4, out 0.8).
const V_t kHang{10, 0.3f, 2.4f};
const V_t kTop{10, 2.0f, 1.6f};

int LedgePhase(PersonSim* p) { return p->mnLedgePhase; }

TEST_F(PersonStatesTest, AGrabHangsThenPullsUpOntoTheLedge) {
  mPersonDesc.hangtime = 0.5f;
  MakePerson({10, 0, 3.5f});
  Steer({0, 0, 0}, 0.0f, 5);
  Ledge ledge(1);
  ASSERT_EQ(mPerson->GrabLedge(&ledge, &kEdge, &kOut, PersonSim::kLedgeGrab), 1);
  EXPECT_EQ(mPerson->mnState, kPsLedge);
  EXPECT_EQ(mPerson->mpLedge, &ledge);
  EXPECT_EQ(mPerson->mnFlags & (kPsfSmoothTurn | kPsfInWorld), 0u) << "not physical, snapping its facing";
  EXPECT_NEAR(mPerson->mfLedgeAngle, -1.5707963f, 1e-5f) << "facing the wall";

  const auto trace = RunUntilIdle([this] { return LedgePhase(mPerson); });
  EXPECT_EQ(Phases(trace), (std::vector<int>{101, 200, 201, 300, 301}));
  EXPECT_LT(Dist(FeetAtEndOf(trace, 101), kHang), 0.02f) << "pulled into the hang position";
  EXPECT_NEAR(FramesIn(trace, 101) * kStep, 1.0f, 2 * kStep) << "for the grab animation's length";
  EXPECT_LT(Dist(FeetAtEndOf(trace, 201), kHang), 0.02f) << "hanging still";
  EXPECT_NEAR(FramesIn(trace, 201) * kStep, 0.5f, 2 * kStep) << "for the hang time";
  for (const Sample& s : trace) {
    if (s.phase == 201) {
      EXPECT_EQ(s.move, kMoveLedgeIdle);
    } else if (s.phase == 301) {
      EXPECT_EQ(s.move, kMoveLedgePullUp);
    }
  }
  EXPECT_LT(Dist(FeetAtEndOf(trace, 301), kTop), 0.05f) << "pulled up onto the top in the animation's length";
  EXPECT_NEAR(FramesIn(trace, 301) * kStep, 2.0f / 3.0f, 2 * kStep);
  ASSERT_EQ(trace.back().state, kPsIdle);
  EXPECT_EQ(ledge.mAdded, 1);
  EXPECT_EQ(ledge.mRemoved, 1);
  EXPECT_EQ(mPerson->mpLedge, nullptr);
  EXPECT_NE(mPerson->mnFlags & kPsfSmoothTurn, 0u);
  EXPECT_NE(mPerson->mnFlags & kPsfInWorld, 0u) << "physical again";

  Steer({0, 0, 0}, mPerson->mfAngle, 30);
  EXPECT_NEAR(mPerson->mvPos.y, 2.0f + kRestY, 0.02f) << "standing on the plateau";
  EXPECT_NEAR(mPerson->mvPos.z, 1.6f, 0.05f);
}

TEST_F(PersonStatesTest, ALedgeWithoutPullUpIsLetGoAfterHanging) {
  mPersonDesc.hangtime = 0.5f;
  MakePerson({10, 0, 3.5f});
  Steer({0, 0, 0}, 0.0f, 5);
  Ledge ledge(0);
  ASSERT_EQ(mPerson->GrabLedge(&ledge, &kEdge, &kOut, PersonSim::kLedgeGrabHigh), 1);
  const auto trace = RunUntilIdle([this] { return LedgePhase(mPerson); });
  EXPECT_EQ(Phases(trace), (std::vector<int>{101, 200, 201}));
  EXPECT_EQ(ledge.mRemoved, 1);
  Steer({0, 0, 0}, mPerson->mfAngle, 60);
  EXPECT_LT(mPerson->mvPos.y, 0.1f) << "dropped back to the floor";
}

TEST_F(PersonStatesTest, WithoutHangTimeTheGrabGoesStraightIntoThePullUp) {
  mPersonDesc.hangtime = 0.0f;
  MakePerson({10, 0, 3.5f});
  Steer({0, 0, 0}, 0.0f, 5);
  Ledge ledge(1);
  ASSERT_EQ(mPerson->GrabLedge(&ledge, &kEdge, &kOut, PersonSim::kLedgeGrab), 1);
  const auto trace = RunUntilIdle([this] { return LedgePhase(mPerson); });
  EXPECT_EQ(Phases(trace), (std::vector<int>{101, 200, 300, 301}));
  EXPECT_LT(Dist(trace.back().feet, kTop), 0.05f);
}

TEST_F(PersonStatesTest, AClimbDownHangsFromTheEdgeItStoodOn) {
  mPersonDesc.hangtime = 0.5f;
  MakePerson({10, 2, 1.2f});
  Steer({0, 0, 0}, 0.0f, 10);
  Ledge ledge(1);
  ASSERT_EQ(mPerson->GrabLedge(&ledge, &kEdge, &kOut, PersonSim::kLedgeClimbDown), 1);
  const auto trace = RunUntilIdle([this] { return LedgePhase(mPerson); });
  EXPECT_EQ(Phases(trace), (std::vector<int>{401, 200, 201, 300, 301}));
  EXPECT_LT(Dist(FeetAtEndOf(trace, 401), kHang), 0.05f) << "down in the hang position";
  EXPECT_NEAR(FramesIn(trace, 401) * kStep, 1.0f, 2 * kStep);
}

TEST_F(PersonStatesTest, AFailedPullUpStaysOnTheGroundAndNeedsNoLedge) {
  MakePerson({10, 0, 3.5f});
  Steer({0, 0, 0}, 0.0f, 10);
  const V_t start = mPerson->mvPos;
  ASSERT_EQ(mPerson->GrabLedge(nullptr, &kEdge, &kOut, PersonSim::kLedgeFailPullUp), 1);
  EXPECT_NE(mPerson->mnFlags & kPsfInWorld, 0u) << "physical throughout";
  const auto trace = RunUntilIdle([this] { return LedgePhase(mPerson); });
  EXPECT_EQ(Phases(trace), (std::vector<int>{501}));
  EXPECT_EQ(trace[1].move, kMoveLedgePullUpFail);
  EXPECT_LT(Dist(trace.back().feet, start), 0.02f) << "does not move";
  EXPECT_EQ(mPerson->mpLedge, nullptr);
}

TEST_F(PersonStatesTest, AGrabIsRefusedInUserAnimDeadAndTheLedgeAndAFailInTheAir) {
  MakePerson({10, 0, 3.5f});
  Steer({0, 0, 0}, 0.0f, 5);
  Ledge ledge(1);
  for (int refusing : {kPsUserAnim, kPsDead, kPsLedge}) {
    mPerson->mnState = refusing;
    EXPECT_EQ(mPerson->GrabLedge(&ledge, &kEdge, &kOut, PersonSim::kLedgeGrab), 0) << refusing;
    EXPECT_EQ(mPerson->mnState, refusing);
  }
  EXPECT_EQ(ledge.mAdded, 0);
  mPerson->mnState = kPsIdle;

  // Two metres up in the air for a while.
  mPerson->mvPos.y = 2.0f;
  mPerson->mpLocoMotion->Beam(&mPerson->mvPos);
  Steer({0, 0, 0}, 0.0f, 15);
  ASSERT_NE(mPerson->IsInAir(), 0);
  const int state = mPerson->mnState;
  EXPECT_EQ(mPerson->GrabLedge(nullptr, &kEdge, &kOut, PersonSim::kLedgeFailPullUp), 0);
  EXPECT_EQ(mPerson->mnState, state);
}

}  // namespace
}  // namespace persontest
