#include "script/interpreter.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "script/vm.h"
#include "script/vmpredecode.h"

namespace VM {

VarType maFullStack[kStackSlots + kStackSlack];
VarType* mpStack = maFullStack;
int mvBase = 0;
int mvStackMax = kStackSlots;
CallStackEntry maCallStack[kCallStackDepth];
int mvCallStackPos = -1;
int mnSafeStackIndex = 0;

namespace {

// A Number's float goes straight between its slot and the vector registers,
// where the arithmetic runs: a chain of arithmetic through the stack slots
// (each step reads what the one before stored) waits on every move between
// the integer and the vector registers, about a fifth of a numeric loop's
// time.
//
// Slots are written as one 8-byte word (Put, PutLane): written field by
// field, a slot read whole soon after (a move, a call argument) waits for the
// stores to drain. x86-64 processors forward such a store to a 4-byte load
// inside it, so there a Number's float is loaded on its own straight into a
// vector register; elsewhere the slot is loaded whole, as a narrower load at
// an offset into a just-written slot misses store forwarding on some
// processors.
inline float Num(const VarType& v) {
#if defined(__SSE2__)
  float f;
  std::memcpy(&f, reinterpret_cast<const char*>(&v) + offsetof(VarType, value), sizeof f);
  return f;
#else
  u64 word;
  std::memcpy(&word, static_cast<const void*>(&v), sizeof word);
  asm("" : "+r"(word));  // keeps the compiler from narrowing the load again
  return std::bit_cast<float>(std::bit_cast<VarType>(word).value);
#endif
}

inline void Put(VarType& d, const VarType& v) {
  const u64 word = std::bit_cast<u64>(v);
  std::memcpy(static_cast<void*>(&d), &word, sizeof word);
}

// The interpreter's arithmetic works on lanes: a float in the low lane of a
// vector register with the lanes above it zero, as a float loaded from a slot
// arrives. The arithmetic keeps the upper lanes as they are, so a result goes
// into its slot's word (PutLane) with one unpack and no shuffle before it:
// the type word in the low half, the float in the high half, as in memory, of
// which only those two lanes are stored.
#if defined(__SSE2__)
using Lane = __m128;
inline Lane LaneOf(float f) { return _mm_set_ss(f); }
inline Lane LaneAdd(Lane a, Lane b) { return _mm_add_ss(a, b); }
inline Lane LaneSub(Lane a, Lane b) { return _mm_sub_ss(a, b); }
inline Lane LaneMul(Lane a, Lane b) { return _mm_mul_ss(a, b); }
inline Lane LaneDiv(Lane a, Lane b) { return _mm_div_ss(a, b); }
inline float LaneFloat(Lane x) { return _mm_cvtss_f32(x); }
inline void PutLane(VarType& d, Lane x) {
  static_assert(offsetof(VarType, type) == 0 && offsetof(VarType, flags) == 2 && offsetof(VarType, value) == 4);
  const __m128i typeWord = _mm_cvtsi32_si128(TYPE_NUMBER);  // flags 0
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&d), _mm_unpacklo_epi32(typeWord, _mm_castps_si128(x)));
}
#else
using Lane = float;
inline Lane LaneOf(float f) { return f; }
inline Lane LaneAdd(Lane a, Lane b) { return a + b; }
inline Lane LaneSub(Lane a, Lane b) { return a - b; }
inline Lane LaneMul(Lane a, Lane b) { return a * b; }
inline Lane LaneDiv(Lane a, Lane b) { return a / b; }
inline float LaneFloat(Lane x) { return x; }
inline void PutLane(VarType& d, Lane x) { Put(d, VarType{TYPE_NUMBER, 0, std::bit_cast<u32>(x)}); }
#endif
inline Lane NumLane(const VarType& v) { return LaneOf(Num(v)); }

// A number constant's slot word is put together in the integer registers,
// beside the arithmetic, which takes the constant as a float.
inline void PutConstant(VarType& d, u32 bits) { Put(d, VarType{TYPE_NUMBER, 0, bits}); }

inline void PutNil(VarType& d) { Put(d, VarType{}); }
inline void PutBool(VarType& d, bool b) { Put(d, VarType{TYPE_BOOLEAN, 0, b ? 1u : 0u}); }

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

// Field access by name through the record's cache: a hit needs the same table
// (its value word), the epoch under which the slot was found and the Table
// type; anything else looks the field up and, when found, fills the cache.
inline bool CacheHolds(const FieldCache& cache, const VarType& table) {
  return cache.table == table.value && cache.epoch == mvTableEpoch && table.type == TYPE_TABLE;
}

// The field's value into dst (written whole, see Put), filling the cache
// when the field is found.
void LookUpField(const VarType& t, u32 key, FieldCache& cache, VarType& dst) {
  const VMObject* table = TableOperand(t, "index");
  VarType* slot = table ? FindTableVar(table, key) : nullptr;
  if (slot == nullptr) {
    PutNil(dst);
    return;
  }
  cache = FieldCache{t.value, mvTableEpoch, slot};
  Put(dst, *slot);
}

// GETFIELD and CALLFIELD: through the cache when it holds.
inline void GetField(const VarType& t, u32 key, FieldCache& cache, VarType& dst) {
  if (CacheHolds(cache, t)) {
    Put(dst, *cache.slot);
  } else {
    LookUpField(t, key, cache, dst);
  }
}

void SetField(const VarType& t, u32 key, const VarType& value, FieldCache& cache) {
  VMObject* table = TableOperand(t, "set a field of");
  if (table == nullptr) return;
  VarType* slot = FindTableVar(table, key);
  if (slot == nullptr) {
    AddTableEntry(table, key, value);
    return;
  }
  cache = FieldCache{t.value, mvTableEpoch, slot};
  StoreInTableSlot(slot, value);
}

// OP_SETINDEX once its table has been checked.
void SetIndex(VMObject* table, unsigned key, const VarType& value) {
  if (VarType* slot = FindTableVar(table, key)) {
    StoreInTableSlot(slot, value);
  } else {
    AddTableEntry(table, key, value);
  }
}

void WriteResult(int retAbs, const VarType& v) {
  if (retAbs != -1) maFullStack[retAbs] = v;
}

// OP_EQ and OP_NE into R[c]: nil after an error.
void CompareEqual(VarType* R, int a, int b, int c, bool wantEqual) {
  const int equal = Equal(R[a], R[b]);
  if (equal < 0) {
    Error("Comparison of a string that no longer exists");
    PutNil(R[c]);
  } else {
    PutBool(R[c], (equal == 1) == wantEqual);
  }
}

// OP_LT and OP_GT into R[c]: value words compared as floats, whatever their
// types, unless the left operand is a String; nil after an error.
void CompareOrder(VarType* R, int a, int b, int c, bool greater) {
  const VarType& left = R[a];
  const VarType& right = R[b];
  if (left.type != TYPE_STRING) {
    PutBool(R[c], greater ? Num(left) > Num(right) : Num(left) < Num(right));
    return;
  }
  bool ok;
  const bool result = Less(left, right, greater, &ok);
  if (!ok) {
    Error("Attempt to compare a string with a value of type '%s'", TypeName(right.type));
    PutNil(R[c]);
  } else {
    PutBool(R[c], result);
  }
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
// Inlined into the interpreter loop, where script calls script.
[[gnu::always_inline]] inline void CallFunction(VMObject* function, FunctionData* data, int base, int nArgs,
                                               int retSlot) {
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
    RunCode(data, retAbs);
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
    // Said once a name: the game may call it every frame.
    ErrorOnce(nameId, "Call of global 0x%08x, which holds no function", nameId);
    const int retAbs = retSlot == -1 ? -1 : mvBase + retSlot;
    if (retAbs >= 0 && retAbs < kStackSlots + kStackSlack) maFullStack[retAbs] = VarType{};
    return;
  }
  Call(fn, base, nArgs, retSlot);
}

// The interpreter loop, over the decoded form of the function's code (see
// script/vmpredecode.h). The code passed the check of VM::NewFunction, so every
// register operand lies inside the frame that VM::Call made room for and every
// jump lands on a record. Each record jumps straight to the next one's handler.
void RunCode(const FunctionData* function, int retAbs) {
  VarType* const R = mpStack;
  const int* const code = function->code;
  const DecodedInstruction* const records = function->decoded->ins;
  FieldCache* const caches = function->decoded->Caches();
  const DecodedInstruction* ip = records;
  // Lines go to the running call's entry; code run outside any call has none.
  int noCall;
  int* const lineCell = mvCallStackPos >= 0 ? &maCallStack[mvCallStackPos].line : &noCall;

#define TALMYR_ARITH_OPS(X, S) X(DOP_ADD##S) X(DOP_SUB##S) X(DOP_MUL##S) X(DOP_DIV##S)
#define TALMYR_OPS(X)                                                                                         \
  X(DOP_LOADNIL) X(DOP_LOADBOOL) X(DOP_LOADNUMBER) X(DOP_LOADSTRING) X(DOP_LOADUSERDATA) X(DOP_MOVE)           \
  X(DOP_GETGLOBAL) X(DOP_SETGLOBAL) X(DOP_COPYGLOBAL) TALMYR_ARITH_OPS(X, ) X(DOP_CONCAT) X(DOP_NOT) X(DOP_EQ) \
  X(DOP_NE) X(DOP_LT) X(DOP_GT) X(DOP_AND) X(DOP_OR) X(DOP_NEWTABLE) X(DOP_GETFIELD) X(DOP_GETINDEX)            \
  X(DOP_SETFIELD) X(DOP_SETINDEX) X(DOP_FOREACH) X(DOP_NEXT) X(DOP_JUMP) X(DOP_JUMPIFTRUE) X(DOP_JUMPIFFALSE)  \
  X(DOP_CALL) X(DOP_RETURN) X(DOP_RETURNVALUE) X(DOP_LINE) TALMYR_ARITH_OPS(X, _M) TALMYR_ARITH_OPS(X, _RK)    \
  TALMYR_ARITH_OPS(X, _RK_M) TALMYR_ARITH_OPS(X, _KR) TALMYR_ARITH_OPS(X, _KR_M) X(DOP_ADD_RK_JUMP)            \
  X(DOP_LT_JUMP) X(DOP_GT_JUMP) X(DOP_LT_K_JUMP) X(DOP_GT_K_JUMP) X(DOP_EQ_JUMP) X(DOP_NE_JUMP)                \
  X(DOP_CALLGLOBAL) X(DOP_GETGLOBAL_INDEX) X(DOP_CALLFIELD) X(DOP_MOVE_LOADNUMBER) X(DOP_ADD_RK_JUMP_LT)         \
  X(DOP_ADD_RK_JUMP_GT) TALMYR_ARITH_OPS(X, _P) TALMYR_ARITH_OPS(X, _M_P) TALMYR_ARITH_OPS(X, _RK_P)          \
  TALMYR_ARITH_OPS(X, _RK_M_P)

#define TALMYR_VALUE(name) name,
  static constexpr int kOrder[] = {TALMYR_OPS(TALMYR_VALUE)};
#undef TALMYR_VALUE
  static_assert(std::size(kOrder) == kNumDecodedOps && [] {
    for (int i = 0; i < kNumDecodedOps; ++i)
      if (kOrder[i] != i) return false;
    return true;
  }(), "the handler table lists the decoded operations in order");
#define TALMYR_LABEL(name) &&L_##name,
  static void* const kHandlers[] = {TALMYR_OPS(TALMYR_LABEL)};
#undef TALMYR_LABEL

#define DISPATCH() goto* kHandlers[ip->op]
#define NEXT() \
  do {         \
    ++ip;      \
    DISPATCH(); \
  } while (0)
#define JUMP_TO(index) \
  do {                 \
    ip = records + (index); \
    DISPATCH();        \
  } while (0)
#define STORE_LINE() \
  if (ip->line != kNoLine) *lineCell = ip->line
#define K() LaneOf(std::bit_cast<float>(ip->k))
  // The last arithmetic record's result, which a _P record right after it
  // takes as its left operand.
  Lane chain = LaneOf(0.0f);

  DISPATCH();

L_DOP_LOADNIL: {
  VarType& d = R[ip->a];
  d.type = TYPE_NIL;
  d.flags = 0;
  NEXT();
}
L_DOP_LOADBOOL:
  Put(R[ip->a], VarType{TYPE_BOOLEAN, 0, ip->k});
  NEXT();
L_DOP_LOADNUMBER:
  Put(R[ip->a], VarType{TYPE_NUMBER, 0, ip->k});
  NEXT();
L_DOP_LOADSTRING: {
  STORE_LINE();
  VMObject* str = ConstantString(code, reinterpret_cast<const char*>(code + ip->k));
  if (str != nullptr)
    SetString(&R[ip->a], str);
  else
    PutNil(R[ip->a]);
  NEXT();
}
L_DOP_LOADUSERDATA:
  Put(R[ip->a], VarType{TYPE_USERDATA, 0, ip->k});
  NEXT();
L_DOP_MOVE:
  R[ip->b] = R[ip->a];
  NEXT();
L_DOP_GETGLOBAL: {
  const VarType* global = GetVar(ip->k);
  R[ip->a] = global ? *global : VarType{};
  NEXT();
}
L_DOP_SETGLOBAL:
  STORE_LINE();
  SetVar(ip->k, &R[ip->a]);
  NEXT();
L_DOP_COPYGLOBAL: {
  STORE_LINE();
  const VarType* global = GetVar(ip->k);
  const VarType value = global ? *global : VarType{};
  SetVar(static_cast<u32>(ip->target), &value);
  NEXT();
}

  // Arithmetic: plain, with its result moved on (_M), with a constant loaded
  // into the scratch slot e as the right (_RK) or left (_KR) operand; each
  // leaves its result in `chain` too. The _P forms take their left operand
  // from there.
#define TALMYR_ARITH(NAME, OPER)                                  \
  L_DOP_##NAME:                                                   \
  chain = OPER(NumLane(R[ip->a]), NumLane(R[ip->b]));             \
  PutLane(R[ip->c], chain);                                       \
  NEXT();                                                         \
  L_DOP_##NAME##_M:                                               \
  chain = OPER(NumLane(R[ip->a]), NumLane(R[ip->b]));             \
  PutLane(R[ip->c], chain);                                       \
  PutLane(R[ip->d], chain);                                       \
  NEXT();                                                         \
  L_DOP_##NAME##_RK:                                              \
  PutConstant(R[ip->e], ip->k);                                   \
  chain = OPER(NumLane(R[ip->a]), K());                           \
  PutLane(R[ip->c], chain);                                       \
  NEXT();                                                         \
  L_DOP_##NAME##_RK_M:                                            \
  PutConstant(R[ip->e], ip->k);                                   \
  chain = OPER(NumLane(R[ip->a]), K());                           \
  PutLane(R[ip->c], chain);                                       \
  PutLane(R[ip->d], chain);                                       \
  NEXT();                                                         \
  L_DOP_##NAME##_KR:                                              \
  PutConstant(R[ip->e], ip->k);                                   \
  chain = OPER(K(), NumLane(R[ip->b]));                           \
  PutLane(R[ip->c], chain);                                       \
  NEXT();                                                         \
  L_DOP_##NAME##_KR_M:                                            \
  PutConstant(R[ip->e], ip->k);                                   \
  chain = OPER(K(), NumLane(R[ip->b]));                           \
  PutLane(R[ip->c], chain);                                       \
  PutLane(R[ip->d], chain);                                       \
  NEXT();                                                         \
  L_DOP_##NAME##_P:                                               \
  chain = OPER(chain, NumLane(R[ip->b]));                         \
  PutLane(R[ip->c], chain);                                       \
  NEXT();                                                         \
  L_DOP_##NAME##_M_P:                                             \
  chain = OPER(chain, NumLane(R[ip->b]));                         \
  PutLane(R[ip->c], chain);                                       \
  PutLane(R[ip->d], chain);                                       \
  NEXT();                                                         \
  L_DOP_##NAME##_RK_P:                                            \
  PutConstant(R[ip->e], ip->k);                                   \
  chain = OPER(chain, K());                                       \
  PutLane(R[ip->c], chain);                                       \
  NEXT();                                                         \
  L_DOP_##NAME##_RK_M_P:                                          \
  PutConstant(R[ip->e], ip->k);                                   \
  chain = OPER(chain, K());                                       \
  PutLane(R[ip->c], chain);                                       \
  PutLane(R[ip->d], chain);                                       \
  NEXT();
  TALMYR_ARITH(ADD, LaneAdd)
  TALMYR_ARITH(SUB, LaneSub)
  TALMYR_ARITH(MUL, LaneMul)
  TALMYR_ARITH(DIV, LaneDiv)
#undef TALMYR_ARITH

  // The step of a numeric for loop; the _LT and _GT forms run the loop's test
  // of the counter straight on (the record the jump lands on), comparing the
  // counter as stepped rather than loading it again from its slot, which
  // holds the same Number.
#define TALMYR_STEP()                                    \
  STORE_LINE();                                          \
  PutConstant(R[ip->e], ip->k);                          \
  const Lane counter = LaneAdd(NumLane(R[ip->a]), K());  \
  PutLane(R[ip->c], counter)
#define TALMYR_STEP_TEST(COMPARE)                                  \
  {                                                                \
    TALMYR_STEP();                                                 \
    ip = records + ip->target;                                     \
    STORE_LINE();                                                  \
    const bool holds = LaneFloat(counter) COMPARE Num(R[ip->b]);   \
    PutBool(R[ip->c], holds);                                      \
    if (holds == (ip->d != 0)) JUMP_TO(ip->target);                \
    NEXT();                                                        \
  }
L_DOP_ADD_RK_JUMP: {
  TALMYR_STEP();
  JUMP_TO(ip->target);
}
L_DOP_ADD_RK_JUMP_LT:
  TALMYR_STEP_TEST(<)
L_DOP_ADD_RK_JUMP_GT:
  TALMYR_STEP_TEST(>)
#undef TALMYR_STEP_TEST
#undef TALMYR_STEP

L_DOP_CONCAT:
  STORE_LINE();
  Concat(R[ip->a], R[ip->b], R[ip->c]);
  NEXT();
L_DOP_NOT:
  PutBool(R[ip->b], !Truth(R[ip->a]));
  NEXT();
L_DOP_EQ:
  STORE_LINE();
  CompareEqual(R, ip->a, ip->b, ip->c, true);
  NEXT();
L_DOP_NE:
  STORE_LINE();
  CompareEqual(R, ip->a, ip->b, ip->c, false);
  NEXT();
L_DOP_LT:
  STORE_LINE();
  CompareOrder(R, ip->a, ip->b, ip->c, false);
  NEXT();
L_DOP_GT:
  STORE_LINE();
  CompareOrder(R, ip->a, ip->b, ip->c, true);
  NEXT();
L_DOP_AND:
  PutBool(R[ip->c], Truth(R[ip->a]) && Truth(R[ip->b]));
  NEXT();
L_DOP_OR:
  PutBool(R[ip->c], Truth(R[ip->a]) || Truth(R[ip->b]));
  NEXT();

  // Compare and jump: the result stays in R[c] as the compare left it; the
  // jump is taken when its truth equals d.
L_DOP_LT_K_JUMP:
  PutConstant(R[ip->e], ip->k);
L_DOP_LT_JUMP:
  STORE_LINE();
  if (R[ip->a].type != TYPE_STRING) {
    const bool less = Num(R[ip->a]) < Num(R[ip->b]);
    PutBool(R[ip->c], less);
    if (less == (ip->d != 0)) JUMP_TO(ip->target);
    NEXT();
  }
  CompareOrder(R, ip->a, ip->b, ip->c, false);
  if (Truth(R[ip->c]) == (ip->d != 0)) JUMP_TO(ip->target);
  NEXT();
L_DOP_GT_K_JUMP:
  PutConstant(R[ip->e], ip->k);
L_DOP_GT_JUMP:
  STORE_LINE();
  if (R[ip->a].type != TYPE_STRING) {
    const bool greater = Num(R[ip->a]) > Num(R[ip->b]);
    PutBool(R[ip->c], greater);
    if (greater == (ip->d != 0)) JUMP_TO(ip->target);
    NEXT();
  }
  CompareOrder(R, ip->a, ip->b, ip->c, true);
  if (Truth(R[ip->c]) == (ip->d != 0)) JUMP_TO(ip->target);
  NEXT();
L_DOP_EQ_JUMP:
  STORE_LINE();
  CompareEqual(R, ip->a, ip->b, ip->c, true);
  if (Truth(R[ip->c]) == (ip->d != 0)) JUMP_TO(ip->target);
  NEXT();
L_DOP_NE_JUMP:
  STORE_LINE();
  CompareEqual(R, ip->a, ip->b, ip->c, false);
  if (Truth(R[ip->c]) == (ip->d != 0)) JUMP_TO(ip->target);
  NEXT();

L_DOP_NEWTABLE: {
  STORE_LINE();
  VMObject* table = NewTable(nullptr);
  if (table != nullptr)
    SetTable(&R[ip->a], table);
  else
    PutNil(R[ip->a]);
  NEXT();
}
L_DOP_GETFIELD: {
  STORE_LINE();
  const VarType& t = R[ip->a];
  FieldCache& cache = caches[ip->target];
  GetField(t, ip->k, cache, R[ip->b]);
  NEXT();
}
L_DOP_GETGLOBAL_INDEX: {
  const VarType* global = GetVar(ip->k);
  R[ip->a] = global ? *global : VarType{};
}
L_DOP_GETINDEX: {
  STORE_LINE();
  const VMObject* table = TableOperand(R[ip->a], "index");
  const VarType* v = table ? FindTableVar(table, TableKeyOf(&R[ip->b])) : nullptr;
  R[ip->c] = v ? *v : VarType{};
  NEXT();
}
L_DOP_SETFIELD: {
  STORE_LINE();
  const VarType& t = R[ip->a];
  FieldCache& cache = caches[ip->target];
  if (CacheHolds(cache, t)) {
    StoreInTableSlot(cache.slot, R[ip->b]);
  } else {
    SetField(t, ip->k, R[ip->b], cache);
  }
  NEXT();
}
L_DOP_SETINDEX:
  STORE_LINE();
  if (VMObject* table = TableOperand(R[ip->a], "set a field of"))
    SetIndex(table, TableKeyOf(&R[ip->b]), R[ip->c]);
  NEXT();
L_DOP_FOREACH:
  STORE_LINE();
  Foreach(R, ip->a, ip->b, ip->c);
  NEXT();
L_DOP_NEXT:
  STORE_LINE();
  TableGetNext(ip->a, ip->b);
  NEXT();
L_DOP_JUMP:
  STORE_LINE();
  JUMP_TO(ip->target);
L_DOP_JUMPIFTRUE:
  STORE_LINE();
  if (Truth(R[ip->a])) JUMP_TO(ip->target);
  NEXT();
L_DOP_JUMPIFFALSE:
  STORE_LINE();
  if (!Truth(R[ip->a])) JUMP_TO(ip->target);
  NEXT();
L_DOP_MOVE_LOADNUMBER:
  R[ip->b] = R[ip->a];
  Put(R[ip->e], VarType{TYPE_NUMBER, 0, ip->k});
  NEXT();
L_DOP_CALLFIELD: {
  STORE_LINE();
  const VarType& t = R[ip->d];
  FieldCache& cache = caches[ip->target];
  GetField(t, ip->k, cache, R[ip->a]);
  goto L_DOP_CALL;
}
L_DOP_CALLGLOBAL: {
  const VarType* global = GetVar(ip->k);
  R[ip->a] = global ? *global : VarType{};
}
L_DOP_CALL: {
  STORE_LINE();
  const VarType& callee = R[ip->a];
  if (VMObject* fn = GetFunction(&callee)) {
    CallFunction(fn, GetFunctionData(fn), ip->b, ip->c, ip->result);
  } else {
    Error("Attempt to call a value of type '%s'", TypeName(callee.type));
    if (ip->result != -1) PutNil(R[ip->result]);
  }
  NEXT();
}
L_DOP_RETURN:
  STORE_LINE();
  if (retAbs != -1) {
    maFullStack[retAbs].type = TYPE_NIL;
    maFullStack[retAbs].flags = 0;
  }
  return;
L_DOP_RETURNVALUE:
  STORE_LINE();
  WriteResult(retAbs, R[ip->a]);
  return;
L_DOP_LINE:
  STORE_LINE();
  NEXT();

#undef K
#undef STORE_LINE
#undef JUMP_TO
#undef NEXT
#undef DISPATCH
#undef TALMYR_OPS
#undef TALMYR_ARITH_OPS
}

}  // namespace VM
