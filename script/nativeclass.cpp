/*
 * Class tables are created on first demand and cached in a pointer that the caller keeps. Both
 * Table forms go through MakeTable, and PublishGlobal builds an object of the class on top of the
 * result. The cached pointer can outlive the script machine, so it is tested with CheckObject
 * before it is reused or unlocked.
 */
#include "script/nativeclass.h"

#include "script/dscriptmgr.h"
#include "script/vm.h"

namespace NativeClass {

namespace {

// Makes the class table once with add(table).
template <typename Add>
VM::VMObject* MakeTable(VM::VMObject** table, const Add& add) {
  if (!VM::IsCreated()) return nullptr;
  if (*table != nullptr && VM::CheckObject(*table) == nullptr) *table = nullptr;
  if (*table == nullptr) {
    VM::VMObject* made = VM::NewTable(nullptr);
    if (made == nullptr) return nullptr;
    // The table is locked and stored before add runs, so the collector already has to keep it
    // while its functions are being added.
    VM::LockObject(made);
    *table = made;
    add(made);
  }
  return *table;
}

void PublishObject(VM::VMObject* classes, u32 globalId) {
  if (classes == nullptr) return;
  // Each call makes a new object even when the class table is reused. The lock covers the class
  // table, not this object, which is reached through the global set below.
  if (VM::VMObject* object = VM::NewTable(classes)) {
    VM::VarType value;
    VM::SetTable(&value, object);
    VM::SetVar(globalId, &value);
  }
}

}  // namespace

VM::VMObject* Table(VM::VMObject** table, void (*addFunctions)(VM::VMObject* table)) {
  return MakeTable(table, addFunctions);
}

VM::VMObject* Table(VM::VMObject** table, void (*addFunctions)(VM::VMObject* table, void* userdata), void* userdata) {
  // userdata is used only when the table is made; a later call that finds the table alive ignores
  // the userdata it was given.
  return MakeTable(table, [&](VM::VMObject* made) { addFunctions(made, userdata); });
}

void PublishGlobal(VM::VMObject** table, u32 globalId, void (*addFunctions)(VM::VMObject* table)) {
  PublishObject(Table(table, addFunctions), globalId);
}

void PublishGlobal(VM::VMObject** table, u32 globalId, void (*addFunctions)(VM::VMObject* table, void* userdata),
                   void* userdata) {
  PublishObject(Table(table, addFunctions, userdata), globalId);
}

void Release(VM::VMObject** object) {
  // A machine that has been torn down took its objects with it.
  if (*object != nullptr && VM::IsCreated() && VM::CheckObject(*object) != nullptr) VM::UnlockObject(*object);
  *object = nullptr;
}

void AddFunction(VM::VMObject* table, const Function& row, void* userdata) {
  DScriptMgr::AddClassFunction(table, row.name, row.global, row.argc, row.fn, userdata);
}

}  // namespace NativeClass
