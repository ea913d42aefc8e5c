// The message interpreter: forwards one message to its own container as
// another, only while it is switched on. Its on state is switched by two
// messages, starts from a parameter on a reset and is kept in its
// container's persistence record (4 bytes). It does not keep its container
// alive.
#pragma once

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

// The parameter block: 20 bytes.
struct MessageInterpreterComponentParams {
  be_u32 isactive;       // on after a reset
  be_u32 startmessage;   // switches it on
  be_u32 stopmessage;    // switches it off
  be_u32 inputmessage;   // the message it forwards while on
  be_u32 outputmessage;  // what its container then receives
};
static_assert(sizeof(MessageInterpreterComponentParams) == 20);

extern const ComponentStructDescEntry aMessageInterpreterComponentStructDesc[5];

class MessageInterpreterComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("messageinterpreter").Value();
  static constexpr ComponentParamBlock kParams{sizeof(MessageInterpreterComponentParams), aMessageInterpreterComponentStructDesc};

  MessageInterpreterComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Off until its container's persistence load or reset.
  void Init() override;
  // The switching messages first, so that a switching message that is also
  // the input message acts on the state it sets.
  void Message(u32 msg) override;
  u32 PersistenceSize() override { return 4; }
  const void* PersistenceLoad(const void* p) override;
  void* PersistenceSave(void* p) override;
  void PersistenceReset() override;

  MessageInterpreterComponentParams mParams;
  int mnEnabled = 0;
};

using MessageInterpreterComponentFactory = ComponentFactoryOf<MessageInterpreterComponent>;
