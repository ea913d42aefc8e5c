// Calls from the missions into their scripts: a mission's descriptor names
// its script functions by name id, and each may be missing.
#pragma once

#include "host/types.h"
#include "script/vm.h"

namespace MissionCalls {

// The function a global holds, or null.
VM::VMObject* Function(u32 nameId);
// Calls the global function nameId (nothing when it is none) with no
// arguments, or with the table as its one argument; the result goes to *out
// when out is given (Nil when nothing was called).
void Call(u32 nameId, VM::VarType* out = nullptr);
void CallWithTable(u32 nameId, VM::VMObject* table);
// Calls a held function object with no arguments.
void CallObject(VM::VMObject* fn);
// Queues the call of nameId with the table as its one argument.
void DelayedCallWithTable(u32 nameId, VM::VMObject* table);
// A held function object: locked on taking, unlocked on letting go.
void Hold(VM::VMObject** slot, VM::VMObject* fn);
void Release(VM::VMObject** slot);

}  // namespace MissionCalls
