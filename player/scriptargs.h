// Small helpers of the player layer's script natives: argument tests, result
// writers. (Class tables are made with script/nativeclass.h.)
#pragma once

#include "host/types.h"
#include "script/vm.h"

namespace PlayerScript {

inline bool ArgIs(int nArgs, int slot, int type) { return slot < nArgs && VM::mpStack[slot].type == type; }
inline float Number(int slot) { return VM::mpStack[slot].GetNumber(); }
inline u32 Word(int slot) { return VM::mpStack[slot].value; }

void ReturnTable(int retSlot, VM::VMObject* table);
void ReturnUserdata(int retSlot, u32 word);

}  // namespace PlayerScript
