#include "sound/soundscript.h"

#include "script/vm.h"

namespace Halvoran::Sound {

VM::VMObject* SoundScript_ClassTable(VM::VMObject** classTable, void (*addFunctions)(VM::VMObject* table)) {
  if (!VM::IsCreated()) return nullptr;
  if (*classTable != nullptr && VM::CheckObject(*classTable) == nullptr) *classTable = nullptr;
  if (*classTable == nullptr) {
    VM::VMObject* table = VM::NewTable(nullptr);
    if (table == nullptr) return nullptr;
    VM::LockObject(table);
    *classTable = table;
    addFunctions(table);
  }
  return *classTable;
}

void SoundScript_PublishGlobal(VM::VMObject** classTable, u32 globalId, void (*addFunctions)(VM::VMObject* table)) {
  VM::VMObject* classes = SoundScript_ClassTable(classTable, addFunctions);
  if (classes == nullptr) return;
  if (VM::VMObject* object = VM::NewTable(classes)) {
    VM::VarType value;
    VM::SetTable(&value, object);
    VM::SetVar(globalId, &value);
  }
}

void SoundScript_Release(VM::VMObject** object) {
  // A machine that has been torn down took its objects with it.
  if (*object != nullptr && VM::IsCreated() && VM::CheckObject(*object) != nullptr) VM::UnlockObject(*object);
  *object = nullptr;
}

bool SoundScript_ArgIs(int nArgs, int slot, int type) { return slot < nArgs && VM::mpStack[slot].type == type; }

}  // namespace Halvoran::Sound
