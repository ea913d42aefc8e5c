// Messagers and message interpreters in scenes built from archetype data:
// messages relayed to roots, children and targets, translated pair by pair,
// passed on, and forwarded while switched on.
#include <string>
#include <vector>

#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/messageinterpreter.h"
#include "entity/messager.h"
#include "tests/entity/teststores.h"
#include "stream/rominstance.h"
#include "tests/entity/logictest.h"
#include "tools/discwriter/componentdatawriter.h"
#include "tools/discwriter/rominstancewriter.h"

namespace {

using namespace entitytest;
using Lines = std::vector<std::string>;

class MessagerTest : public LogicTest {};

// The scene: root - node - kid - grandkid, and "other" beside them; the host
// archetype is at kid, every container logs what it receives.
struct RelayCase {
  const char* host;
  const char* message;  // what kid receives
  Lines heard;
};

TEST_P(MessagerTest, RelaysTranslatesAndPassesOn) {
  const RelayCase cases[] = {
      // The target "nosuch" names no container; kid's own container is no target.
      {"relay", "a", {Heard("kid", "a"), Heard("other", "b")}},
      {"relay", "b", {Heard("kid", "b")}},
      {"relay|down", "a", {Heard("kid", "a"), Heard("grandkid", "b"), Heard("other", "b")}},
      {"relay|up", "a", {Heard("kid", "a"), Heard("root", "b"), Heard("other", "b")}},
      {"relay|updown",
       "a",
       {Heard("kid", "a"), Heard("root", "b"), Heard("node", "b"), Heard("kid", "b"), Heard("grandkid", "b"),
        Heard("other", "b")}},
      // Every matching pair sends; an incoming message without a partner sends nothing.
      {"pairs", "a", {Heard("kid", "a"), Heard("other", "b"), Heard("other", "c")}},
      {"pairs", "b", {Heard("kid", "b"), Heard("other", "p")}},
      {"pairs", "c", {Heard("kid", "c")}},
      // Passing on: any message, after the translated one.
      {"forward", "ping", {Heard("kid", "ping"), Heard("other", "ping")}},
      {"forward|toparent",
       "a",
       {Heard("kid", "a"), Heard("node", "b"), Heard("other", "b"), Heard("node", "a"), Heard("other", "a")}},
      {"forward|toroot", "ping", {Heard("kid", "ping"), Heard("root", "ping"), Heard("other", "ping")}},
      {"forward|tochildren",
       "a",
       {Heard("kid", "a"), Heard("grandkid", "b"), Heard("other", "b"), Heard("grandkid", "a"),
        Heard("other", "a")}},
  };
  for (const RelayCase& k : cases) {
    SCOPED_TRACE(std::string(k.host) + " receives " + k.message);
    ClearScene();
    ComponentContainer* kid = Scene(k.host);
    ASSERT_NE(kid, nullptr);
    kid->SendMsg(Id(k.message), 0);
    EXPECT_EQ(Take(), k.heard);
    // Messagers keep nothing and never hold their container.
    EXPECT_EQ(kid->PersistenceSize(), 4u);  // the counter's
    EXPECT_EQ(kid->GetComponent(1)->IsDead(), 1);
  }
}

TEST_P(MessagerTest, InstanceDataReplacesTheTargetList) {
  discwriter::ComponentDataWriter data;
  data.Component("m", "messager");
  data.List("objlist", {Id("root"), Id("other")});
  discwriter::RomInstanceWriter record(Id("kid"), Id("relay"));
  record.Components(data.Bytes());
  AddInstance(record.Bytes());
  MakeChild("ear", "root", nullptr);
  MakeChild("ear", "other", nullptr);
  Mtx_t identity;
  PSMTX44Identity(identity.m);
  RomInstanceStr* entry = RomInstanceStr::Create(Id("kid"), 0, 0);
  ComponentContainer* kid = ComponentContainerMgr::CreateContainer(&identity, entry, 0, 0, nullptr);
  entry->Delete(0);
  ASSERT_NE(kid, nullptr);
  Take();
  kid->SendMsg(Id("a"), 0);
  EXPECT_EQ(Take(), (Lines{Heard("kid", "a"), Heard("root", "b"), Heard("other", "b")}));
}

TEST_P(MessagerTest, InterpreterForwardsWhileOnAndKeepsThatAcrossASave) {
  ComponentContainer* box = Make("interpreter", 0, Id("box"), 1);
  Take();
  box->SendMsg(Id("a"), 0);
  EXPECT_EQ(Take(), (Lines{Heard("box", "a"), Heard("box", "b")}));
  box->SendMsg(Id("q"), 0);
  box->SendMsg(Id("a"), 0);
  EXPECT_EQ(Take(), (Lines{Heard("box", "q"), Heard("box", "a")}));

  // Saved while off (after the counter's 4 bytes), made again: still off.
  Delete(box);
  u32 size = 0;
  const void* record = mpMission->Load(Id("box"), &size);
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(size, 8u);
  EXPECT_EQ(host::ReadBig<u32>(static_cast<const u8*>(record) + 4), 0u);
  box = Make("interpreter", 0, Id("box"), 1);
  Take();
  box->SendMsg(Id("a"), 0);
  EXPECT_EQ(Take(), (Lines{Heard("box", "a")}));
  box->SendMsg(Id("p"), 0);
  box->SendMsg(Id("a"), 0);
  EXPECT_EQ(Take(), (Lines{Heard("box", "p"), Heard("box", "a"), Heard("box", "b")}));

  // A reset starts from the parameters: on.
  box->SendMsg(Id("q"), 0);
  CallScript("reset", box);
  Take();
  box->SendMsg(Id("a"), 0);
  EXPECT_EQ(Take(), (Lines{Heard("box", "a"), Heard("box", "b")}));

  // Off at the start, switched on by the message it forwards: it forwards it.
  ComponentContainer* self = Make("selfstart", 0, Id("node"));
  EXPECT_EQ(Get<MessageInterpreterComponent>(self)->mnEnabled, 0);
  Take();
  self->SendMsg(Id("a"), 0);
  EXPECT_EQ(Take(), (Lines{Heard("node", "a"), Heard("node", "b")}));
}

INSTANTIATE_TEST_SUITE_P(Forms, MessagerTest, ::testing::Values(Form::kText, Form::kBinary),
                         [](const auto& info) { return info.param == Form::kText ? "Text" : "Binary"; });

}  // namespace
