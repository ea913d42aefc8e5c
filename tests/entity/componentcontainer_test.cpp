// Component containers built from the test archetypes (text and binary):
// instance data over archetype blocks, messages, locks, the tree and its
// city locks, matrices, persistence and the limits of the fixed tables.
#include <cmath>
#include <vector>

#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "tests/entity/teststores.h"
#include "stream/citygrid.h"
#include "stream/citymgrpub.h"
#include "stream/rominstance.h"
#include "tests/entity/entitytest.h"
#include "tools/discwriter/componentdatawriter.h"
#include "tools/discwriter/rominstancewriter.h"

namespace {

using namespace entitytest;
using discwriter::ComponentDataWriter;
using discwriter::RomInstanceWriter;

// The translation sits in row 3 of the matrix, so only the placement is compared; a wrong rotation
// or scale would pass here.
void ExpectPosition(const Mtx_t& m, float x, float y, float z) {
  EXPECT_FLOAT_EQ(m.m[3][0], x);
  EXPECT_FLOAT_EQ(m.m[3][1], y);
  EXPECT_FLOAT_EQ(m.m[3][2], z);
}

// Builds a container at the origin from an instance record the test has already added under this
// id. The entry serves the creation only and is deleted before the return, so the tests read the
// container without it. Null comes back both when there is no entry and when creation fails.
ComponentContainer* FromInstance(u32 id) {
  RomInstanceStr* entry = RomInstanceStr::Create(id, 0, 0);
  if (entry == nullptr) return nullptr;
  const Mtx_t identity = Translation(0, 0, 0);
  ComponentContainer* c = ComponentContainerMgr::CreateContainer(&identity, entry, 0, 0, nullptr);
  entry->Delete(0);
  return c;
}

class ContainerTest : public EntityTest, public ::testing::WithParamInterface<Form> {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    LoadArchetypes(GetParam());
    // Both hooks write to the same log as the counter components, so one comparison can check the
    // order of script calls against component calls.
    LoadScript(
        "function node_event(self, msg) entitylog(\"script\", self:name(), msg) end\n"
        "function light_update(self) entitylog(\"tick\", self:name()) end\n");
  }
};

// The light archetype supplies the glow counter. The instance changes two of its fields, adds a
// second counter and names one component of an unknown type, which leaves two components rather
// than three.
TEST_P(ContainerTest, InstanceDataOverridesOnlyTheFieldsItLists) {
  ComponentDataWriter data;
  data.Component("glow", "counter");
  data.Float("rate", 7);
  data.Float("angle", 90);
  data.Component("extra", "counter");
  data.Word("life", 3);
  // No component comes of the unknown type, and the life of 4 that follows must not spill into the
  // component before it: extra keeps its 3.
  data.Component("ghost", "nosuchtype");
  data.Word("life", 4);
  RomInstanceWriter record(Id("root"), Id("light"));
  record.Components(data.Bytes());
  AddInstance(record.Bytes());

  ComponentContainer* c = FromInstance(Id("root"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->mvId, Id("root"));
  ASSERT_EQ(c->GetNumComponents(), 2u);
  CounterComponent* glow = Counter(c, "glow");
  // The overridden component keeps its archetype index, 0, and the added one is appended after it
  // at index 1.
  ASSERT_EQ(glow, c->GetComponent(0));
  EXPECT_EQ(glow->mParams.rate.get(), 7.0f);
  // Angles are written in degrees and stored in radians: 90 becomes pi / 2. The two checks after
  // this one read fields the instance leaves out, which keep the archetype's values.
  EXPECT_NEAR(glow->mParams.angle.get(), 1.5707963f, 1e-6f);
  EXPECT_EQ(glow->mParams.target.get(), Id("door"));
  EXPECT_EQ(glow->mParams.targets->count.get(), 3u);
  // The archetype's block is the container's starting point, not its store.
  EXPECT_EQ(reinterpret_cast<const CounterParams*>(
                ArchetypeMgr::Find(Id("light"))->components[0]->params.get())->rate.get(),
            2.5f);
  CounterComponent* extra = Counter(c, "extra");
  ASSERT_EQ(extra, c->GetComponent(1));
  EXPECT_EQ(extra->mParams.life.get(), 3u);
  // No archetype block stands behind extra, so a field its data leaves out is zero.
  EXPECT_EQ(extra->mParams.rate.get(), 0.0f);
  EXPECT_EQ(extra->mParams.targets.get(), nullptr);
  EXPECT_EQ(Count("init glow@root"), 1);
  EXPECT_EQ(Count("init extra@root"), 1);
}

// The second argument of SendMsg decides whether the message goes on to the children. The walk is
// depth first: a container's components and script are served before its first child is entered.
TEST_P(ContainerTest, MessagesGoToComponentsThenTheScriptThenTheChildren) {
  ComponentContainer* root = Make("node", 0, Id("root"));
  ComponentContainer* kid = Make("node", 0, Id("kid"));
  ComponentContainer* grand = Make("node", 0, Id("grandkid"));
  ASSERT_TRUE(root->AddChild(kid, 0, 1));
  ASSERT_TRUE(kid->AddChild(grand, 0, 1));
  Log().clear();
  root->SendMsg(Id("ping"), 0);
  // A message id of 0 is dropped even when children are asked for, so the log still holds only the
  // two lines of the ping before it.
  root->SendMsg(0, 1);
  EXPECT_EQ(Log(), (std::vector<std::string>{"msg c@root ping", "script root ping"}));
  Log().clear();
  root->SendMsg(Id("ping"), 1);
  EXPECT_EQ(Log(), (std::vector<std::string>{"msg c@root ping", "script root ping", "msg c@kid ping",
                                             "script kid ping", "msg c@grandkid ping", "script grandkid ping"}));

  // Rendering off goes down the tree as a message too.
  Log().clear();
  kid->EnableRendering(0);
  EXPECT_FALSE(kid->mvFlags & CONTAINER_FLAG_RENDER_ENABLED);
  EXPECT_EQ(Count("msg c@grandkid " + Name(MSG_RENDER_OFF)), 1);
}

// Two managers share the frame: the factory update brings the world matrices up to date, and the
// container update runs the scripts' update functions.
TEST_P(ContainerTest, UpdateScriptsRunAndChildrenFollowTheirParentsEachFrame) {
  ComponentContainer* light = Make("light", 0, Id("light"));
  ComponentContainer* parent = Make("runner");
  parent->mLocal = Translation(5, 0, 0);
  ComponentContainer* child = Make("node", 0, 0, 0, parent);
  child->mLocal = Translation(0, 1, 0);
  ComponentFactoryMgr::Update(0.1f);
  // The child's local (0, 1, 0) is carried by the parent's (5, 0, 0), giving (5, 1, 0). After the
  // parent moves to 6, the next update has to give (6, 1, 0).
  ExpectPosition(child->mWorld, 5, 1, 0);
  Log().clear();
  ComponentContainerMgr::Update(0.1f);
  EXPECT_EQ(Count("tick light"), 1);

  parent->mLocal = Translation(6, 0, 0);
  ComponentFactoryMgr::Update(0.1f);
  ExpectPosition(child->mWorld, 6, 1, 0);
  ExpectPosition(light->mWorld, 0, 0, 0);

  // Beam places the container (and its children) without touching local.
  const Mtx_t there = Translation(0, 0, 9);
  parent->Beam(&there);
  ExpectPosition(parent->mWorld, 0, 0, 9);
  ExpectPosition(parent->mLocal, 6, 0, 0);
}

TEST_P(ContainerTest, PersistentStateIsSavedOnDeletionAndLoadedOnCreation) {
  // A box persists in the mission store under its id.
  ComponentContainer* box = Make("box", 0, Id("box"), 1);
  ASSERT_TRUE(box->mvFlags & CONTAINER_FLAG_PERSISTENT);
  // With no record in the store yet, the component is reset instead of loaded.
  EXPECT_EQ(Count("reset count@box"), 1);
  box->SendMsg(Id("hit"), 0);
  // This drops the creation lock. The box is not an instant-delete container, so it stays until
  // the manager's update finds it unlocked and dead from the hit.
  box->Release();
  ComponentContainerMgr::Update(0.1f);  // dead and unlocked: deleted, its state saved
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("box")), nullptr);
  u32 size = 0;
  const void* record = mpMission->Load(Id("box"), &size);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(host::ReadBig<u32>(record), 1u);
  Log().clear();
  box = Make("box", 0, Id("box"), 1);
  // The whole log is compared, so this also proves that no reset follows when a record is loaded.
  EXPECT_EQ(Log(), (std::vector<std::string>{"init count@box", "load count@box"}));
  EXPECT_EQ(Counter(box, "count")->mnHits, 1u);

  // A crate saves globally: the game store, its key mixed with the save id;
  // its record is its components' records in array order.
  ComponentContainer* crate = Make("crate", 0, Id("crate"), 1);
  ASSERT_TRUE(crate->mvFlags & CONTAINER_FLAG_GLOBAL_SAVE);
  crate->SendMsg(Id("hit"), 0);
  // The two counters get different values, 1 and 2, so the checks on offsets 0 and 4 of the record
  // would catch a swapped order.
  Counter(crate, "b")->mnHits = 2;
  ComponentContainerMgr::ForcePersistenceSave();
  const u32 key = Id("crate") ^ kGlobalSaveId;
  const void* saved = mpGame->Load(key, &size);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(host::ReadBig<u32>(saved), 1u);
  EXPECT_EQ(host::ReadBig<u32>(static_cast<const u8*>(saved) + 4), 2u);
  *static_cast<be_u32*>(mpGame->Save(key, 8)) = 5;
  // The stored word was just changed to 5 behind the crate's back; the forced load must bring it
  // into the living component without a new creation.
  ComponentContainerMgr::ForcePersistenceLoad();
  EXPECT_EQ(Counter(crate, "a")->mnHits, 5u);

  // Without an id, or without leave to persist, nothing is kept.
  EXPECT_FALSE(Make("box", 0, 0, 1)->mvFlags & CONTAINER_FLAG_PERSISTENT);
  EXPECT_FALSE(Make("box", 0, Id("other"), 0)->mvFlags & CONTAINER_FLAG_PERSISTENT);
  // An id and leave are both given here, yet the flag stays clear: the archetype has a say as
  // well.
  EXPECT_FALSE(Make("light|lamp", 0, Id("other"), 1)->mvFlags & CONTAINER_FLAG_PERSISTENT);

  // A record too small for the components' state is not read; saving grows
  // it to the components' size rather than writing past it.
  mpMission->Save(Id("p"), 2);
  Log().clear();
  ComponentContainer* small = Make("box", 0, Id("p"), 1);
  EXPECT_EQ(Count("reset count@p"), 1);
  small->SendMsg(Id("hit"), 0);
  small->Release();
  ComponentContainerMgr::Update(0.1f);
  const void* grown = mpMission->Load(Id("p"), &size);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(host::ReadBig<u32>(grown), 1u);
}

INSTANTIATE_TEST_SUITE_P(Forms, ContainerTest, ::testing::Values(Form::kText, Form::kBinary),
                         [](const auto& info) { return info.param == Form::kText ? "Text" : "Binary"; });

class TreeTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    LoadArchetypes(Form::kText);
  }
};

// Make returns a container that holds one creation lock. Release answers 1 only when it deleted
// the container, after which the pointer is dead and the test asks by id alone.
TEST_F(TreeTest, LocksKeepContainersAndTheLastReleaseDeletesInstantOnes) {
  ComponentContainer* c = Make("node", 1, Id("a"));
  c->Lock();
  EXPECT_EQ(c->Release(), 0);
  EXPECT_EQ(c->mnLockCount, 1);
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("a")), c);
  EXPECT_EQ(c->Release(), 1);
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("a")), nullptr);

  ComponentContainer* kept = Make("crate", 0, Id("b"));
  // The last lock goes, but without instant delete the container is left for the manager's update
  // to judge.
  EXPECT_EQ(kept->Release(), 0);
  EXPECT_EQ(kept->Release(), 0);  // no lock left: nothing happens
  EXPECT_EQ(kept->mnLockCount, 0);
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("b")), kept);
}

// A lock counts at the container and at each ancestor, and in the grid of the root. Adding mid
// brings root to 2 and the grid to 1; adding kid brings root to 3 and the grid to 2; locking kid
// adds one more along the whole chain.
TEST_F(TreeTest, DetachedChildrenTakeTheirCityLocksAndKeepTheirPlace) {
  CityGridInstance grid{};
  ComponentContainer* root = Make("node", 0, Id("root"));
  root->mpCityInstance = &grid;
  root->mLocal = Translation(1, 0, 0);
  ComponentContainer* mid = Make("node", 0, Id("kid"));
  mid->mLocal = Translation(0, 2, 0);
  ComponentContainer* kid = Make("node", 0, Id("grandkid"));
  kid->mLocal = Translation(0, 0, 3);
  ASSERT_TRUE(root->AddChild(mid, 0, 1));
  ASSERT_TRUE(mid->AddChild(kid, 0, 1));
  kid->Lock();
  EXPECT_EQ(kid->mnCityLockCount, 2);
  EXPECT_EQ(mid->mnCityLockCount, 3);
  EXPECT_EQ(root->mnCityLockCount, 4);
  EXPECT_EQ(grid.refCount, 3);  // all but root's own creation lock, taken before the grid was set
  kid->UpdateCompMtx();
  ExpectPosition(kid->mWorld, 1, 2, 3);

  // The kid is locked and not owned, so it is detached rather than deleted. Its two locks leave
  // with it: mid goes from 3 to 1, root from 4 to 2 and the grid from 3 to 1.
  mid->DeleteChildren();
  EXPECT_EQ(kid->mpParent, nullptr);
  EXPECT_EQ(mid->mpFirstChild, nullptr);
  EXPECT_EQ(kid->mnCityLockCount, 2);
  EXPECT_EQ(mid->mnCityLockCount, 1);
  EXPECT_EQ(root->mnCityLockCount, 2);
  EXPECT_EQ(grid.refCount, 1);
  // The local matrix takes over the former world placement, (0, 0, 3) becoming (1, 2, 3), so the
  // kid does not jump when its parents are gone.
  ExpectPosition(kid->mLocal, 1, 2, 3);
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("grandkid")), kid);  // still locked

  // A container cannot become its own ancestor.
  EXPECT_FALSE(mid->AddChild(root, 0, 0));
  EXPECT_FALSE(root->AddChild(root, 0, 0));
  // The grid is a local of this test while root still exists at its end, so the pointer must be
  // cleared before the grid goes out of scope.
  root->mpCityInstance = nullptr;
}

// A world placement written by a component outlives the next matrix update
// once the container keeps it: under a turned, moved parent as without one.
TEST_F(TreeTest, AKeptWorldPlacementSurvivesTheMatrixUpdate) {
  ComponentContainer* root = Make("node", 0, Id("root"));
  Mtx_EulerY(&root->mLocal, 1.0f);
  root->mLocal.m[3][0] = 4;
  ComponentContainer* kid = Make("node", 0, Id("kid"));
  ASSERT_TRUE(root->AddChild(kid, 0, 1));
  for (ComponentContainer* c : {kid, root}) {
    // Clearing the flag on the container and on root asks for both matrices to be computed afresh.
    // Without this the final check could pass on the world position just written, not on one
    // derived from the local matrix.
    c->mvFlags &= ~CONTAINER_FLAG_MTX_UPDATED;
    root->mvFlags &= ~CONTAINER_FLAG_MTX_UPDATED;
    c->UpdateCompMtx();
    c->SetWorldPosition(V_t{7, 8, 9});
    c->KeepWorldPlacement();
    c->mvFlags &= ~CONTAINER_FLAG_MTX_UPDATED;
    root->mvFlags &= ~CONTAINER_FLAG_MTX_UPDATED;
    c->UpdateCompMtx();
    const V_t p = c->GetWorldPosition();
    EXPECT_NEAR(p.x, 7, 1e-4f);
    EXPECT_NEAR(p.y, 8, 1e-4f);
    EXPECT_NEAR(p.z, 9, 1e-4f);
  }
}

TEST_F(TreeTest, QueriesDeathAndRendering) {
  ComponentContainer* crate = Make("crate");
  Component* out[2] = {};
  // The crate has two counters, but the room given is 1: the count returned is what was written,
  // not what matches.
  EXPECT_EQ(crate->GetAllComponentsByType(kCounterType, out, 1), 1);
  EXPECT_EQ(out[0], Counter(crate, "a"));
  EXPECT_EQ(crate->GetComponentByType(kCounterType), Counter(crate, "a"));
  EXPECT_EQ(crate->GetComponentByType(kMoverType), nullptr);
  EXPECT_EQ(crate->IsDead(), 0);
  // A container without components counts as dead.
  EXPECT_EQ(Make("empty")->IsDead(), 1);

  EXPECT_EQ(crate->Render(1), 0);
  EXPECT_TRUE(crate->mvFlags & CONTAINER_FLAG_NOT_RENDERED);
  Counter(crate, "a")->mvRender = 1;
  Counter(crate, "b")->mvRender = 2;
  // The result is 2, not the sum 3 of what the two counters return. When both return 0, the
  // container is flagged as not rendered.
  EXPECT_EQ(crate->Render(1), 2);
  EXPECT_FALSE(crate->mvFlags & CONTAINER_FLAG_NOT_RENDERED);
}

TEST_F(TreeTest, TheLimitsOfDepthComponentsAndMessageNestingAreKept) {
  ComponentContainer* parent = nullptr;
  int made = 0;
  // Creation under a parent at the depth limit returns null. The loop tries 17 levels, so it must
  // be lengthened if the limit is raised to 17 or more, or the refusal is not reached.
  for (int i = 0; i < 17; ++i) {
    ComponentContainer* c = Make("node", 0, 0, 0, parent);
    if (c == nullptr) break;
    parent = c;
    ++made;
  }
  EXPECT_EQ(made, kContainerMaxDepth);
  EXPECT_EQ(parent->mnDepth, kContainerMaxDepth - 1);

  ComponentDataWriter data;
  // Forty distinct names on top of the node's own counter ask for 41 components. Those over the
  // limit are dropped and the container is still made; a higher limit needs more names here.
  for (int i = 0; i < 40; ++i) data.Component(Id(("n" + std::to_string(i)).c_str()), kCounterType);
  RomInstanceWriter record(Id("other"), Id("node"));
  record.Components(data.Bytes());
  AddInstance(record.Bytes());
  ComponentContainer* many = FromInstance(Id("other"));
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(many->GetNumComponents(), static_cast<u32>(kContainerMaxComponents));

  // A message that sends itself again ends at the nesting limit.
  ComponentContainer* echo = Make("node", 0, Id("root"));
  Log().clear();
  echo->SendMsg(Id("echo"), 0);
  EXPECT_EQ(Count("msg c@root echo"), kMaxMessageNesting);
}

// The container is instant-delete and loses its last lock while SendMsg is still working on it.
// Deleting it there would free it under the running call, so it stays findable until the manager's
// update.
TEST_F(TreeTest, AReleaseDuringAMessageWaitsForTheManager) {
  ComponentContainer* c = Make("node", 1, Id("root"));
  c->SendMsg(Id("drop"), 0);  // its counter drops the creation lock
  EXPECT_EQ(c->mnLockCount, 0);
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("root")), c);
  ComponentContainerMgr::Update(0.1f);
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("root")), nullptr);
}

TEST_F(TreeTest, BadInstanceDataBuildsTheArchetypeAlone) {
  ComponentDataWriter data;
  data.Component("extra", "counter");
  std::vector<u8> run = data.Bytes();
  // Byte 5 is the low byte of the item's flags. The run is refused as a whole, so extra is not
  // built and only the node's own counter remains.
  run[5] = 0;  // no item flagged last
  RomInstanceWriter record(Id("root"), Id("node"));
  record.Components(run);
  AddInstance(record.Bytes());
  ComponentContainer* c = FromInstance(Id("root"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetNumComponents(), 1u);
  EXPECT_NE(Counter(c, "c"), nullptr);
}

}  // namespace
