// The container manager: queued creations, the update's deletions, Flush,
// single instances, instance children and city instances.
#include <cstdio>
#include <string>
#include <vector>

#include "core/asanpoison.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "stream/citygrid.h"
#include "stream/citymgrpub.h"
#include "stream/rominstance.h"
#include "tests/entity/entitytest.h"
#include "tools/discwriter/componentdatawriter.h"
#include "tools/discwriter/rominstancewriter.h"

namespace {

using namespace entitytest;
using discwriter::RomInstanceWriter;

struct Received {
  std::vector<ComponentContainer*> containers;
};

void Receive(void* ctx, ComponentContainer* c) { static_cast<Received*>(ctx)->containers.push_back(c); }
void Other(void*, ComponentContainer*) {}

class ManagerTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    LoadArchetypes(Form::kText);
    PSMTX44Identity(mIdentity.m);
  }
  void Queue(const char* instance, int instantDelete, ComponentContainerMgr::CreateCallback cb = nullptr,
             void* ctx = nullptr) {
    ComponentContainerMgr::CreateContainer(Id(instance), &mIdentity, instantDelete, cb, ctx, 0, nullptr);
  }
  Mtx_t mIdentity;
};

TEST_F(ManagerTest, QueuedCreationsAreMadeOnceTheirInstanceHasStreamedIn) {
  AddInstance(RomInstanceWriter(Id("a"), Id("node")).Bytes(), false);
  AddInstance(RomInstanceWriter(Id("b"), Id("runner")).Bytes(), false);
  Queue("a", 1);  // instant delete, nobody locks it during "start": gone at once
  Queue("b", 0);  // stays: its mover never dies
  ComponentContainerMgr::Update(0.1f);
  EXPECT_EQ(ComponentContainerMgr::mNumStreamingContainers, 2);  // still on their way

  CompleteReads();
  Log().clear();
  ComponentContainerMgr::Update(0.1f);
  EXPECT_EQ(Count("msg c@a start"), 1);
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("a")), nullptr);
  // The last entry moved into the place just handled: it is made next frame.
  EXPECT_EQ(ComponentContainerMgr::mNumStreamingContainers, 1);
  ComponentContainerMgr::Update(0.1f);
  EXPECT_EQ(ComponentContainerMgr::mNumStreamingContainers, 0);
  ComponentContainer* b = ComponentContainerMgr::FindContainer(Id("b"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->mnLockCount, 0);
  ComponentContainerMgr::Update(0.1f);
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("b")), b);

  // A callback receives the container with its creation lock; an archetype
  // that does not exist gives it null.
  AddInstance(RomInstanceWriter(Id("c"), Id("node")).Bytes());
  AddInstance(RomInstanceWriter(Id("p"), Id("nosucharchetype")).Bytes());
  Received received;
  Queue("c", 1, Receive, &received);
  Queue("p", 1, Receive, &received);
  Queue("nosuchinstance", 1, Receive, &received);  // cannot be had: not queued
  EXPECT_EQ(ComponentContainerMgr::mNumStreamingContainers, 2);
  ComponentContainerMgr::Update(0.1f);  // the entry moved into the first place waits a frame
  ASSERT_EQ(received.containers.size(), 1u);
  ComponentContainerMgr::Update(0.1f);
  ASSERT_EQ(received.containers.size(), 2u);
  ComponentContainer* c = received.containers[0];
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->mvId, Id("c"));
  EXPECT_EQ(received.containers[1], nullptr);
  EXPECT_EQ(c->mnLockCount, 1);
  EXPECT_EQ(c->Release(), 1);
}

TEST_F(ManagerTest, CancellingRemovesEveryMatchingCreation) {
  for (const char* id : {"a", "b", "c"}) AddInstance(RomInstanceWriter(Id(id), Id("node")).Bytes(), false);
  int mine = 0;
  int other = 0;
  Queue("a", 1, Receive, &mine);
  Queue("b", 1, Receive, &other);
  Queue("c", 1, Receive, &mine);
  ComponentContainerMgr::CancelStreamingContainer(&mine, Receive);
  ASSERT_EQ(ComponentContainerMgr::mNumStreamingContainers, 1);
  EXPECT_EQ(ComponentContainerMgr::mStreamingContainers[0].ctx, &other);
  ComponentContainerMgr::CancelStreamingContainer(&other, Other);  // another callback: kept
  EXPECT_EQ(ComponentContainerMgr::mNumStreamingContainers, 1);
}

TEST_F(ManagerTest, TheUpdateDeletesUnlockedContainersThatAreInstantOrDead) {
  ComponentContainer* locked = Make("node", 1, Id("a"));  // instant delete, locked
  ComponentContainer* alive = Make("box", 0, Id("b"));    // life 1: alive until hit
  alive->Release();
  ComponentContainerMgr::Update(0.1f);
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("a")), locked);
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("b")), alive);
  EXPECT_EQ(locked->Release(), 1);
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("a")), nullptr);
  alive->SendMsg(Id("hit"), 0);
  ComponentContainerMgr::Update(0.1f);
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("b")), nullptr);
}

// A deleted container's block waits poisoned before its heap reuses it, so a
// read through a pointer kept past the deletion is reported where it happens,
// even after another container of the same size has been made.
TEST_F(ManagerTest, AReadOfADeletedContainerIsReportedAsAUseAfterFree) {
#if !BRISVANE_ASAN
  GTEST_SKIP() << "only the builds under AddressSanitizer poison freed heap blocks";
#else
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ComponentContainer* stale = Make("node", 1, Id("a"));
  ASSERT_EQ(stale->Release(), 1);
  ASSERT_EQ(ComponentContainerMgr::FindContainer(Id("a")), nullptr);
  ComponentContainer* next = Make("node", 1, Id("b"));
  ASSERT_NE(next, nullptr);
  // The bytes are read as such: a member call would meet the type check first.
  const volatile u8* bytes = reinterpret_cast<const volatile u8*>(stale);
  EXPECT_DEATH(std::printf("%d\n", bytes[sizeof(void*)]), "use-after-poison");
  EXPECT_EQ(next->Release(), 1);
  GTEST_FLAG_SET(death_test_style, style);
#endif
}

TEST_F(ManagerTest, FlushDeletesEveryUnlockedContainerPassAfterPass) {
  ComponentContainer* root = Make("runner", 0, Id("root"));
  ComponentContainer* kid = Make("runner", 0, Id("kid"));
  ASSERT_TRUE(root->AddChild(kid, 1, 1));  // owned: the parent holds its lock
  kid->Release();                           // only the parent's lock is left
  root->Release();
  ComponentContainer* held = Make("runner", 0, Id("other"));
  AddInstance(RomInstanceWriter(Id("a"), Id("node")).Bytes(), false);
  Queue("a", 0);
  ComponentContainerMgr::Flush();
  // The kid, released by its deleted parent, goes in a later pass.
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("root")), nullptr);
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("kid")), nullptr);
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("other")), held);
  EXPECT_EQ(ComponentContainerMgr::mNumStreamingContainers, 0);
}

TEST_F(ManagerTest, SingleInstancesAreSharedAndLimited) {
  ComponentContainer* shared = ComponentContainerMgr::GetSingleInstance(Id("node"));
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(ComponentContainerMgr::GetSingleInstance(Id("node")), shared);
  EXPECT_TRUE(shared->mvFlags & CONTAINER_FLAG_INSTANT_DELETE);
  EXPECT_EQ(ComponentContainerMgr::GetSingleInstance(Id("nosucharchetype")), nullptr);
  // Renamed names count as archetypes of their own.
  std::string renames = "<renaming>";
  for (int i = 0; i < 29; ++i) renames += "<rename from='s" + std::to_string(i) + "' to='node'/>";
  renames += "</renaming>";
  ArchetypeMgr::ParseFile(renames.c_str(), static_cast<int>(renames.size()), "renames.at");
  std::vector<std::string> names = {"runner", "box", "new", "crate", "light", "empty"};
  for (int i = 0; i < 29; ++i) names.push_back("s" + std::to_string(i));
  int made = 1;
  for (const std::string& name : names) made += ComponentContainerMgr::GetSingleInstance(Id(name.c_str())) != nullptr;
  EXPECT_EQ(made, ComponentContainerMgr::kMaxSingleInstances);
}

TEST_F(ManagerTest, InstanceChildrenAreMadeOwnedAndReleasedWithTheirParent) {
  RomInstanceWriter parent(Id("root"), Id("node"));
  parent.Children({Id("kid"), Id("other")});
  RomInstanceWriter kid(Id("kid"), Id("node"));
  kid.Position(0, 1, 0);
  kid.Children({Id("grandkid")});
  AddInstance(RomInstanceWriter(Id("grandkid"), Id("node")).Bytes(), false);
  AddInstance(kid.Bytes(), false);
  AddInstance(RomInstanceWriter(Id("other"), Id("runner")).Bytes(), false);
  AddInstance(parent.Bytes(), false);
  Queue("root", 1);
  ComponentContainerMgr::Update(0.1f);
  CompleteReads();  // the root; its children are asked for now
  ComponentContainerMgr::Update(0.1f);
  EXPECT_EQ(ComponentContainerMgr::mNumStreamingContainers, 1);  // waits for the whole tree
  CompleteReads();
  CompleteReads();
  Received received;
  ComponentContainerMgr::mStreamingContainers[0].callback = Receive;
  ComponentContainerMgr::mStreamingContainers[0].ctx = &received;
  ComponentContainerMgr::Update(0.1f);
  ASSERT_EQ(received.containers.size(), 1u);
  ComponentContainer* root = received.containers[0];
  ASSERT_NE(root, nullptr);
  ComponentContainer* first = root->mpFirstChild;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->mvId, Id("other"));  // the last made comes first
  EXPECT_EQ(first->mpNextSibling->mvId, Id("kid"));
  ComponentContainer* made = first->mpNextSibling;
  EXPECT_EQ(made->mnDepth, 1);
  EXPECT_TRUE(made->mvFlags & CONTAINER_FLAG_OWNED_BY_PARENT);
  EXPECT_EQ(made->mnLockCount, 1);
  ASSERT_NE(made->mpFirstChild, nullptr);
  EXPECT_EQ(made->mpFirstChild->mvId, Id("grandkid"));
  EXPECT_FLOAT_EQ(made->mWorld.m[3][1], 1.0f);

  // Releasing the root deletes the whole owned, instant-delete tree.
  EXPECT_EQ(root->Release(), 1);
  for (const char* id : {"root", "kid", "other", "grandkid"})
    EXPECT_EQ(ComponentContainerMgr::FindContainer(Id(id)), nullptr) << id;

  // A component that makes the children itself keeps them from being made.
  discwriter::ComponentDataWriter data;
  data.Component("c", "counter");
  data.Word("nochildren", 1);
  RomInstanceWriter later(Id("p"), Id("node"));
  later.Components(data.Bytes());
  later.Children({Id("other")});
  AddInstance(later.Bytes());
  RomInstanceStr* entry = RomInstanceStr::Create(Id("p"), 0, 0);
  ComponentContainer* p = ComponentContainerMgr::CreateContainer(&mIdentity, entry, 1, 0, nullptr);
  entry->Delete(0);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->mvFlags & CONTAINER_FLAG_CREATE_CHILDREN);
  EXPECT_EQ(p->mpFirstChild, nullptr);
}

TEST_F(ManagerTest, CityInstancesNobodyNeedsAreGivenBack) {
  AddInstance(RomInstanceWriter(Id("a"), Id("runner")).Bytes());
  RomInstanceStr* entry = RomInstanceStr::Create(Id("a"), 0, 0);
  CityGridInstance grid{};
  grid.refCount = 1;
  ComponentContainer* c = ComponentContainerMgr::CreateContainer(entry, &grid, 0, 0, nullptr, 7, 0);
  ASSERT_NE(c, nullptr);
  grid.object.set(c);
  EXPECT_EQ(c->mnLockCount, 1);  // the city manager's lock
  EXPECT_EQ(c->mvExtra, 7u);
  entry->Delete(0);
  ComponentContainerMgr::Update(0.1f);
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("a")), c);
  grid.refCount = 0;
  ComponentContainerMgr::Update(0.1f);
  EXPECT_EQ(grid.object.get(), nullptr);
  EXPECT_EQ(c->mpCityInstance, nullptr);
  EXPECT_EQ(c->mnLockCount, 0);
  ComponentContainerMgr::Update(0.1f);
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("a")), c);  // its mover lives; no lock goes twice
  EXPECT_EQ(c->mnLockCount, 0);
}

}  // namespace
