// What the sound layer's script tables share: a class table built once and
// a global table of that class, references to script objects let go only
// while the machine that made them lives, and argument checks.
#pragma once

#include "host/types.h"
#include "script/vmobject.h"

namespace Halvoran::Sound {

// *classTable, made (locked, its functions added by addFunctions) when there
// is none yet or it belonged to a machine since destroyed; null without a
// script machine or room in it.
VM::VMObject* SoundScript_ClassTable(VM::VMObject** classTable, void (*addFunctions)(VM::VMObject* table));

// The class table as above, and a new table of that class as the global
// globalId.
void SoundScript_PublishGlobal(VM::VMObject** classTable, u32 globalId, void (*addFunctions)(VM::VMObject* table));

// Unlocks *object when the machine still holds it, and forgets it.
void SoundScript_Release(VM::VMObject** object);

// True when argument `slot` of a native's nArgs is of the type.
bool SoundScript_ArgIs(int nArgs, int slot, int type);

}  // namespace Halvoran::Sound
