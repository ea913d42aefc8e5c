#include "script/vmpredecode.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "core/snipheap.h"
#include "script/vmcode.h"

// What the decoder does to the words, and why each step is safe:
//
// - Line instructions are dropped. A line only becomes visible outside the
//   running code when something else runs (a call, an error report) or the
//   code returns, so the last line seen is stored by the next record that
//   calls, returns, jumps or may report an error (its `line` field), or by a
//   DOP_LINE record where straight code falls into a jump target. Every path
//   therefore shows the same line at every call, error, return and join as
//   the words would. Number arithmetic, loads and moves never report errors,
//   so they run without touching the line.
// - NOP and unknown opcodes, which do nothing, are dropped.
// - "load number into slot s; arithmetic reading s" becomes one record that
//   still stores the number into s (a native may read the slot later) and then
//   computes with the constant. Only fused when exactly one operand is s.
// - "arithmetic into slot c; move c to d" becomes one record writing both.
// - "compare into c; jump if c is true/false" becomes one record that still
//   stores the Boolean (or the nil of a failed string compare) into c.
// - "load step into s; add it to the counter; jump back" (the end of every
//   numeric for loop) becomes one record; when the jump lands on the loop's
//   compare-and-jump record of that counter, the record names that compare,
//   which is then run straight on.
// - "get global into a; call a", "get global into a; index a" and "get field
//   into a; call a" become one record each, as does "move; load number"
//   (setting up call arguments).
// - Arithmetic whose left operand is the result of the arithmetic record just
//   before it, and on which no jump lands, is marked to take that result over
//   in a register (the _P forms). When one independent arithmetic record
//   stands between the two (neither writes a slot the other reads or writes,
//   and no jump lands on it), the two are run the other way round so that the
//   result's maker comes last: arithmetic neither calls, reports errors nor
//   touches the line, so the order of two such records is seen nowhere, and a
//   jump that landed on the first of the pair still runs both.
// A run is only fused when none of its instructions but the first is a jump
// target, so no jump can land inside a fused record. Jump targets become
// record indices: a dropped instruction's index is that of the next record.

namespace VM {

namespace {

// What an arithmetic record reads and writes, a bit each.
enum ArithShape : u8 {
  SHAPE_ARITH = 1,
  SHAPE_CHAINED = 2,     // a _P form
  SHAPE_LEFT_SLOT = 4,   // reads R[a]
  SHAPE_RIGHT_SLOT = 8,  // reads R[b]
  SHAPE_CONSTANT = 16,   // writes the number k into R[e] first
  SHAPE_MOVE = 32,       // writes the result into R[d] too
};

// Indexed by decoded operation; 0 for all but arithmetic.
constexpr auto kShapes = [] {
  std::array<u8, kNumDecodedOps> shapes{};
  // 0 plain, 1 _M, 2 _RK, 3 _RK_M, 4 _KR, 5 _KR_M.
  auto shape = [](int form) {
    return static_cast<u8>(SHAPE_ARITH | (form <= 3 ? SHAPE_LEFT_SLOT : 0) |
                           (form <= 1 || form >= 4 ? SHAPE_RIGHT_SLOT : 0) | (form >= 2 ? SHAPE_CONSTANT : 0) |
                           (form % 2 == 1 ? SHAPE_MOVE : 0));
  };
  for (int op = DOP_ADD; op <= DOP_DIV; ++op) shapes[op] = shape(0);
  for (int op = DOP_ADD_M; op <= DOP_DIV_KR_M; ++op) shapes[op] = shape(1 + (op - DOP_ADD_M) / 4);
  for (int op = DOP_ADD_P; op <= DOP_DIV_RK_M_P; ++op) shapes[op] = shape((op - DOP_ADD_P) / 4) | SHAPE_CHAINED;
  return shapes;
}();
static_assert(kShapes[DOP_MUL_RK_M] == (SHAPE_ARITH | SHAPE_LEFT_SLOT | SHAPE_CONSTANT | SHAPE_MOVE) &&
              kShapes[DOP_SUB_KR] == (SHAPE_ARITH | SHAPE_RIGHT_SLOT | SHAPE_CONSTANT) &&
              kShapes[DOP_DIV_M_P] == (SHAPE_ARITH | SHAPE_CHAINED | SHAPE_LEFT_SLOT | SHAPE_RIGHT_SLOT | SHAPE_MOVE) &&
              kShapes[DOP_ADD_RK_JUMP] == 0);

struct Decoder {
  const int* code;
  int nWords;       // plus the closing return word at code[nWords]
  const u8* isTarget;
  int* recordOf;    // word index -> record index
  DecodedInstruction* out;  // null while counting
  int count = 0;
  int caches = 0;  // field caches handed out
  s32 pending = kNoLine;

  DecodedInstruction& Emit(u16 op) {
    static DecodedInstruction sink;
    DecodedInstruction& r = out ? out[count] : sink;
    r = DecodedInstruction{};
    r.op = op;
    r.line = pending;  // records that may report an error show it first
    r.result = -1;
    if (op == DOP_GETFIELD || op == DOP_SETFIELD || op == DOP_CALLFIELD) r.target = caches++;
    ++count;
    return r;
  }
  // A record that may make the line visible takes the pending one.
  void TakeLine(DecodedInstruction& r) {
    r.line = pending;
    pending = kNoLine;
  }

  int Words(int pc) const { return InstructionWords(code, nWords + 1, pc); }
  bool Target(int pc) const { return isTarget[pc] != 0; }
  // The instruction at pc exists, starts no block, and has opcode op.
  bool Next(int pc, int op) const { return pc <= nWords && !Target(pc) && Op(code[pc]) == op; }

  // The last two records a jump lands on, and the last record a dropped word
  // other than a line stands before (which keeps two instructions apart, as
  // it does every fusion); -1 for none.
  int joinedAt = -1;
  int joinedBefore = -1;
  int apartAt = -1;

  int Instruction(int pc);
  // After an arithmetic record: chaining needs one before it.
  void Chain() {
    if (out != nullptr && count >= 2 && kShapes[out[count - 2].op] != 0) ChainLast();
  }
  void ChainLast();
  void Run();
};

// The unfused records keep the opcodes' order, one below them (OP_NOP has none).
constexpr u16 Plain(int op) { return static_cast<u16>(op - 1); }
static_assert(Plain(OP_LOADNIL) == DOP_LOADNIL && Plain(OP_COPYGLOBAL) == DOP_COPYGLOBAL &&
              Plain(OP_GETFIELD) == DOP_GETFIELD && Plain(OP_FOREACH) == DOP_FOREACH &&
              Plain(OP_JUMPIFFALSE) == DOP_JUMPIFFALSE && Plain(OP_LINE) == DOP_LINE);

u16 ArithOp(int op, int base) { return static_cast<u16>(base + (op - OP_ADD)); }
bool IsArith(int op) { return op >= OP_ADD && op <= OP_DIV; }

// The _P form of a plain, _M, _RK or _RK_M record; they are laid out alike.
u16 ChainedOp(u16 op) {
  return static_cast<u16>(op <= DOP_DIV ? DOP_ADD_P + (op - DOP_ADD) : DOP_ADD_M_P + (op - DOP_ADD_M));
}
static_assert(DOP_DIV_RK_M - DOP_ADD_M == DOP_DIV_RK_M_P - DOP_ADD_M_P && DOP_DIV - DOP_ADD == DOP_DIV_P - DOP_ADD_P);

// The record leaves its result in slot `slot`.
bool Gives(const DecodedInstruction& r, int slot) {
  return r.c == slot || ((kShapes[r.op] & SHAPE_MOVE) && r.d == slot);
}

bool Writes(const DecodedInstruction& r, int slot) {
  return Gives(r, slot) || ((kShapes[r.op] & SHAPE_CONSTANT) && r.e == slot);
}

bool Touches(const DecodedInstruction& r, int slot) {
  const u8 shape = kShapes[r.op];
  return Writes(r, slot) || ((shape & SHAPE_LEFT_SLOT) && r.a == slot) || ((shape & SHAPE_RIGHT_SLOT) && r.b == slot);
}

// Neither arithmetic record writes a slot the other reads or writes.
bool Independent(const DecodedInstruction& x, const DecodedInstruction& y) {
  const u8 shape = kShapes[x.op];
  const int written[] = {x.c, shape & SHAPE_MOVE ? x.d : x.c, shape & SHAPE_CONSTANT ? x.e : x.c};
  for (int slot : written)
    if (Touches(y, slot)) return false;
  const int read[] = {shape & SHAPE_LEFT_SLOT ? x.a : x.c, shape & SHAPE_RIGHT_SLOT ? x.b : x.c};
  for (int slot : read)
    if (Writes(y, slot)) return false;
  return true;
}

// Marks the arithmetic record just emitted to take its left operand from the
// record before it, running an independent record between them first if need
// be. Not when a jump lands on it: the record before it is then not the one
// that ran last.
void Decoder::ChainLast() {
  const int n = count - 1;
  DecodedInstruction& q = out[n];
  if (joinedAt == n || apartAt == n || (kShapes[q.op] & (SHAPE_CHAINED | SHAPE_LEFT_SLOT)) != SHAPE_LEFT_SLOT) return;
  const u8 previous = kShapes[out[n - 1].op];
  if (Gives(out[n - 1], q.a)) {
    q.op = ChainedOp(q.op);
    return;
  }
  if (n < 2 || joinedAt == n - 1 || joinedBefore == n - 1 || apartAt == n - 1 || (previous & SHAPE_CHAINED)) return;
  const DecodedInstruction& maker = out[n - 2];
  if ((kShapes[maker.op] & (SHAPE_ARITH | SHAPE_CHAINED)) != SHAPE_ARITH || !Gives(maker, q.a) ||
      !Independent(maker, out[n - 1]))
    return;
  const DecodedInstruction moved = maker;
  out[n - 2] = out[n - 1];
  out[n - 1] = moved;
  q.op = ChainedOp(q.op);
}

// Decodes the instruction (or fused run) at pc; returns the words it used.
int Decoder::Instruction(int pc) {
  const s32 w = code[pc];
  const int op = Op(w);
  const int words = Words(pc);

  // Number constant into a scratch slot, then arithmetic on it.
  if (op == OP_LOADNUMBER && pc + 2 <= nWords && !Target(pc + 2) && IsArith(Op(code[pc + 2]))) {
    const int scratch = FieldA24(w);
    const s32 aw = code[pc + 2];
    const int aop = Op(aw);
    const bool right = FieldB(aw) == scratch && FieldA(aw) != scratch;
    const bool left = FieldA(aw) == scratch && FieldB(aw) != scratch;
    if (right || left) {
      // The for loop step: counter = counter + step; jump back.
      if (right && aop == OP_ADD && Next(pc + 3, OP_JUMP)) {
        DecodedInstruction& r = Emit(DOP_ADD_RK_JUMP);
        r.a = static_cast<u8>(FieldA(aw));
        r.c = static_cast<u8>(FieldC(aw));
        r.e = static_cast<u16>(scratch);
        r.k = static_cast<u32>(code[pc + 1]);
        r.target = FieldA24(code[pc + 3]);
        TakeLine(r);
        return 4;
      }
      const bool move = Next(pc + 3, OP_MOVE) && FieldA(code[pc + 3]) == FieldC(aw);
      const int base = right ? (move ? DOP_ADD_RK_M : DOP_ADD_RK) : (move ? DOP_ADD_KR_M : DOP_ADD_KR);
      DecodedInstruction& r = Emit(ArithOp(aop, base));
      r.a = static_cast<u8>(FieldA(aw));
      r.b = static_cast<u8>(FieldB(aw));
      r.c = static_cast<u8>(FieldC(aw));
      r.e = static_cast<u16>(scratch);
      r.k = static_cast<u32>(code[pc + 1]);
      if (move) r.d = static_cast<u8>(FieldB16(code[pc + 3]));
      Chain();
      return move ? 4 : 3;
    }
  }

  // Number constant on the right of a compare whose result decides a jump.
  if (op == OP_LOADNUMBER && (Next(pc + 2, OP_LT) || Next(pc + 2, OP_GT))) {
    const int scratch = FieldA24(w);
    const s32 cw = code[pc + 2];
    const bool jump = Next(pc + 3, OP_JUMPIFTRUE) || Next(pc + 3, OP_JUMPIFFALSE);
    const s32 jw = jump ? code[pc + 3] : 0;
    if (jump && FieldB(cw) == scratch && FieldA(cw) != scratch && FieldA(jw) == FieldC(cw)) {
      DecodedInstruction& r = Emit(Op(cw) == OP_LT ? DOP_LT_K_JUMP : DOP_GT_K_JUMP);
      r.a = static_cast<u8>(FieldA(cw));
      r.b = static_cast<u8>(scratch);
      r.c = static_cast<u8>(FieldC(cw));
      r.d = Op(jw) == OP_JUMPIFTRUE;
      r.e = static_cast<u16>(scratch);
      r.k = static_cast<u32>(code[pc + 1]);
      r.target = FieldB16(jw);
      TakeLine(r);
      return 4;
    }
  }

  // Compare, then jump on its result.
  if ((op == OP_LT || op == OP_GT || op == OP_EQ || op == OP_NE) &&
      (Next(pc + 1, OP_JUMPIFTRUE) || Next(pc + 1, OP_JUMPIFFALSE)) && FieldA(code[pc + 1]) == FieldC(w)) {
    static constexpr u16 kFused[] = {DOP_EQ_JUMP, DOP_NE_JUMP, DOP_LT_JUMP, DOP_GT_JUMP};
    DecodedInstruction& r = Emit(kFused[op - OP_EQ]);
    r.a = static_cast<u8>(FieldA(w));
    r.b = static_cast<u8>(FieldB(w));
    r.c = static_cast<u8>(FieldC(w));
    r.d = Op(code[pc + 1]) == OP_JUMPIFTRUE;
    r.target = FieldB16(code[pc + 1]);
    TakeLine(r);
    return 2;
  }

  // Arithmetic whose result is moved on.
  if (IsArith(op) && Next(pc + 1, OP_MOVE) && FieldA(code[pc + 1]) == FieldC(w)) {
    DecodedInstruction& r = Emit(ArithOp(op, DOP_ADD_M));
    r.a = static_cast<u8>(FieldA(w));
    r.b = static_cast<u8>(FieldB(w));
    r.c = static_cast<u8>(FieldC(w));
    r.d = static_cast<u8>(FieldB16(code[pc + 1]));
    Chain();
    return 2;
  }

  // A global fetched to be called.
  if (op == OP_GETGLOBAL && Next(pc + 2, OP_CALL) && FieldA(code[pc + 2]) == FieldA24(w)) {
    const s32 cw = code[pc + 2];
    DecodedInstruction& r = Emit(DOP_CALLGLOBAL);
    r.a = static_cast<u8>(FieldA24(w));
    r.b = static_cast<u8>(FieldB(cw));
    r.c = static_cast<u8>(FieldC(cw));
    r.k = static_cast<u32>(code[pc + 1]);
    r.result = code[pc + 3];
    TakeLine(r);
    return 4;
  }

  // A global fetched to be indexed (a table kept in a global).
  if (op == OP_GETGLOBAL && Next(pc + 2, OP_GETINDEX) && FieldA(code[pc + 2]) == FieldA24(w)) {
    const s32 iw = code[pc + 2];
    DecodedInstruction& r = Emit(DOP_GETGLOBAL_INDEX);
    r.a = static_cast<u8>(FieldA24(w));
    r.b = static_cast<u8>(FieldB(iw));
    r.c = static_cast<u8>(FieldC(iw));
    r.k = static_cast<u32>(code[pc + 1]);
    TakeLine(r);
    return 3;
  }

  // A method fetched from a table to be called.
  if (op == OP_GETFIELD && Next(pc + 2, OP_CALL) && FieldA(code[pc + 2]) == FieldB16(w)) {
    const s32 cw = code[pc + 2];
    DecodedInstruction& r = Emit(DOP_CALLFIELD);
    r.a = static_cast<u8>(FieldB16(w));
    r.b = static_cast<u8>(FieldB(cw));
    r.c = static_cast<u8>(FieldC(cw));
    r.d = static_cast<u8>(FieldA(w));
    r.k = static_cast<u32>(code[pc + 1]);
    r.result = code[pc + 3];
    TakeLine(r);
    return 4;
  }

  // A move and a number load in a row, as call arguments are set up.
  if (op == OP_MOVE && Next(pc + 1, OP_LOADNUMBER)) {
    DecodedInstruction& r = Emit(DOP_MOVE_LOADNUMBER);
    r.a = static_cast<u8>(FieldA(w));
    r.b = static_cast<u8>(FieldB16(w));
    r.e = static_cast<u16>(FieldA24(code[pc + 1]));
    r.k = static_cast<u32>(code[pc + 2]);
    return 3;
  }

  // One instruction, one record. The opcodes of two and three registers (the
  // table in script/vmcode.h) each decode to their plain record the same way,
  // a field's key word with them.
  switch (kOperandForms[op]) {
    case FORM_A_B16: {
      DecodedInstruction& r = Emit(Plain(op));
      r.a = static_cast<u8>(FieldA(w));
      r.b = static_cast<u8>(FieldB16(w));
      if (kInlineWords[op] == 1) r.k = static_cast<u32>(code[pc + 1]);
      return words;
    }
    case FORM_A_B_C: {
      DecodedInstruction& r = Emit(Plain(op));
      r.a = static_cast<u8>(FieldA(w));
      r.b = static_cast<u8>(FieldB(w));
      r.c = static_cast<u8>(FieldC(w));
      if (IsArith(op)) Chain();
      return words;
    }
    default:
      break;
  }
  switch (op) {
    case OP_LOADNIL:
      Emit(DOP_LOADNIL).a = static_cast<u8>(FieldA24(w));
      break;
    case OP_LOADBOOL: {
      DecodedInstruction& r = Emit(DOP_LOADBOOL);
      r.a = static_cast<u8>(FieldA(w));
      r.k = static_cast<u32>(FieldB16(w));
      break;
    }
    case OP_LOADNUMBER:
    case OP_LOADUSERDATA:
    case OP_GETGLOBAL:
    case OP_SETGLOBAL: {
      DecodedInstruction& r = Emit(Plain(op));
      r.a = static_cast<u8>(FieldA24(w));
      r.k = static_cast<u32>(code[pc + 1]);
      break;
    }
    case OP_LOADSTRING: {
      DecodedInstruction& r = Emit(DOP_LOADSTRING);
      r.a = static_cast<u8>(FieldA24(w));
      r.k = static_cast<u32>(pc + 1);
      break;
    }
    case OP_COPYGLOBAL: {
      DecodedInstruction& r = Emit(DOP_COPYGLOBAL);
      r.k = static_cast<u32>(code[pc + 1]);
      r.target = code[pc + 2];
      break;
    }
    case OP_NEWTABLE:
      Emit(DOP_NEWTABLE).a = static_cast<u8>(FieldA24(w));
      break;
    case OP_JUMP: {
      DecodedInstruction& r = Emit(DOP_JUMP);
      r.target = FieldA24(w);
      TakeLine(r);
      break;
    }
    case OP_JUMPIFTRUE:
    case OP_JUMPIFFALSE: {
      DecodedInstruction& r = Emit(Plain(op));
      r.a = static_cast<u8>(FieldA(w));
      r.target = FieldB16(w);
      TakeLine(r);
      break;
    }
    case OP_CALL: {
      DecodedInstruction& r = Emit(DOP_CALL);
      r.a = static_cast<u8>(FieldA(w));
      r.b = static_cast<u8>(FieldB(w));
      r.c = static_cast<u8>(FieldC(w));
      r.result = code[pc + 1];
      TakeLine(r);
      break;
    }
    case OP_RETURN:
      TakeLine(Emit(DOP_RETURN));
      break;
    case OP_RETURNVALUE: {
      DecodedInstruction& r = Emit(DOP_RETURNVALUE);
      r.a = static_cast<u8>(FieldA24(w));
      TakeLine(r);
      break;
    }
    case OP_LINE:
      pending = FieldA24(w);
      break;
    default:  // OP_NOP and unknown opcodes do nothing
      apartAt = count;
      break;
  }
  return words;
}

void Decoder::Run() {
  count = 0;
  caches = 0;
  pending = kNoLine;
  joinedAt = joinedBefore = apartAt = -1;
  for (int pc = 0; pc <= nWords;) {
    if (Target(pc)) {
      // Straight code falls into a join: the line it reached must show there.
      if (pending != kNoLine) TakeLine(Emit(DOP_LINE));
      if (joinedAt != count) joinedBefore = joinedAt;
      joinedAt = count;
    }
    recordOf[pc] = count;
    pc += Instruction(pc);
  }
  if (out == nullptr) return;
  for (int i = 0; i < count; ++i) {
    switch (out[i].op) {
      case DOP_JUMP:
      case DOP_JUMPIFTRUE:
      case DOP_JUMPIFFALSE:
      case DOP_ADD_RK_JUMP:
      case DOP_LT_JUMP:
      case DOP_GT_JUMP:
      case DOP_LT_K_JUMP:
      case DOP_GT_K_JUMP:
      case DOP_EQ_JUMP:
      case DOP_NE_JUMP:
        out[i].target = recordOf[out[i].target];
        break;
      default:
        break;
    }
    // Decoding never changes a compare-and-jump record's operation, so the
    // target's is final here, whichever way the jump goes.
    if (out[i].op == DOP_ADD_RK_JUMP && out[out[i].target].a == out[i].c) {
      const u16 test = out[out[i].target].op;
      if (test == DOP_LT_JUMP) out[i].op = DOP_ADD_RK_JUMP_LT;
      if (test == DOP_GT_JUMP) out[i].op = DOP_ADD_RK_JUMP_GT;
    }
  }
}

// The decoder's map of words to records. Functions up to this size use the
// static one, so that making a function leaves no freed holes in the heap.
constexpr u32 kScratchWords = 4096;
int saScratchRecords[kScratchWords];
// Records of a function of up to half as many words as this are decoded here
// in one run and then copied out; larger ones are decoded twice, once to count
// the records. A word gives at most two records: its own and a line record
// where straight code joins a jump target.
constexpr u32 kScratchOut = 2048;
DecodedInstruction saScratchOut[kScratchOut];

}  // namespace

DecodedCode* Predecode(const int* code, int nWords, const u8* jumpTargets) {
  const u32 words = static_cast<u32>(nWords) + 1;  // with the closing return
  const bool large = words > kScratchWords;
  int* recordOf = large ? static_cast<int*>(_Mem_Alloc(words * sizeof(int))) : saScratchRecords;
  DecodedCode* decoded = nullptr;
  if (recordOf != nullptr) {
    const bool oneRun = 2 * words <= kScratchOut;
    Decoder decoder{code, nWords, jumpTargets, recordOf, oneRun ? saScratchOut : nullptr};
    decoder.Run();
    const u32 bytes = static_cast<u32>(offsetof(DecodedCode, ins) + decoder.count * sizeof(DecodedInstruction) +
                                       decoder.caches * sizeof(FieldCache));
    decoded = static_cast<DecodedCode*>(_Mem_Alloc(bytes));
    if (decoded != nullptr) {
      if (oneRun) {
        std::memcpy(static_cast<void*>(decoded->ins), saScratchOut, decoder.count * sizeof(DecodedInstruction));
      } else {
        decoder.out = decoded->ins;
        decoder.Run();
      }
      decoded->count = decoder.count;
      decoded->cacheCount = decoder.caches;
      ClearFieldCaches(decoded);
    }
  }
  if (large && recordOf != nullptr) Mem_Free(recordOf);
  return decoded;
}

void FreeDecoded(DecodedCode* decoded) {
  if (decoded != nullptr) Mem_Free(decoded);
}

void ClearFieldCaches(DecodedCode* decoded) {
  FieldCache* caches = decoded->Caches();
  for (int i = 0; i < decoded->cacheCount; ++i) caches[i] = FieldCache{0, 0, nullptr};
}

}  // namespace VM
