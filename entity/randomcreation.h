// Random creation: in its first update, picks a number of its container's
// children at random, once, and sends each a message, recursively; what the
// message does is up to the children. Whether the pick is still to come is
// kept in its container's persistence record (4 bytes), so a persistent
// container keeps its choice across saves and a reset picks again. It does
// not keep its container alive.
#pragma once

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

// The parameter block: 8 bytes.
struct RandomCreationComponentParams {
  be_u32 createnum;      // how many children to pick
  be_u32 createmessage;  // sent to each picked child
};
static_assert(sizeof(RandomCreationComponentParams) == 8);

extern const ComponentStructDescEntry aRandomCreationComponentStructDesc[2];

class RandomCreationComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("randomcreation").Value();
  static constexpr ComponentParamBlock kParams{sizeof(RandomCreationComponentParams), aRandomCreationComponentStructDesc};

  RandomCreationComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  void Message(u32 msg) override;
  // When pending: no longer pending; then up to the pick count times a child
  // not picked yet, drawn at random, gets the message recursively. Fewer
  // children than the count: every child once, in random order. Does not
  // refresh the container's matrix (no base update).
  void Update(float dt) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  int mnPending = 1;
  RandomCreationComponentParams mParams;
};

using RandomCreationComponentFactory = ComponentFactoryOf<RandomCreationComponent>;
