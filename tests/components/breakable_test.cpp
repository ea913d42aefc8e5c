// Breakables: a break makes the pieces once and throws each dynamic piece up
// and away; a breakable_collision container breaks by itself on a hit, along
// the hit; a broken object saved and loaded comes back without its pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "components/breakablecomponent.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "host/physics/rigidbody.h"
#include "physics/collisionlistenercomponent.h"
#include "physics/havokphysics.h"
#include "physics/physicaldynamiccomponent.h"
#include "stream/rominstance.h"
#include "tests/entity/linkfactories.h"
#include "tests/physics/scene_fixture.h"
#include "tools/discwriter/rominstancewriter.h"

namespace {

using scene::Id;

// Builds crates whose children are streamed as separate instance entries, breaks them by message
// or by a recorded hit, and checks the child list, the broken state and the velocities of the
// rigid bodies. The pieces do not exist until the break, and their bodies come a frame later, so
// the tests must step frames between breaking a crate and reading a throw. The physics step runs
// in those same frames, which is why the speed checks leave some slack.
const char* const kBreakableArchetypes = R"(
<archetypes>
  <archetype name="crate">
    <component name="break" type="breakable">
      <crc32 name="0xC374D6F5" value="smash"/>
      <float name="0xB6D1AAB8" value="4"/>
      <float name="0xAECEA950" value="1"/>
      <float name="0x5113363F" value="3"/>
      <float name="0xEDEBA451" value="1"/>
      <float name="0xF2B27263" value="0.1"/>
      <float name="0x772D4A75" value="2"/>
      <float name="0x12E16620" value="250"/>
      <float name="0x06DADD3B" value="50"/>
      <float name="0xE8329589" value="2"/>
    </component>
  </archetype>
  <archetype name="hitcrate" factory="breakable_collision">
    <component name="break" type="breakable">
      <float name="0xB6D1AAB8" value="4"/>
      <float name="0x5113363F" value="3"/>
      <float name="0x772D4A75" value="1"/>
    </component>
    <component name="listen" type="collisionlistener">
      <float name="minspeed" value="1"/>
    </component>
  </archetype>
  <archetype name="plank">
    <component name="body" type="physicaldynamic">
      <bool name="isactive" value="1"/>
      <bool name="isdynamic" value="1"/>
      <crc32 name="collisionsurface" value="plank_ics"/>
      <crc32 name="collisionlayer" value="layer_debris"/>
      <float name="mass" value="2"/>
    </component>
  </archetype>
  <archetype name="label">
    <component name="log" type="msglog"/>
  </archetype>
</archetypes>
)";

class BreakableTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    LinkFactories<BreakableComponentFactory, CollisionListenerComponentFactory, PhysicalDynamicComponentFactory>();
    LoadArchetypes(kBreakableArchetypes);
    // The plank archetype names this shape as its collision surface, so it has to be on offer
    // before any plank makes its body.
    OfferBox("plank_ics", 0.2f);
    // The throws vary at random within their ranges; a fixed seed gives each test the same
    // sequence on every run with the same C library.
    std::srand(5);
  }

  // A breakable instance at (0, 2, 0) whose children are planks at the
  // given offsets, with a label (no body) between the first and the others.
  ComponentContainer* MakeCrate(const char* archetype, const std::vector<V_t>& planks) {
    std::vector<u32> children;
    std::vector<RomInstanceStr*> entries;
    for (std::size_t i = 0; i < planks.size(); ++i) {
      // Instance ids run from Id("plank") + 1 upwards, one per plank, so planks of one archetype
      // stay distinct. The same sum goes into the child list below, and the two must agree for the
      // crate to find its pieces.
      discwriter::RomInstanceWriter plank(Id("plank") + 1 + static_cast<u32>(i), Id("plank"));
      plank.Position(planks[i].x, planks[i].y, planks[i].z);
      entries.push_back(StreamInstance(plank.Bytes()));
      children.push_back(Id("plank") + 1 + static_cast<u32>(i));
      // The label goes in after the first plank, so from there on a child's position in the list
      // no longer equals its index among the thrown pieces. Code that mixes up the two indexes
      // fails with more than one plank.
      if (i == 0) {
        discwriter::RomInstanceWriter label(Id("label") + 1, Id("label"));
        entries.push_back(StreamInstance(label.Bytes()));
        children.push_back(Id("label") + 1);
      }
    }
    discwriter::RomInstanceWriter crate(Id(archetype) + 7, Id(archetype));
    crate.Position(0, 2, 0);
    crate.Children(children);
    RomInstanceStr* entry = StreamInstance(crate.Bytes());
    // The matrix repeats the position written into the instance record; change both together.
    const Mtx_t at = Placement({0, 2, 0});
    ComponentContainer* c = ComponentContainerMgr::CreateContainer(&at, entry, 0, 0, nullptr);
    entry->Delete(0);
    // The entries are given up before any break happens, and the later break still has to make the
    // planks from them.
    for (RomInstanceStr* e : entries) e->Delete(0);
    return c;
  }
  // Walks the sibling chain from the first child, so it counts direct children only, with or
  // without a body.
  static int CountChildren(ComponentContainer* c) {
    int n = 0;
    for (ComponentContainer* k = c->mpFirstChild; k != nullptr; k = k->mpNextSibling) ++n;
    return n;
  }
  // Gives null for a piece without a dynamic component, such as the label; callers must test for
  // it.
  static hkpRigidBody* BodyOf(ComponentContainer* piece) {
    auto* dynamic = Find<PhysicalDynamicComponent>(piece);
    return dynamic != nullptr ? dynamic->GetRigidBody() : nullptr;
  }
};

// The pieces appear at the break, once, and each dynamic one is thrown up
// and away from the crate's centre at the speeds' ranges.
TEST_F(BreakableTest, ABreakMakesThePiecesOnceAndThrowsEachUpAndAway) {
  ComponentContainer* crate = MakeCrate("crate", {{0.5f, 0, 0}, {0, 0, -0.5f}, {-0.5f, 0, 0.5f}});
  ASSERT_NE(crate, nullptr);
  auto* breakable = Find<BreakableComponent>(crate);
  Frame();
  EXPECT_EQ(CountChildren(crate), 0) << "whole: no pieces";

  crate->SendMsg(Id("smash"), 0);
  ASSERT_TRUE(breakable->IsBroken());
  // Three planks and the label make four children, while only the three planks count as pieces to
  // throw below.
  ASSERT_EQ(CountChildren(crate), 4);
  crate->SendMsg(Id("smash"), 0);
  EXPECT_EQ(CountChildren(crate), 4) << "a second break makes no more";
  EXPECT_EQ(breakable->mLaunched.size(), 3u) << "the label has no body: not a piece";

  Frame();
  EXPECT_FALSE(breakable->IsLaunched(0)) << "the bodies are made in the pieces' first update";
  // The second frame finds the bodies made in the first and can set their velocities; reading
  // speeds any earlier would find nothing thrown.
  Frame();
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(breakable->IsLaunched(i)) << i;
  for (ComponentContainer* piece = crate->mpFirstChild; piece != nullptr; piece = piece->mpNextSibling) {
    hkpRigidBody* body = BodyOf(piece);
    if (body == nullptr) continue;
    const V_t v = HavokPhysics::FromKitVector(body->getLinearVelocity());
    const V_t at = piece->GetWorldPosition();
    // Gravity only pulls down, so the lower bound gets 0.5 of slack, giving 2.5, and the upper
    // bound stays at exactly 5.
    EXPECT_GE(v.y, 4.0f - 1.0f - 0.5f) << "up at 4 give or take 1 (and a step of gravity)";
    EXPECT_LE(v.y, 4.0f + 1.0f);
    const f32 out = std::sqrt(v.x * v.x + v.z * v.z);
    EXPECT_GE(out, 3.0f - 1.0f - 0.2f);
    EXPECT_LE(out, 3.0f + 1.0f + 0.2f);
    // The crate stands at x = z = 0, so a piece's world x and z are also its offset from the
    // centre. A positive dot product means the horizontal throw points within a quarter turn of
    // that offset.
    EXPECT_GT(v.x * at.x + v.z * at.z, 0.0f) << "away from the crate";
  }
}

// A hit that the collision listener heard breaks a breakable_collision crate
// at its next update, the hit added to every piece's throw.
TEST_F(BreakableTest, ABreakableCollisionContainerBreaksOnAHitAlongIt) {
  ComponentContainer* crate = MakeCrate("hitcrate", {{0.5f, 0, 0}});
  // The archetype's factory attribute picks the container class; without this class nothing would
  // pass the listener's hit on to the breakable.
  ASSERT_NE(dynamic_cast<BreakableCollisionContainer*>(crate), nullptr);
  Frame();
  EXPECT_FALSE(Find<BreakableComponent>(crate)->IsBroken());
  auto* listener = Find<CollisionListenerComponent>(crate);
  // Writing the listener's fields directly stands for a real contact and keeps the hit vector
  // exact.
  listener->mnHit = 1;  // what a contact above its minimum speed records
  listener->mvLastHit = V_t{0, 0, -5};
  // Three frames cover the break in the container's update, the making of the plank's body and the
  // throw.
  Frames(3);
  auto* breakable = Find<BreakableComponent>(crate);
  ASSERT_TRUE(breakable->IsBroken());
  EXPECT_EQ(breakable->mvBreakVector.z, -5.0f);
  hkpRigidBody* plank = nullptr;
  for (ComponentContainer* k = crate->mpFirstChild; k != nullptr; k = k->mpNextSibling) {
    // The label is a child too and has no body, so the loop keeps only the plank's.
    if (BodyOf(k) != nullptr) plank = BodyOf(k);
  }
  ASSERT_NE(plank, nullptr);
  const V_t v = HavokPhysics::FromKitVector(plank->getLinearVelocity());
  // The plank sits out along x, so its own throw away from the centre adds little along z; a speed
  // beyond -4 there has to come from the hit's -5.
  EXPECT_LT(v.z, -4.0f) << "thrown along the hit";
}

TEST_F(BreakableTest, ABrokenCrateLoadsWithoutPiecesAndAResetMakesItWhole) {
  ComponentContainer* crate = MakeCrate("crate", {{0.5f, 0, 0}});
  auto* breakable = Find<BreakableComponent>(crate);
  crate->SendMsg(Id("smash"), 0);
  Frame();
  u8 word[4];
  breakable->PersistenceSave(word);
  EXPECT_EQ(word[3], 4u);
  // Loading into the crate that is already broken must remove the pieces it has and still leave it
  // broken.
  breakable->PersistenceLoad(word);
  EXPECT_TRUE(breakable->IsBroken());
  EXPECT_EQ(CountChildren(crate), 0);
  EXPECT_NE(breakable->mnFlags & BreakableComponent::kFlagPiecesRemoved, 0u);
  breakable->PersistenceReset();
  EXPECT_FALSE(breakable->IsBroken());
  // The reset clears the broken state but makes no children, since pieces come only from a break.
  EXPECT_EQ(CountChildren(crate), 0);
}

}  // namespace
