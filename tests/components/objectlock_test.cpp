// Object locks and mission checks in a world of containers: the message and
// distance locks and the container's lock count, the near release, the force
// unlock of every lock (deleting what nothing else holds), the saved state;
// the mission check's one message per reset.
#include <gtest/gtest.h>

#include <cstring>

#include "components/missioncheckcomponent.h"
#include "components/objectlockcomponent.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "tests/physics/scene_fixture.h"

namespace {

using scene::CountMessages;
using scene::Id;

const char* const kObjectLockArchetypes = R"(
<archetypes>
  <archetype name="door">
    <component name="lock" type="objectlock">
      <crc32 name="0xD21B0463" value="hold"/>
      <crc32 name="0xD050838C" value="letgo"/>
      <int name="0x7EE6FD34" value="1"/>
      <float name="0xD39C6DD9" value="10"/>
      <float name="0x12E16620" value="30"/>
      <float name="0x06DADD3B" value="25"/>
      <float name="0xE8329589" value="1"/>
    </component>
  </archetype>
  <archetype name="chest">
    <component name="lock" type="objectlock">
      <bool name="isactive" value="1"/>
      <crc32 name="0xD050838C" value="letgo"/>
    </component>
  </archetype>
  <archetype name="sign">
    <component name="log" type="msglog"/>
    <component name="check" type="missioncheck">
      <crc32 name="missionname" value="errand"/>
      <crc32 name="0x8D29E0C1" value="itsmine"/>
      <crc32 name="0xCF67B51D" value="notmine"/>
    </component>
  </archetype>
</archetypes>
)";

u32 sRunning = 0;

class ObjectLockTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    LoadArchetypes(kObjectLockArchetypes);
    sRunning = 0;
    MissionCheckComponent_SetCurrentMissionHook([] { return sRunning; });
  }
  void TearDown() override {
    MissionCheckComponent_SetCurrentMissionHook(nullptr);
    SceneTest::TearDown();
  }
  static ObjectLockComponent* Lock(ComponentContainer* c) { return Find<ObjectLockComponent>(c); }
};

// The lock message twice takes one lock, the unlock message gives it back;
// the component is dead exactly while it holds no lock.
TEST_F(ObjectLockTest, MessagesTakeAndDropOneLock) {
  ComponentContainer* door = MakeAt("door", {100, 0, 0});
  ObjectLockComponent* lock = Lock(door);
  const int before = door->mnLockCount;
  EXPECT_EQ(lock->IsDead(), 1);
  door->SendMsg(Id("hold"), 0);
  door->SendMsg(Id("hold"), 0);
  EXPECT_EQ(door->mnLockCount, before + 1);
  EXPECT_EQ(lock->IsDead(), 0);
  door->SendMsg(Id("letgo"), 0);
  EXPECT_EQ(door->mnLockCount, before);
  EXPECT_EQ(lock->IsDead(), 1);
}

// Lock distance 10, release 30, near release 25 with a delay of 1 s: the
// player's walk takes, keeps and drops the distance lock as the table says.
TEST_F(ObjectLockTest, DistanceLockFollowsThePlayer) {
  ComponentContainer* door = MakeAt("door", {0, 0, 0});
  ObjectLockComponent* lock = Lock(door);
  const int before = door->mnLockCount;
  struct Step {
    float x, dt;
    bool held;
  };
  const Step walk[] = {
      {12, 0.5f, false},  // not near enough to take it
      {9, 0.5f, true},    // taken
      {20, 5.0f, true},   // inside the near release distance: kept however long
      {27, 0.6f, true},   // beyond it, the delay runs
      {24, 0.1f, true},   // back inside: the delay starts again
      {27, 0.6f, true},
      {28, 0.5f, false},  // 1.1 s beyond: dropped
      {9, 0.1f, true},
      {31, 0.1f, false},  // beyond the release distance: dropped at once
  };
  for (const Step& s : walk) {
    lock->DistanceRule(V_t{s.x, 0, 0}, s.dt);
    EXPECT_EQ((lock->mnFlags & ObjectLockComponent::kDistanceLock) != 0, s.held) << "at " << s.x;
    EXPECT_EQ(door->mnLockCount, before + (s.held ? 1 : 0)) << "at " << s.x;
  }
}

// The force unlock drops both locks of every object lock; a container that
// only its locks kept alive goes, and the walk goes on past it.
TEST_F(ObjectLockTest, ForceUnlockAllDropsEveryLock) {
  ComponentContainer* door = MakeAt("door", {0, 0, 0});
  ComponentContainer* chest = MakeAt("chest", {5, 0, 0}, 0x1234);  // isactive: message lock at the reset
  ComponentContainer* other = MakeAt("chest", {9, 0, 0}, 0x5678);
  Lock(door)->DistanceRule(V_t{1, 0, 0}, 0.1f);
  door->SendMsg(Id("hold"), 0);
  ASSERT_EQ(Lock(chest)->mnFlags, ObjectLockComponent::kMessageLock);
  const int doorLocks = door->mnLockCount;
  chest->mvFlags |= CONTAINER_FLAG_INSTANT_DELETE;
  chest->Release();
  ASSERT_EQ(ComponentContainerMgr::FindContainer(0x1234), chest);

  ObjectLockComponent_ForceUnlockAll();
  EXPECT_EQ(ComponentContainerMgr::FindContainer(0x1234), nullptr) << "its last lock gone, the chest is deleted";
  EXPECT_EQ(Lock(door)->IsDead(), 1);
  EXPECT_EQ(door->mnLockCount, doorLocks - 2);
  EXPECT_EQ(Lock(other)->IsDead(), 1);
}

// Only the message lock is saved; loading 0 drops it, a reset takes it as
// `isactive` says.
TEST_F(ObjectLockTest, SavesTheMessageLockOnly) {
  ComponentContainer* door = MakeAt("door", {0, 0, 0});
  ObjectLockComponent* lock = Lock(door);
  lock->DistanceRule(V_t{1, 0, 0}, 0.1f);
  door->SendMsg(Id("hold"), 0);
  u8 saved[4];
  ASSERT_EQ(lock->PersistenceSave(saved), saved + 4);
  const u8 one[4] = {0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(saved, one, 4), 0);
  const u8 zero[4] = {0, 0, 0, 0};
  lock->PersistenceLoad(zero);
  EXPECT_EQ(lock->mnFlags, ObjectLockComponent::kDistanceLock);
  lock->PersistenceLoad(one);
  EXPECT_EQ(lock->mnFlags, ObjectLockComponent::kMessageLock | ObjectLockComponent::kDistanceLock);
  lock->PersistenceReset();  // isactive 0
  EXPECT_EQ(lock->mnFlags, ObjectLockComponent::kDistanceLock);
}

// The check sends one message at its first update, the match only for the
// mission now running; a loaded "already sent" stays quiet until a reset.
TEST_F(ObjectLockTest, MissionCheckSendsOnceAfterAReset) {
  ComponentContainer* sign = MakeAt("sign", {0, 0, 0});
  Frames(3);
  EXPECT_EQ(CountMessages("notmine"), 1) << "no mission runs";
  EXPECT_EQ(CountMessages("itsmine"), 0);

  sRunning = Id("errand");
  auto* check = Find<MissionCheckComponent>(sign);
  const u8 sent[4] = {0, 0, 0, 0};
  check->PersistenceLoad(sent);
  Frames(2);
  EXPECT_EQ(CountMessages("itsmine"), 0);
  check->PersistenceReset();
  Frames(2);
  EXPECT_EQ(CountMessages("itsmine"), 1);

  sRunning = Id("stroll");
  check->PersistenceReset();
  Frame();
  EXPECT_EQ(CountMessages("notmine"), 2);
}

}  // namespace
