// The state control: steps through a list of messages, one per trigger, and
// sends each to its own container. Its place in the list is kept in its
// container's persistence record (4 bytes); a reset puts it before the first
// message again. It does not keep its container alive.
#pragma once

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

// The parameter block: 8 bytes.
struct StateCtrlComponentParams {
  be_u32 switchmessage;                   // the trigger: moves on to the next state
  be_ref<ComponentListHeader> statelist;  // the state messages
};
static_assert(sizeof(StateCtrlComponentParams) == 8);

extern const ComponentStructDescEntry aStateCtrlComponentStructDesc[2];

class StateCtrlComponent : public Component {
 public:
  // The type's name is "statecontrol".
  static constexpr u32 kType = Halvoran::Crc32("statecontrol").Value();
  static constexpr ComponentParamBlock kParams{sizeof(StateCtrlComponentParams), aStateCtrlComponentStructDesc};

  StateCtrlComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // The trigger: index = (index + 1) modulo the list's count, counted
  // unsigned so that -1 becomes 0 (and a saved index out of range comes back
  // into it); the state's message goes to its container. An empty list sends
  // nothing and leaves the index alone.
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  int mnIndex = -1;  // the state last sent; -1 before the first
  StateCtrlComponentParams mParams;
};

using StateCtrlComponentFactory = ComponentFactoryOf<StateCtrlComponent>;
