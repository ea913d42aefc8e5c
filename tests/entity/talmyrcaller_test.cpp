// Script callers in scenes built from archetype data and a few lines of
// Talmyr: calls at once, queued for the script manager's update, with the
// container's table, turned into result messages, and at the container's start.
#include <string>
#include <vector>

#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/talmyrcaller.h"
#include "script/vm.h"
#include "tests/entity/logictest.h"

namespace {

using namespace entitytest;
using Lines = std::vector<std::string>;

class TalmyrCallerTest : public LogicTest {};

TEST_P(TalmyrCallerTest, CallsAtOnceOrQueuedWithTheContainersTable) {
  // No table: at once, without arguments, on every trigger.
  ComponentContainer* box = Make("caller", 0, Id("box"));
  Take();
  box->SendMsg(Id("ping"), 0);
  box->SendMsg(Id("ping"), 0);
  EXPECT_EQ(Take(), (Lines{Heard("box", "ping"), "hello nil", Heard("box", "ping"), "hello nil"}));

  // The table without call-immediately: not inside the message, but in the
  // script manager's next update.
  ClearScene();
  box = Make("later", 0, Id("box"));
  Take();
  box->SendMsg(Id("ping"), 0);
  EXPECT_EQ(Take(), (Lines{Heard("box", "ping")}));
  Frame(0.1f);
  EXPECT_EQ(Take(), (Lines{"greet box"}));

  ClearScene();
  box = Make("later|now", 0, Id("box"));
  Take();
  box->SendMsg(Id("ping"), 0);
  EXPECT_EQ(Take(), (Lines{Heard("box", "ping"), "greet box"}));
}

TEST_P(TalmyrCallerTest, TheResultChoosesTheMessage) {
  const struct {
    const char* archetype;
    Lines heard;
  } cases[] = {
      {"asker|yes", {Heard("box", "ping"), Heard("box", "p")}},   // true, and the table was passed
      {"asker|zero", {Heard("box", "ping"), Heard("box", "p")}},  // a Number is true, 0 too
      {"asker|no", {Heard("box", "ping"), Heard("box", "q")}},
      {"asker|none", {Heard("box", "ping"), Heard("box", "q")}},  // Nil is false
      {"asker|trueonly", {Heard("box", "ping")}},                 // false without a false message
      {"asker|missing", {Heard("box", "ping")}},                  // no such function: no call, no message
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.archetype);
    ClearScene();
    ComponentContainer* box = Make(k.archetype, 0, Id("box"));
    ASSERT_NE(box, nullptr);
    Take();
    const int errors = VM::GetErrorCount();
    box->SendMsg(Id("ping"), 0);
    EXPECT_EQ(Take(), k.heard);
    EXPECT_EQ(VM::GetErrorCount() - errors, std::string(k.archetype) == "asker|missing" ? 1 : 0);
  }
}

TEST_P(TalmyrCallerTest, CallsWhenItsContainerStarts) {
  // A persistent container: at its making without a record, and again with one.
  ComponentContainer* box = Make("later|starter", 0, Id("box"), 1);
  EXPECT_EQ(Take(), (Lines{"init c@box", "reset c@box", "greet box"}));
  Delete(box);
  box = Make("later|starter", 0, Id("box"), 1);
  EXPECT_EQ(Take(), (Lines{"init c@box", "load c@box", "greet box"}));
  ComponentContainerMgr::ForcePersistenceLoad();
  EXPECT_EQ(Take(), (Lines{"load c@box", "greet box"}));
  CallScript("reset", box);
  EXPECT_EQ(Take(), (Lines{"reset c@box", "greet box"}));
  // Without the flag nothing is called at the start.
  Make("later|now", 0, Id("node"), 1);
  EXPECT_EQ(Take(), (Lines{"init c@node", "reset c@node"}));
}

TEST_P(TalmyrCallerTest, AContainerReleasedByAStartCallIsDeletedByTheManager) {
  LoadScript("function letgo(c) c:release() entitylog(\"released\", c:name()) end\n");
  ComponentContainer* box = Make("later|starter", 1, Id("box"));
  Make("ear", 0, Id("node"));
  Get<TalmyrCallerComponent>(box)->mParams.function = Id("letgo");
  Take();
  // The start call drops the last lock of an instant-delete container while
  // the manager walks its containers; the container lives until the
  // manager's update.
  ComponentContainerMgr::ForcePersistenceLoad();
  EXPECT_EQ(Take(), (Lines{"reset c@node", "reset c@box", "released box"}));
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("box")), box);
  Frame(0.1f);
  EXPECT_EQ(ComponentContainerMgr::FindContainer(Id("box")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Forms, TalmyrCallerTest, ::testing::Values(Form::kText, Form::kBinary),
                         [](const auto& info) { return info.param == Form::kText ? "Text" : "Binary"; });

}  // namespace
