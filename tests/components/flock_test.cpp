// The flock: it moves only after it was drawn, steers back into its box and
// limits its climb, holds and flies by message, is placed anew when it goes
// off, and its birds are drawn turned along their flight.
#include <gtest/gtest.h>

#include <cstdlib>

#include "components/flockcomponent.h"
#include "tests/entity/linkfactories.h"
#include "tests/render/effectworld.h"

namespace {

using effectscene::EffectWorldTest;
using effectscene::Id;
using worldfxscene::At;

const char* const kFlockArchetypes = R"(
<archetypes>
  <archetype name="birds">
    <component name="flock" type="flock">
      <bool name="isactive" value="1"/>
      <crc32 name="startmessage" value="fly"/>
      <crc32 name="stopmessage" value="off"/>
      <crc32 name="0xA451FE71" value="hold"/>
      <int name="number" value="12"/>
      <float name="0x92552FB6" value="0.1"/>
      <float name="attract" value="0.01"/>
      <float name="0xD6988B53" value="0.05"/>
      <float name="mindist" value="0.5"/>
      <float name="0x41B79942" value="0.2"/>
      <float name="0x0383CDDA" value="3"/>
      <float name="0x9DDE9E12" value="1"/>
      <float name="0xCF3B5D4B" value="0.5"/>
      <float name="random" value="0.3"/>
      <crc32 name="type" value="random"/>
    </component>
  </archetype>
</archetypes>
)";

// A bird seen from above: a body along +x (its flight) and two wings along z,
// raised by lift at their tips; white, unlit.
discwriter::MeshDescription BirdMesh(f32 lift) {
  discwriter::MeshDescription m;
  const V_t corners[4] = {{0.18f, 0, 0}, {-0.12f, 0, 0}, {0, lift, 0.3f}, {0, lift, -0.3f}};
  for (const V_t& c : corners) {
    discwriter::MeshVertex v;
    v.position = c;
    m.vertices.push_back(v);
  }
  discwriter::MeshGroup g;
  g.indices = {0, 1, 2, 1, 0, 3};
  g.flags = MESH3DGRP_FLAG_TWO_SIDED;
  m.groups.push_back(g);
  return m;
}

class FlockTest : public EffectWorldTest {
 protected:
  void SetUp() override {
    EffectWorldTest::SetUp();
    LinkFactories<FlockComponentFactory>();
    LoadArchetypes(kFlockArchetypes);
    std::srand(11);
  }
  // A flock in a box of 6 by 2 by 4 above the ground (an instance record's
  // bounds; these containers come from an archetype alone).
  FlockComponent* Place(const Mtx_t& at) {
    ComponentContainer* c = Make("birds", at, ++mIds);
    FlockComponent* flock = Of<FlockComponent>(c);
    flock->mvBoxMin = V_t{-3, 1, -2};
    flock->mvBoxMax = V_t{3, 3, 2};
    flock->ResetBirdPositions();
    return flock;
  }
  u32 mIds = 0;
};

TEST_F(FlockTest, AFlockMovesOnlyAfterItWasDrawnAndItsWingsStepOnceThen) {
  FlockComponent* flock = Place(At(0, 0, 0));
  ASSERT_EQ(flock->GetMode(), FlockComponent::kModeFlying);
  Step(0.05f);  // Init left it drawn: this step moves it
  const V_t before = flock->GetBirds()[0].position;
  const u32 frame = flock->GetBirds()[0].frame;
  for (int i = 0; i < 10; ++i) Step(0.05f);
  EXPECT_EQ(flock->GetBirds()[0].position.x, before.x) << "not drawn: not moved";
  EXPECT_NEAR(flock->mvFrameTimer, 0.55f, 1e-4f) << "the frame timer still runs";
  FlockComponent::RenderCallback(flock);
  Step(0.05f);
  EXPECT_NE(flock->GetBirds()[0].position.x, before.x);
  EXPECT_EQ(flock->GetBirds()[0].frame, frame + 1) << "one frame step per update";
}

TEST_F(FlockTest, BirdsSteerBackIntoTheBoxAndTheirClimbIsLimited) {
  FlockComponent* flock = Place(At(0, 0, 0));
  HeapVector<FlockComponent::Bird>& birds = flock->Birds();
  birds.resize(2);
  flock->mParams.type = FlockComponent::kTypeRandomSmooth;
  flock->mParams.random = 0.0f;
  flock->mParams.attract = 0.0f;
  flock->mParams.alignment = 0.0f;
  // One above the box, one inside and diving faster than it may.
  birds[0].position = V_t{0, 5, 0};
  birds[0].velocity = V_t{0.5f, 0, 0};
  birds[1].position = V_t{0, 2, 0};
  birds[1].velocity = V_t{0, -3, 0};
  flock->MoveBirds(0.1f);
  EXPECT_FLOAT_EQ(birds[0].velocity.y, -0.5f);
  EXPECT_FLOAT_EQ(birds[1].velocity.y, -1.0f);
  EXPECT_FLOAT_EQ(birds[1].position.y, 1.9f);
  flock->MoveBirds(0.1f);
  EXPECT_FLOAT_EQ(birds[0].velocity.y, -1.0f) << "steered again, then held to the climb limit";

  // A movement type that is none of the rules leaves the birds still.
  flock->mParams.type = Id("hover");
  const V_t at = birds[0].position;
  flock->MoveBirds(0.1f);
  EXPECT_EQ(birds[0].position.y, at.y);
}

TEST_F(FlockTest, HoldFreezesFlyResumesAndOffPlacesTheBirdsAnew) {
  FlockComponent* flock = Place(At(0, 0, 0));
  flock->mParams.centery = 1;
  ComponentContainer* owner = flock->GetOwner();
  owner->SendMsg(Id("hold"), 0);
  EXPECT_EQ(flock->GetMode(), FlockComponent::kModeHeld);
  const V_t held = flock->GetBirds()[3].position;
  FlockComponent::RenderCallback(flock);
  Step();
  EXPECT_EQ(flock->GetBirds()[3].position.x, held.x);

  owner->SendMsg(Id("off"), 0);
  EXPECT_EQ(flock->GetMode(), FlockComponent::kModeOff);
  EXPECT_EQ(flock->Render(1), 0);
  for (const FlockComponent::Bird& bird : flock->GetBirds()) EXPECT_FLOAT_EQ(bird.position.y, 2.0f);

  // Saved off, loaded off: placed anew; loaded flying: where they are.
  u8 record[4];
  flock->PersistenceSave(record);
  flock->Birds()[0].position.y = 9.0f;
  flock->PersistenceLoad(record);
  EXPECT_FLOAT_EQ(flock->GetBirds()[0].position.y, 2.0f);
  owner->SendMsg(Id("fly"), 0);
  flock->PersistenceSave(record);
  flock->Birds()[0].position.y = 9.0f;
  flock->PersistenceLoad(record);
  EXPECT_EQ(flock->GetMode(), FlockComponent::kModeFlying);
  EXPECT_FLOAT_EQ(flock->GetBirds()[0].position.y, 9.0f);
}

// A flock of small winged birds over the ground, each turned along its
// flight, two wing frames.
TEST_F(FlockTest, BirdsAreDrawnTurnedAlongTheirFlight) {
  LoadedMesh wingsUp(BirdMesh(0.12f));
  LoadedMesh wingsDown(BirdMesh(-0.06f));
  FlockComponent* flock = Place(At(0, 0, 0));
  flock->mMeshes.clear();
  ASSERT_TRUE(flock->mMeshes.push_back(wingsUp.Mesh()));
  ASSERT_TRUE(flock->mMeshes.push_back(wingsDown.Mesh()));
  for (int i = 0; i < 30; ++i) {
    FlockComponent::RenderCallback(flock);
    Step(1.0f / 30);
  }
  DrawFrame(V_t{0, 3, 7}, V_t{0, 1.5f, 0});
  EXPECT_TRUE(Frame("flock_birds"));
}

}  // namespace
