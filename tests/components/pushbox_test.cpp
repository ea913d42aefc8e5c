// The push box among containers with physics: it finds its body and floor,
// moves a cell at a time, refuses moves into walls and off floors, tips over
// an edge and falls, tells its neighbours as it arrives and leaves, and
// keeps its place in the save data. The person's side is driven by hand here,
// in the order the person's push-box state calls it; the person itself
// pushing a box is in the person scene tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "character/personmath.h"
#include "character/personsim.h"
#include "components/pushboxstepcomponent.h"
#include "entity/componentcontainer.h"
#include "host/physics/rigidbody.h"
#include "physics/physicalcomponent.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "tests/physics/scene_fixture.h"

namespace {

using personmath::kPi;

using personmath::Row;
using personmath::SetRow;
using scene::Id;

// The mesh rotate component as the box sees it: a component of its type
// that is handed the visual matrix.
class MeshRotateFixture : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("meshrotate").Value();
  using Component::Component;
  u32 GetType() override { return kType; }
  const Mtx_t* mpVisual = nullptr;
};

class MeshRotateFixtureFactory : public ComponentFactory {
 public:
  MeshRotateFixtureFactory() { ComponentFactoryMgr::PreRegister(this); }
  void Create() override {
    ComponentFactory::Create();
    ComponentFactoryMgr::Register(MeshRotateFixture::kType, this);
    ArchetypeMgr::RegisterComponent(MeshRotateFixture::kType, 4, nullptr, 0);
  }
  Component* CreateComponent(u32 name, ComponentContainer* owner, const void*) override {
    return new MeshRotateFixture(name, owner);
  }
};
MeshRotateFixtureFactory sMeshRotateFactory;

const char* const kPushBoxArchetypes = R"(
<archetypes>
  <archetype name="ground">
    <component name="body" type="physical">
      <bool name="isactive" value="1"/>
      <crc32 name="collisionsurface" value="floor_ics"/>
      <crc32 name="collisionlayer" value="layer_static"/>
    </component>
    <component name="log" type="msglog"/>
  </archetype>
  <archetype name="block">
    <component name="body" type="physical">
      <bool name="isactive" value="1"/>
      <crc32 name="collisionsurface" value="block_ics"/>
      <crc32 name="collisionlayer" value="layer_static"/>
    </component>
    <component name="log" type="msglog"/>
  </archetype>
  <archetype name="crate">
    <component name="body" type="physicaldynamic">
      <bool name="isactive" value="1"/>
      <crc32 name="collisionsurface" value="crate_ics"/>
      <crc32 name="collisionlayer" value="layer_dynamic_pushbox"/>
      <float name="mass" value="1"/>
    </component>
    <component name="look" type="meshrotate"/>
    <component name="box" type="pushboxstep">
      <bool name="isactive" value="1"/>
      <crc32 name="startmessage" value="boxon"/>
      <crc32 name="stopmessage" value="boxoff"/>
      <crc32 name="startsupportmsg" value="leanon"/>
      <crc32 name="endsupportmsg" value="leave"/>
      <float name="stepsize" value="1"/>
      <float name="halflength" value="0.5"/>
      <float name="interactdist" value="1.5"/>
    </component>
  </archetype>
  <archetype name="carrycrate">
    <component name="body" type="physicaldynamic">
      <bool name="isactive" value="1"/>
      <crc32 name="collisionsurface" value="crate_ics"/>
      <crc32 name="collisionlayer" value="layer_dynamic_pushbox"/>
      <float name="mass" value="1"/>
    </component>
    <component name="look" type="meshrotate"/>
    <component name="box" type="pushboxstep">
      <bool name="isactive" value="1"/>
      <bool name="canpickup" value="1"/>
      <float name="stepsize" value="1"/>
      <float name="halflength" value="0.5"/>
      <float name="interactdist" value="1.5"/>
    </component>
  </archetype>
</archetypes>
)";

class PushBoxTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    PushBoxStepComponent::SetVisualMtxSetter(
        [](Component* c, const Mtx_t* m) { static_cast<MeshRotateFixture*>(c)->mpVisual = m; });
    // The floor and blocks are static physical components; the box goes
    // after them and before the dynamic ones.
    ASSERT_EQ(ComponentFactoryMgr::FindFactory(PhysicalComponent::kType), &PhysicalComponentFactory::mFactory);
    ASSERT_EQ(PushBoxStepComponentFactory::mFactory.GetPriority(), 15);
    LoadArchetypes(kPushBoxArchetypes);
    OfferFloor("floor_ics");
    OfferBox("block_ics", 1.0f);
    OfferBox("crate_ics", 0.5f);
    mpGround = MakeAt("ground", {0, 0, 0}, 100);
  }
  void TearDown() override {
    PushBoxStepComponent::SetVisualMtxSetter(nullptr);
    SceneTest::TearDown();
  }

  // A crate resting at (x, y, z), settled into its idle state.
  PushBoxStepComponent* Crate(V_t at, u32 id = 200) {
    mpCrate = MakeAt("crate", at, id);
    Frames(2);
    return Find<PushBoxStepComponent>(mpCrate);
  }
  // A box in carry mode resting at (x, y, z), settled.
  PushBoxStepComponent* CarryCrate(V_t at, u32 id = 250) {
    mpCrate = MakeAt("carrycrate", at, id);
    Frames(2);
    return Find<PushBoxStepComponent>(mpCrate);
  }
  // The stand point chosen from where the person is, and the hold.
  static void Approach(PushBoxStepComponent* box, V_t person) {
    box->GetInteractPos(person, 0);
    box->GrabBox();
  }
  // Runs a move of `seconds` to its end in uneven frames.
  void Play(PushBoxStepComponent* box, float seconds) {
    box->SetMoveTime(seconds);
    const float steps[] = {0.013f, 0.021f, 0.017f, 0.033f};
    for (int i = 0; i < 400 && box->mnState != PushBoxStepComponent::kIdle; ++i) Frame(steps[i % 4]);
  }

  ComponentContainer* mpGround = nullptr;
  ComponentContainer* mpCrate = nullptr;
};

TEST_F(PushBoxTest, FindsItsBodyAndFloorThenRestsIdleTellingWhatItRestsOnAndAgainst) {
  MakeAt("block", {2.5f, 1.0f, 0}, 300);  // its face at x = 1.5, one cell beyond the crate's side
  Frame();
  PushBoxStepComponent* box = Crate({0.5f, 0.5f, 0});
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->mnState, PushBoxStepComponent::kIdle);
  ASSERT_NE(box->mpBody, nullptr);
  EXPECT_EQ(box->mpBody->getMotionType(), hkpMotion::MOTION_KEYFRAMED);
  EXPECT_TRUE(box->IsActive());
  auto* look = Find<MeshRotateFixture>(mpCrate);
  EXPECT_EQ(look->mpVisual, &box->mVisualMtx);
  // The floor below and the block beside heard the box once each.
  EXPECT_EQ(scene::CountMessages("leanon"), 2);
  EXPECT_EQ(box->mCurrent.count, 2);

  box->Message(Id("boxoff"));
  EXPECT_FALSE(box->IsActive());
  EXPECT_EQ(box->ApplyPushForce({0, 0, 1}), PushBoxStepComponent::kRefused);
}

// With F = (0, 0, 1): a stick within 45 degrees of the axis pushes or pulls,
// one across it is refused, and a stick at rest is no push.
// A box deleted while a person rides on its interaction matrix (a script or
// the world takes it away) lets the person off first and is forgotten by it.
TEST_F(PushBoxTest, ABoxDeletedWhileInUseLetsItsPersonOff) {
  ComponentContainer* crate = MakeAt("crate", {0.5f, 0.5f, 0.5f}, 200);
  crate->mvFlags |= CONTAINER_FLAG_INSTANT_DELETE;  // deleted when released
  Frames(2);
  auto* box = Find<PushBoxStepComponent>(crate);
  ASSERT_NE(box, nullptr);
  // The link the person's push-box step makes, riding on the box.
  PersonSim person;
  person.mpPushBox = box;
  box->SetInUse(&person);
  person.DoAttach(box->GetInteractPos({-3.0f, 0, 0.5f}, 1), 1, 0, nullptr);
  ASSERT_NE(person.mpAttachMtx, nullptr);
  ASSERT_EQ(crate->Release(), 1) << "deleted";
  EXPECT_EQ(person.mpPushBox, nullptr);
  EXPECT_EQ(person.mpAttachMtx, nullptr);
  EXPECT_EQ(person.mnFlags & kPsfAttached, 0u);
}

TEST_F(PushBoxTest, TheStickChoosesPushPullOrNothingByItsAngleToTheAxis) {
  struct Case {
    V_t stick;
    int expected;
  } cases[] = {
      {{0.6f, 0, 0.8f}, PushBoxStepComponent::kPushAway},
      {{0.8f, 0, 0.6f}, PushBoxStepComponent::kRefused},
      {{0, 0, -1}, PushBoxStepComponent::kPullBack},
      {{0.05f, 0, 0.0866f}, PushBoxStepComponent::kRefused},  // squared length 0.01
  };
  PushBoxStepComponent* box = Crate({0.5f, 0.5f, 0.5f});
  for (const Case& c : cases) {
    box->mnState = PushBoxStepComponent::kIdle;
    Approach(box, {0.5f, 0, -3.0f});
    EXPECT_EQ(box->ApplyPushForce(c.stick), c.expected) << c.stick.x << " " << c.stick.z;
  }
}

// movebox from a script: a direction is a whole number from 1 to 4 (a
// fraction is cut off); anything else, however it reaches the script (not a
// number, out of any integer's range), is refused as an unknown direction,
// and the callback hears false.
TEST_F(PushBoxTest, MoveboxTakesTheFourDirectionsAndRefusesAnyOtherNumber) {
  const char* source =
      "function move(c, d) answer = nil c.box:movebox(d, 0.5, heard) end\n"
      "function heard(ok) answer = ok end\n";
  ASSERT_EQ(DScriptMgr::LoadScript(source, static_cast<int>(std::strlen(source)), "movebox.ds"), 1);
  PushBoxStepComponent* box = Crate({0.5f, 0.5f, 0.5f});
  struct Case {
    float direction;
    bool moves;
  } cases[] = {
      {2.0f, true},    {2.9f, true},     {1.0f, false},     {0.0f, false},      {5.0f, false},
      {-2.0f, false},  {NAN, false},     {INFINITY, false}, {-INFINITY, false}, {3.0e9f, false},
      {-3.0e9f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    box->mnState = PushBoxStepComponent::kIdle;
    box->mnFlags &= ~PushBoxStepComponent::kMoving;
    Approach(box, {0.5f, 0, -3.0f});  // F = +Z: direction 2 pushes it away
    VM::SetTable(&VM::maFullStack[0], mpCrate->GetTalmyrTable());
    VM::SetNumber(&VM::maFullStack[1], c.direction);
    DScriptMgr::Call(Id("move"), 2, -1);
    const VM::VarType* answer = VM::GetVar(Id("answer"));
    EXPECT_EQ((box->mnFlags & PushBoxStepComponent::kMoving) != 0, c.moves);
    if (c.moves) {
      EXPECT_TRUE(answer == nullptr || answer->type == VM::TYPE_NIL) << "no callback for a move";
    } else {
      ASSERT_NE(answer, nullptr);
      EXPECT_EQ(answer->type, VM::TYPE_BOOLEAN);
      EXPECT_EQ(answer->value, 0u);
    }
  }
}

TEST_F(PushBoxTest, APushOfOneStepEndsExactlyOneStepOnWhateverTheFrameTimes) {
  PushBoxStepComponent* box = Crate({0.5f, 0.5f, 0.5f});
  Approach(box, {-3.0f, 0, 0.5f});
  const V_t stand = Row(box->mInteractMtx, 3);
  EXPECT_NEAR(stand.x, -0.5f, 1e-6f);
  EXPECT_NEAR(stand.y, 0.03f, 1e-6f);
  ASSERT_EQ(box->ApplyPushForce({1, 0, 0}), PushBoxStepComponent::kPushAway);
  // Nothing moves until the move's time is known.
  Frames(3);
  EXPECT_EQ(box->mvLogicalPos.x, 0.5f);
  Play(box, 0.5f);
  EXPECT_EQ(box->mnState, PushBoxStepComponent::kIdle);
  EXPECT_EQ(box->mvLogicalPos.x, 1.5f);
  EXPECT_NEAR(box->mInteractMtx.m[3][0], stand.x + 1.0f, 1e-6f);
  EXPECT_EQ(box->mnFlags & PushBoxStepComponent::kMoving, 0u);
}

TEST_F(PushBoxTest, AWallBeyondRefusesThePushAndAMissingFloorRefusesThePull) {
  MakeAt("block", {2.5f, 1.0f, 0.5f}, 300);  // fills the cell beyond the crate
  Frame();
  PushBoxStepComponent* box = Crate({0.5f, 0.5f, 0.5f});
  Approach(box, {-3.0f, 0, 0.5f});
  EXPECT_EQ(box->ApplyPushForce({1, 0, 0}), PushBoxStepComponent::kRefused);
  EXPECT_EQ(box->mnState, PushBoxStepComponent::kIdle);
  EXPECT_EQ(box->ApplyPushForce({-1, 0, 0}), PushBoxStepComponent::kPullBack);

  // On a block of its own, with the person on its edge: no floor behind him.
  PushBoxStepComponent* high = Crate({5.5f, 2.5f, 5.0f}, 201);
  MakeAt("block", {5.0f, 1.0f, 5.0f}, 301);  // top at 2, from x = 4 to 6
  Frame();
  high->GetInteractPos({3.0f, 2.0f, 5.0f}, 0);
  EXPECT_NEAR(high->mInteractMtx.m[3][0], 4.5f, 1e-6f);
  EXPECT_EQ(high->ApplyPushForce({-1, 0, 0}), PushBoxStepComponent::kRefused);
}

// Held, the box follows the hands, which may carry its body into the cell
// behind the person: the tests leave the box itself out, so it neither
// blocks the pull nor passes for a floor where there is none.
TEST_F(PushBoxTest, TheHeldBoxsOwnBodyNeitherBlocksThePullNorStandsInForAFloor) {
  PushBoxStepComponent* box = Crate({0.5f, 0.5f, 0.5f});
  Approach(box, {-3.0f, 0, 0.5f});  // S = (-0.5, 0.03, 0.5), F = +X
  box->MoveBox(Placement({-1.3f, 1.3f, 0.5f}));
  Frames(2);
  ASSERT_NEAR(mpCrate->mWorld.m[3][0], -1.3f, 1e-5f) << "held in the cell behind the person";
  EXPECT_EQ(box->ApplyPushForce({-1, 0, 0}), PushBoxStepComponent::kPullBack);

  PushBoxStepComponent* high = Crate({5.5f, 2.5f, 5.0f}, 201);
  MakeAt("block", {5.0f, 1.0f, 5.0f}, 301);  // top at 2, from x = 4 to 6
  Frame();
  high->GetInteractPos({3.0f, 2.0f, 5.0f}, 0);
  high->GrabBox();  // S = (4.5, 2.03, 5), nothing under the cell behind
  high->MoveBox(Placement({3.5f, 3.3f, 5.0f}));
  Frames(2);
  ASSERT_NEAR(mpCrate->mWorld.m[3][0], 3.5f, 1e-5f);
  EXPECT_EQ(high->ApplyPushForce({-1, 0, 0}), PushBoxStepComponent::kRefused);
}

// Pushed off a block: it slides half a step to the edge, tips a quarter turn
// about its bottom edge (starting at pi/0.5 s, gaining 9.8 a second), falls
// and lands h above the floor below, h further on.
TEST_F(PushBoxTest, PushedOverAnEdgeItTipsAQuarterTurnAndFallsToTheFloorBelow) {
  MakeAt("block", {0, 1.0f, 0}, 300);  // top at 2, from x = -1 to 1
  Frame();
  PushBoxStepComponent* box = Crate({0.5f, 2.5f, 0});
  ASSERT_EQ(box->mnState, PushBoxStepComponent::kIdle);
  Approach(box, {-3.0f, 2.0f, 0});
  ASSERT_EQ(box->ApplyPushForce({1, 0, 0}), PushBoxStepComponent::kPushAway);
  EXPECT_NE(box->mnFlags & PushBoxStepComponent::kEdge, 0u);
  EXPECT_NEAR(box->mvEdgePoint.x, 1.0f, 1e-6f);
  EXPECT_NEAR(box->mfLandingHeight, 0.5f, 0.05f);  // the floor's hull lies a little above 0

  box->SetMoveTime(0.5f);
  for (int i = 0; i < 100 && box->mnState == PushBoxStepComponent::kPushing; ++i) Frame(0.02f);
  ASSERT_EQ(box->mnState, PushBoxStepComponent::kRotating);
  EXPECT_NEAR(box->mfAngularRate, kPi, 1e-5f);
  EXPECT_NEAR(mpCrate->mLocal.m[3][0], 1.0f, 1e-6f);

  int frames = 0;
  while (box->mnState == PushBoxStepComponent::kRotating && frames++ < 100) Frame(0.02f);
  ASSERT_EQ(box->mnState, PushBoxStepComponent::kFalling);
  EXPECT_NEAR(box->mfFallSpeed, -(kPi + 9.8f * 0.02f * frames), 1e-3f);
  EXPECT_NEAR(box->mfAngle, kPi / 2, 1e-6f);
  // The tilt is a quarter turn about Z, toward -X's side: X becomes -Y.
  EXPECT_NEAR(box->mTiltMtx.m[0][1], -1.0f, 1e-5f);

  while (box->mnState == PushBoxStepComponent::kFalling && frames++ < 300) Frame(0.02f);
  EXPECT_EQ(box->mnState, PushBoxStepComponent::kIdle);
  EXPECT_NEAR(mpCrate->mWorld.m[3][0], 1.5f, 1e-5f);
  EXPECT_NEAR(mpCrate->mWorld.m[3][1], box->mfLandingHeight, 1e-6f);
  // The floor heard it land.
  char floorHeard[32];
  std::snprintf(floorHeard, sizeof floorHeard, "100 %08x", Id("leanon"));
  EXPECT_NE(std::find(scene::Messages().begin(), scene::Messages().end(), floorHeard), scene::Messages().end());
}

// ---- carry mode ----

// Taken from its -X side (the person facing +X), a carried box turns a
// quarter so that it lies across the hands, and rides on the hold matrix
// just below it (by the stand point's height above the floor).
TEST_F(PushBoxTest, ACarriedBoxLiesAcrossTheHandsAndRidesTheHoldMatrix) {
  PushBoxStepComponent* box = CarryCrate({0.5f, 0.5f, 0.5f});
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->CanPickUp(), 1);
  Approach(box, {-3.0f, 0, 0.5f});
  EXPECT_NE(box->mnFlags & PushBoxStepComponent::kGrabbed, 0u);
  box->MoveBox(Placement({2, 1, 3}));
  const Mtx_t& m = mpCrate->mLocal;
  EXPECT_NEAR(m.m[0][2], 1.0f, 1e-6f) << "its X along the person's side";
  EXPECT_NEAR(m.m[2][0], -1.0f, 1e-6f);
  EXPECT_NEAR(m.m[3][0], 2.0f, 1e-6f);
  EXPECT_NEAR(m.m[3][1], 1.0f - 0.03f, 1e-6f);
  EXPECT_NEAR(m.m[3][2], 3.0f, 1e-6f);
}

// Carried, the box steps a cell forwards where that cell is free at the
// floor and ahead of it at the hands' height, and back where the cell behind
// has a floor; across the axis it turns a quarter toward the side the stick
// points to, where the cell at that side is free at the hands' height, and
// the turn ends after a quarter about the stand point.
TEST_F(PushBoxTest, ACarriedBoxStepsAndTurnsWhereThereIsRoom) {
  using Box = PushBoxStepComponent;
  PushBoxStepComponent* box = CarryCrate({0.5f, 0.5f, 0.5f});
  Approach(box, {-3.0f, 0, 0.5f});  // F = +X, R = -Z
  const Mtx_t frame = box->mInteractMtx;
  // Lifted to the carrying height in front of the person (its centre d + h
  // above the floor), as the hold matrix carries it; its body follows.
  box->MoveBox(Placement({0.5f, 1.53f, 0.5f}));
  Frames(2);
  auto attempt = [&](V_t stick) {
    box->mnState = Box::kIdle;
    box->mInteractMtx = frame;
    return box->ApplyPushForce(stick);
  };
  EXPECT_EQ(attempt({1, 0, 0}), Box::kPushAway);
  EXPECT_EQ(attempt({-1, 0, 0}), Box::kPullBack);
  EXPECT_EQ(attempt({0, 0, -1}), Box::kTurnToR);
  EXPECT_EQ(box->mnState, Box::kTurning);
  EXPECT_EQ(attempt({0, 0, 1}), Box::kTurnToMinusR);

  // A block filling the cell ahead, then one at the R side.
  MakeAt("block", {2.5f, 1.0f, 0.5f}, 300);
  Frame();
  EXPECT_EQ(attempt({1, 0, 0}), Box::kRefused) << "the cell ahead is taken";
  MakeAt("block", {0.0f, 2.0f, -1.5f}, 301);  // from z = -2.5 to -0.5, 1 to 3 high
  Frame();
  EXPECT_EQ(attempt({0, 0, -1}), Box::kRefused) << "the R side is taken at the hands' height";
  EXPECT_EQ(attempt({0, 0, 1}), Box::kTurnToMinusR) << "the other side is free";

  // The turn: a quarter about the stand point, over the move's time.
  const V_t stand = Row(box->mInteractMtx, 3);
  box->SetMoveTime(0.5f);
  for (int i = 0; i < 100 && box->mnState == Box::kTurning; ++i) Frame(0.02f);
  EXPECT_EQ(box->mnState, Box::kIdle);
  EXPECT_NEAR(box->mfAngle, kPi / 2, 1e-6f);
  const V_t f = Row(box->mInteractMtx, 2);
  EXPECT_NEAR(std::fabs(f.z), 1.0f, 1e-5f) << "facing along Z now";
  EXPECT_NEAR(Row(box->mInteractMtx, 3).x, stand.x, 1e-5f);
  EXPECT_NEAR(Row(box->mInteractMtx, 3).z, stand.z, 1e-5f);
}

// Letting go of a carried box, what lies in the cell ahead of the person
// (where it carries the box) decides: the floor, and it is set down there
// (type 0); a block as high as the box, and it is put on top (type 1); a
// drop deeper than a box, and it is dropped (type 2) and falls from rest to
// the floor below.
TEST_F(PushBoxTest, ACarriedBoxIsSetDownPutOnTopOrDroppedByWhatLiesAhead) {
  using Box = PushBoxStepComponent;
  MakeAt("block", {6.0f, 0.0f, 0.5f}, 302);  // top at 1, from x = 5 to 7
  MakeAt("block", {-6.0f, 1.0f, 0.5f}, 303);  // top at 2, from x = -7 to -5
  Frame();
  PushBoxStepComponent* box = CarryCrate({0.5f, 0.5f, 0.5f});
  struct Case {
    const char* what;
    V_t stand;  // where the person stands, facing +X
    int type;
    V_t target;  // where the box goes (types 0 and 1)
  } cases[] = {
      {"the floor ahead", {2.5f, 0.03f, 0.5f}, 0, {3.5f, 0.5f, 0.5f}},
      {"a block as high as the box ahead", {4.5f, 0.03f, 0.5f}, 1, {5.5f, 1.5f, 0.5f}},
      {"a drop deeper than a box ahead", {-5.5f, 2.03f, 0.5f}, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    box->mnState = Box::kIdle;
    Approach(box, {-3.0f, 0, 0.5f});
    // Carried to the stand point given.
    SetRow(&box->mInteractMtx, 3, c.stand, 1.0f);
    ASSERT_EQ(box->GetReleaseType(), c.type);
    if (c.type != 2) {
      EXPECT_NEAR(box->mvTarget.x, c.target.x, 1e-4f);
      EXPECT_NEAR(box->mvTarget.y, c.target.y, 1e-4f);
      EXPECT_NEAR(box->mvTarget.z, c.target.z, 1e-4f);
    }
  }
  // The drop from the hands: from rest, whatever speed an earlier fall left.
  EXPECT_NEAR(box->mfLandingHeight, 0.5f, 0.05f);
  box->MoveBox(Placement({-4.5f, 3.5f, 0.5f}));
  Frame();
  box->mfFallSpeed = -7.0f;
  box->ReleaseBox();
  EXPECT_EQ(box->mnState, Box::kFalling);
  Frame(0.1f);
  EXPECT_NEAR(box->mfFallSpeed, -1.96f, 1e-4f) << "the drop starts from rest";
  for (int i = 0; i < 200 && box->mnState == Box::kFalling; ++i) Frame();
  EXPECT_EQ(box->mnState, Box::kIdle);
  EXPECT_NEAR(mpCrate->mWorld.m[3][1], box->mfLandingHeight, 1e-5f);
}

// The hands lower the box tilted (the hold matrix turns with the arm that
// holds it): set down, it stands upright again, as it stood before it was
// lifted, its triggers and collision with it; and so when dropped, all the
// way down.
TEST_F(PushBoxTest, ACarriedBoxLetGoFromTiltedHandsComesToRestUpright) {
  using Box = PushBoxStepComponent;
  MakeAt("block", {-6.0f, 1.0f, 0.5f}, 303);  // top at 2, from x = -7 to -5
  Frame();
  PushBoxStepComponent* box = CarryCrate({0.5f, 0.5f, 0.5f});
  const Q_t tilt{std::sin(0.43f), 0.0f, 0.0f, std::cos(0.43f)};  // about 49 degrees about X
  auto expectUpright = [&](const char* when) {
    const Mtx_t& m = mpCrate->mWorld;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(m.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f) << when << ": row " << r << " column " << c;
      }
    }
  };
  Approach(box, {-3.0f, 0, 0.5f});  // S = (-0.5, 0.03, 0.5), F = +X
  box->MoveBox(Placement({0.5f, 1.0f, 0.5f}, tilt));
  Frame();
  ASSERT_GT(std::fabs(mpCrate->mWorld.m[1][2]), 0.5f) << "held tilted";
  ASSERT_EQ(box->GetReleaseType(), 0);
  box->ReleaseBox();
  Frame();
  expectUpright("set down");
  EXPECT_NEAR(mpCrate->mWorld.m[3][1], 0.5f, 1e-5f);

  // Carried onto the block and held out over its far edge, then dropped.
  box->mnState = Box::kIdle;
  Approach(box, {-3.0f, 0, 0.5f});
  SetRow(&box->mInteractMtx, 3, V_t{-5.5f, 2.03f, 0.5f}, 1.0f);
  box->MoveBox(Placement({-4.5f, 3.5f, 0.5f}, tilt));
  Frame();
  ASSERT_EQ(box->GetReleaseType(), 2);
  box->ReleaseBox();
  Frame();
  ASSERT_EQ(box->mnState, Box::kFalling);
  expectUpright("falling");
  for (int i = 0; i < 200 && box->mnState == Box::kFalling; ++i) Frame();
  ASSERT_EQ(box->mnState, Box::kIdle);
  expectUpright("landed");
}

// Lifted on top of a block, carried a step to the block's edge and held out
// over it: the ray down from the hands meets the carried box itself before
// the ground, which it passes over, and the box is dropped (type 2) from
// where it is held, falling to the ground in front of the block.
TEST_F(PushBoxTest, ACarriedBoxHeldOutOverAnEdgeIsDroppedFromTheHands) {
  using Box = PushBoxStepComponent;
  MakeAt("block", {0, 1.0f, 0}, 300);  // top at 2, from x = -1 to 1
  Frame();
  PushBoxStepComponent* box = CarryCrate({0.5f, 2.5f, 0});
  ASSERT_EQ(box->mnState, Box::kIdle);
  box->GetInteractPos({-3.0f, 2.0f, 0}, 0);
  box->GrabBox();  // S = (-0.5, 2.03, 0), F = +X
  box->MoveBox(Placement({0.5f, 3.53f, 0}));
  Frames(2);
  ASSERT_EQ(box->ApplyPushForce({1, 0, 0}), Box::kPushAway) << "a step to the edge, the box held beyond it";
  Play(box, 0.5f);
  ASSERT_EQ(box->mnState, Box::kIdle);
  EXPECT_NEAR(Row(box->mInteractMtx, 3).x, 0.5f, 1e-5f);
  // The hands hold it a little below the carrying cell, so that the ray,
  // which starts half a unit above the cell's centre, meets its top first.
  box->MoveBox(Placement({1.5f, 3.33f, 0}));
  Frames(2);
  ASSERT_NEAR(mpCrate->mWorld.m[3][0], 1.5f, 1e-5f);

  EXPECT_EQ(box->GetReleaseType(), 2);
  EXPECT_NEAR(box->mfLandingHeight, 0.5f, 0.05f);
  box->ReleaseBox();
  EXPECT_EQ(box->mnState, Box::kFalling);
  for (int i = 0; i < 200 && box->mnState == Box::kFalling; ++i) Frame();
  EXPECT_EQ(box->mnState, Box::kIdle);
  EXPECT_NEAR(mpCrate->mWorld.m[3][0], 1.5f, 1e-5f);
  EXPECT_NEAR(mpCrate->mWorld.m[3][1], box->mfLandingHeight, 1e-5f);
}

TEST_F(PushBoxTest, AFallWithTimeStepOneTenthMovesDownByTheNewSpeed) {
  PushBoxStepComponent* box = Crate({0.5f, 3.5f, 0.5f});
  box->mnState = PushBoxStepComponent::kFalling;
  box->mfFallSpeed = 0.0f;
  box->mfLandingHeight = 0.5f;
  Frame(0.1f);
  EXPECT_NEAR(mpCrate->mWorld.m[3][1], 3.5f - 0.196f, 1e-5f);
}

TEST_F(PushBoxTest, ItsPlaceAndActiveFlagAreSavedLoadedAndResetToTheInstance) {
  PushBoxStepComponent* box = Crate({0.5f, 0.5f, 0.5f});
  mpCrate->mLocal.m[3][0] = 3.5f;
  u8 record[16];
  EXPECT_EQ(box->PersistenceSave(record), record + 16);
  box->Message(Id("boxoff"));
  mpCrate->mLocal.m[3][0] = 0.0f;
  record[3] = 0;  // isactive 0
  EXPECT_EQ(box->PersistenceLoad(record), record + 16);
  EXPECT_FLOAT_EQ(mpCrate->mLocal.m[3][0], 3.5f);
  EXPECT_FALSE(box->IsActive());
  box->mParams.isactive = 1;
  box->PersistenceReset();
  EXPECT_TRUE(box->IsActive());
}

}  // namespace
