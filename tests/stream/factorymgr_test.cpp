// The instance factory: containers from streamed instance records, with the
// record's own archetype or the one its kind and subtype choose, and only for
// instances the game says are active.
#include "stream/factorymgr.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/crc32.h"
#include "core/snipheap.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "script/dscriptmgr.h"
#include "stream/citygrid.h"
#include "stream/citymgrpub.h"
#include "stream/rominstance.h"
#include "stream/streammgr.h"
#include "tests/core/nameid.h"
#include "tests/stream/stream_test_disc.h"
#include "tools/discwriter/rominstancewriter.h"

namespace {

using testnames::Id;

// The archetypes that kinds choose exist only as these ids.
constexpr u32 kKindArchetypes[] = {0x6B0B9E0C, 0x1708E488, 0x20F1D8CB, 0x025179A6, 0x7682B23F, 0x52D853D9};

class FactoryTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    RomInstanceStr_InstallInstanceSource();
    CityMgrPub_InstallContainerHooks();
    disc.emplace();
    DScriptMgr::Create();
    ArchetypeMgr::Create();
    ComponentFactoryMgr::Create();
    ComponentContainerMgr::Create();
    for (u32 id : kKindArchetypes) AddArchetype(id);
    AddArchetype(Id("crate"));
  }
  void TearDown() override {
    FactoryMgr::RegisterActiveCB(nullptr);
    ComponentContainerMgr::Destroy();
    ComponentFactoryMgr::Destroy();
    ArchetypeMgr::Destroy();
    DScriptMgr::Destroy();
    disc.reset();
  }

  static void AddArchetype(u32 id) {
    Archetype* a = ArchetypeMgr::NewArchetype();
    a->nameId = id;
    ArchetypeMgr::Insert(a);
  }

  // An instance record of that kind, subtype, archetype and activity key.
  void Record(u32 id, u32 kind, u32 subtype, u32 archetype = 0, u32 key = 0) {
    discwriter::RomInstanceWriter writer(id, archetype);
    writer.Kind(kind, subtype);
    writer.ActivityKey(key);
    disc->Add(STREAM_TYPE_INSTANCE, id, writer.Bytes());
  }
  // The instance's entry once its record is in.
  RomInstanceStr* Ready(u32 id) {
    RomInstanceStr* entry = RomInstanceStr::Create(id, 0, 0);
    EXPECT_NE(entry, nullptr);
    disc->Settle();
    return entry;
  }

  std::optional<StreamTestDisc> disc;
};

TEST_F(FactoryTest, TheRecordsArchetypeOrItsKindAndSubtypeMakeTheContainer) {
  struct Case {
    u32 kind;
    u32 subtype;
    u32 own;       // the record's archetype, 0 for none
    u32 expected;  // the container's archetype, 0 for no container
  } cases[] = {
      {0, 0x0378E7DF, 0, 0x6B0B9E0C}, {0, 0x12345678, 0, 0x1708E488}, {1, 0xDDD33117, 0, 0x20F1D8CB},
      {1, 0x12345678, 0, 0},          {2, 0x12345678, 0, 0x025179A6}, {5, 0, 0, 0x7682B23F},
      {7, 0, 0, 0x52D853D9},          {3, 0, 0, 0},                   {4, 0, 0, 0},
      {6, 0, 0, 0},                   {8, 0, 0, 0},                   {1, 0x12345678, Id("crate"), Id("crate")},
      {0, 0, Id("nosuch"), 0},  // an archetype that is not registered
  };
  const u32 count = sizeof cases / sizeof cases[0];
  for (u32 i = 0; i < count; ++i) Record(i + 1, cases[i].kind, cases[i].subtype, cases[i].own);
  ASSERT_TRUE(disc->Publish());
  CityGridInstance grids[count] = {};
  for (u32 i = 0; i < count; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " subtype " << c.subtype);
    RomInstanceStr* entry = Ready(i + 1);
    CityGridInstance& grid = grids[i];
    ComponentContainer* made = FactoryMgr::CreateObj(entry, &grid, 2);
    if (c.expected == 0) {
      EXPECT_EQ(made, nullptr);
    } else {
      ASSERT_NE(made, nullptr);
      EXPECT_EQ(made->mpArchetype->nameId, c.expected);
      EXPECT_EQ(made->mvId, entry->mvId);
      EXPECT_EQ(made->mvExtra, 2u);
      EXPECT_EQ(made->mpCityInstance, &grid);
      EXPECT_EQ(made->mnLockCount, 1);  // the creator's
      EXPECT_TRUE(made->mvFlags & CONTAINER_FLAG_INSTANT_DELETE);
      EXPECT_EQ(made->GetRomInstance(), entry->RomInstance());
    }
    entry->Delete(0);
  }
}

int sRejectedKey = 0;
int Active(u32 key) { return key != static_cast<u32>(sRejectedKey) ? 1 : 0; }

TEST_F(FactoryTest, OnlyActiveAndReadyInstancesGetAnObject) {
  Record(1, 2, 0, 0, 13);
  Record(2, 2, 0, 0, 12);
  Record(3, 0, 0, Id("crate"));
  ASSERT_TRUE(disc->Publish());
  sRejectedKey = 13;
  FactoryMgr::RegisterActiveCB(Active);
  RomInstanceStr* rejected = Ready(1);
  RomInstanceStr* accepted = Ready(2);
  EXPECT_EQ(FactoryMgr::CreateObj(rejected, nullptr, 2), nullptr);
  EXPECT_NE(FactoryMgr::CreateObj(accepted, nullptr, 2), nullptr);
  FactoryMgr::RegisterActiveCB(nullptr);  // everything is active
  EXPECT_NE(FactoryMgr::CreateObj(rejected, nullptr, 2), nullptr);

  // An entry whose record has not arrived, and no entry at all.
  RomInstanceStr* waiting = RomInstanceStr::Create(3, 0, 0);
  EXPECT_EQ(FactoryMgr::CreateObj(waiting, nullptr, 2), nullptr);
  EXPECT_EQ(FactoryMgr::CreateObj(nullptr, nullptr, 2), nullptr);
  for (RomInstanceStr* e : {rejected, accepted, waiting}) e->Delete(0);
}

}  // namespace
