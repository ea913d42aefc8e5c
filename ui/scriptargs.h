// Argument readers of the interface's script functions: names for those of
// script/nativeargs.h (a missing or mistyped value reads as zero).
#pragma once

#include "host/types.h"
#include "script/nativeargs.h"
#include "script/vm.h"

namespace uiscript {

inline bool Is(int nArgs, int slot, int type) { return VM::ArgIs(nArgs, slot, type); }
using VM::IsNumber;
inline float Num(int nArgs, int slot) { return VM::Number(nArgs, slot); }
inline u32 Word(int nArgs, int slot) { return VM::Word(nArgs, slot); }

}  // namespace uiscript
