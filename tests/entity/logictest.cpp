/*
 * Prepares and drives container scenes for the logic component tests. SetUp loads the archetypes,
 * directly or by way of the binary writer, then the script functions, and empties the log. Tests
 * build containers, send messages or run frames, and compare the lines they take from the shared
 * log.
 */
#include "tests/entity/logictest.h"

#include <fstream>
#include <iterator>

#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "tools/discwriter/archetypewriter.h"

namespace entitytest {

namespace {

// A file that cannot be opened gives an empty string, which SetUp catches.
std::string LogicArchetypeText() {
  std::ifstream file(std::string(BRISVANE_TEST_DATA) + "/entity/logic.at", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

std::string Heard(const char* owner, const char* message) {
  return "msg c@" + Name(Id(owner)) + " " + Name(Id(message));
}

void LogicTest::SetUp() {
  EntityTest::SetUp();
  const std::string text = LogicArchetypeText();
  ASSERT_FALSE(text.empty());
  ASSERT_GT(ArchetypeMgr::ParseFile(text.data(), static_cast<int>(text.size()), "logic.at"), 0);
  if (GetParam() == Form::kBinary) {
    discwriter::ArchetypeFileWriter writer;
    ASSERT_GT(writer.AddLoadedArchetypes(), 0);
    const std::vector<u8> bytes = writer.Bytes();
    // The bytes are taken before this, while the text archetypes are still loaded. ArchetypeMgr
    // comes back first because a factory's Create registers its schema there.
    ComponentFactoryMgr::Destroy();
    ArchetypeMgr::Destroy();
    ArchetypeMgr::Create();
    ComponentFactoryMgr::Create();
    ASSERT_GT(ArchetypeMgr::LoadFile(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                                     "logic.at"),
              0);
  }
  LoadScript(
      "function logic_event(self, msg) entitylog(\"event\", self:name(), msg) end\n"
      "function hello(x) entitylog(\"hello\", x) end\n"
      "function greet(c) entitylog(\"greet\", c:name()) end\n"
      "function yes(c) return istable(c) end\n"
      "function no() return false end\n"
      "function none() end\n"
      "function zero() return 0 end\n"
      "function reset(c) c:reset() end\n");
  Log().clear();
}

// Components run before containers, so a container whose last live component dies is deleted in
// the same frame. Queued script calls run last.
void LogicTest::Frame(float dt) {
  ComponentFactoryMgr::Update(dt);
  ComponentContainerMgr::Update(dt);
  VM::CollectGarbage();
  DScriptMgr::Update(dt);
}

std::vector<std::string> LogicTest::Take() {
  std::vector<std::string> log;
  for (const std::string& line : Log()) {
    // rfind with position 0 matches only at the start of the line.
    if (line.rfind("update ", 0) != 0) log.push_back(line);
  }
  Log().clear();
  return log;
}

void LogicTest::CallScript(const char* function, ComponentContainer* c) {
  const int base = VM::mnSafeStackIndex;
  // The table goes into the first safe stack slot, which the call takes as its base.
  VM::SetTable(&VM::mpStack[base], c->GetTalmyrTable());
  VM::Call(Id(function), base, 1, -1);
}

ComponentContainer* LogicTest::MakeChild(const char* archetype, const char* id, ComponentContainer* parent) {
  ComponentContainer* c = Make(archetype, 0, Id(id));
  if (c != nullptr && parent != nullptr) {
    // AddChild must come before Release, or the container would lose its only lock.
    parent->AddChild(c, 1, 1);
    c->Release();  // the parent's ownership lock keeps it
  }
  return c;
}

void LogicTest::Delete(ComponentContainer* c) {
  ComponentContainerMgr::PreDeleteContainer(c);
  delete c;
}

// Earlier container pointers dangle after this, but the stores keep their saved records.
void LogicTest::ClearScene() {
  ComponentContainerMgr::Destroy();
  ComponentContainerMgr::Create();
}

ComponentContainer* LogicTest::Scene(const char* host) {
  ComponentContainer* root = MakeChild("ear", "root", nullptr);
  ComponentContainer* node = MakeChild("ear", "node", root);
  // If the host cannot be made, kid is null and grandkid gets no parent, so callers check the
  // result.
  ComponentContainer* kid = MakeChild(host, "kid", node);
  MakeChild("ear", "grandkid", kid);
  MakeChild("ear", "other", nullptr);
  Log().clear();
  return kid;
}

}  // namespace entitytest
