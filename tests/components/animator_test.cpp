// Animators in a scene: a gate whose own position track lifts it 4 m in a
// second; the play modes of the on message, the done message once, a second
// animator driving the first one's controller, the reset, and the time state
// kept in the save data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/animatorcomponent.h"
#include "host/bigendian.h"
#include "tests/components/path_fixture.h"

namespace {

using scene::Id;

// Plays a one-second height track on a gate and reads the result from the world matrix, the
// message log and the animators' own state. The fixture makes the gate from an archetype with
// three animators; the first owns the controller and the other two work through it, so a message
// to any of them moves the same object. Each test sends messages to the container, steps frames at
// sixty a second and compares heights, where 4 m over one second makes the height in metres four
// times the track time.
const char* const kAnimatorArchetypes = R"(
<archetypes>
  <archetype name="gate">
    <component name="lift" type="animator">
      <crc32 name="startmessage" value="open"/>
      <crc32 name="stopmessage" value="hold"/>
      <crc32 name="donemessage" value="opened"/>
      <bool name="0x6E023A40" value="1"/>
      <float name="time" value="1"/>
    </component>
    <component name="half" type="animator">
      <crc32 name="startmessage" value="half"/>
      <float name="time" value="0.5"/>
    </component>
    <component name="back" type="animator">
      <crc32 name="startmessage" value="close"/>
      <crc32 name="donemessage" value="closed"/>
      <bool name="0x6E023A40" value="1"/>
      <bool name="0xD14D703E" value="1"/>
      <float name="startpos" value="0.75"/>
      <float name="time" value="0"/>
    </component>
    <component name="log" type="msglog"/>
  </archetype>
  <archetype name="bare">
    <component name="lift" type="animator">
      <bool name="isactive" value="1"/>
      <bool name="isloop" value="1"/>
    </component>
  </archetype>
</archetypes>
)";

class AnimatorTest : public pathtest::PathSceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    LoadArchetypes(kAnimatorArchetypes);
    mGate = MakeObject("gate", "gate", {5, 0, 0}, 0, {{21, pathtest::LiftTrack({5, 0, 0}, 0, 4)}});
    ASSERT_NE(mGate, nullptr);
    mLift = Find<AnimatorComponent>(mGate);
    ASSERT_NE(mLift, nullptr);
    ASSERT_NE(mLift->mpController, nullptr);
    // The message log is shared, so it is emptied once the gate stands; the counts in a test then
    // cover only what that test caused.
    scene::Messages().clear();
  }

  // The translation is row 3 of the world matrix, and index 1 in it is y.
  f32 Height() const { return mGate->mWorld.m[3][1]; }

  ComponentContainer* mGate = nullptr;
  AnimatorComponent* mLift = nullptr;
};

TEST_F(AnimatorTest, TheGateRisesToItsEndAndSaysSoOnce) {
  Frame();
  EXPECT_NEAR(Height(), 0.0f, 1e-5f);
  mGate->SendMsg(Id("open"), 0);
  Frames(30);
  EXPECT_NEAR(Height(), 2.0f, 0.1f) << "half-way after half a second";
  EXPECT_NEAR(mGate->mWorld.m[3][0], 5.0f, 1e-5f);
  EXPECT_TRUE(mLift->IsPlaying());
  // With the 30 frames before, this makes 70, ten more than the one-second track needs, so the end
  // has surely been passed.
  Frames(40);
  EXPECT_NEAR(Height(), 4.0f, 1e-4f);
  EXPECT_FALSE(mLift->IsPlaying());
  EXPECT_EQ(scene::CountMessages("opened"), 1);
  Frames(10);
  EXPECT_EQ(scene::CountMessages("opened"), 1) << "not sent again";
  EXPECT_NEAR(mLift->GetTime(), 1.0f, 1e-5f);
}

TEST_F(AnimatorTest, FurtherAnimatorsDriveTheFirstAndArmTheirOwnDoneMessage) {
  auto* half = static_cast<AnimatorComponent*>(nullptr);
  Component* found[3] = {};
  ASSERT_EQ(mGate->GetAllComponentsByType(AnimatorComponent::kType, found, 3), 3);
  // The components come back in archetype order, so index 1 is "half", the first animator after
  // the one that owns the controller.
  half = static_cast<AnimatorComponent*>(found[1]);
  EXPECT_EQ(half->mpLinked, mLift);
  EXPECT_EQ(half->mpController, nullptr);

  // Its time of 0.5 on the one-second track is 2 m, and the height must still be there 20 frames
  // later.
  mGate->SendMsg(Id("half"), 0);  // neither loop nor play-to: a jump
  Frames(20);
  EXPECT_NEAR(Height(), 2.0f, 1e-4f) << "stands at the middle, not playing";

  mGate->SendMsg(Id("close"), 0);  // jump to 3/4, then play back to 0
  // The jump to 0.75 puts the gate at 3 m, and one frame back takes off about 4/60 = 0.07 m, which
  // gives 2.93 and fits between the two bounds.
  Frame();
  EXPECT_LT(Height(), 3.0f);
  EXPECT_GT(Height(), 2.8f);
  Frames(60);
  EXPECT_NEAR(Height(), 0.0f, 1e-4f);
  EXPECT_EQ(scene::CountMessages("closed"), 1) << "the third's message, sent by the first";
  // The start by "close" armed its own done message, so the first animator's "opened" must not
  // appear although it does the playing.
  EXPECT_EQ(scene::CountMessages("opened"), 0);

  // A new on message restarts with its own values.
  mGate->SendMsg(Id("open"), 0);
  Frames(15);
  mGate->SendMsg(Id("hold"), 0);
  const f32 held = Height();
  Frames(10);
  EXPECT_EQ(Height(), held) << "stopped";
}

TEST_F(AnimatorTest, TheTimeStateIsSavedAndAResetStandsAtTheStart) {
  mGate->SendMsg(Id("open"), 0);
  Frames(30);
  // The record is 20 bytes with a controller; the animator without one in the last test saves only
  // 8.
  ASSERT_EQ(mLift->PersistenceSize(), 20u);
  u8 saved[20] = {};
  mLift->PersistenceSave(saved);
  EXPECT_EQ(host::ReadBig<u32>(saved), 1u) << "idle 0, playing 1";
  EXPECT_EQ(host::ReadBig<u32>(saved + 4), Id("opened"));

  // Resetting between save and load moves the gate away from the saved state, so the height after
  // the load can only come from the record.
  mLift->PersistenceReset();  // isactive 0: back to the start, stopped
  Frames(5);
  EXPECT_NEAR(Height(), 0.0f, 1e-5f);
  EXPECT_FALSE(mLift->IsPlaying());

  mLift->PersistenceLoad(saved);
  Frame();
  EXPECT_NEAR(Height(), 2.0f, 0.1f) << "on from where it was saved";
  Frames(40);
  EXPECT_NEAR(Height(), 4.0f, 1e-4f);
  // The armed done message travels in the record too: the reset stopped the play before its end,
  // and the resumed play sends the message once.
  EXPECT_EQ(scene::CountMessages("opened"), 1);
}

TEST_F(AnimatorTest, AnObjectWithoutTracksHasNothingToPlay) {
  ComponentContainer* bare = MakeObject("bare", "bare", {1, 2, 3}, 0, {});
  auto* animator = Find<AnimatorComponent>(bare);
  ASSERT_NE(animator, nullptr);
  EXPECT_EQ(animator->mpController, nullptr);
  // With no controller, the reset and the play call must both pass without effect, even though the
  // archetype asks for an active loop.
  animator->PersistenceReset();
  animator->PlayTo(1);
  Frames(3);
  EXPECT_FALSE(animator->IsPlaying());
  EXPECT_EQ(animator->PersistenceSize(), 8u);
  EXPECT_NEAR(bare->mWorld.m[3][1], 2.0f, 1e-5f) << "left where it stands";
}

}  // namespace
