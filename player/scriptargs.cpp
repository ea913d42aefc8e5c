#include "player/scriptargs.h"

#include "script/dscriptmgr.h"

namespace PlayerScript {

void ReturnTable(int retSlot, VM::VMObject* table) {
  if (retSlot == -1) return;
  if (table != nullptr) {
    VM::SetTable(&VM::maFullStack[retSlot], table);
  } else {
    VM::SetNil(&VM::maFullStack[retSlot]);
  }
}

void ReturnUserdata(int retSlot, u32 word) {
  if (retSlot != -1) VM::SetUserdata(&VM::maFullStack[retSlot], word);
}

VM::VMObject* ClassTable(VM::VMObject** table, void (*addFunctions)(VM::VMObject* table)) {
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

void ReleaseClassTable(VM::VMObject** table) {
  if (*table != nullptr && VM::IsCreated() && VM::CheckObject(*table) != nullptr) VM::UnlockObject(*table);
  *table = nullptr;
}

void AddClassFunction(VM::VMObject* table, const ClassFunction& row) {
  DScriptMgr::AddClassFunction(table, row.name, row.global, row.argc, row.fn, nullptr);
}

}  // namespace PlayerScript
