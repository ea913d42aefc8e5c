#include "script/dscriptmgr.h"

#include "core/crc32.h"
#include "core/reversecrc32mgr.h"

namespace {

void RememberName(const char* name) {
  if (Halvoran::ReverseCrc32Mgr* names = Halvoran::ReverseCrc32MgrSingleton::Instance()) names->Add(name);
}

}  // namespace

void DScriptMgr::AddFunction(const char* name, int argc, VM::NativeFunction fn, void* userdata) {
  const u32 id = Halvoran::Crc32(name).Value();
  RememberName(name);
  VM::VMObject* function = VM::NewFunction(id, argc, fn, userdata);
  if (function == nullptr) return;  // reported by the VM
  VM::SetVarFunction(id, function);
}

void DScriptMgr::AddClassFunction(VM::VMObject* table, const char* name, const char* qualifiedName, int argc,
                                  VM::NativeFunction fn, void* userdata) {
  RememberName(name);
  RememberName(qualifiedName);
  VM::VMObject* function = VM::NewFunction(Halvoran::Crc32(qualifiedName).Value(), argc, fn, userdata);
  if (function == nullptr) return;
  VM::VarType value;
  VM::SetFunction(&value, function);
  VM::SetTableVar(table, Halvoran::Crc32(name).Value(), &value);
}

namespace VM {

void ReturnNil(int retSlot) {
  if (retSlot != -1) SetNil(&maFullStack[retSlot]);
}

void ReturnNumber(int retSlot, float f) {
  if (retSlot != -1) SetNumber(&maFullStack[retSlot], f);
}

void ReturnBool(int retSlot, int b) {
  if (retSlot != -1) SetBool(&maFullStack[retSlot], b);
}

}  // namespace VM
