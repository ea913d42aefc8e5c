// Lock-on: targets registered by their components (once, following a
// movable object, unregistered after a load), and the manager picking the
// target nearest the aim ray within reach and capture radius and in plain
// view, keeping it while it stays under the aim, dropping it when the stick
// is held, refusing a new lock for a moment, and turning the view to it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/descmgr.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "host/bigendian.h"
#include "player/camerafixed.h"
#include "player/lockoncomponent.h"
#include "player/lockonmgr.h"
#include "player/playerinput.h"
#include "player/playermgr.h"
#include "render/core/nimbra.h"
#include "tests/core/nameid.h"
#include "tests/physics/physics_fixture.h"

namespace {

using testnames::Id;

const char* const kLockOnArchetypes = R"(
<archetypes>
  <archetype name="target">
    <component name="lock" type="lockon">
      <vector name="position" value="0 1 0"/>
      <bool name="isactive" value="1"/>
      <crc32 name="start" value="on"/>
      <crc32 name="stop" value="off"/>
      <crc32 name="0xA75B9050" value="locked"/>
      <crc32 name="0x484E208D" value="unlocked"/>
      <float name="0xBFD4870F" value="1"/>
      <float name="0x63EB903F" value="0"/>
    </component>
  </archetype>
  <archetype name="near_only">
    <component name="lock" type="lockon">
      <bool name="isactive" value="1"/>
      <float name="0xBFD4870F" value="1"/>
      <float name="0x63EB903F" value="5"/>
    </component>
  </archetype>
  <archetype name="quiet">
    <component name="lock" type="lockon">
      <bool name="isactive" value="1"/>
      <float name="0xBFD4870F" value="1"/>
    </component>
  </archetype>
</archetypes>
)";

struct Seen {
  const ComponentContainer* container;
  u32 msg;
};
std::vector<Seen> gLockOnSeen;
void ObserveLockOn(const ComponentContainer* c, u32 msg) { gLockOnSeen.push_back({c, msg}); }

class LockOnTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    DescMgr::Create(DescMgr::kGameHeapSize);
    ASSERT_TRUE(LockOnMgrDesc_Register());
    ArchetypeMgr::Create();
    ComponentFactoryMgr::Create();
    ComponentContainerMgr::Create();
    ASSERT_GT(ArchetypeMgr::ParseFile(kLockOnArchetypes, static_cast<int>(std::strlen(kLockOnArchetypes)), "archetyp.at"), 0);
    LockOnMgr::Create();
    PlayerMgr::Create();
    // The camera at the origin looks along -z (the fixed camera placed by
    // hand: its look-at one unit ahead).
    Mtx_t m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    camera_ = new CameraFixed(m);
    camera_->GetCamera()->cam.eye = {0, 0, 0};
    camera_->GetCamera()->cam.look = {0, 0, -1};
    camera_->mbLocked = 1;  // it stays where it is put
    camera_->UpdateMtx();
    PlayerMgr::SetActiveCamera(camera_);
    Nimbra_CamFovY = 60.0f;
    gLockOnSeen.clear();
    ComponentContainer::SetMessageObserver(ObserveLockOn);
  }
  void TearDown() override {
    ComponentContainer::SetMessageObserver(nullptr);
    PlayerMgr::Destroy();
    delete camera_;
    ComponentContainerMgr::Destroy();
    ComponentFactoryMgr::Destroy();
    ArchetypeMgr::Destroy();
    LockOnMgr::Destroy();
    DescMgr::Destroy();
    PhysicsTest::TearDown();
  }

  ComponentContainer* Place(const char* archetype, V_t at, int movable = 0) {
    Mtx_t m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    m.m[3][0] = at.x;
    m.m[3][1] = at.y - (std::strcmp(archetype, "target") == 0 ? 1.0f : 0.0f);  // the point is 1 above
    m.m[3][2] = at.z;
    ComponentContainer* c = ComponentContainerMgr::CreateContainer(&m, Id(archetype), 1, 0, 0, nullptr);
    EXPECT_NE(c, nullptr);
    if (c != nullptr && movable != 0) c->mvFlags |= CONTAINER_FLAG_MOVABLE;
    return c;
  }
  static LockonComponent* Lock(ComponentContainer* c) {
    return static_cast<LockonComponent*>(c->GetComponentByType(LockonComponent::kType));
  }
  // One aiming update at the screen's centre; the stick as given.
  void Aim(float dt = 1.0f / 60, float stickX = 0) {
    input_.mfStickX = stickX;
    input_.mfStickY = 0;
    LockOnMgr::Update(dt, &input_, 0.5f, 0.5f);
  }
  size_t Count(u32 msg) const {
    size_t n = 0;
    for (const Seen& s : gLockOnSeen) n += s.msg == msg ? 1 : 0;
    return n;
  }

  CameraFixed* camera_ = nullptr;
  PlayerInput input_{nullptr};
};

TEST_F(LockOnTest, TargetsRegisterOnceAndFollowAMovableObject) {
  ComponentContainer* fixed = Place("target", {0, 0, -10});
  ComponentContainer* moving = Place("target", {2, 0, -10}, 1);
  ASSERT_EQ(LockOnMgr::mpMgr->mnTargets, 2);
  Lock(fixed)->GetOwner()->SendMsg(Id("on"), 0);
  EXPECT_EQ(LockOnMgr::mpMgr->mnTargets, 2) << "start twice adds once";
  EXPECT_NEAR(Lock(moving)->GetTargetPoint().y, 0.0f, 1e-6f);
  for (ComponentContainer* c : {fixed, moving}) {
    c->mLocal.m[3][1] += 3.0f;  // the object moves: its world matrix follows in the update
    Lock(c)->Update(0.1f);
  }
  EXPECT_NEAR(Lock(moving)->GetTargetPoint().y, 3.0f, 1e-6f);
  EXPECT_NEAR(Lock(fixed)->GetTargetPoint().y, 0.0f, 1e-6f) << "not movable: stays where Init put it";
  u8 saved[4];
  Lock(fixed)->PersistenceSave(saved);
  EXPECT_EQ(host::ReadBig<u32>(saved), 0u);
  Lock(fixed)->PersistenceLoad(saved);
  EXPECT_FALSE(Lock(fixed)->IsRegistered()) << "a loaded target waits for its start message";
  EXPECT_EQ(LockOnMgr::mpMgr->mnTargets, 1);
  EXPECT_EQ(LockOnMgr::mpMgr->mapTargets[0], Lock(moving));
}

TEST_F(LockOnTest, TheNearestTargetInFrontWithinReachIsLocked) {
  ComponentContainer* behind = Place("target", {0, 0, 5});
  ComponentContainer* far = Place("near_only", {0, 0, -20});
  Aim();
  EXPECT_EQ(LockOnMgr::mpMgr->mpCurrent, nullptr) << "behind the camera, or out of its reach";
  ComponentContainer* a = Place("target", {0.5f, 0, -10});
  ComponentContainer* b = Place("target", {-0.5f, 0, -10});
  Aim();
  EXPECT_EQ(LockOnMgr::mpMgr->mpCurrent, Lock(b)) << "a tie goes to the later target";
  EXPECT_EQ(Count(Id("locked")), 1u);
  (void)behind;
  (void)far;
  (void)a;
}

TEST_F(LockOnTest, ALockHoldsWhileAimedAndDropsWhenSteeredOrHidden) {
  ComponentContainer* target = Place("target", {0, 0, -10});
  Aim();
  ASSERT_EQ(LockOnMgr::mpMgr->mpCurrent, Lock(target));
  // The stick held for 0.1 s, then let go: the steering time starts again.
  Aim(0.1f, 0.8f);
  EXPECT_EQ(LockOnMgr::mpMgr->mpCurrent, Lock(target));
  Aim(0.1f);
  Aim(0.1f, 0.8f);
  EXPECT_EQ(LockOnMgr::mpMgr->mpCurrent, Lock(target)) << "released in between";
  Aim(0.1f, 0.8f);
  EXPECT_EQ(LockOnMgr::mpMgr->mpCurrent, nullptr) << "0.2 s of steering";
  EXPECT_EQ(Count(Id("unlocked")), 1u);
  // No new lock for 0.5 s.
  for (int i = 0; i < 4; ++i) Aim(0.125f);
  EXPECT_EQ(LockOnMgr::mpMgr->mpCurrent, nullptr);
  Aim(0.125f);
  EXPECT_EQ(LockOnMgr::mpMgr->mpCurrent, Lock(target));
  // A wall between: the lock goes in that update.
  AddBox({0, 0, -5}, kStatic, 1.0f, hkpMotion::MOTION_FIXED);
  Aim();
  EXPECT_EQ(LockOnMgr::mpMgr->mpCurrent, nullptr);
  EXPECT_EQ(Count(Id("unlocked")), 2u);
}

TEST_F(LockOnTest, MovingTheAimToAnotherTargetSwitchesWithoutALockOff) {
  ComponentContainer* left = Place("target", {-2, 0, -10});
  ComponentContainer* right = Place("target", {2, 0, -10});
  input_.mfStickX = 0;
  LockOnMgr::Update(1.0f / 60, &input_, 0.4f, 0.5f);
  ASSERT_EQ(LockOnMgr::mpMgr->mpCurrent, Lock(left));
  LockOnMgr::Update(1.0f / 60, &input_, 0.6f, 0.5f);
  EXPECT_EQ(LockOnMgr::mpMgr->mpCurrent, Lock(right));
  EXPECT_EQ(Count(Id("locked")), 2u);
  EXPECT_EQ(Count(Id("unlocked")), 0u);
}

TEST_F(LockOnTest, TheViewTurnsAFractionTowardTheTargetEachUpdate) {
  ComponentContainer* target = Place("target", {0.5f, 0, -10});
  Cam& r = camera_->GetCamera()->cam;
  r.angleY = std::atan2(-1.0f, 0.0f);  // facing -z
  // The turn is toward the target as seen from the record's point (its
  // look-at, one unit ahead).
  const float goal = std::atan2(-9.0f, 0.5f);
  const float before = goal - r.angleY;
  Aim();
  ASSERT_EQ(LockOnMgr::mpMgr->mpCurrent, Lock(target));
  EXPECT_NEAR(goal - r.angleY, 0.5f * before, 1e-4f) << "0.1 / 0.2 of the remaining angle";
}

TEST_F(LockOnTest, RemovingTheLockedTargetDropsTheLockQuietly) {
  ComponentContainer* target = Place("quiet", {0, 0, -10});
  Aim();
  ASSERT_EQ(LockOnMgr::mpMgr->mpCurrent, Lock(target));
  EXPECT_TRUE(gLockOnSeen.empty()) << "a zero lock-on message sends nothing";
  EXPECT_EQ(target->Release(), 1);
  EXPECT_EQ(LockOnMgr::mpMgr->mpCurrent, nullptr);
  EXPECT_EQ(LockOnMgr::mpMgr->mnTargets, 0);
  EXPECT_FLOAT_EQ(LockOnMgr::mpMgr->mfTimer, 0.5f);
}

// The world root makes the manager before the player's descriptors are in:
// a record loaded afterwards still gives the settings.
TEST_F(LockOnTest, ARecordLoadedAfterTheManagerWasMadeGivesItsSettings) {
  const std::string text =
      "<descriptors><lockonmgr name=\"lockonmgr\"><settings timetoleavewithoutlockon=\"1.5\"/></lockonmgr>"
      "</descriptors>\n";
  ASSERT_EQ(DescMgr::AddXML(text.data(), static_cast<int>(text.size()), 0, "player.ddf"), 1);
  ComponentContainer* target = Place("quiet", {0, 0, -10});
  Aim();
  ASSERT_EQ(LockOnMgr::mpMgr->mpCurrent, Lock(target));
  EXPECT_EQ(target->Release(), 1);
  EXPECT_FLOAT_EQ(LockOnMgr::mpMgr->mfTimer, 1.5f);
}

TEST_F(LockOnTest, TheTableTakesTwentyTargets) {
  std::vector<ComponentContainer*> targets;
  for (int i = 0; i < 21; ++i) targets.push_back(Place("quiet", {static_cast<float>(i), 0, -10}));
  EXPECT_EQ(LockOnMgr::mpMgr->mnTargets, 20);
  EXPECT_FALSE(Lock(targets[20])->IsRegistered());
}

}  // namespace
