// The script class tables of the interface's element and effect kinds. Each
// kind builds its table once, on first use, and every table is released
// together when the overlay goes (or the script machine is torn down), so a
// new machine never sees a table of an old one.
#pragma once

#include "script/vmobject.h"

struct ElementClassMethod {
  const char* name;
  const char* global;  // null: the class name, "_" and the name
  int argc;
  VM::NativeFunction fn;
};

enum class ElementBaseMethods { NONE, BEFORE, AFTER };

// The table in *slot, built when the slot is empty: a new locked table with
// the shared element methods under className (before or after the kind's
// own, or none) and the kind's methods. Null when the machine has no room.
// baseOnly (baseCount names): only these shared methods, in that order.
VM::VMObject* ElementClass_Get(VM::VMObject** slot, const char* className, ElementBaseMethods base,
                               const ElementClassMethod* methods, int count, const char* const* baseOnly = nullptr,
                               int baseCount = 0);

template <int N>
VM::VMObject* ElementClass_Get(VM::VMObject** slot, const char* className, ElementBaseMethods base,
                               const ElementClassMethod (&methods)[N]) {
  return ElementClass_Get(slot, className, base, methods, N);
}

// Unlocks every table built so far and empties its slot.
void ElementClass_ReleaseAll();
