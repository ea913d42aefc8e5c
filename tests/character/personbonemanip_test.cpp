// The walker's head turning toward points of interest in the person test
// level. The points are what the person's point-of-interest listener would
// report each frame (here written into its list before each frame), read
// through a reader as the point-of-interest components would answer it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "character/character.h"
#include "character/personmath.h"
#include "tests/character/personworld_fixture.h"

namespace persontest {
namespace {

using personmath::Row;

constexpr u32 kAxisZ = 0x62D277AFu;
constexpr u32 kList = 0x1234u, kType = 0x55u, kOtherType = 0x66u;
constexpr float kDeg = 3.14159265f / 180.0f;

struct LookPoint {
  PersonPoi poi;
};
std::map<const TriggerComponent*, LookPoint*>& Points() {
  static std::map<const TriggerComponent*, LookPoint*> points;
  return points;
}
bool Read(TriggerComponent* trigger, PersonPoi* out) {
  auto found = Points().find(trigger);
  if (found == Points().end()) return false;
  *out = found->second->poi;
  return true;
}

class PersonHeadTest : public PersonWorldTest {
 protected:
  void SetUp() override {
    PersonWorldTest::SetUp();
    Points().clear();
    PersonSim_SetPoiReader(Read);
    mPersonDesc.numBoneManipulators = 1;
    PersonBoneManipulatorDesc& m = mPersonDesc.boneManipulators[0];
    std::memset(m.bonename, 0, sizeof m.bonename);
    std::strcpy(m.bonename, "head");
    m.forward_axis = kAxisZ;
    m.max_horiz_angle = 60 * kDeg;
    m.max_vert_angle = 45 * kDeg;
    m.turnspeed = 6.0f;
    m.interest_list_name = kList;
    mPersonDesc.numInterestLists = 1;
    mPersonDesc.interestLists[0].name = kList;
    mPersonDesc.interestLists[0].interest_type = kType;
  }
  void TearDown() override {
    PersonSim_SetPoiReader(nullptr);
    PersonWorldTest::TearDown();
  }

  // A point at the place; its trigger is only a key the reader knows.
  LookPoint& AddPoint(const V_t& at, s32 priority = 0, float looktime = 100.0f, float againtime = 1.0f, u32 type = kType) {
    auto& p = mPoints.emplace_back(std::make_unique<LookPoint>());
    p->poi.component = reinterpret_cast<Component*>(p.get());
    p->poi.type = type;
    p->poi.priority = priority;
    p->poi.reach = 10.0f;
    p->poi.looktime = looktime;
    p->poi.againtime = againtime;
    p->poi.offset = {0, 0, 0};
    p->poi.world = Mtx_t{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {at.x, at.y, at.z, 1}}};
    return *p;
  }
  static TriggerComponent* Key(LookPoint& p) { return reinterpret_cast<TriggerComponent*>(&p); }
  // Frames with these points in range.
  void Frames(std::vector<LookPoint*> inRange, int n) {
    for (int i = 0; i < n; ++i) {
      Points().clear();
      mPerson->mnPoi = 0;
      for (LookPoint* p : inRange) {
        Points()[Key(*p)] = p;
        mPerson->mapPoi[mPerson->mnPoi++] = Key(*p);
      }
      Step({0, 0, 0}, 0.0f);
    }
  }
  V_t HeadPos() const {
    const Mtx_t& head = mPerson->mpCharacter->GetBoneMtx(0)[mPerson->maBoneManip[0].bone];
    V_t out;
    const V_t local = Row(head, 3);
    Mtx_MulV(&mPerson->mRenderMtx, &local, &out);
    return out;
  }
  // The angle between where the head looks and the way to a point.
  float LookError(const V_t& at) const {
    const Mtx_t& head = mPerson->mpCharacter->GetBoneMtx(0)[mPerson->maBoneManip[0].bone];
    const V_t fwdLocal = Row(head, 2);
    V_t fwd;
    Mtx_MulV3(&mPerson->mRenderMtx, &fwdLocal, &fwd);
    const V_t h = HeadPos();
    const V_t to{at.x - h.x, at.y - h.y, at.z - h.z};
    const float c = (fwd.x * to.x + fwd.y * to.y + fwd.z * to.z) /
                    std::sqrt((fwd.x * fwd.x + fwd.y * fwd.y + fwd.z * fwd.z) * (to.x * to.x + to.y * to.y + to.z * to.z));
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c)));
  }
  LookPoint* Target() const {
    const auto* t = mPerson->mpInterestTarget[0];
    return t != nullptr ? reinterpret_cast<LookPoint*>(t->poi) : nullptr;
  }

  std::vector<std::unique_ptr<LookPoint>> mPoints;
};

TEST_F(PersonHeadTest, TheHeadTurnsTowardAPointAndBackWithinItsLimits) {
  MakePerson({-8, 0, 0});
  ASSERT_GT(mPerson->maBoneManip[0].bone, 0) << "the walker has a head";
  Frames({}, 10);
  const V_t ahead{-4, 1.7f, 0};
  const float atRest = LookError(ahead);
  EXPECT_LT(atRest, 5 * kDeg) << "looking ahead along +x";

  // 40 degrees to the left, in reach and within the limits.
  const V_t left{-8 + 3 * std::cos(40 * kDeg), 1.7f, 3 * std::sin(40 * kDeg)};
  LookPoint& p = AddPoint(left);
  Frames({&p}, 60);
  EXPECT_EQ(Target(), &p);
  EXPECT_EQ(mPerson->maBoneManip[0].state, 1);
  EXPECT_LT(LookError(left), 4 * kDeg) << "turned to the point";
  EXPECT_NEAR(LookError(ahead), 40 * kDeg, 5 * kDeg) << "the body did not turn";

  // Out of range: back to rest, then idle again.
  Frames({}, 90);
  EXPECT_EQ(Target(), nullptr);
  EXPECT_LT(LookError(ahead), 3 * kDeg);
  EXPECT_EQ(mPerson->maBoneManip[0].state, 0);

  // Beyond the horizontal limit, or of a kind the person does not look at:
  // never a target.
  const V_t farLeft{-8 + 3 * std::cos(70 * kDeg), 1.7f, 3 * std::sin(70 * kDeg)};
  LookPoint& wide = AddPoint(farLeft);
  LookPoint& other = AddPoint(left, 0, 100.0f, 1.0f, kOtherType);
  Frames({&wide, &other}, 30);
  EXPECT_EQ(Target(), nullptr);
  EXPECT_LT(LookError(ahead), 3 * kDeg);
}

// A new body (switchcharacter): the manipulator's bone is found again in it
// and the new model gets the callback, so the head goes on turning; an index
// the body does not have (left from a bigger skeleton) is never read.
TEST_F(PersonHeadTest, ANewBodyFindsItsHeadAgainAndAStaleBoneIsNeverRead) {
  MakePerson({-8, 0, 0});
  const int head = mPerson->maBoneManip[0].bone;
  ASSERT_GT(head, 0);
  const V_t left{-8 + 3 * std::cos(40 * kDeg), 1.7f, 3 * std::sin(40 * kDeg)};
  LookPoint& p = AddPoint(left);
  Frames({&p}, 60);
  ASSERT_LT(LookError(left), 4 * kDeg);

  mPerson->maBoneManip[0].bone = 200;  // as found in a body of more bones
  Frames({&p}, 5);
  EXPECT_FALSE(mPerson->ManipulatedBoneInBody(0));

  mPerson->SetCharacter(mDesc, 0);
  mPerson->mpCharacter->Loaded();
  EXPECT_EQ(mPerson->maBoneManip[0].bone, head);
  Frames({}, 90);  // the new body looks ahead first
  Frames({&p}, 60);
  EXPECT_LT(LookError(left), 4 * kDeg) << "the new body's head turns";
}

TEST_F(PersonHeadTest, APointStaysTheTargetThreeDegreesBeyondTheLimitANewOneMustBeThreeInside) {
  MakePerson({-8, 0, 0});
  Frames({}, 5);
  struct Case {
    float degrees;
    bool takenWhenNew;
  };
  for (const Case c : {Case{56.0f, true}, Case{58.0f, false}}) {
    LookPoint& p = AddPoint({-8 + 3 * std::cos(c.degrees * kDeg), 1.7f, 3 * std::sin(c.degrees * kDeg)});
    Frames({&p}, 2);
    EXPECT_EQ(Target() == &p, c.takenWhenNew) << c.degrees;
    Frames({}, 60);
  }
  // Taken at 50 degrees, then moved to 62: kept; at 64 it is dropped.
  LookPoint& p = AddPoint({-8 + 3 * std::cos(50 * kDeg), 1.7f, 3 * std::sin(50 * kDeg)});
  Frames({&p}, 2);
  ASSERT_EQ(Target(), &p);
  for (float degrees : {62.0f, 64.0f}) {
    p.poi.world.m[3][0] = -8 + 3 * std::cos(degrees * kDeg);
    p.poi.world.m[3][2] = 3 * std::sin(degrees * kDeg);
    Frames({&p}, 1);
    EXPECT_EQ(Target() == &p, degrees < 63.0f) << degrees;
  }
}

TEST_F(PersonHeadTest, PriorityThenNearnessChoosesTheTarget) {
  MakePerson({-8, 0, 0});
  Frames({}, 5);
  LookPoint& nearLow = AddPoint({-6, 1.7f, 0.5f}, 0);
  LookPoint& farLow = AddPoint({-3, 1.7f, -0.5f}, 0);
  Frames({&farLow, &nearLow}, 2);
  EXPECT_EQ(Target(), &nearLow) << "equal priorities: the nearer";
  LookPoint& farHigh = AddPoint({-2, 1.7f, 1.0f}, 5);
  Frames({&farLow, &nearLow, &farHigh}, 2);
  EXPECT_EQ(Target(), &farHigh) << "a higher priority at any distance in reach";
  farHigh.poi.reach = 3.0f;
  Frames({&farLow, &nearLow, &farHigh}, 2);
  EXPECT_EQ(Target(), &nearLow) << "not beyond its reach";
}

TEST_F(PersonHeadTest, AfterItsLookTimeAPointRestsForItsDelayOrForGood) {
  MakePerson({-8, 0, 0});
  Frames({}, 5);
  LookPoint& again = AddPoint({-6, 1.7f, 0.5f}, 0, 0.5f, 1.0f);
  std::vector<bool> looking;
  for (int i = 0; i < 150; ++i) {
    Frames({&again}, 1);
    looking.push_back(Target() == &again);
  }
  // 0.5 s looking, 1 s resting, looking again.
  EXPECT_TRUE(looking[10]);
  EXPECT_FALSE(looking[40]);
  EXPECT_FALSE(looking[80]);
  EXPECT_TRUE(looking[100]);

  LookPoint& once = AddPoint({-6, 1.7f, -0.5f}, 0, 0.5f, -1.0f);
  int frames = 0;
  for (int i = 0; i < 240; ++i) {
    Frames({&once}, 1);
    frames += Target() == &once ? 1 : 0;
  }
  EXPECT_NEAR(frames * kStep, 0.5f, 2 * kStep) << "looked at once only";
}

TEST_F(PersonHeadTest, WithoutHeadTurningNoTargetIsTaken) {
  MakePerson({-8, 0, 0});
  mPerson->mnFlags &= ~kPsfHeadTurning;
  LookPoint& p = AddPoint({-6, 1.7f, 1.0f});
  Frames({&p}, 30);
  EXPECT_EQ(Target(), nullptr);
  EXPECT_LT(LookError({-4, 1.7f, 0}), 3 * kDeg);
}

}  // namespace
}  // namespace persontest
