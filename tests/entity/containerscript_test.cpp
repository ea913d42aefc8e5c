// The script classes "componentcontainer" and "componentmgr", driven by
// Talmyr source.
#include <string>

#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "script/dscriptmgr.h"
#include "script/talmyrobject.h"
#include "script/vm.h"
#include "stream/citygrid.h"
#include "stream/citymgrpub.h"
#include "tests/entity/entitytest.h"
#include "tools/discwriter/rominstancewriter.h"

namespace {

using namespace entitytest;
using discwriter::RomInstanceWriter;

// Wraps the container's script table in a VarType, the form in which Run passes it to a script
// function as self or an argument.
VM::VarType TableOf(ComponentContainer* c) {
  VM::VarType v;
  VM::SetTable(&v, c->GetTalmyrTable());
  return v;
}

// The tests act through the small script functions loaded in SetUp, then check the C++ containers,
// the log and the last VM error. The script side never checks results itself; it only calls a
// method or logs what one returned.
class ScriptTest : public EntityTest {
 protected:
  // The base SetUp has to run first: it creates the script and archetype managers that the two
  // loads below fill.
  void SetUp() override {
    EntityTest::SetUp();
    LoadArchetypes(Form::kText);
    LoadScript(
        "function node_event(self, msg) entitylog(\"script\", self:name(), msg) end\n"
        "function names(root, kid)\n"
        "  entitylog(\"name\", root:name(), root:name(true), kid:name(), kid:name(true), kid:isattached(),\n"
        "            root:isattached())\n"
        "end\n"
        "function send(c) c:message('ping') c:message('hit', true) c:message('die', 1) end\n"
        "function adopt(p, c, owned, localspace) p:addchild(c, owned, localspace) end\n"
        "function drop(p, c) p:removechild(c) end\n"
        "function release(c) c:release() end\n"
        "function probe(c) entitylog(\"probe\", c:name(), c:isattached(), c:getposition()) end\n"
        "function where(c) local p = c:getposition() entitylog(\"pos\", p.x, p.y, p.z, p.angle) end\n"
        "function reset(c) c:reset() end\n"
        "function parts(c) entitylog(\"parts\", istable(c.c), istable(c.nothing)) end\n"
        "function make(a, x, angle, instant)\n"
        "  return componentmgr:create(a, {x = x, y = 2, z = 3, angle = angle}, instant)\n"
        "end\n"
        "function fromrom(name) return componentmgr:createfromrominstance(name, {x = 0, y = 0, z = 0}, true) end\n"
        "function badmake() return componentmgr:create(1, {}, true) end\n");
  }

  // Calls the script function with the arguments; the result, if any.
  static VM::VarType Run(const char* name, std::initializer_list<VM::VarType> args = {}) {
    // Arguments go into stack slots from 0 up. The result slot is cleared before the call because
    // a failed function leaves it untouched, and a value from an earlier Run would otherwise be
    // returned as this one's.
    int i = 0;
    for (const VM::VarType& a : args) VM::maFullStack[i++] = a;
    VM::maFullStack[kResult] = VM::VarType{};
    DScriptMgr::Call(Id(name), i, kResult);
    return VM::maFullStack[kResult];
  }
  static VM::VarType Bool(bool b) {
    VM::VarType v;
    VM::SetBool(&v, b);
    return v;
  }
  static VM::VarType Number(float f) {
    VM::VarType v;
    VM::SetNumber(&v, f);
    return v;
  }
  static VM::VarType Userdata(u32 w) {
    VM::VarType v;
    VM::SetUserdata(&v, w);
    return v;
  }
  // Gives null once the container behind the table is gone, which the tests use to see that a
  // release deleted it.
  static ComponentContainer* ContainerOf(const VM::VarType& v) {
    return static_cast<ComponentContainer*>(TalmyrObject::GetThis(&v, ComponentContainer::kTalmyrTypeId));
  }
  static std::string LastError() { return VM::GetLastError(); }

  // Lies well above the argument slots; a call with more than 40 arguments would write over it.
  static constexpr int kResult = 40;
};

TEST_F(ScriptTest, NamesAndAttachment) {
  ComponentContainer* root = Make("node", 0, Id("root"));
  ComponentContainer* kid = Make("node", 0, Id("kid"));
  root->AddChild(kid, 0, 1);
  Run("names", {TableOf(root), TableOf(kid)});
  // With true, the kid answers with root's name, while root, which has no parent, still answers
  // with its own.
  EXPECT_EQ(Log().back(), "name root root kid root true false");
  Run("parts", {TableOf(root)});
  EXPECT_EQ(Log().back(), "parts true false");  // a component's table under its name
}

TEST_F(ScriptTest, MessagesAreSentAsTheArgumentsSay) {
  ComponentContainer* root = Make("node", 0, Id("root"));
  ComponentContainer* kid = Make("node", 0, Id("kid"));
  root->AddChild(kid, 0, 1);
  // Drops whatever creation logged, so that the whole log can be compared below.
  Log().clear();
  Run("send", {TableOf(root)});
  // Without a second argument only root gets the message; with true the kid gets it as well, after
  // root. In each container the component is told before the script's node_event.
  EXPECT_EQ(Log(), (std::vector<std::string>{"msg c@root ping", "script root ping", "msg c@root hit",
                                             "script root hit", "msg c@kid hit", "script kid hit"}));
  EXPECT_EQ(LastError(), "Syntax is container:message('msg')");  // the Number: nothing sent
}

TEST_F(ScriptTest, AddChildMovesCityLocksAndKeepsWorldOrLocalPlacement) {
  // The parents' grid pointers are set by hand, which counts no reference, so each refCount below
  // shows the kid's city locks alone.
  CityGridInstance oldGrid{};
  CityGridInstance newGrid{};
  ComponentContainer* oldParent = Make("node", 0, Id("a"));
  ComponentContainer* newParent = Make("node", 0, Id("b"));
  oldParent->mpCityInstance = &oldGrid;
  newParent->mpCityInstance = &newGrid;
  newParent->mLocal = Translation(10, 0, 0);
  newParent->UpdateCompMtx();
  ComponentContainer* kid = Make("node", 0, Id("kid"));
  kid->mLocal = Translation(1, 2, 3);
  kid->Lock();
  // One from creation and one from Lock. These two move from grid to grid below; the parent's
  // ownership adds to mnLockCount but not to this count.
  ASSERT_EQ(kid->mnCityLockCount, 2);
  oldParent->AddChild(kid, 1, 1);
  EXPECT_EQ(oldGrid.refCount, 2);

  Run("adopt", {TableOf(newParent), TableOf(kid), Bool(false), Bool(false)});
  EXPECT_EQ(kid->mpParent, newParent);
  EXPECT_EQ(oldParent->mpFirstChild, nullptr);  // out of the old list first
  EXPECT_EQ(oldGrid.refCount, 0);
  EXPECT_EQ(newGrid.refCount, 2);
  // The old parent is back to its own 1, and the new one has its own 1 plus the kid's 2.
  EXPECT_EQ(oldParent->mnCityLockCount, 1);
  EXPECT_EQ(newParent->mnCityLockCount, 3);
  EXPECT_EQ(kid->mnLockCount, 2);  // the old parent's ownership lock went with it
  // Clearing the flag before the update keeps the check from reading a world matrix left over from
  // before the move.
  kid->mvFlags &= ~CONTAINER_FLAG_MTX_UPDATED;
  kid->UpdateCompMtx();
  EXPECT_FLOAT_EQ(kid->mWorld.m[3][0], 1.0f);  // world placement kept

  Run("adopt", {TableOf(newParent), TableOf(kid), Bool(true), Bool(true)});  // again, owned, local kept
  // Adding a child to the parent it already has must not list it twice: it is the first child and
  // has no sibling.
  EXPECT_EQ(newParent->mpFirstChild, kid);
  EXPECT_EQ(kid->mpNextSibling, nullptr);
  EXPECT_EQ(kid->mnLockCount, 3);
  EXPECT_EQ(newGrid.refCount, 2);
  kid->mvFlags &= ~CONTAINER_FLAG_MTX_UPDATED;
  kid->UpdateCompMtx();
  // The new parent stands at x = 10 and the kid stayed at world x = 1, so its local x became 1 -
  // 10 = -9. The second call kept that local value, and 10 - 9 gives world 1 again.
  EXPECT_FLOAT_EQ(kid->mLocal.m[3][0], -9.0f);
  EXPECT_FLOAT_EQ(kid->mWorld.m[3][0], 1.0f);

  // Both calls must fail with one error each. Only the second one's text can be checked, as
  // LastError holds the latest.
  const int errors = VM::GetErrorCount();
  Run("adopt", {TableOf(kid), TableOf(newParent), Bool(false), Bool(false)});  // a loop
  Run("adopt", {TableOf(kid), Number(1), Bool(false), Bool(false)});
  EXPECT_EQ(VM::GetErrorCount(), errors + 2);
  EXPECT_EQ(LastError(), "Syntax is container:addchild(child, isownedbyparent, islocalspace)");
  EXPECT_EQ(newParent->mpParent, nullptr);
  // The grids are locals and end with this function, before TearDown destroys the containers, so
  // the pointers must be cleared here.
  oldParent->mpCityInstance = nullptr;
  newParent->mpCityInstance = nullptr;
}

TEST_F(ScriptTest, RemoveChildDeletesOnlyAnUnheldInstantChild) {
  ComponentContainer* p = Make("node", 0, Id("p"));
  p->mLocal = Translation(4, 0, 0);
  p->UpdateCompMtx();
  ComponentContainer* owned = Make("node", 1, Id("a"));
  ComponentContainer* free = Make("node", 1, Id("b"));
  Run("adopt", {TableOf(p), TableOf(owned), Bool(true), Bool(true)});
  Run("adopt", {TableOf(p), TableOf(free), Bool(false), Bool(true)});
  // Creation gave one lock and the owned adoption a second; this takes one away, so removal drops
  // the last and the instant container is deleted. The other child was adopted unowned and keeps
  // its creation lock, so it survives removal.
  Run("release", {TableOf(owned)});  // only the parent's lock is left
  Run("drop", {TableOf(p), TableOf(owned)});
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("a")), nullptr);
  Run("drop", {TableOf(p), TableOf(free)});
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("b")), free);
  EXPECT_EQ(free->mpParent, nullptr);
  // Its local matrix was the identity under a parent at x = 4, so its world x of 4 becomes the new
  // local x.
  EXPECT_FLOAT_EQ(free->mLocal.m[3][0], 4.0f);  // its world placement kept
}

TEST_F(ScriptTest, ScriptsCreateContainersAndReadTheirPositions) {
  VM::VarType made = Run("make", {Userdata(Id("node")), Number(1), Number(90), Bool(true)});
  ComponentContainer* c = ContainerOf(made);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->mnLockCount, 1);
  EXPECT_NEAR(c->mWorld.m[0][0], 1.0f, 1e-6f);  // angle 90: no turn about the vertical
  EXPECT_NEAR(c->mWorld.m[2][2], 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(c->mWorld.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(c->mWorld.m[3][2], 3.0f);
  Run("where", {made});
  // The angle does not come back as passed: 90 went in, and the unturned matrix reads as 0.
  EXPECT_EQ(Log().back(), "pos 1 2 3 0");
  Log().clear();
  Run("reset", {made});
  EXPECT_EQ(Log(), std::vector<std::string>{"reset c"});

  VM::VarType turned = Run("make", {Userdata(Id("node")), Number(0), Number(0), Bool(false)});
  EXPECT_NEAR(ContainerOf(turned)->mWorld.m[0][2], -1.0f, 1e-6f);  // angle 0: a quarter turn

  // The script holds the creation lock; releasing it deletes the instant one.
  const VM::VarType held = made;
  // Also stores the table in a script variable, because it is still used after its container has
  // been deleted.
  VM::SetVar(Id("held"), &held);
  Run("release", {made});
  EXPECT_EQ(ContainerOf(held), nullptr);
  Log().clear();
  Run("probe", {held});
  // On a table whose container is gone, name and getposition give nil and isattached gives false,
  // without an error stopping the script.
  EXPECT_EQ(Log(), std::vector<std::string>{"probe nil false nil"});
  Run("release", {held});  // nothing to release: nothing happens

  // A failure gives no result (the caller's slot keeps what it held).
  Run("make", {Userdata(Id("nosucharchetype")), Number(0), Number(0), Bool(true)});
  // An unknown archetype name ends in this text too, so the message alone does not mean that the
  // pool is full.
  EXPECT_EQ(LastError(), "ComponentContainerMgr::DCreate - Error, Couldn't create container, no space left in pool\n");
  Run("badmake");
  EXPECT_EQ(LastError(), "ComponentContainerMgr::DCreate - Error, Syntax is componentmgr:create('archetype', "
                         "position, instantdelete) ***\n");
}

TEST_F(ScriptTest, ScriptsCreateContainersFromResidentInstances) {
  AddInstance(RomInstanceWriter(Id("a"), Id("node")).Bytes());
  // This record is put on the disc but no entry is created for it, so it can be found yet has no
  // data to build from.
  AddInstance(RomInstanceWriter(Id("b"), Id("node")).Bytes(), false);
  ComponentContainer* c = ContainerOf(Run("fromrom", {Userdata(Id("a"))}));
  ASSERT_NE(c, nullptr);
  // The container takes the instance's id, not that of the archetype it is built from.
  EXPECT_EQ(c->mvId, Id("a"));
  EXPECT_EQ(c->mnLockCount, 1);

  Run("fromrom", {Userdata(Id("b"))});  // not read yet
  EXPECT_NE(LastError().find("is not loaded yet"), std::string::npos) << LastError();
  Run("fromrom", {Userdata(Id("nosuchinstance"))});
  EXPECT_NE(LastError().find("couldn't find rom instance"), std::string::npos) << LastError();
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("b")), nullptr);
}

}  // namespace
