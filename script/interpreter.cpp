#include "script/interpreter.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "script/vm.h"

namespace VM {

VarType maFullStack[kStackSlots + kStackSlack];
VarType* mpStack = maFullStack;
int mvBase = 0;
int mvStackMax = kStackSlots;
CallStackEntry maCallStack[kCallStackDepth];
int mvCallStackPos = -1;
int mnSafeStackIndex = 0;

namespace {

inline float Num(const VarType& v) { return std::bit_cast<float>(v.value); }

inline void PutNil(VarType& d) { d = VarType{}; }
inline void PutNumber(VarType& d, float f) { d = VarType{TYPE_NUMBER, 0, std::bit_cast<u32>(f)}; }
inline void PutBool(VarType& d, bool b) { d = VarType{TYPE_BOOLEAN, 0, b ? 1u : 0u}; }

inline bool Truth(const VarType& v) { return v.type == TYPE_BOOLEAN ? v.value != 0 : v.type != TYPE_NIL; }

// 1 when equal, 0 when not, -1 when a string operand no longer exists.
int Equal(const VarType& a, const VarType& b) {
  if (a.type != b.type) return 0;
  switch (a.type) {
    case TYPE_NIL:
    case TYPE_ITERATOR:
      return 1;
    case TYPE_NUMBER:
      return Num(a) == Num(b);  // a NaN equals nothing
    case TYPE_STRING: {
      const char* ta = GetString(&a);
      const char* tb = GetString(&b);
      if (ta == nullptr || tb == nullptr) return -1;
      return std::strcmp(ta, tb) == 0;
    }
    default:  // Boolean, Table, Function, Userdata: the value words (identity)
      return a.value == b.value;
  }
}

// OP_LT and OP_GT: a String on the left compares texts, anything else the
// value words as floats. Gives false with *ok cleared when the texts cannot be
// had.
bool Less(const VarType& a, const VarType& b, bool greater, bool* ok) {
  *ok = true;
  if (a.type == TYPE_STRING) {
    const char* ta = GetString(&a);
    const char* tb = GetString(&b);
    if (ta == nullptr || tb == nullptr) {
      *ok = false;
      return false;
    }
    const int order = std::strcmp(ta, tb);
    return greater ? order > 0 : order < 0;
  }
  return greater ? Num(a) > Num(b) : Num(a) < Num(b);
}

// A string constant of the running function keeps that function's code (and
// so its text) alive; code that runs outside any call gets a copy.
VMObject* ConstantString(const int* code, const char* text) {
  const CallStackEntry* top = mvCallStackPos >= 0 ? &maCallStack[mvCallStackPos] : nullptr;
  if (top == nullptr || top->object == nullptr || top->function->code != code) return NewString(text);
  VMObject* string = NewObject();
  if (string == nullptr) return nullptr;
  string->kind = KIND_CONSTSTRING;
  string->payload.set(const_cast<char*>(text));
  string->classTable.set(top->object);
  ++top->object->busy;
  return string;
}

void Concat(const VarType& a, const VarType& b, VarType& dst) {
  char bufferA[kVar2StringBuffer];
  char bufferB[kVar2StringBuffer];
  const char* ta = Var2String(&a, bufferA);
  const char* tb = Var2String(&b, bufferB);
  if (ta == nullptr || tb == nullptr) {
    const VarType& bad = ta == nullptr ? a : b;
    Error("Attempt to concatenate a value of type '%s'", TypeName(bad.type));
    PutNil(dst);
    return;
  }
  const size_t na = std::strlen(ta);
  const size_t nb = std::strlen(tb);
  VMObject* s = NewString(static_cast<int>(na + nb + 1));
  if (s == nullptr) {
    PutNil(dst);
    return;
  }
  char* out = static_cast<char*>(s->payload.get());
  std::memcpy(out, ta, na);
  std::memcpy(out + na, tb, nb + 1);
  SetString(&dst, s);
}

VMObject* TableOperand(const VarType& v, const char* what) {
  VMObject* table = GetTable(&v);
  if (table == nullptr) Error("Attempt to %s a value of type '%s'", what, TypeName(v.type));
  return table;
}

void Foreach(VarType* R, int iterSlot, int tableSlot, int dstSlot) {
  VMObject* table = TableOperand(R[tableSlot], "run foreach over");
  VMObject* iterator = table ? NewIterator() : nullptr;
  if (iterator == nullptr) {
    PutNil(R[iterSlot]);
    PutNil(R[dstSlot]);
    return;
  }
  IteratorData* it = GetIteratorData(iterator);
  it->table.set(table);
  ++table->busy;
  R[iterSlot] = VarType{TYPE_ITERATOR, 0, ObjectWord(iterator)};
  TableGetNext(iterSlot, dstSlot);
}

void WriteResult(int retAbs, const VarType& v) {
  if (retAbs != -1) maFullStack[retAbs] = v;
}

}  // namespace

void SetNil(int slot) {
  mpStack[slot].type = TYPE_NIL;
  mpStack[slot].flags = 0;
}

void SetBool(int slot, int b) { SetBool(&mpStack[slot], b); }

void SetNumber(int slot, float f) { SetNumber(&mpStack[slot], f); }

void SetString(int slot, VMObject* s) { SetString(&mpStack[slot], s); }

int GetAsBool(int slot) {
  const VarType& v = mpStack[slot];
  return v.type == TYPE_BOOLEAN ? static_cast<int>(v.value) : v.type != TYPE_NIL;
}

const char* Var2String(const VarType* v, char* buffer) {
  if (v->type == TYPE_STRING) return GetString(v);
  if (v->type != TYPE_NUMBER) return nullptr;
  const double x = Num(*v);
  // x - trunc(x) is fmod(x, 1.0) exactly (NaN for infinities and NaN too).
  if (std::fabs(x - std::trunc(x)) < 0.01) {
    // Truncation saturates, as the console's float-to-int conversion does.
    const double t = std::trunc(x);
    const int i = t >= INT_MAX ? INT_MAX : t <= INT_MIN ? INT_MIN : static_cast<int>(t);
    *std::to_chars(buffer, buffer + kVar2StringBuffer - 1, i).ptr = '\0';  // as "%d"
  } else {
    std::snprintf(buffer, kVar2StringBuffer, "%f", x);
  }
  return buffer;
}

void* GetCurrentFunctionUserdata() {
  return mvCallStackPos >= 0 ? maCallStack[mvCallStackPos].function->userdata : nullptr;
}

namespace {

// Calls a live function object: the stack and call-stack limits are checked
// here, the object itself by the caller.
void CallFunction(VMObject* function, FunctionData* data, int base, int nArgs, int retSlot) {
  const int retAbs = retSlot == -1 ? -1 : mvBase + retSlot;
  if (retSlot != -1 && (retAbs < 0 || retAbs >= kStackSlots + kStackSlack)) {
    Error("Call with result slot %d outside the stack", retSlot);
    return;
  }
  if (data == nullptr || (data->native == nullptr && data->code == nullptr)) {
    Error("Attempt to call something that is not a function");
    WriteResult(retAbs, VarType{});
    return;
  }
  if (mvCallStackPos + 1 >= kCallStackDepth) {
    Error("Call stack overflow: more than %d nested calls", kCallStackDepth);
    WriteResult(retAbs, VarType{});
    return;
  }
  const int newBase = mvBase + base;
  const int frame = data->native ? nArgs : std::max(nArgs, data->frameSlots);
  if (base < 0 || nArgs < 0 || newBase + frame > kStackSlots) {
    Error("Script stack overflow: a frame of %d slots at slot %d", frame, newBase);
    WriteResult(retAbs, VarType{});
    return;
  }

  maCallStack[++mvCallStackPos] = CallStackEntry{data, -1, function};
  ++function->busy;  // its code stays while it runs, whatever the call does to its globals
  const int oldBase = mvBase;
  VarType* const oldStack = mpStack;
  const int oldMax = mvStackMax;
  mvBase = newBase;
  mpStack = &maFullStack[newBase];
  mvStackMax = kStackSlots - newBase;

  if (data->native != nullptr) {
    const int savedSafe = mnSafeStackIndex;
    mnSafeStackIndex = nArgs;
    data->native(nArgs, retAbs);
    mnSafeStackIndex = savedSafe;
  } else {
    // Parameters the caller did not pass read as nil, not as stale slots.
    const int params = std::min(data->nParams, data->frameSlots);
    for (int i = nArgs; i < params; ++i) PutNil(mpStack[i]);
    RunCode(data->code, retAbs);
  }

  mvBase = oldBase;
  mpStack = oldStack;
  mvStackMax = oldMax;
  --mvCallStackPos;
  --function->busy;
}

}  // namespace

void Call(VMObject* fn, int base, int nArgs, int retSlot) {
  VMObject* function = CheckObject(fn);
  FunctionData* data = function && function->kind == KIND_FUNCTION ? GetFunctionData(function) : nullptr;
  CallFunction(function, data, base, nArgs, retSlot);
}

void Call(unsigned nameId, int base, int nArgs, int retSlot) {
  const VarType* global = GetVar(nameId);
  VMObject* fn = global ? GetFunction(global) : nullptr;
  if (fn == nullptr) {
    Error("Call of global 0x%08x, which holds no function", nameId);
    const int retAbs = retSlot == -1 ? -1 : mvBase + retSlot;
    if (retAbs >= 0 && retAbs < kStackSlots + kStackSlack) maFullStack[retAbs] = VarType{};
    return;
  }
  Call(fn, base, nArgs, retSlot);
}

// The interpreter loop. The code passed the check of VM::NewFunction, so every
// register operand lies inside the frame that VM::Call made room for, every
// inline word lies inside the code, and every jump lands on an instruction.
// Each instruction jumps straight to the next one's handler (a table of label
// addresses, 256 entries, so opcodes 36 to 255 need no range test).
void RunCode(const int* code, int retAbs) {
  VarType* const R = mpStack;
  const int* pc = code;
  s32 w;

#define TALMYR_OPS(X)                                                                                   \
  X(OP_NOP) X(OP_LOADNIL) X(OP_LOADBOOL) X(OP_LOADNUMBER) X(OP_LOADSTRING) X(OP_LOADUSERDATA) X(OP_MOVE)  \
  X(OP_GETGLOBAL) X(OP_SETGLOBAL) X(OP_COPYGLOBAL) X(OP_ADD) X(OP_SUB) X(OP_MUL) X(OP_DIV) X(OP_CONCAT)  \
  X(OP_NOT) X(OP_EQ) X(OP_NE) X(OP_LT) X(OP_GT) X(OP_AND) X(OP_OR) X(OP_NEWTABLE) X(OP_GETFIELD)         \
  X(OP_GETINDEX) X(OP_SETFIELD) X(OP_SETINDEX) X(OP_FOREACH) X(OP_NEXT) X(OP_JUMP) X(OP_JUMPIFTRUE)      \
  X(OP_JUMPIFFALSE) X(OP_CALL) X(OP_RETURN) X(OP_RETURNVALUE) X(OP_LINE)

#define TALMYR_VALUE(name) name,
  static constexpr int kOrder[] = {TALMYR_OPS(TALMYR_VALUE)};
#undef TALMYR_VALUE
  static_assert(std::size(kOrder) == kNumOpcodes && [] {
    for (int i = 0; i < kNumOpcodes; ++i)
      if (kOrder[i] != i) return false;
    return true;
  }(), "the handler table lists the opcodes in order");

  static void* kHandlers[256];
  if (kHandlers[0] == nullptr) {
    int op = 0;
#define TALMYR_LABEL(name) kHandlers[op++] = &&L_##name;
    TALMYR_OPS(TALMYR_LABEL)
#undef TALMYR_LABEL
    for (; op < 256; ++op) kHandlers[op] = &&L_UNKNOWN;  // opcodes 36 to 255 are skipped
  }
#define NEXT()            \
  do {                    \
    w = *pc++;            \
    goto* kHandlers[Op(w)]; \
  } while (0)

  NEXT();

L_OP_NOP:
L_UNKNOWN:
  NEXT();
L_OP_LOADNIL: {
  VarType& d = R[FieldA24(w)];
  d.type = TYPE_NIL;
  d.flags = 0;
  NEXT();
}
L_OP_LOADBOOL:
  R[FieldA(w)] = VarType{TYPE_BOOLEAN, 0, static_cast<u32>(FieldB16(w))};
  NEXT();
L_OP_LOADNUMBER:
  R[FieldA24(w)] = VarType{TYPE_NUMBER, 0, static_cast<u32>(*pc++)};
  NEXT();
L_OP_LOADSTRING: {
  const char* text = reinterpret_cast<const char*>(pc);
  const int length = static_cast<int>(std::strlen(text));
  pc += StringWords(length);
  VMObject* str = ConstantString(code, text);
  if (str != nullptr)
    SetString(&R[FieldA24(w)], str);
  else
    PutNil(R[FieldA24(w)]);
  NEXT();
}
L_OP_LOADUSERDATA:
  R[FieldA24(w)] = VarType{TYPE_USERDATA, 0, static_cast<u32>(*pc++)};
  NEXT();
L_OP_MOVE:
  R[FieldB16(w)] = R[FieldA(w)];
  NEXT();
L_OP_GETGLOBAL: {
  const VarType* global = GetVar(static_cast<u32>(*pc++));
  R[FieldA24(w)] = global ? *global : VarType{};
  NEXT();
}
L_OP_SETGLOBAL:
  SetVar(static_cast<u32>(*pc++), &R[FieldA24(w)]);
  NEXT();
L_OP_COPYGLOBAL: {
  const u32 source = static_cast<u32>(pc[0]);
  const u32 destination = static_cast<u32>(pc[1]);
  pc += 2;
  const VarType* global = GetVar(source);
  const VarType value = global ? *global : VarType{};
  SetVar(destination, &value);
  NEXT();
}
L_OP_ADD:
  PutNumber(R[FieldC(w)], Num(R[FieldA(w)]) + Num(R[FieldB(w)]));
  NEXT();
L_OP_SUB:
  PutNumber(R[FieldC(w)], Num(R[FieldA(w)]) - Num(R[FieldB(w)]));
  NEXT();
L_OP_MUL:
  PutNumber(R[FieldC(w)], Num(R[FieldA(w)]) * Num(R[FieldB(w)]));
  NEXT();
L_OP_DIV:
  PutNumber(R[FieldC(w)], Num(R[FieldA(w)]) / Num(R[FieldB(w)]));
  NEXT();
L_OP_CONCAT:
  Concat(R[FieldA(w)], R[FieldB(w)], R[FieldC(w)]);
  NEXT();
L_OP_NOT:
  PutBool(R[FieldB16(w)], !Truth(R[FieldA(w)]));
  NEXT();
L_OP_EQ:
L_OP_NE: {
  const int equal = Equal(R[FieldA(w)], R[FieldB(w)]);
  if (equal < 0) {
    Error("Comparison of a string that no longer exists");
    PutNil(R[FieldC(w)]);
  } else {
    PutBool(R[FieldC(w)], (equal == 1) == (Op(w) == OP_EQ));
  }
  NEXT();
}
L_OP_LT:
L_OP_GT: {
  const VarType& a = R[FieldA(w)];
  const VarType& b = R[FieldB(w)];
  if (a.type != TYPE_STRING) {  // value words compared as floats, whatever their types
    PutBool(R[FieldC(w)], Op(w) == OP_GT ? Num(a) > Num(b) : Num(a) < Num(b));
    NEXT();
  }
  bool ok;
  const bool result = Less(a, b, Op(w) == OP_GT, &ok);
  if (!ok) {
    Error("Attempt to compare a string with a value of type '%s'", TypeName(b.type));
    PutNil(R[FieldC(w)]);
  } else {
    PutBool(R[FieldC(w)], result);
  }
  NEXT();
}
L_OP_AND:
  PutBool(R[FieldC(w)], Truth(R[FieldA(w)]) && Truth(R[FieldB(w)]));
  NEXT();
L_OP_OR:
  PutBool(R[FieldC(w)], Truth(R[FieldA(w)]) || Truth(R[FieldB(w)]));
  NEXT();
L_OP_NEWTABLE: {
  VMObject* table = NewTable(nullptr);
  if (table != nullptr)
    SetTable(&R[FieldA24(w)], table);
  else
    PutNil(R[FieldA24(w)]);
  NEXT();
}
L_OP_GETFIELD: {
  const u32 key = static_cast<u32>(*pc++);
  VarType& dst = R[FieldB16(w)];
  const VMObject* table = TableOperand(R[FieldA(w)], "index");
  const VarType* v = table ? FindTableVar(table, key) : nullptr;
  dst = v ? *v : VarType{};
  NEXT();
}
L_OP_GETINDEX: {
  const VMObject* table = TableOperand(R[FieldA(w)], "index");
  const VarType* v = table ? FindTableVar(table, MakeTableKey(&R[FieldB(w)])) : nullptr;
  R[FieldC(w)] = v ? *v : VarType{};
  NEXT();
}
L_OP_SETFIELD: {
  const u32 key = static_cast<u32>(*pc++);
  if (VMObject* table = TableOperand(R[FieldA(w)], "set a field of")) SetTableVar(table, key, &R[FieldB16(w)]);
  NEXT();
}
L_OP_SETINDEX:
  if (VMObject* table = TableOperand(R[FieldA(w)], "set a field of"))
    SetTableVar(table, MakeTableKey(&R[FieldB(w)]), &R[FieldC(w)]);
  NEXT();
L_OP_FOREACH:
  Foreach(R, FieldA(w), FieldB(w), FieldC(w));
  NEXT();
L_OP_NEXT:
  TableGetNext(FieldA(w), FieldB16(w));
  NEXT();
L_OP_JUMP:
  pc = code + FieldA24(w);
  NEXT();
L_OP_JUMPIFTRUE:
  if (Truth(R[FieldA(w)])) pc = code + FieldB16(w);
  NEXT();
L_OP_JUMPIFFALSE:
  if (!Truth(R[FieldA(w)])) pc = code + FieldB16(w);
  NEXT();
L_OP_CALL: {
  const int result = *pc++;
  const VarType& callee = R[FieldA(w)];
  if (VMObject* fn = GetFunction(&callee)) {
    CallFunction(fn, GetFunctionData(fn), FieldB(w), FieldC(w), result);
  } else {
    Error("Attempt to call a value of type '%s'", TypeName(callee.type));
    if (result != -1) PutNil(R[result]);
  }
  NEXT();
}
L_OP_RETURN:
  if (retAbs != -1) {
    maFullStack[retAbs].type = TYPE_NIL;
    maFullStack[retAbs].flags = 0;
  }
  return;
L_OP_RETURNVALUE:
  WriteResult(retAbs, R[FieldA24(w)]);
  return;
L_OP_LINE:
  if (mvCallStackPos >= 0) maCallStack[mvCallStackPos].line = FieldA24(w);
  NEXT();

#undef NEXT
#undef TALMYR_OPS
}

}  // namespace VM
