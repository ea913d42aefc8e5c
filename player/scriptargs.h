// The argument readers and result writers of the player layer's natives:
// names for those of script/nativeargs.h. (Class tables are made with
// script/nativeclass.h.)
#pragma once

#include "host/types.h"
#include "script/nativeargs.h"

namespace PlayerScript {

using VM::ArgIs;

inline void ReturnTable(int retSlot, VM::VMObject* table) { VM::ReturnTableOrNil(retSlot, table); }
using VM::ReturnUserdata;

}  // namespace PlayerScript
