// The interpreter's working form of a script function: its checked code words
// decoded once, when the function is made, into fixed-size records with the
// operands already split out, jump targets turned into record indices, and the
// commonest runs of instructions the compiler emits fused into one record.
//
// The code words stay the function's definition (they are what is checked,
// precompiled and inspected); this form only runs faster and has exactly the
// same effect on the value stack, the globals, the tables, the call stack and
// the error count as running the words one by one.
#pragma once

#include <cstddef>

#include "host/types.h"

namespace VM {

// Decoded operations. The first group maps one code word each; the fused group
// is described in vmpredecode.cpp, where the patterns are recognised.
enum DecodedOp : u16 {
  DOP_LOADNIL,
  DOP_LOADBOOL,
  DOP_LOADNUMBER,
  DOP_LOADSTRING,
  DOP_LOADUSERDATA,
  DOP_MOVE,
  DOP_GETGLOBAL,
  DOP_SETGLOBAL,
  DOP_COPYGLOBAL,
  DOP_ADD,
  DOP_SUB,
  DOP_MUL,
  DOP_DIV,
  DOP_CONCAT,
  DOP_NOT,
  DOP_EQ,
  DOP_NE,
  DOP_LT,
  DOP_GT,
  DOP_AND,
  DOP_OR,
  DOP_NEWTABLE,
  DOP_GETFIELD,
  DOP_GETINDEX,
  DOP_SETFIELD,
  DOP_SETINDEX,
  DOP_FOREACH,
  DOP_NEXT,
  DOP_JUMP,
  DOP_JUMPIFTRUE,
  DOP_JUMPIFFALSE,
  DOP_CALL,
  DOP_RETURN,
  DOP_RETURNVALUE,
  DOP_LINE,
  // Fused. Arithmetic with a number constant loaded into the scratch slot e
  // (RK: the right operand, KR: the left one), optionally followed by a move
  // of the result (M: R[d] = R[c]).
  DOP_ADD_M, DOP_SUB_M, DOP_MUL_M, DOP_DIV_M,
  DOP_ADD_RK, DOP_SUB_RK, DOP_MUL_RK, DOP_DIV_RK,
  DOP_ADD_RK_M, DOP_SUB_RK_M, DOP_MUL_RK_M, DOP_DIV_RK_M,
  DOP_ADD_KR, DOP_SUB_KR, DOP_MUL_KR, DOP_DIV_KR,
  DOP_ADD_KR_M, DOP_SUB_KR_M, DOP_MUL_KR_M, DOP_DIV_KR_M,
  DOP_ADD_RK_JUMP,   // the step of a numeric for loop and its jump back
  DOP_LT_JUMP,       // compare, keep the Boolean in R[c], jump when it is d
  DOP_GT_JUMP,
  DOP_LT_K_JUMP,     // the same with the right operand a constant in slot e
  DOP_GT_K_JUMP,
  DOP_EQ_JUMP,
  DOP_NE_JUMP,
  DOP_CALLGLOBAL,    // fetch a global into R[a], then call it
  DOP_GETGLOBAL_INDEX,  // fetch a global into R[a], then index it: R[c] = R[a][R[b]]
  DOP_CALLFIELD,     // fetch field k of the table in R[d] into R[a], then call it
  DOP_MOVE_LOADNUMBER,  // R[b] = R[a], then R[e] = number k (call arguments)
  // DOP_ADD_RK_JUMP whose jump lands on a DOP_LT_JUMP or DOP_GT_JUMP record
  // that compares the counter it stepped (the loop test of a numeric for):
  // that record is run straight on, with the counter as it was stepped, not
  // through the dispatch table.
  DOP_ADD_RK_JUMP_LT,
  DOP_ADD_RK_JUMP_GT,
  // Arithmetic whose left operand is the result of the record before it
  // (plain, _M, _RK and _RK_M forms), on which no jump lands: the interpreter
  // hands that result over in a register instead of storing it and loading it
  // again, which keeps a chain of arithmetic such as x = x * 0.5 + 1 off the
  // store-to-load path.
  DOP_ADD_P, DOP_SUB_P, DOP_MUL_P, DOP_DIV_P,
  DOP_ADD_M_P, DOP_SUB_M_P, DOP_MUL_M_P, DOP_DIV_M_P,
  DOP_ADD_RK_P, DOP_SUB_RK_P, DOP_MUL_RK_P, DOP_DIV_RK_P,
  DOP_ADD_RK_M_P, DOP_SUB_RK_M_P, DOP_MUL_RK_M_P, DOP_DIV_RK_M_P,
  kNumDecodedOps,
};

// Stands for "no line to store" in a record's line field.
constexpr s32 kNoLine = static_cast<s32>(0x80000000u);

struct DecodedInstruction {
  u16 op;        // DecodedOp
  u8 a, b, c, d; // registers (d also the jump sense of the compare-and-jumps)
  u16 e;         // scratch slot of a fused constant
  u32 k;         // constant bits, name id, table key, Boolean value, text word index
  // Record index of a jump target; COPYGLOBAL: the destination id; GETFIELD,
  // SETFIELD and CALLFIELD: the index of the record's field cache.
  s32 target;
  s32 line;      // line the call stack shows from this record on, or kNoLine
  s32 result;    // calls: result slot, or -1
};
static_assert(sizeof(DecodedInstruction) == 24);

struct VarType;

// Where a field access by name found its value the last time: the table's
// value word and the value slot of its entry, valid while the table epoch
// (VM::mvTableEpoch) is the one recorded. Epoch 0 never is.
struct FieldCache {
  u32 table;
  u32 epoch;
  VarType* slot;
};

struct DecodedCode {
  int count;
  int cacheCount;
  DecodedInstruction ins[1];  // count records; the last is the closing return

  // The field caches, which follow the records in the same block.
  FieldCache* Caches() { return reinterpret_cast<FieldCache*>(ins + count); }
};
static_assert(sizeof(DecodedInstruction) % alignof(FieldCache) == 0 && offsetof(DecodedCode, ins) % 8 == 0);

// Decodes checked code (nWords words followed by the closing return word, as
// VM::NewFunction keeps them) into one heap block, given the check's map of
// jump targets (nWords + 1 bytes). Null when memory ran out.
DecodedCode* Predecode(const int* code, int nWords, const u8* jumpTargets);
void FreeDecoded(DecodedCode* decoded);
// Empties the field caches (when the table epoch starts again from 1).
void ClearFieldCaches(DecodedCode* decoded);

}  // namespace VM
