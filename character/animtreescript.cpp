/*
 * Reports script calls whose node can't be found, sorts the argument into name, nil or other, and
 * turns name ids into text for messages.
 */
#include "character/animtreescript.h"

#include <cstdio>

#include "core/reversecrc32mgr.h"

namespace animtreescript {

TalmyrObject* ThisObject(int typeId, const char* className, const char* function) {
  TalmyrObject* object = TalmyrObject::GetThis(typeId);
  if (object == nullptr) VM::Error("*** %s::%s - Error, could not find Talmyr Object ***\n", className, function);
  return object;
}

NameArgKind NameArg(int nArgs, u32* id) {
  if (ArgType(nArgs, 1, VM::TYPE_USERDATA)) {
    *id = VM::Userdata(nArgs, 1);
    return kArgName;
  }
  return ArgType(nArgs, 1, VM::TYPE_NIL) ? kArgNil : kArgOther;
}

const char* NameText(u32 id) {
  if (Halvoran::ReverseCrc32Mgr* names = Halvoran::ReverseCrc32MgrSingleton::Instance()) {
    return names->Get(Halvoran::Crc32::FromValue(id));
  }
  // Shared by every call, so the text must be used before the next one. The id takes 11 of the 16
  // bytes, terminator included.
  static char text[16];
  std::snprintf(text, sizeof text, "0x%08x", id);
  return text;
}

}  // namespace animtreescript
