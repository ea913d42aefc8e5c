/*
 * Turns one trigger message into the next entry of a message list, going back to the start after
 * the last. Message advances mnIndex and sends; the persistence methods only move the index to or
 * from the record, or set it back to -1. They send nothing, so after a load the container hears of
 * a state only at the next trigger.
 */
#include "entity/statecontrol.h"

#include <cstddef>
#include <cstring>

#include "entity/archetypes.h"
#include "entity/componentcontainer.h"

static_assert(StateCtrlComponent::kType == 0x1D2C1467u);

const ComponentStructDescEntry aStateCtrlComponentStructDesc[2] = {
    ComponentField("switchmessage", FieldWord, offsetof(StateCtrlComponentParams, switchmessage)),
    ComponentField("statelist", FieldList, offsetof(StateCtrlComponentParams, statelist)),
};

// The field names of the data and their name ids.
static_assert(Halvoran::Crc32("switchmessage").Value() == 0xC1925A82u &&
              Halvoran::Crc32("statelist").Value() == 0x8E11A36Bu);

namespace {

// The persistence record.
struct StateCtrlRecord {
  be_s32 index;
};
static_assert(sizeof(StateCtrlRecord) == 4);

}  // namespace

StateCtrlComponent::StateCtrlComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void StateCtrlComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void StateCtrlComponent::Message(u32 msg) {
  if (msg != mParams.switchmessage) return;
  const ComponentListHeader* states = mParams.statelist.get();
  const u32 count = states != nullptr ? static_cast<u32>(states->count) : 0u;
  if (count == 0) return;  // nothing to step through (and no division by zero)
  // With 3 states, index 2 gives 3 % 3 = 0, and a loaded index of 7 gives 8 % 3 = 2.
  const u32 index = (static_cast<u32>(mnIndex) + 1u) % count;
  // Stored before the send, so a trigger that arrives during it steps on from the new state and
  // not from the old one.
  mnIndex = static_cast<int>(index);
  GetOwner()->SendMsg(states->Word(index), 0);
}

const void* StateCtrlComponent::PersistenceLoad(const void* p) {
  StateCtrlRecord record;
  std::memcpy(&record, p, sizeof record);
  mnIndex = record.index;
  return static_cast<const u8*>(p) + sizeof record;
}

void* StateCtrlComponent::PersistenceSave(void* p) {
  StateCtrlRecord record;
  record.index = mnIndex;
  std::memcpy(p, &record, sizeof record);
  return static_cast<u8*>(p) + sizeof record;
}

void StateCtrlComponent::PersistenceReset() { mnIndex = -1; }

// ---- StateCtrlComponentFactory ----

template class ComponentFactoryOf<StateCtrlComponent>;
