// Component factories: the registry and the order of the update pass.
#include <memory>
#include <vector>

#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "tests/entity/entitytest.h"

namespace {

using namespace entitytest;

class FactoryTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    LoadArchetypes(Form::kText);
  }
};

// The child is newer than its parent but lies at depth 1, so it runs last. At depth 0 the runner's
// legs go first by priority, then the counter of the newer node c before that of a.
TEST_F(FactoryTest, UpdatesRunByDepthThenPriorityThenNewestFirst) {
  ComponentContainer* parent = Make("node", 0, Id("a"));
  ComponentContainer* child = Make("node", 0, Id("b"), 0, parent);
  Make("runner", 0, Id("c"));  // priority 20, created last
  Make("node", 0, Id("c"));
  ASSERT_EQ(child->mnDepth, 1);
  Log().clear();
  ComponentFactoryMgr::Update(0.1f);
  EXPECT_EQ(Log(), (std::vector<std::string>{"update legs@c", "update c@c", "update c@a", "update c@b"}));
}

// New components enter at the head of their factory's list, so c links to b and b to a. Releasing
// b deletes it at once, and both links across the gap must be mended.
TEST_F(FactoryTest, ADeletedComponentLeavesItsNeighboursLinked) {
  ComponentContainer* a = Make("node", 1, Id("a"));
  ComponentContainer* b = Make("node", 1, Id("b"));
  ComponentContainer* c = Make("node", 1, Id("c"));
  CounterComponent* ca = Counter(a, "c");
  CounterComponent* cc = Counter(c, "c");
  EXPECT_EQ(cc->mpNext, Counter(b, "c"));
  EXPECT_EQ(b->Release(), 1);
  EXPECT_EQ(cc->mpNext, ca);
  EXPECT_EQ(ca->mpPrev, cc);
  Log().clear();
  ComponentFactoryMgr::Update(0.1f);
  EXPECT_EQ(Log(), (std::vector<std::string>{"update c@c", "update c@a"}));
}

// A factory of plain components of one type.
class PlainFactory : public ComponentFactory {
 public:
  // Construction only queues the factory. Its type becomes known to the registry in Create, so a
  // factory the registry does not create cannot make components.
  explicit PlainFactory(u32 type) : mvType(type) { ComponentFactoryMgr::PreRegister(this); }
  void Create() override {
    ComponentFactory::Create();
    ComponentFactoryMgr::Register(mvType, this);
  }
  Component* CreateComponent(u32 name, ComponentContainer* owner, const void*) override {
    // The component belongs to whoever asked for it; the test that makes one without a container
    // deletes it itself.
    return new Component(name, owner);
  }
  u32 mvType;
};

TEST_F(FactoryTest, FactoriesBeyond128AreNeverCreated) {
  // Containers go down before the factories, and at the end of the test the factories come up
  // before the containers.
  ComponentContainerMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  // The count is put back at the end, which cuts the table down to the factories that were there
  // before this test.
  const int before = Component_nPreRegistered;
  std::vector<std::unique_ptr<PlainFactory>> factories;
  while (Component_nPreRegistered < kMaxPreRegisteredFactories) {
    factories.push_back(std::make_unique<PlainFactory>(0x1000u + static_cast<u32>(factories.size())));
  }
  // The table is full, so this factory is ignored: the count does not move, and asking for its
  // type later gives null just as an unknown type does.
  PlainFactory late(Id("late"));
  EXPECT_EQ(Component_nPreRegistered, kMaxPreRegisteredFactories);
  ComponentFactoryMgr::Create();

  const u32 lastType = factories.back()->mvType;
  Component* made = ComponentFactoryMgr::CreateComponent(Id("x"), lastType, nullptr, nullptr);
  ASSERT_NE(made, nullptr);
  // The factory that took the last place works fully: its component, made without an owner, is
  // linked behind the list head of depth 0.
  EXPECT_EQ(made->mpPrev, factories.back()->GetListHead(0));
  delete made;
  EXPECT_EQ(ComponentFactoryMgr::CreateComponent(Id("x"), Id("late"), nullptr, nullptr), nullptr);
  EXPECT_EQ(ComponentFactoryMgr::CreateComponent(Id("x"), Id("nosuchtype"), nullptr, nullptr), nullptr);
  // The factories of this test go with it: the registry must not outlive them.
  ComponentFactoryMgr::Destroy();
  Component_nPreRegistered = before;
  ComponentFactoryMgr::Create();
  ComponentContainerMgr::Create();
}

// A factory of priority 0 that notes when the pass reaches it.
class NotedFactory : public PlainFactory {
 public:
  NotedFactory(u32 type, std::vector<u32>* passed) : PlainFactory(type), mpPassed(passed) {}
  // The pass calls a factory for more than one depth; noting depth 0 alone gives one entry per
  // factory.
  void Update(float, int depth) override {
    if (depth == 0) mpPassed->push_back(mvType);
  }
  std::vector<u32>* mpPassed;
};

// The program's table decides the order among equal priorities, whatever the
// order of the static constructors; a factory the table lacks comes after.
TEST_F(FactoryTest, TheProgramsOrderDecidesAmongEqualPriorities) {
  ComponentContainerMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  const int before = Component_nPreRegistered;
  std::vector<u32> passed;
  NotedFactory outside(Id("outside"), &passed);
  NotedFactory first(Id("first"), &passed);
  NotedFactory second(Id("second"), &passed);
  // The factories are constructed as outside, first, second, while the table says second, first.
  // The expected result therefore matches neither the construction order nor its reverse.
  ComponentFactory* const order[] = {&second, &first};
  ComponentFactoryMgr::SetOrder(order, 2);
  ComponentFactoryMgr::Create();
  ComponentFactoryMgr::Update(0.1f);
  EXPECT_EQ(passed, (std::vector<u32>{Id("second"), Id("first"), Id("outside")}));

  ComponentFactoryMgr::Destroy();
  // The table is a local array, so the registry must let go of it before the test returns.
  ComponentFactoryMgr::SetOrder(nullptr, 0);
  Component_nPreRegistered = before;
  ComponentFactoryMgr::Create();
  ComponentContainerMgr::Create();
}

}  // namespace
