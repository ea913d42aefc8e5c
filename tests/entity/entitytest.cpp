/*
 * Builds the whole entity environment anew for each test and takes it down afterwards: heaps, a
 * test disc, the script, archetype, factory and container managers, and the save stores. The
 * helpers then fill it with archetypes, scripts, instance records and containers. The disc is
 * shared by the fixture's methods through one static pointer, and the log is read by tests and
 * written by scripts through entitylog.
 */
#include "tests/entity/entitytest.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/snipheap.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "script/dscriptmgr.h"
#include "stream/citymgrpub.h"
#include "stream/rominstance.h"
#include "tests/stream/stream_test_disc.h"
#include "tools/discwriter/archetypewriter.h"

namespace entitytest {

namespace {

// Valid only between SetUp and TearDown; AddInstance and CompleteReads use it without a check.
StreamTestDisc* spDisc = nullptr;

// entitylog(tag, ...): one log line of the tag and the arguments.
void DEntityLog(int nArgs, int) {
  // The arguments start at mpStack[0]. Userdata is taken as a name id and shown through Name, and
  // %g drops needless zeros, so 1.0 is logged as 1. Any type without a case becomes nil.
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
  Log().push_back(line);
}

}  // namespace

int Count(const std::string& line) {
  int n = 0;
  for (const std::string& l : Log()) n += l == line;
  return n;
}

// Vectors are rows here, so the translation sits in the fourth row, not the fourth column.
Mtx_t Translation(float x, float y, float z) {
  Mtx_t m;
  PSMTX44Identity(m.m);
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// ---- the fixture ----

std::string ArchetypeText() {
  // A file that cannot be opened gives an empty string, which LoadArchetypes turns into a test
  // failure.
  std::ifstream file(BRISVANE_TEST_DATA "/entity/archetyp.at", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The copy starts on a 32-byte boundary and has 4 spare bytes at the end that are left unwritten.
u8* ArenaCopy(const std::vector<u8>& bytes) {
  auto* copy = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(bytes.size()) + 4, ALIGN_32));
  std::memcpy(copy, bytes.data(), bytes.size());
  return copy;
}

void EntityTest::SetUp() {
  Mem_InitCoreHeaps();
  // The stream layer's instance records and city locks, as the program
  // installs them.
  RomInstanceStr_InstallInstanceSource();
  CityMgrPub_InstallContainerHooks();
  spDisc = new StreamTestDisc;
  DScriptMgr::Create();
  // The -1 stands in place of a fixed argument count, as scripts pass differing numbers of values.
  DScriptMgr::AddFunction("entitylog", -1, DEntityLog, nullptr);
  // Has to come before the factory manager, because the factories register their parameter schemas
  // with ArchetypeMgr.
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  ComponentContainerMgr::Create();
  mStores.emplace(kGlobalSaveId);
  // Both pointers lead into mStores and are no longer valid once TearDown resets it.
  mpMission = mStores->mpMission;
  mpGame = mStores->mpGame;
  Log().clear();
}

void EntityTest::TearDown() {
  // Containers go first, while the factories, archetypes and script tables that they were built
  // with still exist.
  ComponentContainerMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
  mStores.reset();
  DScriptMgr::Destroy();
  delete spDisc;
  spDisc = nullptr;
}

void EntityTest::LoadArchetypes(Form form) {
  const std::string text = ArchetypeText();
  ASSERT_FALSE(text.empty());
  ASSERT_GT(ArchetypeMgr::ParseFile(text.data(), static_cast<int>(text.size()), "archetyp.at"), 0);
  // For the other form, the parsed archetypes are written out as bytes, and both managers are then
  // destroyed and created again. What LoadFile reads is thus the only source, and nothing from the
  // text can hide a fault in it. The bytes must be taken before the archetypes are destroyed.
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
  const auto* header = reinterpret_cast<const RomInstance*>(record.data());
  // The record's own id is used for the disc entry, so the two cannot differ.
  const u32 id = header->id;
  spDisc->Add(STREAM_TYPE_INSTANCE, id, record);
  EXPECT_TRUE(spDisc->Publish());
  if (!resident) return nullptr;
  // The entry lives on: one reference is kept for the test, like a loaded
  // dataset would.
  RomInstanceStr* entry = RomInstanceStr::Create(id, 0, 0);
  EXPECT_NE(entry, nullptr);
  // Lets the disc finish the read that Create started, so that the returned instance has its data.
  spDisc->Settle();
  return entry != nullptr ? entry->RomInstance() : nullptr;
}

void EntityTest::CompleteReads() { spDisc->Frame(); }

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
    // The type is compared as well as the name, because the cast below is unchecked and a mover
    // may bear the same name.
    if (component->GetName() == Id(name) && component->GetType() == kCounterType)
      return static_cast<CounterComponent*>(component);
  }
  return nullptr;
}

}  // namespace entitytest
