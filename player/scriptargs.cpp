/*
 * Writes a native's table or userdata result into its script stack slot; slot -1 writes nothing,
 * and a null table becomes nil.
 */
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

}  // namespace PlayerScript
