// What the script functions of the blend-tree nodes share: finding the node
// of a method call, checking an argument's type, naming an id in a message,
// and releasing a class table.
#pragma once

#include "host/types.h"
#include "script/nativeargs.h"
#include "script/talmyrobject.h"
#include "script/vm.h"

namespace animtreescript {

// The node of the running method, or null after reporting
// "*** <className>::<function> - Error, could not find Talmyr Object ***".
TalmyrObject* ThisObject(int typeId, const char* className, const char* function);
template <class Node>
Node* This(int typeId, const char* className, const char* function) {
  return static_cast<Node*>(ThisObject(typeId, className, function));
}

// Whether argument i (after the object) is there with that type.
inline bool ArgType(int nArgs, int i, int type) { return VM::ArgIs(nArgs, i, type); }

// What the argument after the object is when it should be a name or nil.
enum NameArgKind { kArgName, kArgNil, kArgOther };
NameArgKind NameArg(int nArgs, u32* id);

// A name id as text for a message.
const char* NameText(u32 id);

}  // namespace animtreescript
