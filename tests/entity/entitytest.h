// Shared pieces of the entity tests: two component types ("counter" and
// "mover", priorities 0 and 20), a log of what components and scripts did,
// and a fixture that runs the script manager, the archetype, factory and
// container managers and the persistence stores, loads the test archetype
// file as text or through the binary writer, and places instance records
// where the stream stand-in finds them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactory.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"

class ComponentContainer;
class PersistenceMgr;
struct RomInstance;

namespace entitytest {

inline u32 Id(const char* name) { return Halvoran::Crc32(name).Value(); }

// What happened, in order: "update glow", "msg glow@box hit" (a component of
// the container with id "box"), "init glow", "reset glow", "load glow", and
// what scripts log with entitylog(...). Names are shown for the ids the tests
// use, hex otherwise.
std::vector<std::string>& Log();
std::string Name(u32 id);

// The counter's parameter block.
struct CounterParams {
  be_f32 rate;                          // "rate"
  be_u32 target;                        // "target"
  be_f32 offset[3];                     // "offset"
  be_u32 flags;                         // "visible" (1), "solid" (4), "nochildren" (8)
  be_f32 angle;                         // "angle", degrees in the data
  be_ref<ComponentListHeader> targets;  // "targets"
  be_ref<ComponentListHeader> rows;     // "rows": 8-byte rows {float, name id}
  be_u32 kinds;                         // "kinds": fire 1 | ice 2 | anything else 4
  be_f32 tint[4];                       // "tint"
  char label[16];                       // "label"
  be_u32 life;                          // "life": dead after that many "hit" messages; 0 dead at once
};
static_assert(sizeof(CounterParams) == 76);

constexpr u32 kCounterType = Halvoran::Crc32("counter").Value();
constexpr u32 kMoverType = Halvoran::Crc32("mover").Value();

class CounterComponent : public Component {
 public:
  CounterComponent(u32 name, ComponentContainer* owner, const void* params);
  u32 GetType() override { return kCounterType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Update(float dt) override;
  int Render(int mode) override;
  void Message(u32 msg) override;
  int IsDead() override;
  int IsChildrenCreatedAtStartup() override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  CounterParams mParams;
  u32 mnHits = 0;
  int mnUpdates = 0;
  int mvRender = 0;  // what Render returns
};

class MoverComponent : public Component {
 public:
  MoverComponent(u32 name, ComponentContainer* owner, const void* params);
  u32 GetType() override { return kMoverType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Update(float dt) override;
  int IsDead() override { return 0; }

  be_f32 mvSpeed;  // "speed"
};

// The archetype file of the tests (tests/data/entity/archetyp.at).
std::string ArchetypeText();

// A copy of bytes in the engine's heap (data that blocks point into must lie
// in the arena), kept for the rest of the test.
u8* ArenaCopy(const std::vector<u8>& bytes);

enum class Form { kText, kBinary };

class EntityTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The test archetypes: read as text, or read as text, written by the
  // binary writer and read back as binary by fresh managers.
  static void LoadArchetypes(Form form);
  // An instance record that the stream files hold; resident: its read has
  // completed (so has that of every record added before).
  static RomInstance* AddInstance(const std::vector<u8>& record, bool resident = true);
  // Loads Talmyr source (asserting that it compiles).
  static void LoadScript(const char* source);
  // A container of the archetype at the identity, locked once.
  static ComponentContainer* Make(const char* archetype, int instantDelete = 0, u32 id = 0, int allowPersist = 0,
                                  ComponentContainer* parent = nullptr);
  static CounterComponent* Counter(ComponentContainer* c, const char* name);

  PersistenceMgr* mpMission = nullptr;
  PersistenceMgr* mpGame = nullptr;
};

}  // namespace entitytest
