#include "tests/entity/entitytest.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "core/snipheap.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "game/gamestate.h"
#include "game/persistencemgr.h"
#include "script/dscriptmgr.h"
#include "stream/rominstance.h"
#include "stream/streamstandin.h"
#include "tools/discwriter/archetypewriter.h"

namespace entitytest {

namespace {

const char* const kNames[] = {"glow", "spin", "ghost", "count", "a", "b", "c", "legs", "hit", "start",
                              "die",  "ping", "node",  "light", "box", "crate", "runner", "extra"};

u32 ParseKinds(const ComponentListHeader* list) {
  u32 mask = 0;
  for (u32 i = 0; i < list->count; ++i) {
    const u32 id = list->Word(i);
    mask |= id == Id("fire") ? 1u : id == Id("ice") ? 2u : 4u;
  }
  return mask;
}

const ComponentStructDescEntry aCounterComponentStructDesc[] = {
    ComponentField("rate", FieldFloat, offsetof(CounterParams, rate)),
    ComponentField("target", FieldWord, offsetof(CounterParams, target)),
    ComponentField("offset", FieldVector, offsetof(CounterParams, offset)),
    ComponentField("visible", FieldFlag, offsetof(CounterParams, flags), 1),
    ComponentField("solid", FieldFlag, offsetof(CounterParams, flags), 4),
    ComponentField("nochildren", FieldFlag, offsetof(CounterParams, flags), 8),
    ComponentField("angle", FieldAngle, offsetof(CounterParams, angle)),
    ComponentField("targets", FieldList, offsetof(CounterParams, targets)),
    ComponentField("rows", FieldTable, offsetof(CounterParams, rows), 0, nullptr, 8),
    ComponentField("kinds", FieldConvertedList, offsetof(CounterParams, kinds), 0, ParseKinds),
    ComponentField("tint", FieldColorRGBA, offsetof(CounterParams, tint)),
    ComponentField("label", FieldString, offsetof(CounterParams, label), 0, nullptr, 16),
    ComponentField("life", FieldWord, offsetof(CounterParams, life)),
};

const ComponentStructDescEntry aMoverComponentStructDesc[] = {
    ComponentField("speed", FieldFloat, 0),
};

class CounterComponentFactory : public ComponentFactory {
 public:
  CounterComponentFactory() { ComponentFactoryMgr::PreRegister(this); }
  void Create() override {
    ComponentFactory::Create();
    ComponentFactoryMgr::Register(kCounterType, this);
    ArchetypeMgr::RegisterComponent(kCounterType, sizeof(CounterParams), aCounterComponentStructDesc,
                                    static_cast<int>(std::size(aCounterComponentStructDesc)));
  }
  Component* CreateComponent(u32 name, ComponentContainer* owner, const void* params) override {
    return new CounterComponent(name, owner, params);
  }
};

class MoverComponentFactory : public ComponentFactory {
 public:
  MoverComponentFactory() { ComponentFactoryMgr::PreRegister(this); }
  void Create() override {
    ComponentFactory::Create();
    ComponentFactoryMgr::Register(kMoverType, this);
    ArchetypeMgr::RegisterComponent(kMoverType, sizeof(be_f32), aMoverComponentStructDesc, 1);
  }
  Component* CreateComponent(u32 name, ComponentContainer* owner, const void* params) override {
    return new MoverComponent(name, owner, params);
  }
  int GetPriority() override { return 20; }
};

CounterComponentFactory sCounterComponentFactory;
MoverComponentFactory sMoverComponentFactory;

void Add(const std::string& line) { Log().push_back(line); }

// The component's name, with its owner's id when the owner has one.
std::string Who(Component* c) {
  const u32 owner = c->GetOwner() ? c->GetOwner()->mvId : 0;
  return owner != 0 ? Name(c->GetName()) + "@" + Name(owner) : Name(c->GetName());
}

// entitylog(tag, ...): one log line of the tag and the arguments.
void DEntityLog(int nArgs, int) {
  std::string line;
  for (int i = 0; i < nArgs; ++i) {
    const VM::VarType& v = VM::mpStack[i];
    if (i > 0) line += ' ';
    char number[32];
    switch (v.type) {
      case VM::TYPE_STRING: line += VM::GetString(&v); break;
      case VM::TYPE_USERDATA: line += Name(v.value); break;
      case VM::TYPE_NUMBER:
        std::snprintf(number, sizeof number, "%g", v.GetNumber());
        line += number;
        break;
      case VM::TYPE_BOOLEAN: line += v.value ? "true" : "false"; break;
      case VM::TYPE_TABLE: line += "table"; break;
      default: line += "nil"; break;
    }
  }
  Add(line);
}

}  // namespace

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

std::string Name(u32 id) {
  static const std::map<u32, std::string> names = [] {
    std::map<u32, std::string> m;
    for (const char* n : kNames) m[Id(n)] = n;
    return m;
  }();
  const auto found = names.find(id);
  if (found != names.end()) return found->second;
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", id);
  return hex;
}

// ---- the components ----

CounterComponent::CounterComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  if (params != nullptr) {
    std::memcpy(static_cast<void*>(&mParams), params, sizeof mParams);
  } else {
    std::memset(static_cast<void*>(&mParams), 0, sizeof mParams);
  }
}

void CounterComponent::LoadParams(const ComponentHeader* items, int existed) {
  Component_InitStruct(&mParams, items, static_cast<unsigned>(std::size(aCounterComponentStructDesc)),
                       aCounterComponentStructDesc, static_cast<int>(GetName()),
                       static_cast<int>(GetOwner()->mvId), existed);
}

void CounterComponent::Init() { Add("init " + Who(this)); }

void CounterComponent::Update(float dt) {
  Component::Update(dt);
  ++mnUpdates;
  Add("update " + Who(this));
}

int CounterComponent::Render(int) { return mvRender; }

void CounterComponent::Message(u32 msg) {
  Add("msg " + Who(this) + " " + Name(msg));
  if (msg == Id("hit")) ++mnHits;
}

int CounterComponent::IsDead() { return mParams.life == 0u || mnHits >= mParams.life ? 1 : 0; }

int CounterComponent::IsChildrenCreatedAtStartup() { return (mParams.flags & 8u) ? 0 : 1; }

const void* CounterComponent::PersistenceLoad(const void* p) {
  mnHits = host::ReadBig<u32>(p);
  Add("load " + Who(this));
  return static_cast<const u8*>(p) + 4;
}

void* CounterComponent::PersistenceSave(void* p) {
  *static_cast<be_u32*>(p) = mnHits;
  return static_cast<u8*>(p) + 4;
}

void CounterComponent::PersistenceReset() {
  mnHits = 0;
  Add("reset " + Who(this));
}

MoverComponent::MoverComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  mvSpeed = params ? host::ReadBig<float>(params) : 0.0f;
}

void MoverComponent::LoadParams(const ComponentHeader* items, int existed) {
  Component_InitStruct(&mvSpeed, items, 1, aMoverComponentStructDesc, static_cast<int>(GetName()),
                       static_cast<int>(GetOwner()->mvId), existed);
}

void MoverComponent::Update(float dt) {
  Component::Update(dt);
  Add("update " + Who(this));
}

// ---- the fixture ----

std::string ArchetypeText() {
  std::ifstream file(std::string(BRISVANE_TEST_DATA) + "/entity/archetyp.at", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

u8* ArenaCopy(const std::vector<u8>& bytes) {
  auto* copy = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(bytes.size()) + 4, ALIGN_32));
  std::memcpy(copy, bytes.data(), bytes.size());
  return copy;
}

void EntityTest::SetUp() {
  Mem_InitCoreHeaps();
  DScriptMgr::Create();
  DScriptMgr::AddFunction("entitylog", -1, DEntityLog, nullptr);
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  ComponentContainerMgr::Create();
  mpMission = new PersistenceMgr(nullptr);
  mpGame = new PersistenceMgr(nullptr);
  GameState::mpMissionPersistence = mpMission;
  GameState::mpGamePersistence = mpGame;
  GameState::mvGlobalSaveID = 0x5A5A0000;
  Log().clear();
}

void EntityTest::TearDown() {
  ComponentContainerMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
  GameState::mpMissionPersistence = nullptr;
  GameState::mpGamePersistence = nullptr;
  delete mpMission;
  delete mpGame;
  DScriptMgr::Destroy();
  StreamStandIn_Reset();
}

void EntityTest::LoadArchetypes(Form form) {
  const std::string text = ArchetypeText();
  ASSERT_FALSE(text.empty());
  ASSERT_GT(ArchetypeMgr::ParseFile(text.data(), static_cast<int>(text.size()), "archetyp.at"), 0);
  if (form == Form::kText) return;
  discwriter::ArchetypeFileWriter writer;
  ASSERT_GT(writer.AddLoadedArchetypes(), 0);
  const std::vector<u8> bytes = writer.Bytes();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  ASSERT_GT(ArchetypeMgr::LoadFile(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                                   "archetyp.at"),
            0);
}

RomInstance* EntityTest::AddInstance(const std::vector<u8>& record, bool resident) {
  auto* r = reinterpret_cast<RomInstance*>(ArenaCopy(record));
  StreamStandIn_AddRecord(r);
  if (resident) {
    RomInstanceStr* entry = RomInstanceStr::Create(r->id, 0, 0);
    StreamStandIn_CompleteReads();
    // The entry lives on while the stand-in's table holds it: one reference
    // is kept for the test, like a loaded dataset would.
    (void)entry;
  }
  return r;
}

void EntityTest::LoadScript(const char* source) {
  ASSERT_EQ(DScriptMgr::LoadScript(source, static_cast<int>(std::strlen(source)), "entitytest.ds"), 1) << source;
}

ComponentContainer* EntityTest::Make(const char* archetype, int instantDelete, u32 id, int allowPersist,
                                     ComponentContainer* parent) {
  Mtx_t identity;
  PSMTX44Identity(identity.m);
  return ComponentContainerMgr::CreateContainer(&identity, Id(archetype), instantDelete, id, allowPersist, parent);
}

CounterComponent* EntityTest::Counter(ComponentContainer* c, const char* name) {
  for (u32 i = 0; i < c->GetNumComponents(); ++i) {
    Component* component = c->GetComponent(i);
    if (component->GetName() == Id(name) && component->GetType() == kCounterType)
      return static_cast<CounterComponent*>(component);
  }
  return nullptr;
}

}  // namespace entitytest
