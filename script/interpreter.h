// The Talmyr interpreter: the value stack, the call stack and the calls that
// run script and native functions alike.
//
// A frame is a window into the 256-slot value stack: its slot 0 is the first
// argument. A call places the callee's frame at the caller's slot `base`, so
// the arguments the caller stored there are the callee's first slots. Calls
// nest at most 16 deep and a frame must fit inside the stack; a call that
// would break either limit is abandoned with a script error and a Nil result.
#pragma once

#include "script/vmcode.h"
#include "script/vmobject.h"

namespace VM {

constexpr int kCallStackDepth = 16;
// Slots behind the stack's 256 where a native near the top may still place the
// arguments of a call back into scripts; such a call is then refused.
constexpr int kStackSlack = 16;

struct CallStackEntry {
  FunctionData* function;
  int line;          // -1 until an OP_LINE sets it
  VMObject* object;  // the running function object
};

extern VarType maFullStack[kStackSlots + kStackSlack];
extern VarType* mpStack;  // slot 0 of the current frame
extern int mvBase;        // index of the current frame's slot 0
extern int mvStackMax;    // kStackSlots minus the base
extern CallStackEntry maCallStack[kCallStackDepth];
extern int mvCallStackPos;     // top entry, -1 when nothing runs
extern int mnSafeStackIndex;   // while a native runs: its argument count; 0 at top level

// Runs a script function's code from its start until a return, in the frame
// at mpStack. The function must be one made by VM::NewFunction (its code
// checked and decoded). retAbs is the absolute stack index of the result slot,
// or -1.
void RunCode(const FunctionData* function, int retAbs);

// Calls a function whose nArgs arguments lie in the caller's frame from slot
// base. retSlot is relative to the caller's frame, or -1 for no result.
void Call(VMObject* fn, int base, int nArgs, int retSlot);
// The same for the function held by the global nameId.
void Call(unsigned nameId, int base, int nArgs, int retSlot);

// The userdata of the running native function, 0 when no function runs.
void* GetCurrentFunctionUserdata();

// Setters of current-frame slots.
void SetNil(int slot);  // type and flags 0, the value word kept
void SetBool(int slot, int b);
void SetNumber(int slot, float f);
void SetString(int slot, VMObject* s);
// A Boolean's value; otherwise true for every type but Nil (Number 0 and an
// empty string are true).
int GetAsBool(int slot);

// Text of a value for concatenation: a String's own characters; a Number
// printed into buffer (kVar2StringBuffer bytes) as an integer when within 0.01
// of one, else with six decimals; null for any other type.
constexpr int kVar2StringBuffer = 64;
const char* Var2String(const VarType* v, char* buffer);

}  // namespace VM
