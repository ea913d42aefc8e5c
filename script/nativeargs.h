// How a native reads its arguments and writes its result.
//
// A native gets its arguments in VM::mpStack slots 0 to nArgs - 1 (slot 0 is
// the object in a method call) and its result slot (-1 when the caller keeps
// no result). Every reader takes the argument count and says what it gives for
// a missing or mistyped argument, so no native reads past its arguments or
// takes one type's word for another's. A script number becomes an integer only
// through Int or U32, which saturate (a plain cast of a float out of range is
// undefined) and give 0 for NaN.
#pragma once

#include "host/types.h"
#include "script/interpreter.h"
#include "script/vmobject.h"

namespace VM {

// ---- Tests ----

// The type of an argument; TYPE_NIL when it is missing.
inline int ArgType(int nArgs, int slot) {
  return slot >= 0 && slot < nArgs ? static_cast<int>(mpStack[slot].type) : static_cast<int>(TYPE_NIL);
}
inline bool ArgIs(int nArgs, int slot, int type) { return ArgType(nArgs, slot) == type; }
inline bool IsNumber(int nArgs, int slot) { return ArgIs(nArgs, slot, TYPE_NUMBER); }
// The argument's value, or null when it is missing.
inline const VarType* Arg(int nArgs, int slot) { return slot >= 0 && slot < nArgs ? &mpStack[slot] : nullptr; }

// ---- Values, each with the fallback for a missing or mistyped argument ----

// A number argument.
float Number(int nArgs, int slot, float fallback = 0.0f);
// A number argument truncated toward zero, saturating at the integer's range
// (NaN gives 0).
int Int(int nArgs, int slot, int fallback = 0);
u32 U32(int nArgs, int slot, u32 fallback = 0);
// An integer argument bounded to [lo, hi]: a number outside is clamped; a
// missing or mistyped argument gives the fallback as it is.
int IntIn(int nArgs, int slot, int lo, int hi, int fallback);
// A Boolean argument: false is 0, anything else true.
bool Bool(int nArgs, int slot, bool fallback = false);
// The value word of an argument of any type but nil (ids, handles, name
// CRCs, a Boolean's word); the fallback for a missing or nil argument.
u32 Word(int nArgs, int slot, u32 fallback = 0);
// A Userdata argument's word.
u32 Userdata(int nArgs, int slot, u32 fallback = 0);
// A String argument's characters (a stale string gives the fallback too).
const char* String(int nArgs, int slot, const char* fallback = nullptr);
// A live table or function, or null.
VMObject* Table(int nArgs, int slot);
VMObject* Function(int nArgs, int slot);

// ---- Results: each writes into the result slot unless it is -1 ----

void ReturnNil(int retSlot);
void ReturnNumber(int retSlot, float f);
void ReturnBool(int retSlot, int b);
void ReturnUserdata(int retSlot, u32 word);
// A table, or nil for null.
void ReturnTableOrNil(int retSlot, VMObject* table);

}  // namespace VM
