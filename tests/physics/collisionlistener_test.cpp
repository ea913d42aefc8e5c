// The collision listener component: contacts by listed layers or names
// above the minimum speed become one message an update; once, making the
// body dynamic, persons' contacts and the saved hit.
#include <gtest/gtest.h>

#include <cmath>

#include "entity/componentcontainer.h"
#include "physics/collisionlistenercomponent.h"
#include "physics/havokphysics.h"
#include "physics/physicaldynamiccomponent.h"
#include "tests/physics/scene_fixture.h"

namespace {

using scene::Id;

const char* const kListenerArchetypes = R"(
<archetypes>
  <archetype name="pane">
    <component name="body" type="physical">
      <bool name="isactive" value="1"/>
      <crc32 name="collisionsurface" value="pane_ics"/>
      <crc32 name="collisionlayer" value="layer_static"/>
    </component>
    <component name="ears" type="collisionlistener">
      <list name="objectlist"> <item value="layer_player"/> <item value="layer_dynamic"/> </list>
      <float name="minspeed" value="2"/>
      <crc32 name="message" value="smash"/>
    </component>
    <component name="log" type="msglog"/>
  </archetype>
  <archetype name="fussy" parent="pane">
    <component name="ears" type="collisionlistener">
      <list name="objectlist"> <item value="rock"/> </list>
      <bool name="once" value="1"/>
    </component>
  </archetype>
  <archetype name="deaf" parent="pane">
    <component name="ears" type="collisionlistener">
      <list name="objectlist"/>
    </component>
  </archetype>
  <archetype name="crate">
    <component name="body" type="physicaldynamic">
      <bool name="isactive" value="1"/>
      <bool name="isdynamic" value="1"/>
      <crc32 name="collisionsurface" value="crate_ics"/>
      <crc32 name="collisionlayer" value="layer_dynamic"/>
      <float name="mass" value="1"/>
      <float name="friction" value="0.5"/>
    </component>
  </archetype>
  <archetype name="shelfcrate" parent="crate">
    <component name="body" type="physicaldynamic">
      <bool name="isdynamic" value="0"/>
    </component>
    <component name="ears" type="collisionlistener">
      <list name="objectlist"> <item value="layer_dynamic"/> </list>
      <float name="minspeed" value="2"/>
      <crc32 name="message" value="smash"/>
      <bool name="once" value="1"/>
      <bool name="physicaldynamic" value="1"/>
    </component>
    <component name="log" type="msglog"/>
  </archetype>
</archetypes>
)";

int Smashes() { return scene::CountMessages("smash"); }

class CollisionListenerTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    LoadArchetypes(kListenerArchetypes);
    OfferBox("pane_ics", 1.0f);  // its top at y = 1 from its origin
    OfferBox("crate_ics", 0.5f);
  }

  // Frames until the message count changes or the time runs out; the frame
  // count it took.
  static int FramesUntilSmash(int limit) {
    const int before = Smashes();
    for (int n = 1; n <= limit; ++n) {
      Frame();
      if (Smashes() != before) return n;
    }
    return 0;
  }
};

// A crate dropped 3 units strikes at about sqrt(2 g 3): one message in the
// update after the step, with the contact's vector along the normal.
TEST_F(CollisionListenerTest, AHardStrikeByAListedLayerSendsTheMessage) {
  ComponentContainer* pane = MakeAt("pane", {0, 0, 0});
  Frame();  // the listener attaches once the body exists
  auto* ears = Find<CollisionListenerComponent>(pane);
  ASSERT_NE(ears->mpListener, nullptr);
  MakeAt("crate", {0, 4.6f, 0});
  EXPECT_GT(FramesUntilSmash(120), 0);
  EXPECT_EQ(ears->mnHit, 1);
  const float speed = std::sqrt(2 * 9.8f * 3.0f);
  EXPECT_NEAR(ears->mvLastHit.y, speed, 0.1f * speed);
  EXPECT_NEAR(ears->mvLastHit.x, 0.0f, 0.01f);
  EXPECT_EQ(ears->mnPending, 0);
}

// Slower than the minimum: nothing; an empty list never matches.
TEST_F(CollisionListenerTest, SoftTouchesAndUnlistedStrikersAreIgnored) {
  MakeAt("pane", {0, 0, 0});
  MakeAt("crate", {0, 1.6f, 0});  // 0.08 above the pane: a touch at about 1.2
  MakeAt("deaf", {10, 0, 0});
  MakeAt("crate", {10, 4.6f, 0});
  Frames(120);
  EXPECT_EQ(Smashes(), 0);
}

// Once: the second qualifying strike stays silent. Object names match too.
TEST_F(CollisionListenerTest, OnceMeansOneMessage) {
  ComponentContainer* pane = MakeAt("pane|fussy", {0, 0, 0});
  Frame();
  MakeAt("crate", {0, 4.6f, 0}, Id("rock"));
  EXPECT_GT(FramesUntilSmash(120), 0);
  MakeAt("crate", {0.2f, 8.0f, 0}, Id("rock"));
  EXPECT_EQ(FramesUntilSmash(120), 0);
  EXPECT_EQ(Smashes(), 1);
  // The hit is the saved word; a reload keeps a once-listener silent.
  auto* ears = Find<CollisionListenerComponent>(pane);
  be_u32 word;
  ears->PersistenceSave(&word);
  EXPECT_EQ(static_cast<u32>(word), 1u);
  ears->PersistenceReset();
  EXPECT_EQ(ears->mnHit, 0);
  ears->PersistenceLoad(&word);
  ears->HitByPerson(5, nullptr, 20);  // layer_player: not in this list
  EXPECT_EQ(Smashes(), 1);
}

// With make dynamic, the struck key-framed body turns dynamic at the contact,
// also when once has already had its message.
TEST_F(CollisionListenerTest, AStrikeCanMakeTheBodyDynamic) {
  ComponentContainer* shelf = MakeAt("crate|shelfcrate", {0, 3, 0});
  Frame();
  auto* ears = Find<CollisionListenerComponent>(shelf);
  ears->mnHit = 1;
  EXPECT_FALSE(Find<PhysicalDynamicComponent>(shelf)->IsDynamic());
  MakeAt("crate", {0, 7, 0});
  Frames(90);
  EXPECT_TRUE(Find<PhysicalDynamicComponent>(shelf)->IsDynamic());
  EXPECT_EQ(Smashes(), 0);
}

// A person's contact: only the layer counts, and exactly the minimum is
// enough.
TEST_F(CollisionListenerTest, PersonsReportThroughHitByPerson) {
  ComponentContainer* pane = MakeAt("pane", {0, 0, 0});
  auto* ears = Find<CollisionListenerComponent>(pane);
  const V_t push{1, 0, 2};
  const unsigned player = HavokPhysics::GetCollisionFilter(20, 3);  // layer_player, any group
  ears->HitByPerson(1.9f, &push, static_cast<int>(player));
  EXPECT_EQ(Smashes(), 0);
  ears->HitByPerson(-2.0f, &push, static_cast<int>(player));
  EXPECT_EQ(Smashes(), 1);
  EXPECT_EQ(ears->mvLastHit.z, 2.0f);
  ears->HitByPerson(3.0f, nullptr, 21);  // layer_ai: not listed
  EXPECT_EQ(Smashes(), 1);
}

}  // namespace
