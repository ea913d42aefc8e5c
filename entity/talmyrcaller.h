// The Talmyr caller: calls a global script function when its container
// receives a chosen message, and also when the container starts (its
// persistence load or reset) when asked to. It can pass the container's script
// table as the argument, queue the call for the script manager's next update
// instead of making it at once, and turn the function's result into one of
// two messages to its own container. It saves nothing and does not keep its
// container alive.
#pragma once

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

// The parameter block: 28 bytes. Flags are words, non-zero for true.
struct TalmyrCallerComponentParams {
  be_u32 isactive;         // call when the container starts
  be_u32 message;          // the trigger message
  be_u32 function;         // name id of the global function; 0 for none
  be_u32 truemessage;      // sent to the container when the result is true; 0 for none
  be_u32 falsemessage;     // sent when the result is false; 0 for none
  be_u32 passtable;        // pass the container's script table as the argument
  be_u32 callimmediately;  // call at once; otherwise a call that passes the table
                           // and wants no result message is queued
};
static_assert(sizeof(TalmyrCallerComponentParams) == 28);

extern const ComponentStructDescEntry aTalmyrCallerComponentStructDesc[7];

class TalmyrCallerComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("talmyrcaller").Value();
  static constexpr ComponentParamBlock kParams{sizeof(TalmyrCallerComponentParams), aTalmyrCallerComponentStructDesc};

  TalmyrCallerComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  void Init() override;
  // The trigger message calls the function.
  void Message(u32 msg) override;
  // Both make the start call (with the call-at-start flag); a load reads nothing.
  const void* PersistenceLoad(const void* p) override;
  void PersistenceReset() override;

  // Makes the call. Without result messages: at once with no argument, or
  // with the table at once (call-immediately) or queued. With result
  // messages: at once, then a true result (a Boolean true, or any value
  // that is neither Nil nor a Boolean) sends the true message and a false one
  // the false message. A function id that names no global function is not
  // called and sends nothing.
  void Trigger();

  TalmyrCallerComponentParams mParams;
};

using TalmyrCallerComponentFactory = ComponentFactoryOf<TalmyrCallerComponent>;
