// Spline paths in a scene: the spline that holds a person by height (a
// little above is tolerated), the connected spline chosen at the end the
// person is nearer to, the fall-back by distance, the switch messages and
// saving, the tangent in the spline's own frame and the ledge-end grab.
#include <gtest/gtest.h>

#include <vector>

#include "character/splinepath.h"
#include "components/splinepathcomponent.h"
#include "host/bigendian.h"
#include "tests/render/glfixture.h"
#include "tests/components/path_fixture.h"

namespace {

using scene::Id;

// "walk" runs from x 0 to 10 at height 1 (keys at 0, 5 and 10 m); at its end
// the splines "below" (0.3 lower), "deep" (2 lower) and "above" (0.3 higher)
// carry on; at its start "back".
const char* const kSplinePathArchetypes = R"(
<archetypes>
  <archetype name="walk">
    <component name="spline" type="splinepath">
      <bool name="0x28A5A514" value="1"/>
      <crc32 name="0x8B630753" value="flip"/>
      <crc32 name="0xD14A8998" value="flip"/>
      <list name="0xAE72A393"> <item value="back"/> </list>
      <list name="0xD2F554E3"> <item value="missing"/> <item value="deep"/> <item value="above"/> <item value="below"/> </list>
      <bool name="0x3AD6EE2E" value="1"/>
    </component>
  </archetype>
  <archetype name="onward">
    <component name="spline" type="splinepath">
      <bool name="0x28A5A514" value="1"/>
      <bool name="0x91C25719" value="1"/>
    </component>
  </archetype>
</archetypes>
)";

class SplinePathTest : public pathtest::PathSceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    LoadArchetypes(kSplinePathArchetypes);
    mWalk = Find<SplinePathComponent>(MakePathObject("walk", "walk", {0, 0, 0}, 0, {0, 1, 0, 5, 1, 0, 10, 1, 0}));
    ASSERT_NE(mWalk, nullptr);
  }

  // An onward spline from x 10.5 to 20 at the height.
  SplinePathComponent* Onward(const char* name, f32 height) {
    return Find<SplinePathComponent>(MakePathObject(name, "onward", {0, 0, 0}, 0, {10.5f, height, 0, 20, height, 0}));
  }

  struct Found {
    SplinePath* spline;
    f32 time;
    V_t point;
  };
  Found Nearest(V_t position, f32 time, u16 key = 0) {
    Found f{nullptr, time, {-1, -1, -1}};
    f.spline = mWalk->FindNearestSpline(&position, key, &f.time, &f.point);
    return f;
  }

  SplinePathComponent* mWalk = nullptr;
};

TEST_F(SplinePathTest, TheSplineHoldsAPersonAtItsHeightOrALittleBelow) {
  const struct {
    f32 y;
    bool held;
  } cases[] = {{1.0f, true}, {1.5f, true}, {0.9f, true}, {0.8f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.y);
    const Found f = Nearest({3, c.y, 0.2f}, 0);
    EXPECT_EQ(f.spline, static_cast<SplinePath*>(mWalk));
    if (c.held) {
      EXPECT_NEAR(f.time, 3.0f / 5.0f * 4800.0f, 1.0f);
      EXPECT_NEAR(f.point.x, 3.0f, 1e-4f);
      EXPECT_NEAR(f.point.y, 1.0f, 1e-4f);
    } else {
      // Nothing connected at the start is active: back to the start point.
      EXPECT_EQ(f.time, 0.0f);
      EXPECT_NEAR(f.point.x, 0.0f, 1e-4f);
    }
  }
}

TEST_F(SplinePathTest, PastTheEndThePersonWalksOntoTheConnectedSplineJustBelow) {
  SplinePathComponent* deep = Onward("deep", -1.0f);
  SplinePathComponent* above = Onward("above", 1.3f);
  SplinePathComponent* below = Onward("below", 0.7f);
  // Walking along: the walk's own spline until it ends.
  f32 time = 0;
  u16 key = 0;
  SplinePath* on = mWalk;
  for (f32 x = 1; x <= 12.0f; x += 1.0f) {
    V_t at{x, 1.0f, 0}, point{};
    on = on->FindNearestSpline(&at, key, &time, &point);
    SCOPED_TRACE(x);
    if (x <= 10.0f) {
      EXPECT_EQ(on, static_cast<SplinePath*>(mWalk));
    } else {
      EXPECT_EQ(on, static_cast<SplinePath*>(below)) << "0.3 below beats 2 below; 0.3 above never holds";
      EXPECT_NEAR(point.y, 0.7f, 1e-4f);
      EXPECT_NEAR(time, (x - 10.5f) / 9.5f * 4800.0f, 2.0f);
    }
  }
  (void)deep;
  (void)above;
}

TEST_F(SplinePathTest, WithNothingBelowTheNearestConnectedSplineIsTaken) {
  SplinePathComponent* above = Onward("above", 1.3f);
  SplinePathComponent* deep = Onward("deep", 3.0f);  // far above too
  const Found f = Nearest({12, 1.0f, 0}, 9000);
  EXPECT_EQ(f.spline, static_cast<SplinePath*>(above));
  EXPECT_NEAR(f.time, 1.5f / 9.5f * 4800.0f, 2.0f) << "the time is on the spline taken";
  EXPECT_NEAR(f.point.x, 10.0f, 1e-4f) << "the point is this spline's end";
  // Switched off, a connected spline is passed over.
  above->GetOwner()->SendMsg(Id("none"), 0);
  above->mnFlags = 0;
  EXPECT_EQ(Nearest({12, 1.0f, 0}, 9000).spline, static_cast<SplinePath*>(deep));
}

TEST_F(SplinePathTest, HalfwayTheEndConnectionsAreSearched) {
  Onward("back", 0.9f);
  SplinePathComponent* below = Onward("below", 0.9f);
  mWalk->mnFlags = 0;  // inactive: only the connections can take the person
  EXPECT_EQ(Nearest({15, 1.0f, 0}, 4800).spline, static_cast<SplinePath*>(below));
  EXPECT_EQ(Nearest({15, 1.0f, 0}, 4799).spline, static_cast<SplinePath*>(Find<SplinePathComponent>(
                                                    ComponentContainerMgr::FindContainer(Id("back")))));
}

TEST_F(SplinePathTest, OneIdForBothMessagesSwitchesOffAndTheFlagsAreSaved) {
  ComponentContainer* c = mWalk->GetOwner();
  c->SendMsg(Id("flip"), 0);
  EXPECT_FALSE(mWalk->IsActive());
  mWalk->mnFlags = 0x8001;
  u8 word[4] = {};
  mWalk->PersistenceSave(word);
  EXPECT_EQ(word[2], 0x80);
  EXPECT_EQ(word[3], 0x01);
  mWalk->mnFlags = 0x8000;
  mWalk->PersistenceReset();
  EXPECT_EQ(mWalk->mnFlags, 0x8001) << "the other bits kept";
  word[0] = 0x12;
  word[3] = 0;
  mWalk->PersistenceLoad(word);
  EXPECT_EQ(mWalk->mnFlags, 0x8000) << "the low half only";
}

TEST_F(SplinePathTest, ProjectionTangentAndDistanceOnATurnedSpline) {
  auto* turned = Find<SplinePathComponent>(MakePathObject("turned", "onward", {50, 0, 0}, 90, {0, 0, 0, 4, 0, 0}));
  ASSERT_NE(turned, nullptr);
  u16 key = 0;
  V_t end{};
  turned->GetPosVec(4800, &end, 0);
  EXPECT_NEAR(std::fabs(end.z), 4.0f, 1e-4f);
  V_t at{50.3f, 0.5f, end.z / 2};
  const f32 t = turned->GetSplinePosition(&at, key);
  EXPECT_NEAR(t, 2400.0f, 1.0f);
  EXPECT_NEAR(at.x, 50.0f, 1e-4f);
  EXPECT_NEAR(at.y, 0.0f, 1e-4f);
  V_t tangent{};
  turned->GetSplineTangent(&tangent, t, key);
  EXPECT_NEAR(tangent.x, 1.0f, 1e-5f) << "in the spline's own frame";
  EXPECT_NEAR(turned->GetDistanceToSpline(V_t{50.3f, 0.4f, end.z / 2}), 0.25f, 1e-3f) << "squared";
}

TEST_F(SplinePathTest, ALedgeEndGrabsOnlyWhenThePersonIsNotLevelWithTheSpline) {
  Onward("below", 0.7f);
  V_t point{}, direction{};
  EXPECT_EQ(mWalk->TestLedgeGrab(V_t{10, 1.1f, 0}, point, direction, 0.5f, 0), nullptr) << "level with it";
  EXPECT_EQ(mWalk->TestLedgeGrab(V_t{10, 0.7f, 0}, point, direction, 0.5f, 0), mWalk) << "its own end";
  EXPECT_NEAR(direction.x, 1.0f, 1e-5f);
  SplinePathComponent* below = mWalk->TestLedgeGrab(V_t{10.5f, 0.4f, 0}, point, direction, 0.5f, 1);
  EXPECT_NE(below, nullptr) << "a connected start";
  EXPECT_NEAR(direction.x, -1.0f, 1e-5f) << "a start points back along the spline";
  EXPECT_NEAR(point.y, 0.7f, 1e-5f);
}

// The debug drawing, over the recording graphics back end: a strip of 16
// points from each listed spline's first key to its last, purple while the
// spline is active and red when not; an id that names no spline draws
// nothing.
TEST_F(SplinePathTest, PrintConnectionsDrawsEachListedSplineByItsState) {
  SplinePathComponent* off = Onward("off", 2.0f);
  off->mnFlags &= static_cast<u16>(~SplinePathComponent::kActive);
  gx::Recorder rec;
  host::SetManualClock(true);
  gx::SetBackend(&rec);
  __gl.frameFlags = 0;
  wiiglInit();
  rec.Clear();
  alignas(4) u8 list[16];
  host::WriteBig<u32>(list, 3);
  host::WriteBig<u32>(list + 4, Id("walk"));
  host::WriteBig<u32>(list + 8, Id("nothing"));
  host::WriteBig<u32>(list + 12, Id("off"));
  SplinePathComponent::PrintConnections(reinterpret_cast<const ComponentListHeader*>(list));
  const std::vector<gx::Recorder::RecordedDraw> draws = rec.Draws();
  PutBackWhatTheLayerStartKeeps();
  gx::SetBackend(nullptr);
  host::SetManualClock(false);

  ASSERT_EQ(draws.size(), 2u);
  struct Expected {
    f32 startX, endX, y;
    u8 red, green, blue;
  };
  const Expected expected[2] = {{0, 10, 1, 191, 77, 191}, {10.5f, 20, 2, 255, 0, 0}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const gx::DrawBatch& batch = draws[i].batch;
    ASSERT_EQ(batch.Count(), 16u);
    EXPECT_NEAR(batch.At(0).pos[0], expected[i].startX, 1e-4f);
    EXPECT_NEAR(batch.At(15).pos[0], expected[i].endX, 1e-4f);
    EXPECT_NEAR(batch.At(7).pos[1], expected[i].y, 1e-4f);
    EXPECT_NEAR(batch.At(7).clr[0][0], expected[i].red, 1);
    EXPECT_NEAR(batch.At(7).clr[0][1], expected[i].green, 1);
    EXPECT_NEAR(batch.At(7).clr[0][2], expected[i].blue, 1);
  }
}

}  // namespace
