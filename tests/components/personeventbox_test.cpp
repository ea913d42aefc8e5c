// Person event boxes over the physics world: enter and leave messages sent by
// the next update, once with send-once, the name filter, switching the box
// off while a body is inside, and the saved flags.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "components/personeventbox.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "host/physics/world.h"
#include "physics/havokphysics.h"
#include "tests/entity/linkfactories.h"
#include "tests/physics/scene_fixture.h"

namespace {

using scene::CountMessages;
using scene::Id;

const char* const kPersonEventBoxArchetypes = R"(
<archetypes>
  <archetype name="gate">
    <component name="log" type="msglog"/>
    <component name="box" type="personeventbox">
      <bool name="isactive" value="1"/>
      <crc32 name="createmessage" value="open"/>
      <crc32 name="destroymessage" value="shut"/>
      <crc32 name="0xD2B16B66" value="in"/>
      <crc32 name="0x2A35F262" value="out"/>
    </component>
  </archetype>
  <archetype name="oncegate">
    <component name="log" type="msglog"/>
    <component name="box" type="personeventbox">
      <bool name="isactive" value="1"/>
      <bool name="0x724FC9E2" value="1"/>
      <crc32 name="0x2A35F262" value="out"/>
      <crc32 name="0xD2B16B66" value="in"/>
    </component>
  </archetype>
  <archetype name="namedgate">
    <component name="log" type="msglog"/>
    <component name="box" type="personeventbox">
      <bool name="isactive" value="1"/>
      <bool name="0x79553286" value="1"/>
      <crc32 name="0x992FC97A" value="hero"/>
      <crc32 name="0xD2B16B66" value="in"/>
    </component>
  </archetype>
  <archetype name="shapegate">
    <component name="log" type="msglog"/>
    <component name="box" type="personeventbox">
      <bool name="isactive" value="1"/>
      <bool name="0xEEBA1609" value="1"/>
      <crc32 name="destroymessage" value="shut"/>
      <crc32 name="0xD2B16B66" value="in"/>
      <crc32 name="0x2A35F262" value="out"/>
    </component>
  </archetype>
  <archetype name="leaveonly">
    <component name="log" type="msglog"/>
    <component name="box" type="personeventbox">
      <bool name="isactive" value="1"/>
      <crc32 name="0x2A35F262" value="out"/>
    </component>
  </archetype>
</archetypes>
)";

class EventBoxTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    LinkFactories<PersonEventBoxComponentFactory>();
    SceneTest::SetUp();
    LoadArchetypes(kPersonEventBoxArchetypes);
  }
  void TearDown() override {
    for (hkpRigidBody* b : mBodies) {
      if (b->getWorld() != nullptr) b->getWorld()->removeEntity(b);
      b->removeReference();
    }
    SceneTest::TearDown();
  }

  static ComponentContainer* Box(const char* name, const char* archetype, V_t at, float half) {
    return MakeBoxInstance(name, archetype, at, half);
  }

  // A person's trigger body (player layer 27, or AI layer 28) with a name.
  hkpRigidBody* Body(V_t at, unsigned layer, const char* name) {
    auto* shape = new hkpSphereShape(0.4f);
    hkpRigidBody* b = HavokPhysics::CreateRigidBody(shape, &at, nullptr, layer, hkpMotion::MOTION_KEYFRAMED, 1.0f,
                                                    0.5f, 0.4f, 0.0f, 0.05f, nullptr, nullptr);
    shape->removeReference();
    if (name != nullptr) HavokPhysics::SetObjectName(b, static_cast<int>(Id(name)));
    HavokPhysics::GetWorld()->addEntity(b);
    mBodies.push_back(b);
    return b;
  }

  static void MoveTo(hkpRigidBody* b, V_t at) {
    b->setPosition(hkVector4(at.x, at.y, at.z));
    Frame();
  }

  std::vector<hkpRigidBody*> mBodies;
};

// Each entry and each exit is one message at the next update; overlaps are
// not counted: a second body entering sends the enter message again.
TEST_F(EventBoxTest, EnteringAndLeavingSendTheirMessages) {
  Box("gate", "gate", {0, 0, 0}, 2.0f);
  hkpRigidBody* a = Body({10, 0, 0}, 27, nullptr);
  hkpRigidBody* b = Body({10, 0, 0}, 27, nullptr);
  Frame();
  MoveTo(a, {0, 0, 0});
  EXPECT_EQ(CountMessages("in"), 1);
  MoveTo(b, {0.5f, 0, 0});
  EXPECT_EQ(CountMessages("in"), 2);
  MoveTo(a, {10, 0, 0});
  EXPECT_EQ(CountMessages("out"), 1) << "sent although b stays inside";
}

// With send-once: in, out, in again sends one of each; a box without an
// enter message still sends its leave message.
TEST_F(EventBoxTest, SendOnceSendsEachMessageOnce) {
  Box("once", "oncegate", {0, 0, 0}, 2.0f);
  Box("leave", "leaveonly", {20, 0, 0}, 2.0f);
  hkpRigidBody* a = Body({10, 0, 0}, 27, nullptr);
  for (int i = 0; i < 2; ++i) {
    MoveTo(a, {0, 0, 0});
    MoveTo(a, {10, 0, 0});
  }
  EXPECT_EQ(CountMessages("in"), 1);
  EXPECT_EQ(CountMessages("out"), 1);
  MoveTo(a, {20, 0, 0});
  MoveTo(a, {10, 0, 0});
  EXPECT_EQ(CountMessages("out"), 2);
}

// The name filter hears only the named body on the AI layer: another name,
// no name, or a player's body sets nothing.
TEST_F(EventBoxTest, TheNameFilterHearsOneBody) {
  Box("named", "namedgate", {0, 0, 0}, 2.0f);
  hkpRigidBody* other = Body({10, 0, 0}, 28, "villain");
  hkpRigidBody* anonymous = Body({10, 0, 0}, 28, nullptr);
  hkpRigidBody* player = Body({10, 0, 0}, 27, "hero");
  hkpRigidBody* hero = Body({10, 0, 0}, 28, "hero");
  for (hkpRigidBody* b : {other, anonymous, player}) MoveTo(b, {0, 0, 0});
  EXPECT_EQ(CountMessages("in"), 0);
  MoveTo(hero, {0, 0, 0});
  EXPECT_EQ(CountMessages("in"), 1);
}

// The destroy message takes the sensor away at the next update, which also
// sends the leave message its removal reports; the create message brings it
// back, and the body inside is heard at once.
TEST_F(EventBoxTest, SwitchingOffWithABodyInsideSendsTheLeave) {
  ComponentContainer* gate = Box("gate", "gate", {0, 0, 0}, 2.0f);
  Body({0, 0, 0}, 27, nullptr);
  Frame();
  EXPECT_EQ(CountMessages("in"), 1);
  gate->SendMsg(Id("shut"), 0);
  EXPECT_EQ(CountMessages("out"), 0);
  Frame();
  EXPECT_EQ(CountMessages("out"), 1);
  EXPECT_FALSE(Find<PersonEventBoxComponent>(gate)->HasSensor());
  gate->SendMsg(Id("open"), 0);
  Frame();
  EXPECT_EQ(CountMessages("in"), 2);
}

// Saved: the active and enter-sent flags. Loading (0, 1) leaves the box
// inactive and its enter message counted as sent; the leave-sent flag stays
// through loads and resets.
TEST_F(EventBoxTest, SavesActiveAndEnterSent) {
  ComponentContainer* gate = Box("once", "oncegate", {0, 0, 0}, 2.0f);
  auto* box = Find<PersonEventBoxComponent>(gate);
  hkpRigidBody* a = Body({10, 0, 0}, 27, nullptr);
  MoveTo(a, {0, 0, 0});
  MoveTo(a, {10, 0, 0});
  u8 saved[8];
  box->PersistenceSave(saved);
  const u8 expected[8] = {0, 0, 0, 4, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(saved, expected, 8), 0);
  const u8 record[8] = {0, 0, 0, 0, 0, 0, 0, 1};
  box->PersistenceLoad(record);
  EXPECT_EQ(box->GetFlags(), PersonEventBoxComponent::kFlagEnterSent | PersonEventBoxComponent::kFlagLeaveSent);
  box->PersistenceReset();
  EXPECT_EQ(box->GetFlags(), PersonEventBoxComponent::kFlagActive | PersonEventBoxComponent::kFlagLeaveSent);
  MoveTo(a, {0, 0, 0});
  MoveTo(a, {10, 0, 0});
  EXPECT_EQ(CountMessages("in"), 2) << "a reset lets the enter message go again";
  EXPECT_EQ(CountMessages("out"), 1) << "but not the leave message";
}

// The shape sensor hears the instance's collision shape (a box of half 0.5
// inside bounds of half 2) on the player layer: a body inside the bounds but
// outside the shape is not heard. A body that goes while inside is heard
// leaving, and a sensor switched off gives its shape back.
TEST_F(EventBoxTest, TheShapeSensorHearsTheCollisionShape) {
  OfferBox("post_ics", 0.5f);
  ComponentContainer* gate = MakeBoxInstance("shapegate", "shapegate", {0, 0, 0}, 2.0f, 0.0f, "post_ics");
  auto* box = Find<PersonEventBoxComponent>(gate);
  Frames(2);
  ASSERT_NE(box->GetSensorBody(), nullptr) << "made once the shape has arrived";
  EXPECT_EQ(HavokPhysics::GetCollisionFilterLayer(box->GetSensorBody()->getCollidable()->getCollisionFilterInfo()),
            PersonEventBoxComponent::kShapeFilterPlayers);
  hkpRigidBody* a = Body({1.5f, 0, 0}, 20, nullptr);
  Frame();
  EXPECT_EQ(CountMessages("in"), 0) << "inside the bounds, outside the shape";
  MoveTo(a, {0.2f, 0, 0});
  EXPECT_EQ(CountMessages("in"), 1);
  MoveTo(a, {5, 0, 0});
  EXPECT_EQ(CountMessages("out"), 1);

  MoveTo(a, {0, 0, 0});
  HavokPhysics::GetWorld()->removeEntity(a);
  Frame();
  EXPECT_EQ(CountMessages("out"), 2) << "the body went while inside";

  Body({0, 0, 0}, 20, nullptr);
  Frame();
  EXPECT_EQ(CountMessages("in"), 3);
  gate->SendMsg(Id("shut"), 0);
  Frame();
  EXPECT_FALSE(box->HasSensor());
  EXPECT_EQ(CountMessages("out"), 3) << "the sensor's removal ends the overlap in the same update";
}

// A collision shape that no file holds leaves the box without a sensor, and
// says so once, however often the box asks again.
TEST_F(EventBoxTest, AShapeNoFileHoldsIsReportedOnce) {
  testing::internal::CaptureStderr();
  ComponentContainer* gate = MakeBoxInstance("lostgate", "shapegate", {0, 0, 0}, 2.0f, 0.0f, "lost_ics");
  Frames(3);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(Find<PersonEventBoxComponent>(gate)->HasSensor());
  char line[160];
  std::snprintf(line, sizeof line,
                "asks for a shape sensor of collision shape 0x%08x, which is in no stream file or loaded dataset; it "
                "has no sensor\n",
                Id("lost_ics"));
  size_t n = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
  EXPECT_EQ(n, 1u) << log;
}

}  // namespace
