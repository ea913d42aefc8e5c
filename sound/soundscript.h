// What the sound layer's script natives share: argument checks. (Class
// tables are made with script/nativeclass.h.)
#pragma once

#include "host/types.h"
#include "script/vmobject.h"

namespace Halvoran::Sound {

// True when argument `slot` of a native's nArgs is of the type.
bool SoundScript_ArgIs(int nArgs, int slot, int type);

}  // namespace Halvoran::Sound
