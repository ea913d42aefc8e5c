#include "script/stringloadedcb.h"

#include "core/db.h"
#include "script/vm.h"

namespace {

VM::VMObject* sStringLoadedFn = nullptr;

void CallStringLoadedFn() {
  // The function may have gone with the machine: only a live one is called.
  VM::VMObject* fn = VM::IsCreated() ? VM::CheckObject(sStringLoadedFn) : nullptr;
  if (fn == nullptr) return;
  VM::SetUserdata(&VM::mpStack[0], 0);
  VM::Call(fn, 0, 1, 0);
}

}  // namespace

void DB_SetStringLoadedCB(VM::VMObject* fn) {
  if (DB_pDB == nullptr) return;
  if (fn != nullptr) VM::LockObject(fn);
  if (VM::IsCreated()) {
    if (VM::VMObject* old = VM::CheckObject(sStringLoadedFn)) VM::UnlockObject(old);
  }
  sStringLoadedFn = fn;
  DB_SetStringsLoadedHook(fn != nullptr ? CallStringLoadedFn : nullptr);
}
