#include "script/nativeclass.h"

#include "script/dscriptmgr.h"
#include "script/vm.h"

namespace NativeClass {

VM::VMObject* Table(VM::VMObject** table, void (*addFunctions)(VM::VMObject* table)) {
  if (!VM::IsCreated()) return nullptr;
  if (*table != nullptr && VM::CheckObject(*table) == nullptr) *table = nullptr;
  if (*table == nullptr) {
    VM::VMObject* made = VM::NewTable(nullptr);
    if (made == nullptr) return nullptr;
    VM::LockObject(made);
    *table = made;
    addFunctions(made);
  }
  return *table;
}

void PublishGlobal(VM::VMObject** table, u32 globalId, void (*addFunctions)(VM::VMObject* table)) {
  VM::VMObject* classes = Table(table, addFunctions);
  if (classes == nullptr) return;
  if (VM::VMObject* object = VM::NewTable(classes)) {
    VM::VarType value;
    VM::SetTable(&value, object);
    VM::SetVar(globalId, &value);
  }
}

void Release(VM::VMObject** object) {
  // A machine that has been torn down took its objects with it.
  if (*object != nullptr && VM::IsCreated() && VM::CheckObject(*object) != nullptr) VM::UnlockObject(*object);
  *object = nullptr;
}

void AddFunction(VM::VMObject* table, const Function& row) {
  DScriptMgr::AddClassFunction(table, row.name, row.global, row.argc, row.fn, nullptr);
}

}  // namespace NativeClass
