// The trigger component in containers made from archetypes: its word, the
// player's enter and exit messages, switching by messages and persistence,
// deletion while the player is inside, and triggers of moving containers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "physics/triggercomponent.h"
#include "physics/triggerlistener.h"
#include "physics/triggermgr.h"
#include "tests/physics/scene_fixture.h"

namespace {

using scene::Id;
using scene::Messages;
using Strings = std::vector<std::string>;

const char* const kTriggerArchetypes = R"(
<archetypes>
  <archetype name="alarm">
    <component name="zone" type="trigger">
      <bool name="isactive" value="1"/>
      <float name="range" value="2"/>
      <crc32 name="entermessage" value="alarm_on"/>
      <crc32 name="exitmessage" value="alarm_off"/>
      <vector name="triggerpos" value="0 1 0"/>
      <list name="objectlist">
        <item value="player"/>
        <item value="explosion"/>
      </list>
    </component>
    <component name="log" type="msglog"/>
  </archetype>
  <archetype name="quiet" persistent="1">
    <component name="zone" type="trigger">
      <float name="range" value="0.01"/>
      <crc32 name="startmessage" value="go"/>
      <crc32 name="stopmessage" value="halt"/>
      <list name="objectlist">
        <item value="explosion"/>
      </list>
    </component>
  </archetype>
</archetypes>
)";

// The player's listener as the player sets it up: it listens for the
// playercallback kind and passes enters and exits on to the trigger.
struct PlayerStandIn {
  TriggerListener* listener;
  int enters = 0;
  int exits = 0;

  explicit PlayerStandIn(V_t at) {
    listener = TriggerListener::Create(&at, 0.5f, Enter, Exit, this, nullptr, nullptr, 0);
    listener->maSlots[0].mvFilter = TriggerMgr::ParseCollisionFilterStr("player|playercallback");
    listener->ApplyFilters(1);
    listener->Add();
  }
  ~PlayerStandIn() { listener->Destroy(); }
  void MoveTo(V_t at) {
    listener->mvPos = at;
    listener->UpdateAABB();
  }
  static void Enter(TriggerComponent* trigger, void* user) {
    ++static_cast<PlayerStandIn*>(user)->enters;
    trigger->SendEnterMessage();
  }
  static void Exit(TriggerComponent* trigger, void* user) {
    ++static_cast<PlayerStandIn*>(user)->exits;
    trigger->SendExitMessage();
  }
};

std::string Msg(u32 container, const char* message) {
  char line[32];
  std::snprintf(line, sizeof line, "%u %08x", container, Id(message));
  return line;
}

class TriggerComponentTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    LoadArchetypes(kTriggerArchetypes);
  }
};

TEST_F(TriggerComponentTest, WordRadiusAndCentreComeFromTheParameters) {
  ComponentContainer* alarm = MakeAt("alarm", {5, 0, 0}, 7);
  ComponentContainer* quiet = MakeAt("quiet", {0, 0, 0});
  auto* loud = Find<TriggerComponent>(alarm);
  auto* still = Find<TriggerComponent>(quiet);
  ASSERT_NE(loud, nullptr);
  ASSERT_NE(still, nullptr);
  // Messages add playercallback; of the list only the side counts.
  EXPECT_EQ(loud->mvActiveFilter, (1u << 15) | (1u << 30));
  EXPECT_EQ(still->mvActiveFilter, 0u);
  EXPECT_EQ(loud->mvRadius, 2.0f);
  EXPECT_EQ(still->mvRadius, 0.1f);
  V_t centre;
  loud->GetPos(&centre);
  EXPECT_EQ(centre.x, 5.0f);
  EXPECT_EQ(centre.y, 1.0f);
  // isactive switched it on; the quiet one stays off, and is dead.
  EXPECT_EQ(loud->mnOn, 1);
  EXPECT_EQ(still->mnOn, 0);
  EXPECT_EQ(still->IsDead(), 1);
}

TEST_F(TriggerComponentTest, ThePlayerWalkingThroughSendsEnterAndExitOnce) {
  MakeAt("alarm", {0, 0, 0}, 7);
  PlayerStandIn player({-10, 1, 0});
  for (int x = -10; x <= 10; ++x) {
    player.MoveTo({static_cast<float>(x), 1, 0});
    Frame();
    // Boxes of 2 and 0.5 meet from 2.5 units on.
    if (x == -3) {
      EXPECT_TRUE(Messages().empty());
    }
    if (x == -2) {
      EXPECT_EQ(Messages(), Strings{Msg(7, "alarm_on")});
    }
  }
  EXPECT_EQ(Messages(), (Strings{Msg(7, "alarm_on"), Msg(7, "alarm_off")}));
  EXPECT_EQ(player.enters, 1);
  EXPECT_EQ(player.exits, 1);
}

TEST_F(TriggerComponentTest, MessagesAndPersistenceSwitchIt) {
  ComponentContainer* quiet = MakeAt("quiet", {0, 0, 0}, 9, 1);
  auto* trigger = Find<TriggerComponent>(quiet);
  trigger->AddTriggerBits(TriggerMgr::ParseCollisionFilterStr("ally|heat"));
  int heard = 0;
  const V_t at{0, 0, 0};
  TriggerListener* listener = TriggerListener::Create(
      &at, 1, [](TriggerComponent*, void* n) { ++*static_cast<int*>(n); },
      [](TriggerComponent*, void* n) { --*static_cast<int*>(n); }, &heard, nullptr, nullptr, 0);
  listener->maSlots[0].mvFilter = TriggerMgr::ParseCollisionFilterStr("ally|heat");
  listener->ApplyFilters(1);
  listener->Add();

  quiet->SendMsg(Id("go"), 0);
  EXPECT_EQ(trigger->mnOn, 1);
  EXPECT_EQ(heard, 1);  // at once
  quiet->SendMsg(Id("go"), 0);
  EXPECT_EQ(heard, 1);

  u8 saved[4];
  EXPECT_EQ(trigger->PersistenceSize(), 4u);
  EXPECT_EQ(trigger->PersistenceSave(saved), saved + 4);
  EXPECT_EQ(host::ReadBig<u32>(saved), 1u);

  const u8 off[4] = {0, 0, 0, 0};
  EXPECT_EQ(trigger->PersistenceLoad(off), off + 4);
  EXPECT_EQ(trigger->mnOn, 0);
  EXPECT_EQ(heard, 0);  // exit at once
  EXPECT_EQ(trigger->PersistenceLoad(saved), saved + 4);
  EXPECT_EQ(heard, 1);
  quiet->SendMsg(Id("halt"), 0);
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(trigger->IsDead(), 1);
  trigger->PersistenceReset();  // isactive 0: stays off
  EXPECT_EQ(trigger->mnOn, 0);
  listener->Destroy();
}

// The player's exit callback runs, but the dying trigger sends no message.
TEST_F(TriggerComponentTest, DeletingATriggerWithThePlayerInsideSendsNoExitMessage) {
  const Mtx_t at = Placement({0, 0, 0});
  ComponentContainer* alarm = ComponentContainerMgr::CreateContainer(&at, Id("alarm"), 1, 7, 0, nullptr);
  PlayerStandIn player({0, 1, 0});
  EXPECT_EQ(Messages(), Strings{Msg(7, "alarm_on")});
  EXPECT_EQ(alarm->Release(), 1);
  EXPECT_EQ(player.exits, 1);
  EXPECT_EQ(Messages(), Strings{Msg(7, "alarm_on")});
  EXPECT_EQ(TriggerMgr::scBroadPhaseObjects, 1);  // the player's alone
}

// A trigger of a movable container follows it each frame; a listener
// standing still hears it at the update after the box reaches it.
TEST_F(TriggerComponentTest, ATriggerOfAMovingContainerFollowsIt) {
  ComponentContainer* alarm = MakeAt("alarm", {0, -1, 0}, 7);
  alarm->EnableMovable();
  PlayerStandIn player({5, 0, 0});
  for (int x = 0; x <= 3; ++x) {
    alarm->mLocal.m[3][0] = static_cast<float>(x);
    Frame();
    EXPECT_EQ(player.enters, x == 3 ? 1 : 0) << x;
  }
  V_t centre;
  Find<TriggerComponent>(alarm)->GetPos(&centre);
  EXPECT_EQ(centre.x, 3.0f);
}

// A kind tagged on by another component reaches listeners at once.
TEST_F(TriggerComponentTest, TaggingAddsAKindAtOnce) {
  ComponentContainer* alarm = MakeAt("alarm", {0, 0, 0}, 7);
  int heard = 0;
  const V_t at{0, 1, 0};
  TriggerListener* listener = TriggerListener::Create(
      &at, 1, [](TriggerComponent*, void* n) { ++*static_cast<int*>(n); }, nullptr, &heard, nullptr, nullptr, 0);
  listener->maSlots[0].mvFilter = TriggerMgr::ParseCollisionFilterStr("player|heat");
  listener->ApplyFilters(1);
  listener->Add();
  EXPECT_EQ(heard, 0);
  Find<TriggerComponent>(alarm)->AddTriggerBits(TriggerMgr::ParseCollisionFilterStr("heat"));
  EXPECT_EQ(heard, 1);
  listener->Destroy();
}

}  // namespace
