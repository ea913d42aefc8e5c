// The attract component's ease-in toward a trigger and the bounce
// component's arcs, against the numbers their formulas give.
#include <gtest/gtest.h>

#include <cmath>

#include "core/snipheap.h"
#include "entity/componentcontainer.h"
#include "entity/componentparams.h"
#include "physics/attractcomponent.h"
#include "physics/bouncecomponent.h"
#include "physics/triggercomponent.h"
#include "physics/triggerlistener.h"
#include "physics/triggermgr.h"
#include "tests/entity/linkfactories.h"
#include "tests/physics/scene_fixture.h"

namespace {

using scene::Id;

const char* const kAttractBounceArchetypes = R"(
<archetypes>
  <archetype name="pickup">
    <component name="attract" type="attract">
      <bool name="isactive" value="1"/>
      <crc32 name="startmessage" value="pull"/>
      <crc32 name="stopmessage" value="letgo"/>
      <float name="radius" value="2"/>
    </component>
    <component name="log" type="msglog"/>
  </archetype>
  <archetype name="magnet">
    <component name="zone" type="trigger">
      <bool name="isactive" value="1"/>
      <float name="range" value="0.5"/>
      <list name="objectlist"> <item value="player"/> </list>
    </component>
  </archetype>
  <archetype name="ball">
    <component name="bounce" type="bounce">
      <crc32 name="startmessage" value="hop"/>
      <crc32 name="stopmessage" value="freeze"/>
      <crc32 name="bouncedonemessage" value="landed"/>
      <float name="archeight" value="2"/>
    </component>
    <component name="log" type="msglog"/>
  </archetype>
</archetypes>
)";

constexpr float kDt = 1.0f / 60.0f;

V_t Position(const ComponentContainer* c) { return c->GetWorldPosition(); }

int Count(const char* message) { return scene::CountMessages(message); }

class AttractTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    LinkFactories<AttractComponentFactory, BounceComponentFactory, TriggerComponentFactory>();
    SceneTest::SetUp();
    LoadArchetypes(kAttractBounceArchetypes);
  }

  // A pickup that listens for "player" triggers tagged "attract", and sends
  // "drawn" when the attraction starts.
  static AttractComponent* Pickup(V_t at) {
    auto* attract = Find<AttractComponent>(MakeAt("pickup", at));
    attract->mParams.attractmessage = Id("drawn");
    attract->mpListener->maSlots[0].mvFilter = TriggerMgr::ParseCollisionFilterStr("player|attract");
    attract->mpListener->ApplyFilters(TriggerListener::kMaxSlots);
    return attract;
  }
  static ComponentContainer* Magnet(V_t at) {
    ComponentContainer* magnet = MakeAt("magnet", at);
    magnet->EnableMovable();
    Find<TriggerComponent>(magnet)->AddTriggerBits(TriggerMgr::ParseCollisionFilterStr("attract"));
    return magnet;
  }
  static void MoveTo(ComponentContainer* c, V_t p) {
    c->mLocal.m[3][0] = p.x;
    c->mLocal.m[3][1] = p.y;
    c->mLocal.m[3][2] = p.z;
  }
};

// The trigger-bits list becomes the word of its trigger names.
TEST_F(AttractTest, TheTriggerListBecomesAFilterWord) {
  auto* list = static_cast<ComponentListHeader*>(_Mem_Alloc(12));
  list->count = 2;
  auto* words = reinterpret_cast<be_u32*>(list->Items());
  words[0] = Id("player");
  words[1] = Id("ally");
  EXPECT_EQ(AttractComponentParseTriggerList(list), TriggerMgr::ParseCollisionFilterStr("player|ally"));
  EXPECT_EQ(AttractComponentParseTriggerList(nullptr), 0u);
  Mem_Free(list);
}

// A target that keeps still: k = t^2 + 0.05, so the pickup arrives after a
// second less a little and ends 5 % past the target, and stays there.
TEST_F(AttractTest, AStillTargetIsReachedWithAnEaseInAndOvershot) {
  AttractComponent* pickup = Pickup({0, 0, 0});
  Magnet({1.5f, 0, 0});
  ASSERT_NE(pickup->mpTarget, nullptr);  // met as the trigger came on
  for (int n = 1; n <= 90; ++n) {
    Frame();
    const float t = std::fmin(n * kDt, 1.0f);
    ASSERT_NEAR(Position(pickup->GetOwner()).x, 1.5f * (t * t + 0.05f), 1e-4f) << n;
  }
  EXPECT_NEAR(Position(pickup->GetOwner()).x, 1.575f, 1e-4f);
  EXPECT_EQ(Count("drawn"), 1);
}

// A target moving 0.5 a frame: speed = (0.25 / dt) / radius = 7.5 pulls
// seven and a half times as hard.
TEST_F(AttractTest, AFastTargetPullsHarder) {
  AttractComponent* pickup = Pickup({0, 0, 0});
  ComponentContainer* magnet = Magnet({1.5f, 0, 0});
  Frame();
  MoveTo(magnet, {1.5f, 0, 0.5f});
  Frame();  // the trigger moves after the pickup's update: it still pulls toward the old place
  const float x = Position(pickup->GetOwner()).x;
  EXPECT_NEAR(x, 1.5f * (4 * kDt * kDt + 0.05f), 1e-5f);
  Frame();  // now the target has moved by 0.5
  const float t = 3 * kDt;
  const float k = 7.5f * t * t + 0.05f;
  const V_t p = Position(pickup->GetOwner());
  EXPECT_NEAR(p.x, k * 1.5f, 1e-4f);
  EXPECT_NEAR(p.z, k * 0.5f, 1e-4f);
}

// Once attracted the pickup stays where it was left when the target goes;
// the start message goes out once in its life; a radius of 0 still gives
// numbers.
TEST_F(AttractTest, ALostTargetLeavesThePickupWhereItWas) {
  AttractComponent* pickup = Pickup({0, 0, 0});
  pickup->mParams.radius = 0.0f;
  ComponentContainer* magnet = Magnet({1.5f, 0, 0});
  Frames(10);
  MoveTo(magnet, {1.5f, 0, 0.3f});  // moving: the radius divides
  Frames(2);
  const V_t before = Position(pickup->GetOwner());
  EXPECT_TRUE(std::isfinite(before.x) && std::isfinite(before.z));
  MoveTo(magnet, {50, 0, 0});
  Frames(3);
  EXPECT_EQ(pickup->mpTarget, nullptr);
  const V_t left = Position(pickup->GetOwner());
  Frames(5);
  EXPECT_EQ(Position(pickup->GetOwner()).x, left.x);
  MoveTo(magnet, {left.x + 1, 0, left.z});
  Frames(5);
  EXPECT_NE(pickup->mpTarget, nullptr);
  EXPECT_EQ(Count("drawn"), 1);
}

// Off: out of the broadphase, no pull; the state is one saved word.
TEST_F(AttractTest, TheStopMessageTakesTheListenerOut) {
  AttractComponent* pickup = Pickup({0, 0, 0});
  ComponentContainer* c = pickup->GetOwner();
  c->SendMsg(Id("letgo"), 0);
  EXPECT_FALSE(pickup->mpListener->IsInBroadPhase());
  Magnet({1.5f, 0, 0});
  Frames(5);
  EXPECT_EQ(Position(c).x, 0.0f);
  be_u32 word;
  pickup->PersistenceSave(&word);
  EXPECT_EQ(static_cast<u32>(word), 0u);
  word = 1;
  pickup->PersistenceLoad(&word);
  EXPECT_TRUE(pickup->mpListener->IsInBroadPhase());
  Frames(2);
  EXPECT_GT(Position(c).x, 0.0f);
}

class BounceTest : public AttractTest {
 protected:
  static BounceComponent* Ball(V_t at, V_t offset, float height) {
    auto* bounce = Find<BounceComponent>(MakeAt("ball", at));
    bounce->mParams.targetpos[0] = offset.x;
    bounce->mParams.targetpos[1] = offset.y;
    bounce->mParams.targetpos[2] = offset.z;
    bounce->mParams.archeight = height;
    return bounce;
  }
};

// No offset: a hop of the height lasting 2u / 9.8, the landing message at
// its end, once; the ball then stays put.
TEST_F(BounceTest, AHopInPlaceRisesToItsHeightAndLands) {
  BounceComponent* ball = Ball({1, 2, 3}, {0, 0, 0}, 2);
  ball->GetOwner()->SendMsg(Id("hop"), 0);
  const float u = std::sqrt(2 * 9.8f * 2);
  const float T = 2 * u / 9.8f;
  EXPECT_NEAR(ball->mvT, T, 1e-5f);
  float highest = 0.0f;
  int landedAt = 0;
  for (int n = 1; n <= 100; ++n) {
    Frame();
    const float t = std::fmin(n * kDt, T);
    const V_t p = Position(ball->GetOwner());
    ASSERT_NEAR(p.y, 2 + u * t - 4.9f * t * t, 1e-4f) << n;
    ASSERT_EQ(p.x, 1.0f);
    highest = std::fmax(highest, p.y - 2);
    if (landedAt == 0 && Count("landed") == 1) landedAt = n;
  }
  EXPECT_NEAR(highest, 2.0f, 0.01f);
  EXPECT_EQ(landedAt, static_cast<int>(std::ceil(T / kDt)));
  EXPECT_EQ(Count("landed"), 1);
  EXPECT_TRUE(ball->IsFlying());  // held at the landing point until stopped
}

// An arc to an offset lands exactly on it; a frame longer than the rest of
// the flight lands at once.
TEST_F(BounceTest, AnArcEndsOnTheLandingPoint) {
  BounceComponent* ball = Ball({0, 5, 0}, {3, -1, 4}, 1);
  ball->GetOwner()->SendMsg(Id("hop"), 0);
  const float u = std::sqrt(19.6f);
  const float T = (u + std::sqrt(u * u + 19.6f)) / 9.8f;
  EXPECT_NEAR(ball->mvT, T, 1e-5f);
  Frames(30);
  const float t = 30 * kDt;
  V_t p = Position(ball->GetOwner());
  EXPECT_NEAR(p.x, 3 * t / T, 1e-4f);
  EXPECT_NEAR(p.z, 4 * t / T, 1e-4f);
  EXPECT_EQ(Count("landed"), 0);
  Frame(2.0f);
  p = Position(ball->GetOwner());
  EXPECT_NEAR(p.x, 3.0f, 1e-4f);
  EXPECT_NEAR(p.y, 4.0f, 1e-4f);
  EXPECT_NEAR(p.z, 4.0f, 1e-4f);
  EXPECT_EQ(Count("landed"), 1);
}

// A stop mid-flight freezes the ball; a start later throws it from there to
// the same offset.
TEST_F(BounceTest, StopFreezesAndStartThrowsAgainFromThere) {
  BounceComponent* ball = Ball({0, 0, 0}, {2, 0, 0}, 1);
  ComponentContainer* c = ball->GetOwner();
  c->SendMsg(Id("hop"), 0);
  Frames(10);
  c->SendMsg(Id("freeze"), 0);
  const V_t frozen = Position(c);
  Frames(10);
  EXPECT_EQ(Position(c).x, frozen.x);
  EXPECT_EQ(Position(c).y, frozen.y);
  be_u32 word;
  ball->PersistenceSave(&word);
  EXPECT_EQ(static_cast<u32>(word), 0u);
  c->SendMsg(Id("hop"), 0);
  Frames(120);
  EXPECT_NEAR(Position(c).x, frozen.x + 2, 1e-4f);
  EXPECT_NEAR(Position(c).y, frozen.y, 1e-4f);
}

// Arcs with no real flight time land at once on the landing point: the
// point above the apex, no height and no drop, a negative height.
TEST_F(BounceTest, AnArcThatCannotBeFlownLandsAtOnce) {
  const struct {
    V_t offset;
    float height;
  } cases[] = {{{1, 3, 0}, 1}, {{1, 0, 0}, 0}, {{1, 0, 0}, -2}};
  for (const auto& c : cases) {
    scene::Messages().clear();
    BounceComponent* ball = Ball({0, 0, 0}, c.offset, c.height);
    ball->GetOwner()->SendMsg(Id("hop"), 0);
    Frame();
    const V_t p = Position(ball->GetOwner());
    EXPECT_EQ(p.x, c.offset.x);
    EXPECT_EQ(p.y, c.offset.y);
    EXPECT_EQ(Count("landed"), 1);
    ball->GetOwner()->SendMsg(Id("freeze"), 0);
  }
}

// A restored flying word throws a new flight from where the ball is.
TEST_F(BounceTest, ARestoredFlightStartsFromTheCurrentPlace) {
  BounceComponent* ball = Ball({4, 0, 0}, {1, 0, 0}, 1);
  be_u32 word;
  word = 1;
  ball->PersistenceLoad(&word);
  EXPECT_TRUE(ball->IsFlying());
  Frames(120);
  EXPECT_NEAR(Position(ball->GetOwner()).x, 5.0f, 1e-4f);
}

}  // namespace
