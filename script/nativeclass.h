// The script table of a native class: one per script machine, made (and
// locked, so that the collector keeps it) the first time it is asked for,
// with its functions added then, and let go only while the machine that made
// it still lives. A table of a machine since torn down is forgotten and made
// again in the new machine.
#pragma once

#include <cstddef>

#include "host/types.h"
#include "script/vmobject.h"

namespace NativeClass {

// *table, made with addFunctions when there is none yet or it belonged to a
// machine since destroyed; null without a script machine or room in it.
VM::VMObject* Table(VM::VMObject** table, void (*addFunctions)(VM::VMObject* table));
// The same for a class whose functions carry an object of their own (what
// VM::GetCurrentFunctionUserdata gives them): addFunctions gets it to add.
VM::VMObject* Table(VM::VMObject** table, void (*addFunctions)(VM::VMObject* table, void* userdata), void* userdata);

// The class table as above, and a new table of that class as the global
// `globalId` (a manager's one script object).
void PublishGlobal(VM::VMObject** table, u32 globalId, void (*addFunctions)(VM::VMObject* table));
void PublishGlobal(VM::VMObject** table, u32 globalId, void (*addFunctions)(VM::VMObject* table, void* userdata),
                   void* userdata);

// Unlocks *object when the machine still holds it, and forgets it.
void Release(VM::VMObject** object);

// One function of a class table: its script name, its global name (the
// function object's own name, which is not a global: "player_lockmovement"),
// its argument count (the object included, -1 for any) and the native.
struct Function {
  const char* name;
  const char* global;
  int argc;
  VM::NativeFunction fn;
};
// userdata is what the native gets from VM::GetCurrentFunctionUserdata.
void AddFunction(VM::VMObject* table, const Function& row, void* userdata = nullptr);
template <size_t N>
void AddFunctions(VM::VMObject* table, const Function (&rows)[N], void* userdata = nullptr) {
  for (const Function& row : rows) AddFunction(table, row, userdata);
}

}  // namespace NativeClass
