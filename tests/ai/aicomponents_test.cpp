// The AI's component types in a world of containers: the hotspot's area,
// spot, messages and saved state; the avoid component's reader in the
// spatial manager; the world-database entry marker's on state.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/aiavoidcomponent.h"
#include "ai/aispatialmgr.h"
#include "ai/hotspotcomponent.h"
#include "ai/aiworlddbentrycomponent.h"
#include "entity/componentcontainer.h"
#include "host/bigendian.h"
#include "physics/triggercomponent.h"
#include "tests/entity/linkfactories.h"
#include "tests/physics/scene_fixture.h"

namespace {

using scene::Id;

// Each archetype isolates one behaviour: post has uneven angles (45 and 90) so that a swapped left
// and right shows, toggle gives one message id to both start and stop, pile puts a marker beside a
// trigger, and barrel is a lone avoid circle switched by two different ids.
const char* const kArchetypes = R"(
<archetypes>
  <archetype name="post">
    <component name="trigger" type="trigger">
      <bool name="isactive" value="1"/>
      <float name="range" value="1"/>
      <list name="objectlist"> <item value="neutral"/> </list>
    </component>
    <component name="post" type="hotspot">
      <int name="isActive" value="1"/>
      <crc32 name="startmessage" value="open"/>
      <crc32 name="stopmessage" value="close"/>
      <float name="angleleft" value="45"/>
      <float name="angleright" value="90"/>
      <float name="rangemax" value="10"/>
      <float name="rangemin" value="1"/>
      <float name="heightmax" value="2"/>
      <float name="heightmin" value="-1"/>
      <float name="influence" value="15"/>
      <markpos name="personpos" pos="0 0 -1.5" quat="0 0 0 1"/>
    </component>
  </archetype>
  <archetype name="toggle">
    <component name="post" type="hotspot">
      <crc32 name="startmessage" value="flip"/>
      <crc32 name="stopmessage" value="flip"/>
    </component>
    <component name="entry" type="aiworlddbentry">
      <crc32 name="startmessage" value="flip"/>
      <crc32 name="stopmessage" value="flip"/>
    </component>
  </archetype>
  <archetype name="pile">
    <component name="trigger" type="trigger">
      <bool name="isactive" value="1"/>
      <float name="range" value="0.6"/>
      <list name="objectlist"> <item value="neutral"/> <item value="worlddbentrycomponent"/> </list>
    </component>
    <component name="entry" type="aiworlddbentry">
      <int name="isactive" value="1"/>
    </component>
  </archetype>
  <archetype name="barrel">
    <component name="avoid" type="aiavoid">
      <int name="isactive" value="1"/>
      <crc32 name="startmessage" value="here"/>
      <crc32 name="stopmessage" value="gone"/>
      <float name="radius" value="1.5"/>
    </component>
  </archetype>
</archetypes>
)";

// The base set-up runs between naming the component factories and loading the archetypes, which
// refer to those component types by name. gtest builds a new fixture object for each test, so a
// test places its own containers.
class AiComponentTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    LinkFactories<HotspotComponentFactory, AiWorldDbEntryComponentFactory, AiAvoidComponentFactory,
                  TriggerComponentFactory>();
    SceneTest::SetUp();
    LoadArchetypes(kArchetypes);
  }
  void TearDown() override {
    SceneTest::TearDown();
    // Comes after the scene's teardown, so whatever that does with the spatial manager still finds
    // it in place. It runs after every test here, though only the avoid test creates the manager.
    AiSpatialMgr::Destroy();
  }
};

// Area: 45 degrees on the +x side, 90 on the -x side, 1 to 10 m, -1 to 2 m high.
TEST_F(AiComponentTest, AHotspotTagsItsTriggerAndAcceptsPointsInItsArea) {
  ComponentContainer* c = MakeAt("post", {10, 0, 10});
  auto* post = Find<HotspotComponent>(c);
  ASSERT_NE(post, nullptr);
  // Masked before comparing: all of the hotspot's bits must be set, while bits from the trigger's
  // own object list are ignored.
  EXPECT_EQ(Find<TriggerComponent>(c)->mvActiveFilter & HotspotComponent::kTriggerBits, HotspotComponent::kTriggerBits);
  // 60 degrees in radians, at 5 m: about 4.33 sideways and 2.5 ahead. The angle lies between the
  // two limits, so the same offset is refused toward +x (60 > 45) and accepted toward -x (60 <
  // 90).
  const float s60 = std::sin(1.0471976f) * 5, c60 = std::cos(1.0471976f) * 5;
  struct Case {
    const char* what;
    V_t d;
    int inside;
  };
  // Each refused case breaks a single limit and keeps the others. The point above the top, for
  // example, is straight ahead and about 5.4 m away, so only its height of 2.1 against 2 can
  // refuse it.
  for (const Case& k : {Case{"straight ahead", {0, 0, 5}, 1}, Case{"60 degrees toward +x", {s60, 0, c60}, 0},
                        Case{"60 degrees toward -x", {-s60, 0, c60}, 1}, Case{"behind", {0, 0, -5}, 0},
                        Case{"0.1 above the top", {0, 2.1f, 5}, 0}, Case{"too near", {0, 0, 0.5f}, 0},
                        Case{"too far", {0, 0, 10.5f}, 0}}) {
    // The offsets are relative to the post, which stands at x 10, z 10 and height 0, hence no
    // addition for y.
    const V_t p{10 + k.d.x, k.d.y, 10 + k.d.z};
    EXPECT_EQ(post->TstArea(&p), k.inside) << k.what;
  }
  const V_t* spot = post->GetPersonPos();
  // The archetype's personpos is local to the post: 0 and -1.5 added to 10 and 10 give x 10, z
  // 8.5, behind a post that faces +z.
  EXPECT_NEAR(spot->x, 10.0f, 1e-4f);
  EXPECT_NEAR(spot->z, 8.5f, 1e-4f);
}

TEST_F(AiComponentTest, AHotspotsMessagesAndSavedStateSwitchIt) {
  auto* post = Find<HotspotComponent>(MakeAt("post", {0, 0, 0}));
  // The reset puts the hotspot in its archetype's starting state: on here, because post sets
  // isActive to 1, and off for toggle below, which leaves it out.
  post->PersistenceReset();
  EXPECT_EQ(post->IsActive(), 1);
  EXPECT_EQ(post->mnEntered, 0);
  post->GetOwner()->SendMsg(Id("close"), 0);
  EXPECT_EQ(post->IsActive(), 0);
  post->GetOwner()->SendMsg(Id("close"), 0);
  EXPECT_EQ(post->IsActive(), 0) << "stop on an inactive hotspot does nothing";

  // The saved state is two big-endian 16-bit values. Load returns the address just past what it
  // read, so a change to the saved size must show up here.
  const be_s16 saved[2] = {be_s16(1), be_s16(1)};
  EXPECT_EQ(post->PersistenceLoad(saved), static_cast<const void*>(saved + 2));
  EXPECT_EQ(post->IsActive(), 1);
  EXPECT_EQ(post->mnEntered, 1);
  // Starts as zeros, so the ones checked below can only have been written by the save.
  be_s16 out[2] = {};
  post->PersistenceSave(out);
  EXPECT_EQ(static_cast<s16>(out[0]), 1);
  EXPECT_EQ(static_cast<s16>(out[1]), 1);

  // One id for both messages: it only ever switches on; the same for the
  // world-database entry marker, whose stored 5 loads and saves as 1.
  ComponentContainer* toggle = MakeAt("toggle", {0, 0, 0});
  auto* flip = Find<HotspotComponent>(toggle);
  auto* entry = Find<AiWorldDbEntryComponent>(toggle);
  flip->PersistenceReset();
  entry->PersistenceReset();
  EXPECT_EQ(flip->IsActive(), 0);
  EXPECT_EQ(entry->mnOn, 0u);
  // Two sends are needed: the first switches both components on, and the second, arriving while
  // they are on, would switch them off if the stop id were obeyed.
  for (int i = 0; i < 2; ++i) toggle->SendMsg(Id("flip"), 0);
  EXPECT_EQ(flip->IsActive(), 1);
  EXPECT_EQ(entry->mnOn, 1u);
  // The marker saves one big-endian 32-bit word, unlike the hotspot's pair of 16-bit values.
  const be_u32 five(5);
  entry->PersistenceLoad(&five);
  be_u32 again(0);
  entry->PersistenceSave(&again);
  EXPECT_EQ(static_cast<u32>(again), 1u);
}

// A trigger's own list gives it only its side; the marker beside it tags it
// with the bit "worlddbentrycomponent" that the NPCs' listeners hear.
TEST_F(AiComponentTest, AWorldDatabaseMarkerTagsItsTrigger) {
  auto* trigger = Find<TriggerComponent>(MakeAt("pile", {0, 0, 0}));
  ASSERT_NE(trigger, nullptr);
  // The mask keeps the marker's bit and the top five bits. Of those five only 0x10000000 may be
  // set, so an additional side bit fails the test too.
  EXPECT_EQ(trigger->mvActiveFilter & (AiWorldDbEntryComponent::kTriggerBit | 0xF8000000u),
            AiWorldDbEntryComponent::kTriggerBit | 0x10000000u)
      << std::hex << trigger->mvActiveFilter;
}

TEST_F(AiComponentTest, AnAvoidComponentFilesItsReaderWhileEnabled) {
  // The fixture does not create the spatial manager, so the test does it before making the barrel
  // whose reader is to be filed there.
  AiSpatialMgr::Create();
  ComponentContainer* c = MakeAt("barrel", {20, 0, 20});
  auto* avoid = Find<AiAvoidComponent>(c);
  ASSERT_NE(avoid, nullptr);
  avoid->PersistenceReset();
  // Half a metre from the barrel's centre, well inside its 1.5 m radius, so the answer depends
  // only on whether the reader is filed.
  const V_t at{20, 0, 20.5f};
  EXPECT_EQ(avoid->mnEnabled, 1);
  EXPECT_EQ(AiSpatialMgr::IsPositionClear(&at, 0.5f, 1, 0), 0) << "its 1.5 m circle";
  EXPECT_EQ(avoid->mpReader->mnFlags & AiSpatialReader::kFlagTracking, 0) << "an object that cannot move";
  c->SendMsg(Id("gone"), 0);
  EXPECT_EQ(AiSpatialMgr::IsPositionClear(&at, 0.5f, 1, 0), 1);
  c->SendMsg(Id("gone"), 0);  // already off
  c->SendMsg(Id("here"), 0);
  c->SendMsg(Id("here"), 0);  // already on: filed once
  // The repeated messages must not disturb the count: a second filing by the repeated "here" would
  // give 2.
  EXPECT_EQ(AiSpatialMgr::spAiSpatialMgr->mnReaders, 1);
  // A saved 0 must also take the filed reader out of the manager, not just clear the enabled flag,
  // so the count falls from 1 to 0 without a stop message.
  const be_s32 off(0);
  avoid->PersistenceLoad(&off);
  EXPECT_EQ(AiSpatialMgr::spAiSpatialMgr->mnReaders, 0);
}

}  // namespace
