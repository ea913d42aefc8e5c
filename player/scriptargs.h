// Small helpers of the player layer's script natives: argument tests, result
// writers and the making of a locked class table.
#pragma once

#include <cstddef>

#include "host/types.h"
#include "script/vm.h"

namespace PlayerScript {

inline bool ArgIs(int nArgs, int slot, int type) { return slot < nArgs && VM::mpStack[slot].type == type; }
inline float Number(int slot) { return VM::mpStack[slot].GetNumber(); }
inline u32 Word(int slot) { return VM::mpStack[slot].value; }

void ReturnTable(int retSlot, VM::VMObject* table);
void ReturnUserdata(int retSlot, u32 word);
// The class table in *table, made (locked) with addFunctions on first use;
// null without a machine. A table of a machine since torn down is forgotten.
VM::VMObject* ClassTable(VM::VMObject** table, void (*addFunctions)(VM::VMObject* table));
// Unlocks and forgets a class table.
void ReleaseClassTable(VM::VMObject** table);

// One function of a class table: its script name, its global name, its
// argument count (the object included, -1 for any) and the native.
struct ClassFunction {
  const char* name;
  const char* global;
  int argc;
  VM::NativeFunction fn;
};
void AddClassFunction(VM::VMObject* table, const ClassFunction& row);
template <size_t N>
void AddClassFunctions(VM::VMObject* table, const ClassFunction (&rows)[N]) {
  for (const ClassFunction& r : rows) AddClassFunction(table, r);
}

}  // namespace PlayerScript
