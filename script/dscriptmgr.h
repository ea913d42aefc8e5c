// The script manager: the front door of the script runtime. For now it holds
// the registration of native functions and the result-slot helpers that every
// native function uses.
//
// The native calling convention: a native takes (int nArgs, int retSlot). Its
// arguments are VM::mpStack slots 0 to nArgs - 1 (in a method call slot 0 is
// the object's table). retSlot is an absolute index into VM::maFullStack, or
// -1 when the caller wants no result; a native that returns something writes
// the whole value there, one that returns nothing leaves the slot alone. A
// native checks its own argument types, reports misuse through VM::Error and
// then returns without a result. To call back into scripts it puts the
// arguments in its own frame from slot VM::mnSafeStackIndex upward.
#pragma once

#include "script/vm.h"

class DScriptMgr {
 public:
  // A global native function: the global named `name` (its folded CRC-32)
  // becomes a new native function object, replacing what it held. argc is
  // the expected argument count, -1 for any; it is recorded, never checked.
  static void AddFunction(const char* name, int argc, VM::NativeFunction fn, void* userdata);

  // A function of a native class: stored in the class table under the name
  // id of `name`; the function object's own name id is that of the
  // qualified name ("player_lockmovement"), which is not a global. argc counts
  // the object too.
  static void AddClassFunction(VM::VMObject* table, const char* name, const char* qualifiedName, int argc,
                               VM::NativeFunction fn, void* userdata);
};

namespace VM {

// Result helpers for natives: write Nil or a Number into the result slot
// unless it is -1.
void ReturnNil(int retSlot);
void ReturnNumber(int retSlot, float f);
void ReturnBool(int retSlot, int b);

}  // namespace VM
