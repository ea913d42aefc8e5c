/*
 * Checks a script argument's type; a slot past nArgs fails unread.
 */
#include "sound/soundscript.h"

#include "script/vm.h"

namespace Halvoran::Sound {

bool SoundScript_ArgIs(int nArgs, int slot, int type) { return slot < nArgs && VM::mpStack[slot].type == type; }

}  // namespace Halvoran::Sound
