// Animation controls in a scene: a crank of four steps that wraps round
// drives the gate's animator a step at a time; free driving follows the
// stick's speed; who holds the control, the messages of taking and releasing
// it, and the saved state.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "components/animationcontrolcomponent.h"
#include "components/animatorcomponent.h"
#include "host/bigendian.h"
#include "physics/triggercomponent.h"
#include "player/player.h"
#include "tests/components/path_fixture.h"

namespace {

using scene::Id;

const char* const kAnimationControlArchetypes = R"(
<archetypes>
  <archetype name="crank">
    <component name="trigger" type="trigger">
      <bool name="isactive" value="1"/>
      <float name="range" value="2"/>
    </component>
    <component name="control" type="animationcontrol">
      <bool name="isactive" value="1"/>
      <crc32 name="startmessage" value="enable"/>
      <crc32 name="stopmessage" value="disable"/>
      <crc32 name="0xB53A14BF" value="letgo"/>
      <crc32 name="0xE3149266" value="taken"/>
      <crc32 name="0x73221827" value="released"/>
      <int name="0xE0720E7A" value="4"/>
      <bool name="0x4E98C63E" value="1"/>
      <crc32 name="0x33592587" value="gate"/>
    </component>
    <component name="log" type="msglog"/>
  </archetype>
  <archetype name="gate">
    <component name="lift" type="animator"/>
  </archetype>
  <archetype name="winch">
    <component name="control" type="animationcontrol">
      <bool name="isactive" value="1"/>
    </component>
    <component name="lift" type="animator"/>
  </archetype>
</archetypes>
)";

class AnimationControlTest : public pathtest::PathSceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    LoadArchetypes(kAnimationControlArchetypes);
    ComponentContainer* gate = MakeObject("gate", "gate", {0, 0, 0}, 0, {{21, pathtest::LiftTrack({0, 0, 0}, 0, 4)}});
    mGate = Find<AnimatorComponent>(gate);
    ASSERT_NE(mGate, nullptr);
    mCrank = Find<AnimationControlComponent>(MakeAt("crank", {2, 0, 0}));
    ASSERT_NE(mCrank, nullptr);
    mCrank->UpdateDirInput(0, 0);  // finds the animator
    ASSERT_EQ(mCrank->mpAnimator, mGate);
    scene::Messages().clear();
  }

  // Holds the stick for frames frames (the stick is read once a frame), then
  // lets go until the animator stops.
  void Turn(f32 x, int frames) {
    for (int i = 0; i < frames; ++i) {
      mCrank->UpdateDirInput(x, 0);
      Frame();
    }
    LetGo();
  }
  void LetGo() {
    for (int i = 0; i < 120 && mGate->IsPlaying(); ++i) {
      mCrank->UpdateDirInput(0, 0);
      Frame();
    }
  }

  void StandAt(f32 t) {
    mGate->SetTime(t);
    Frame();
    ASSERT_NEAR(mGate->GetTime(), t, 1e-5f);
  }

  AnimatorComponent* mGate = nullptr;
  AnimationControlComponent* mCrank = nullptr;
};

TEST_F(AnimationControlTest, ACrankTurnsTheGateAStepAtATimeAndWrapsRound) {
  const struct {
    const char* what;
    f32 from, x;
    f32 jumpedTo;  // where the time stands after the push (-1: not moved yet)
    f32 target;
  } cases[] = {
      {"forward from 0.3 to the next step", 0.3f, 1.0f, -1, 0.5f},
      {"backward from 0.6 to the step below", 0.6f, -1.0f, -1, 0.5f},
      {"backward from 0 wraps to the end", 0.0f, -1.0f, 1.0f, 0.75f},
      {"forward from the end wraps to the start", 1.0f, 1.0f, 0.0f, 0.25f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StandAt(c.from);
    mCrank->UpdateDirInput(c.x, 0);
    EXPECT_EQ(mCrank->mfTarget, c.target);
    EXPECT_EQ(mCrank->mnDirection, c.x > 0 ? 1 : -1);
    if (c.jumpedTo >= 0) {
      EXPECT_NEAR(mGate->GetTime(), c.jumpedTo, 1e-5f);
    }
    Frame();
    LetGo();
    EXPECT_NEAR(mGate->GetTime(), c.target, 1.0f / 60 + 1e-4f) << "stopped at the step's end";
  }
  // Four steps forward from 0 come round to the start.
  StandAt(0);
  for (int i = 0; i < 4; ++i) Turn(1.0f, 1);
  EXPECT_NEAR(mGate->GetTime(), 1.0f, 1e-4f);
  Turn(1.0f, 1);
  EXPECT_NEAR(mGate->GetTime(), 0.25f, 1.0f / 60 + 1e-4f) << "round again";
}

TEST_F(AnimationControlTest, FreeDrivingFollowsTheStickAndStopsWhenLetGo) {
  auto* winch = Find<AnimationControlComponent>(MakeAt("winch", {9, 0, 9}));
  ComponentContainer* object = winch->GetOwner();
  auto* lift = Find<AnimatorComponent>(object);
  winch->UpdateDirInput(0, 0);
  ASSERT_EQ(winch->mpAnimator, lift);
  // The winch's own object has no tracks: driving it does nothing.
  winch->UpdateDirInput(0.5f, 0);
  EXPECT_FALSE(lift->IsPlaying());

  // The crank driven freely: half the stick, half the speed.
  mCrank->mfStep = 0;
  StandAt(0.2f);
  for (int i = 0; i < 30; ++i) {
    mCrank->UpdateDirInput(0.5f, 0);
    Frame();
  }
  EXPECT_NEAR(mGate->GetTime(), 0.2f + 0.25f, 0.02f);
  const f32 before = mGate->GetTime();
  mCrank->UpdateDirInput(-0.05f, 0.9f);  // pushed, but not across
  Frame();
  EXPECT_GT(mGate->GetTime(), before) << "the animator is not touched";
  mCrank->UpdateDirInput(0, 0);
  const f32 stopped = mGate->GetTime();
  Frames(5);
  EXPECT_EQ(mGate->GetTime(), stopped);
}

// Players without bodies (no descriptor): the control keeps only who holds it.
std::unique_ptr<Player> BodilessPlayer(int number) {
  Mtx_t m{};
  m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
  testing::internal::CaptureStderr();  // "no descriptor"
  auto player = std::make_unique<Player>(m, 0, number, 0, 0);
  testing::internal::GetCapturedStderr();
  return player;
}

TEST_F(AnimationControlTest, OnlyTheHolderReleasesAndTheMessagesSaySo) {
  const std::unique_ptr<Player> one = BodilessPlayer(1), two = BodilessPlayer(2);
  Player* first = one.get();
  Player* second = two.get();
  ComponentContainer* crank = mCrank->GetOwner();
  EXPECT_NE(Find<TriggerComponent>(crank)->mvActiveFilter & 0x80u, 0u) << "an interact trigger";
  ASSERT_TRUE(mCrank->IsControlEnabled());
  mCrank->StartInteraction(first);
  EXPECT_TRUE(mCrank->IsInteracting());
  EXPECT_EQ(scene::CountMessages("taken"), 1);
  mCrank->StopInteraction(second);
  EXPECT_EQ(mCrank->GetPlayer(), first) << "another player changes nothing";
  mCrank->StopInteraction(first);
  EXPECT_FALSE(mCrank->IsInteracting());
  EXPECT_EQ(scene::CountMessages("released"), 1);

  crank->SendMsg(Id("letgo"), 0);
  EXPECT_EQ(scene::CountMessages("released"), 2) << "sent without a holder too";
  mCrank->StartInteraction(first);
  crank->SendMsg(Id("disable"), 0);
  EXPECT_FALSE(mCrank->IsInteracting());
  EXPECT_FALSE(mCrank->IsControlEnabled());

  mCrank->mnDirection = -1;
  u8 saved[12] = {};
  mCrank->PersistenceSave(saved);
  EXPECT_EQ(host::ReadBig<s32>(saved + 4), 4);
  mCrank->PersistenceReset();
  EXPECT_TRUE(mCrank->IsControlEnabled());
  mCrank->PersistenceLoad(saved);
  EXPECT_FALSE(mCrank->IsControlEnabled());
  EXPECT_EQ(mCrank->mnDirection, -1);
  EXPECT_EQ(mCrank->mfStep, 0.25f);
}

// A player that goes while it holds the control (player 2 dropping out) is
// not answered afterwards: the control holds no pointer to it.
TEST_F(AnimationControlTest, AHolderThatGoesIsNoLongerTheHolder) {
  std::unique_ptr<Player> holder = BodilessPlayer(2);
  mCrank->StartInteraction(holder.get());
  ASSERT_EQ(mCrank->GetPlayer(), holder.get());
  holder.reset();
  EXPECT_EQ(mCrank->GetPlayer(), nullptr);
  EXPECT_TRUE(mCrank->IsInteracting()) << "still turned until it is let go";
  const std::unique_ptr<Player> next = BodilessPlayer(1);
  mCrank->StopInteraction(next.get());
  EXPECT_TRUE(mCrank->IsInteracting()) << "another player does not let go of it";
  mCrank->StopInteraction(nullptr);
  EXPECT_FALSE(mCrank->IsInteracting());
}

}  // namespace
