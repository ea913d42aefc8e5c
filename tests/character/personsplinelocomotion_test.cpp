// The spline-constrained proxy locomotion on a straight spline along x: the
// wanted velocity turned along the spline and pulled back toward it by the
// width and correction speed, the lift onto a spline the body sank below, no
// correction on a ledge or during a jump to a destination, the container lock
// held by the current spline, and a person walking beside the spline drawn
// onto it by the world's steps.
#include <gtest/gtest.h>

#include <cmath>

#include "character/havoksplinelocomotion.h"
#include "character/splinepath.h"
#include "entity/componentcontainer.h"
#include "tests/character/personworld_fixture.h"

namespace {

using persontest::PersonWorldTest;

// A container of no components, standing at the origin.
class BareContainer final : public ComponentContainer {
 public:
  explicit BareContainer(const Mtx_t* at) : ComponentContainer(at, nullptr, nullptr, nullptr, 0x5EA1u, nullptr, 0, 0, 0, 0) {}
  u32 GetNumComponents() override { return 0; }
  Component* GetComponent(u32) override { return nullptr; }
};

// A spline from x 0 to kLength at height y along z 0, in a container of its
// own (which the locomotion locks).
class LineSpline final : public SplinePath {
 public:
  static constexpr f32 kLength = 10.0f;

  explicit LineSpline(f32 y) : mY(y) {
    Mtx_t identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    mContainer = new BareContainer(&identity);
  }
  ~LineSpline() { delete mContainer; }

  ComponentContainer* SplineContainer() override { return mContainer; }
  SplinePath* FindNearestSpline(const V_t* position, u16&, f32* time, V_t* out) override {
    ++mSearches;
    *time = Clamp(position->x);
    if (out != nullptr) *out = V_t{*time, mY, 0};
    return this;
  }
  f32 GetSplinePosition(V_t* position, u16&) override {
    *position = V_t{Clamp(position->x), mY, 0};
    return position->x;
  }
  f32 GetSplineTangent(V_t* out, f32, u16&) override {
    *out = V_t{1, 0, 0};
    return 1.0f;
  }
  f32 GetDistanceToSpline(const V_t& p) override {
    const f32 dx = p.x - Clamp(p.x), dy = p.y - mY;
    return dx * dx + dy * dy + p.z * p.z;
  }

  int mSearches = 0;

 private:
  static f32 Clamp(f32 x) { return std::fmin(std::fmax(x, 0.0f), kLength); }
  f32 mY;
  ComponentContainer* mContainer;
};

class PersonSplineLocoTest : public PersonWorldTest {
 protected:
  void SetUp() override {
    PersonWorldTest::SetUp();
    LocoMotion_SetMakers({CreateHavokLocoMotion, CreateHavokSplineLocoMotion});
    mPersonDesc.mode = kPersonMoveModeSplineProxy;
  }
  void TearDown() override {
    StopWorld();
    delete mSpline;
    delete mOther;
  }

  // A non-player on the spline of height y, its feet at feet.
  HavokSplineLocoMotion& MakeWalker(const V_t& feet, f32 splineY = kRestY) {
    mSpline = new LineSpline(splineY);
    MakePerson(feet, 0);
    auto* loco = dynamic_cast<HavokSplineLocoMotion*>(mPerson->mpLocoMotion);
    EXPECT_NE(loco, nullptr);
    loco->SetLedgeSpline(mSpline, true);
    return *loco;
  }

  // The velocity the locomotion hands the proxy for a wanted velocity v.
  V_t Handed(HavokSplineLocoMotion& loco, const V_t& v) {
    V_t wanted = v;
    loco.SetVelocity(&wanted);
    loco.CalcNewPosition(kStep);
    return loco.GetPostCollideListener()->mvPendingVel;
  }

  LineSpline* mSpline = nullptr;
  LineSpline* mOther = nullptr;
};

TEST_F(PersonSplineLocoTest, TheVelocityTurnsAlongTheSplineAndIsPulledBackByWidthAndCorrectionSpeed) {
  const struct {
    const char* what;
    f32 width;
    f32 z;  // of the body; the spline runs along z 0
    V_t wanted;
    V_t handed;
  } cases[] = {
      {"no width, walking: along the tangent plus the whole offset a second", 0, 0.3f, {2, 0, 0.5f}, {2, 0, -0.3f}},
      {"no width, standing: the sideways motion goes, no pull", 0, 0.3f, {0.1f, 0, 0.5f}, {0.1f, 0, 0}},
      {"width 1, 0.6 off, grounded: pulled at the correction speed", 1, 0.6f, {0, 0, 0}, {0, 0, -0.5f}},
      {"width 1, 0.6 off, walking along: the pull added", 1, 0.6f, {2, 0, 0}, {2, 0, -0.5f}},
      {"width 1, 1.5 off, along and outward: along at the same speed, back by the excess", 1, 1.5f, {2, 0, 1},
       {std::sqrt(5.0f), 0, -0.5f}},
      {"width 1, 1.5 off, along and inward: left alone", 1, 1.5f, {2, 0, -1}, {2, 0, -1}},
      {"width 1, 1.5 off, against the tangent and outward: kept going its own way", 1, 1.5f, {-2, 0, 1},
       {-std::sqrt(5.0f), 0, -0.5f}},
      {"width 1, 1.5 off, straight outward: the pull added", 1, 1.5f, {0, 0, 1}, {0, 0, 0.5f}},
      {"width 1, 0.6 off, jumping: no pull", 1, 0.6f, {0, 3, 0}, {0, 3, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mPersonDesc.SplineWidth = c.width;
    mPersonDesc.CorrectionSpeed = 0.5f;
    HavokSplineLocoMotion& loco = MakeWalker({4, kRestY, c.z});
    const V_t v = Handed(loco, c.wanted);
    EXPECT_NEAR(v.x, c.handed.x, 1e-4f);
    EXPECT_NEAR(v.y, c.handed.y, 1e-4f);
    EXPECT_NEAR(v.z, c.handed.z, 1e-4f);
    EXPECT_EQ(loco.GetDirection()->x, 1.0f);
    mPerson->Destroy();
    delete mSpline;
    mSpline = nullptr;
  }
}

TEST_F(PersonSplineLocoTest, ABodySunkBelowTheSplineIsLiftedOntoItAndLosesItsFall) {
  for (const f32 below : {0.2f, 0.1f}) {
    SCOPED_TRACE(below);
    HavokSplineLocoMotion& loco = MakeWalker({4, kRestY, 0}, kRestY + below);
    const V_t v = Handed(loco, {1, -2, 0});
    if (below > HavokSplineLocoMotion::kSinkMargin) {
      EXPECT_NEAR(mPerson->mvPos.y, kRestY + below, 1e-5f);
      EXPECT_EQ(v.y, 0.0f);
      EXPECT_NEAR(loco.GetProxy()->getPosition().y, kRestY + below + mPersonDesc.proxyradius, 1e-5f);
    } else {
      EXPECT_NEAR(mPerson->mvPos.y, kRestY, 1e-5f);
      EXPECT_EQ(v.y, -2.0f);
    }
    mPerson->Destroy();
    delete mSpline;
    mSpline = nullptr;
  }
}

TEST_F(PersonSplineLocoTest, OnALedgeOrInAJumpToADestinationNothingIsCorrectedNorSearched) {
  HavokSplineLocoMotion& loco = MakeWalker({4, kRestY, 0.3f});
  mPerson->mnState = kPsLedge;
  EXPECT_EQ(Handed(loco, {2, 0, 0.5f}).z, 0.5f);
  mPerson->mnState = kPsIdle;
  loco.SetSplineCorrection(0);
  EXPECT_EQ(Handed(loco, {2, 0, 0.5f}).z, 0.5f);
  EXPECT_EQ(mSpline->mSearches, 0);
  loco.SetSplineCorrection(1);
  EXPECT_NEAR(Handed(loco, {2, 0, 0.5f}).z, -0.3f, 1e-5f);
  EXPECT_EQ(mSpline->mSearches, 1);
}

TEST_F(PersonSplineLocoTest, TheCurrentSplinesContainerStaysLockedUntilTheSplineIsLeft) {
  HavokSplineLocoMotion& loco = MakeWalker({4, kRestY, 0});
  EXPECT_EQ(mSpline->SplineContainer()->mnLockCount, 1);
  mOther = new LineSpline(1.0f);
  loco.SetLedgeSpline(mOther, false);
  EXPECT_EQ(mSpline->SplineContainer()->mnLockCount, 0);
  EXPECT_EQ(mOther->SplineContainer()->mnLockCount, 1);
  loco.SetLedgeSpline(mOther, false);
  EXPECT_EQ(mOther->SplineContainer()->mnLockCount, 1) << "the same spline again takes no second lock";
  mPerson->Destroy();
  EXPECT_EQ(mOther->SplineContainer()->mnLockCount, 0);
}

// The world's steps integrate the proxy (every fourth for a non-player, with
// the four velocities together); the person reads the smoothed position
// back. Walked along x half a metre off the spline, the body comes onto it
// (pulled by its offset a second: in 3.3 s to e^-3.3 of it).
TEST_F(PersonSplineLocoTest, APersonWalkingBesideTheSplineIsDrawnOntoItByTheWorldsSteps) {
  MakeWalker({-11, kRestY, 0.5f});
  const std::vector<Frame> walk = Steer({1, 0, 0}, 0.0f, 200);
  const V_t end = walk.back().feet;
  EXPECT_GT(end.x - walk.front().feet.x, 2.0f) << "it walks along the spline";
  ASSERT_LT(end.x, personlevel::kRampFootX) << "on the flat floor";
  EXPECT_LT(std::fabs(end.z), 0.05f) << "onto the spline";
  EXPECT_NEAR(end.y, kRestY, 0.05f);
}

}  // namespace
