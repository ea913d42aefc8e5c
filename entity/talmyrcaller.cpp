/*
 * Calls a script function when a message arrives or when the container's state is loaded or reset,
 * and can answer with a message chosen by the function's result. Message, PersistenceLoad and
 * PersistenceReset only decide whether to call. Trigger does the work: it looks up the function,
 * checks the stack, places the optional table argument, then calls at once or hands the call to
 * DScriptMgr.
 */
#include "entity/talmyrcaller.h"

#include <cstddef>

#include "core/reversecrc32mgr.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"

static_assert(TalmyrCallerComponent::kType == 0xDF522AACu);

const ComponentStructDescEntry aTalmyrCallerComponentStructDesc[7] = {
    ComponentField("isactive", FieldWord, offsetof(TalmyrCallerComponentParams, isactive)),
    ComponentField("message", FieldWord, offsetof(TalmyrCallerComponentParams, message)),
    ComponentField("function", FieldWord, offsetof(TalmyrCallerComponentParams, function)),
    ComponentField("truemessage", FieldWord, offsetof(TalmyrCallerComponentParams, truemessage)),
    ComponentField("falsemessage", FieldWord, offsetof(TalmyrCallerComponentParams, falsemessage)),
    ComponentField("passtable", FieldWord, offsetof(TalmyrCallerComponentParams, passtable)),
    ComponentField("callimmediately", FieldWord, offsetof(TalmyrCallerComponentParams, callimmediately)),
};

// The field names of the data and their name ids.
static_assert(Halvoran::Crc32("isactive").Value() == 0x8DDAF3EEu);

namespace {

const char* FunctionName(u32 nameId) {
  Halvoran::ReverseCrc32Mgr* names = Halvoran::ReverseCrc32MgrSingleton::Instance();
  return names ? names->Get(Halvoran::Crc32::FromValue(nameId)) : "?";
}

}  // namespace

TalmyrCallerComponent::TalmyrCallerComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  kParams.Copy(&mParams, params);
}

void TalmyrCallerComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void TalmyrCallerComponent::Init() {}

void TalmyrCallerComponent::Message(u32 msg) {
  if (mParams.function != 0u && msg == mParams.message) Trigger();
}

const void* TalmyrCallerComponent::PersistenceLoad(const void* p) {
  if (mParams.isactive != 0u && mParams.function != 0u) Trigger();
  // No bytes of the record are read, so p goes back unmoved. The active flag is a parameter and
  // not saved state, so the function runs again on each load.
  return p;
}

void TalmyrCallerComponent::PersistenceReset() {
  if (mParams.isactive != 0u && mParams.function != 0u) Trigger();
}

void TalmyrCallerComponent::Trigger() {
  const u32 functionId = mParams.function;
  if (functionId == 0u || !VM::IsCreated()) return;
  VM::VMObject* fn = VM::GetFunction(VM::GetVar(functionId));
  if (fn == nullptr) {
    VM::Error("*** TalmyrCallerComponent::Trigger - Error, function '%s' could not be found or isn't a valid "
              "function ***\n",
              FunctionName(functionId));
    return;
  }
  // The call may release the container or send messages that do: it is
  // deleted by the manager's next update, not under this call.
  ComponentContainer::DispatchScope dispatch;
  ComponentContainer* owner = GetOwner();

  // The argument and the result use the first slot that is free for a call
  // from native code.
  const int base = VM::mnSafeStackIndex;
  // The slot's absolute index is mvBase + base, so the highest one that passes is kStackSlots - 1.
  if (base < 0 || VM::mvBase + base + 1 > VM::kStackSlots) {
    VM::Error("*** TalmyrCallerComponent::Trigger - Error, no stack left to call '%s' ***\n",
              FunctionName(functionId));
    return;
  }
  const bool passTable = mParams.passtable != 0u;
  int nArgs = 0;
  if (passTable) {
    VM::VMObject* table = owner->GetTalmyrTable();
    if (table == nullptr) {
      VM::Error("*** TalmyrCallerComponent::Trigger - Error, no script table for container 0x%08x ***\n",
                owner->mvId);
      return;
    }
    // Has to be in the slot before the call is made; nArgs then tells the call that there is one
    // argument, and stays 0 without a table.
    VM::SetTable(&VM::mpStack[base], table);
    nArgs = 1;
  }

  const u32 trueMessage = mParams.truemessage;
  const u32 falseMessage = mParams.falsemessage;
  if (trueMessage == 0u && falseMessage == 0u) {
    // Only this case is put off: no message depends on the result, a table is passed and
    // callimmediately is 0. Without passtable the call is made at once, whatever callimmediately
    // says.
    if (passTable && mParams.callimmediately == 0u) {
      DScriptMgr::DelayedCall(fn, nArgs, base);
    } else {
      VM::Call(fn, base, nArgs, base);
    }
    return;
  }
  VM::Call(fn, base, nArgs, base);
  // Read straight after the call and before any send, because a handler may run scripts that reuse
  // the slot.
  if (VM::GetAsBool(base) != 0) {
    // An id of 0 means no message: with only falsemessage set, a true result sends nothing.
    if (trueMessage != 0u) owner->SendMsg(trueMessage, 0);
  } else if (falseMessage != 0u) {
    owner->SendMsg(falseMessage, 0);
  }
}

// ---- TalmyrCallerComponentFactory ----

template class ComponentFactoryOf<TalmyrCallerComponent>;
