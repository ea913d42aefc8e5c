/*
 * Implements two component types that write a line to one shared log from their hooks, so a test
 * can compare what ran and in what order. Two static factories announce themselves when
 * constructed; their Create then registers each type with the factory manager and its parameter
 * schema with the archetype manager, which therefore has to exist by then. A component starts from
 * a ready parameter block, or from zeros, and LoadParams can write further values over it through
 * the same schema. Ids in log lines are turned back into text through a fixed list of names.
 */
#include "tests/entity/entity_test_types.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>

#include "entity/archetypes.h"
#include "entity/componentcontainer.h"

namespace entitytest {

namespace {

// Ids are hashes and cannot be reversed, so Name can show only these words. A new name used in an
// expected log line has to be added here, or it is logged as hex digits.
const char* const kNames[] = {"glow", "spin", "ghost", "count", "a", "b", "c", "legs", "hit", "start",
                              "die",  "ping", "node",  "light", "box", "crate", "runner", "extra",
                              "echo", "drop", "root", "kid",  "grandkid", "other", "p",   "q"};

// Folds a list of ids into one mask. Order and repeats do not matter: fire, ice, fire gives 1 | 2
// | 1 = 3, and an empty list gives 0.
u32 ParseKinds(const ComponentListHeader* list) {
  u32 mask = 0;
  for (u32 i = 0; i < list->count; ++i) {
    const u32 id = list->Word(i);
    mask |= id == Id("fire") ? 1u : id == Id("ice") ? 2u : 4u;
  }
  return mask;
}

}  // namespace

// Ties each parameter name in the data to its place in CounterParams. The three flag fields share
// one word and differ only in their mask, 8 is the byte size of one row, and 16 is the size of the
// label array.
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

// The header declares the array without a size, so its users need this count. The assertion below
// catches an entry added to the table, but both 13s then have to be changed.
const int kCounterSchemaEntries = 13;
static_assert(sizeof aCounterComponentStructDesc / sizeof aCounterComponentStructDesc[0] == 13);

namespace {

// The offset is 0 because the block is a single float, mvSpeed itself, rather than a struct.
const ComponentStructDescEntry aMoverComponentStructDesc[] = {
    ComponentField("speed", FieldFloat, 0),
};

class CounterComponentFactory : public ComponentFactory {
 public:
  // Runs during static initialization, before SetUp has created the managers, so it only puts the
  // factory forward. The real registration waits for Create.
  CounterComponentFactory() { ComponentFactoryMgr::PreRegister(this); }
  void Create() override {
    ComponentFactory::Create();
    ComponentFactoryMgr::Register(kCounterType, this);
    ArchetypeMgr::RegisterComponent(kCounterType, sizeof(CounterParams), aCounterComponentStructDesc,
                                    kCounterSchemaEntries);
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

// Nothing else names these two objects; constructing them is what makes the types known to the
// factory manager.
CounterComponentFactory sCounterComponentFactory;
MoverComponentFactory sMoverComponentFactory;

void Add(const std::string& line) { Log().push_back(line); }

// The component's name, with its owner's id when the owner has one.
std::string Who(Component* c) {
  const u32 owner = c->GetOwner() ? c->GetOwner()->mvId : 0;
  return owner != 0 ? Name(c->GetName()) + "@" + Name(owner) : Name(c->GetName());
}

}  // namespace

// A function-local static exists from its first use, whatever the order of static initialization.
// It outlives each test, so the fixture's SetUp empties it.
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
  // Eight digits and the terminator fit easily; a small id is padded, so 0x1f becomes 0000001f.
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", id);
  return hex;
}

// ---- the components ----

CounterComponent::CounterComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  // Without a block the parameters are zero, and so is life: such a counter reports itself dead
  // until LoadParams sets a life.
  if (params != nullptr) {
    std::memcpy(static_cast<void*>(&mParams), params, sizeof mParams);
  } else {
    std::memset(static_cast<void*>(&mParams), 0, sizeof mParams);
  }
}

// Reads the owner's id, so a counter needs an owner here, although logging copes without one.
void CounterComponent::LoadParams(const ComponentHeader* items, int existed) {
  Component_InitStruct(&mParams, items, static_cast<unsigned>(kCounterSchemaEntries),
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
  // Logged before the message is acted on, so that with "echo" this line precedes those of the
  // messages it causes. The release for "drop" has to stay last: it can delete the container and
  // this component with it, so no member may be used afterwards.
  Add("msg " + Who(this) + " " + Name(msg));
  if (msg == Id("hit")) ++mnHits;
  // A message cycle in the data: the counter sends "echo" on to its container.
  if (msg == Id("echo")) GetOwner()->SendMsg(msg, 0);
  // The container's last lock goes while the message is delivered.
  if (msg == Id("drop")) GetOwner()->Release();
}

// With life 2 the counter lives through the first hit and is dead from the second.
int CounterComponent::IsDead() { return mParams.life == 0u || mnHits >= mParams.life ? 1 : 0; }

int CounterComponent::IsChildrenCreatedAtStartup() { return (mParams.flags & 8u) ? 0 : 1; }

// Takes exactly the 4 bytes that PersistenceSize announces and PersistenceSave writes, and returns
// the position after them for the next reader.
const void* CounterComponent::PersistenceLoad(const void* p) {
  mnHits = host::ReadBig<u32>(p);
  Add("load " + Who(this));
  return static_cast<const u8*>(p) + 4;
}

void* CounterComponent::PersistenceSave(void* p) {
  *static_cast<be_u32*>(p) = mnHits;
  return static_cast<u8*>(p) + 4;
}

// Clears only the hits, so a counter killed by hits is alive again, while its update count goes
// on.
void CounterComponent::PersistenceReset() {
  mnHits = 0;
  Add("reset " + Who(this));
}

MoverComponent::MoverComponent(u32 name, ComponentContainer* owner, const void* params) : Component(name, owner) {
  mvSpeed = params ? host::ReadBig<float>(params) : 0.0f;
}

void MoverComponent::LoadParams(const ComponentHeader* items, int existed) {
  // Passes the float's own address as the block, which fits the schema's single entry at offset 0.
  Component_InitStruct(&mvSpeed, items, 1, aMoverComponentStructDesc, static_cast<int>(GetName()),
                       static_cast<int>(GetOwner()->mvId), existed);
}

void MoverComponent::Update(float dt) {
  Component::Update(dt);
  Add("update " + Who(this));
}

}  // namespace entitytest
