// What the sound layer's script natives share: argument checks. (Class
// tables are made with script/nativeclass.h.)
#pragma once

#include "host/types.h"
#include "script/nativeargs.h"

namespace Halvoran::Sound {

// True when argument `slot` of a native's nArgs is of the type (VM::ArgIs).
inline bool SoundScript_ArgIs(int nArgs, int slot, int type) { return VM::ArgIs(nArgs, slot, type); }

}  // namespace Halvoran::Sound
