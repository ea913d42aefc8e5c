/*
 * Watches the messages its container receives, keeps one on/off flag from them and answers the
 * input message by sending the output message back to the same container. Parameters arrive
 * through the constructor or LoadParams; Message reads them on each call. PersistenceLoad and
 * PersistenceReset overwrite the flag that Init clears, so they have to run after Init to have an
 * effect.
 */
#include "entity/messageinterpreter.h"

#include <cstddef>
#include <cstring>

#include "entity/archetypes.h"
#include "entity/componentcontainer.h"

static_assert(MessageInterpreterComponent::kType == 0x1CA9FA50u);

// offsetof keeps each name tied to its member when the struct is reordered, but a new field needs
// its own entry and a larger count here and in the header.
const ComponentStructDescEntry aMessageInterpreterComponentStructDesc[5] = {
    ComponentField("isactive", FieldWord, offsetof(MessageInterpreterComponentParams, isactive)),
    ComponentField("startmessage", FieldWord, offsetof(MessageInterpreterComponentParams, startmessage)),
    ComponentField("stopmessage", FieldWord, offsetof(MessageInterpreterComponentParams, stopmessage)),
    ComponentField("inputmessage", FieldWord, offsetof(MessageInterpreterComponentParams, inputmessage)),
    ComponentField("outputmessage", FieldWord, offsetof(MessageInterpreterComponentParams, outputmessage)),
};

// The field names of the data and their name ids.
static_assert(Halvoran::Crc32("isactive").Value() == 0x8DDAF3EEu &&
              Halvoran::Crc32("startmessage").Value() == 0x8541406Cu &&
              Halvoran::Crc32("stopmessage").Value() == 0xF7BE9018u &&
              Halvoran::Crc32("inputmessage").Value() == 0x833A5EA1u &&
              Halvoran::Crc32("outputmessage").Value() == 0x9B53ED15u);

namespace {

// The persistence record.
struct MessageInterpreterRecord {
  be_s32 enabled;
};
static_assert(sizeof(MessageInterpreterRecord) == 4);

}  // namespace

MessageInterpreterComponent::MessageInterpreterComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void MessageInterpreterComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void MessageInterpreterComponent::Init() { mnEnabled = 0; }

void MessageInterpreterComponent::Message(u32 msg) {
  // When startmessage and stopmessage hold the same id, this branch wins and that message can only
  // switch on.
  if (msg == mParams.startmessage) {
    mnEnabled = 1;
  } else if (msg == mParams.stopmessage) {
    mnEnabled = 0;
  }
  // With stopmessage equal to inputmessage, that message has just cleared the flag and is not
  // forwarded; with startmessage equal to inputmessage it is forwarded even if the flag was 0
  // before.
  if (mnEnabled != 0 && msg == mParams.inputmessage) GetOwner()->SendMsg(mParams.outputmessage, 0);
}

const void* MessageInterpreterComponent::PersistenceLoad(const void* p) {
  MessageInterpreterRecord record;
  std::memcpy(&record, p, sizeof record);
  mnEnabled = record.enabled;
  // The step has to match the 4 bytes that PersistenceSize reports and PersistenceSave writes.
  return static_cast<const u8*>(p) + sizeof record;
}

void* MessageInterpreterComponent::PersistenceSave(void* p) {
  MessageInterpreterRecord record;
  record.enabled = mnEnabled;
  std::memcpy(p, &record, sizeof record);
  return static_cast<u8*>(p) + sizeof record;
}

void MessageInterpreterComponent::PersistenceReset() { mnEnabled = mParams.isactive != 0u ? 1 : 0; }

// ---- MessageInterpreterComponentFactory ----

template class ComponentFactoryOf<MessageInterpreterComponent>;
