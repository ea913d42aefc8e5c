// A component that puts one tree of the tree manager on its object: the
// tree's particle set is the one its world instance record carries (entry
// type 12). Switched on, the tree joins the manager at the object's world
// matrix as it then is; each update culls it against the screen; switched
// off, it leaves the manager. The manager queues and draws the trees.
#pragma once

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

class TreeBase;
struct RomInstance;
struct RomTreeParticles;

// The parameter block: 12 bytes, 3 fields.
struct TreeParams {
  be_u32 isActive;
  be_u32 createMsg;
  be_u32 destroyMsg;
};
static_assert(sizeof(TreeParams) == 12);

extern const ComponentStructDescEntry aTreeComponentStructDesc[3];

// The record's tree particle set, or null without one or when the entry is
// too short for the particles its count claims (reported, with what).
const RomTreeParticles* RomInstance_TreeParticles(const RomInstance* record, const char* what);

class TreeComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("tree").Value();
  static constexpr ComponentParamBlock kParams{sizeof(TreeParams), aTreeComponentStructDesc};

  TreeComponent(u32 name, ComponentContainer* owner, const void* params);
  ~TreeComponent() override;

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Update(float dt) override;
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  void TurnOn();
  void TurnOff();

  TreeParams mParams;
  TreeBase* mpTree = nullptr;
  void* mpTexture = nullptr;  // the tree set's texture entry, one reference held while the tree stands
};

using TreeComponentFactory = ComponentFactoryOf<TreeComponent>;
