// The argument readers and result writers of the player layer's natives:
// names for those of script/nativeargs.h. (Class tables are made with
// script/nativeclass.h.)
#pragma once

#include "host/types.h"
#include "script/nativeargs.h"
#include "script/vm.h"

namespace PlayerScript {

using VM::ArgIs;
// The value of an argument the caller has tested with ArgIs.
inline float Number(int slot) { return VM::mpStack[slot].GetNumber(); }
inline u32 Word(int slot) { return VM::mpStack[slot].value; }

inline void ReturnTable(int retSlot, VM::VMObject* table) { VM::ReturnTableOrNil(retSlot, table); }
using VM::ReturnUserdata;

}  // namespace PlayerScript
