// The component types of the entity tests and fuzz targets: "counter" (every
// field kind, a persistent hit count, messages that exercise cycles and
// releases) and "mover" (priority 20, never dead), with a log of what they did.
#pragma once

#include <string>
#include <vector>

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactory.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "tests/core/nameid.h"

class ComponentContainer;

namespace entitytest {

using testnames::Id;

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

// The counter's schema (registered by its factory).
extern const ComponentStructDescEntry aCounterComponentStructDesc[];
extern const int kCounterSchemaEntries;

}  // namespace entitytest
