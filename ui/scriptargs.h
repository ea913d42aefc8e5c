// Argument readers of the interface's script functions: whether an argument
// slot is there and of a type, and its value (zero when it is missing).
#pragma once

#include "host/types.h"
#include "script/vm.h"

namespace uiscript {

inline bool Is(int nArgs, int slot, int type) { return slot < nArgs && VM::mpStack[slot].type == type; }
inline bool IsNumber(int nArgs, int slot) { return slot < nArgs && VM::mpStack[slot].type == VM::TYPE_NUMBER; }
inline float Num(int nArgs, int slot) { return slot < nArgs ? VM::mpStack[slot].GetNumber() : 0.0f; }
inline u32 Word(int nArgs, int slot) { return slot < nArgs ? VM::mpStack[slot].value : 0; }

}  // namespace uiscript
