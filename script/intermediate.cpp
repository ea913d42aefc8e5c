/*
 * Collects the intermediate operations of each script function and turns them into virtual machine
 * code words. Operations go in between StartFunction and EndFunction; Compile then takes the
 * finished functions in order, gives their symbols stack slots, translates, and takes the slots
 * back. That last step matters because temporaries and argument symbols are shared by all
 * functions of a compile. The translation goes through static buffers, so only one function can be
 * translated at a time. Failures are recorded in the shared CompileError while the callers keep
 * going, and Compile returns false once one is there.
 */
#include "script/intermediate.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "host/os.h"
#include "script/compilearena.h"
#include "script/vmcode.h"

namespace {

// The translation writes here; the code is then copied out exactly sized.
int saScratchWords[IntermediateFunction::kMaxWords];

// A jump word whose target is filled in once every label has its position.
struct JumpFixup {
  int at;             // index of the jump word
  IntOpcode* label;
  bool b16;           // the target is field B16 (conditional jumps), else A24
};
// One entry per code word is enough, since a jump takes exactly one word and is recorded only
// while that word still fits the buffer.
JumpFixup saJumpFixups[IntermediateFunction::kMaxWords];

// Words of the translation. Past the buffer's end it only counts, so a
// function that is too long still learns its length.
struct WordWriter {
  int* out;
  int count = 0;
  int fixups = 0;

  void Word(s32 w) {
    if (count < IntermediateFunction::kMaxWords) out[count] = w;
    ++count;
  }
  // A jump word to the label, its target left 0 until PatchJumps.
  void Jump(s32 w, IntOpcode* label, bool b16) {
    // A fixup is kept only for a word that is really stored, so PatchJumps never writes outside
    // the buffer. The index is taken before Word advances the count.
    if (count < IntermediateFunction::kMaxWords) saJumpFixups[fixups++] = JumpFixup{count, label, b16};
    Word(w);
  }
  void PatchJumps() {
    for (int i = 0; i < fixups; ++i) {
      const JumpFixup& f = saJumpFixups[i];
      // The kept low bits hold the opcode and, for a conditional jump, also the condition's
      // register. A label at position 300 (0x12C) is ORed in as 0x12C00 for an A24 target and as
      // 0x12C0000 for a B16 target. A position above 65535 would lose its high bits in the B16
      // form.
      const int keep = f.b16 ? 0xFFFF : 0xFF;
      out[f.at] = (out[f.at] & keep) | static_cast<s32>(static_cast<u32>(f.label->position) << (f.b16 ? 16 : 8));
    }
  }
};

// Translates one operation. Registers: read x is x's slot, or the next scratch
// register with x loaded into it; dest x is x's slot, the next scratch
// register for a global (stored after the operation), or -1 for a constant.
class OpTranslator {
 public:
  // One translator serves one operation, so scratch registers are numbered from firstScratch again
  // each time and hold nothing from one operation to the next.
  OpTranslator(WordWriter* writer, int firstScratch, int* numStrings)
      : mpWriter(writer), mvScratch(firstScratch), mpNumStrings(numStrings) {}

  void Translate(IntOpcode* op);

 private:
  // The symbol a load of x stands for: an identifier with a constant alias
  // loads its alias.
  static Symbol* Resolve(Symbol* x) {
    if (x->kind == SYMBOL_IDENTIFIER && x->constant != nullptr) return x->constant;
    return x;
  }
  // Called for destinations as well as loads, so the flag also marks a name that is only written.
  static void NoteSlotless(Symbol* x) {
    if (x->kind == SYMBOL_IDENTIFIER && x->stackIndex == -1) x->readWithoutSlot = true;
  }

  // GetSymbolToIndex: loads x into register r.
  void Load(Symbol* x, int r) {
    NoteSlotless(x);
    // The slot is tested first: a symbol that has one is read from it, whatever else it could
    // stand for.
    if (x->stackIndex != -1) {
      Word(VM::MakeAB16(VM::OP_MOVE, x->stackIndex, r));
      return;
    }
    if (x->IsGlobalVar()) {
      // A global takes two words, the operation with its register and then the name id, so a
      // reader of the code must step over both.
      Word(VM::MakeA24(VM::OP_GETGLOBAL, r));
      Word(static_cast<s32>(x->NameId()));
      return;
    }
    Symbol* k = Resolve(x);
    switch (k->kind) {
      case SYMBOL_NUMBER:
        Word(VM::MakeA24(VM::OP_LOADNUMBER, r));
        // The word holds the float's bits, not a converted integer: 1.0 is stored as 0x3F800000.
        Word(std::bit_cast<s32>(k->value.number));
        break;
      case SYMBOL_USERDATA:
        Word(VM::MakeA24(VM::OP_LOADUSERDATA, r));
        Word(static_cast<s32>(k->value.word));
        break;
      case SYMBOL_STRING:
        LoadString(k->value.text ? k->value.text : "", r);
        break;
      case SYMBOL_BOOLEAN:
        // Here the register goes into field A and the value into B16, while OP_MOVE above has its
        // source in A and its destination in B16.
        Word(VM::MakeAB16(VM::OP_LOADBOOL, r, static_cast<int>(k->value.word)));
        break;
      default:  // nil; an identifier can alias nothing else
        Word(VM::MakeA24(VM::OP_LOADNIL, r));
        break;
    }
  }

  // The text is stored inside the code, right after the operation, four bytes to a word. For
  // "hello" the first word takes "hell" and the second takes "o" followed by three zero bytes.
  void LoadString(const char* text, int r) {
    Word(VM::MakeA24(VM::OP_LOADSTRING, r));
    const int length = static_cast<int>(std::strlen(text));
    const int words = VM::StringWords(length);
    for (int i = 0; i < words; ++i) {
      s32 w = 0;  // the bytes after the NUL are zero
      const int at = i * 4;
      const int n = length - at < 4 ? (length - at > 0 ? length - at : 0) : 4;
      std::memcpy(&w, text + at, static_cast<size_t>(n));
      Word(w);
    }
    // Counts loads, not distinct texts: a string used twice in a function counts twice towards
    // kMaxStrings.
    ++*mpNumStrings;
  }

  // GetSymbolAsIndex.
  int Read(Symbol* x) {
    // A symbol with a slot is used where it lies and costs no code. For any other the load is
    // written at once, so Read must be called before the operation's own word is written.
    if (x->stackIndex != -1) return x->stackIndex;
    const int r = mvScratch++;
    Load(x, r);
    return r;
  }

  // SetSymbolBegin.
  int Dest(Symbol* x) {
    NoteSlotless(x);
    if (x->stackIndex != -1) return x->stackIndex;
    if (x->IsGlobalVar()) return mvScratch++;
    // This -1 never gets into a code word, because Compile refuses such an operation through
    // UnwritableDestination before translating anything.
    return -1;
  }

  // SetSymbolEnd.
  void StoreAfter(Symbol* x, int r) {
    // Takes the register that Dest gave out, and must come after the operation's last word,
    // including a name id that follows it, or the store would split the operation.
    if (x->stackIndex == -1 && x->IsGlobalVar()) {
      Word(VM::MakeA24(VM::OP_SETGLOBAL, r));
      Word(static_cast<s32>(x->NameId()));
    }
  }

  void Word(s32 w) { mpWriter->Word(w); }

  void Binary(int vmOp, IntOpcode* op) {
    // With all three operands global and firstScratch 5, a is loaded into 5 and b into 6, the
    // result lands in 7 and is stored from there. That makes seven words: two for each load, one
    // for the operation and two for the store.
    const int a = Read(op->a);
    const int b = Read(op->b);
    const int c = Dest(op->c);
    Word(VM::MakeABC(vmOp, a, b, c));
    StoreAfter(op->c, c);
  }

  WordWriter* mpWriter;
  int mvScratch;
  int* mpNumStrings;
};

// The virtual machine operation of each binary intermediate operation.
int BinaryOpcode(int op) {
  switch (op) {
    case IOP_ADD: return VM::OP_ADD;
    case IOP_SUB: return VM::OP_SUB;
    case IOP_MUL: return VM::OP_MUL;
    case IOP_DIV: return VM::OP_DIV;
    case IOP_CONCAT: return VM::OP_CONCAT;
    case IOP_EQ: return VM::OP_EQ;
    case IOP_NE: return VM::OP_NE;
    case IOP_LT: return VM::OP_LT;
    case IOP_GT: return VM::OP_GT;
    case IOP_AND: return VM::OP_AND;
    case IOP_OR: return VM::OP_OR;
    default: return -1;
  }
}

void OpTranslator::Translate(IntOpcode* op) {
  switch (op->operation) {
    case IOP_MOVE: {
      Symbol* dst = op->b;
      NoteSlotless(dst);
      if (dst->stackIndex != -1) {
        // Loads straight into the destination's slot, so even a constant or a global needs no
        // scratch register on the way.
        Load(op->a, dst->stackIndex);
      } else if (dst->IsGlobalVar()) {
        const int r = Read(op->a);
        Word(VM::MakeA24(VM::OP_SETGLOBAL, r));
        Word(static_cast<s32>(dst->NameId()));
      }
      // A move into a constant name stores nothing.
      break;
    }
    case IOP_ADD:
    case IOP_SUB:
    case IOP_MUL:
    case IOP_DIV:
    case IOP_CONCAT:
    case IOP_EQ:
    case IOP_NE:
    case IOP_LT:
    case IOP_GT:
    case IOP_AND:
    case IOP_OR:
      Binary(BinaryOpcode(op->operation), op);
      break;
    case IOP_NOT: {
      const int a = Read(op->a);
      const int b = Dest(op->b);
      Word(VM::MakeAB16(VM::OP_NOT, a, b));
      StoreAfter(op->b, b);
      break;
    }
    case IOP_NEWTABLE: {
      const int a = Dest(op->a);
      Word(VM::MakeA24(VM::OP_NEWTABLE, a));
      StoreAfter(op->a, a);
      break;
    }
    case IOP_GETFIELD: {
      const int a = Read(op->a);
      const int c = Dest(op->c);
      Word(VM::MakeAB16(VM::OP_GETFIELD, a, c));
      // Operand b is only a field name: its id follows as a word of its own and it is never loaded
      // into a register.
      Word(static_cast<s32>(op->b->NameId()));
      StoreAfter(op->c, c);
      break;
    }
    // The table, the name and the value are all inputs. The table is changed in place, so nothing
    // is stored back even when it came from a global.
    case IOP_SETFIELD: {
      const int a = Read(op->a);
      const int c = Read(op->c);
      Word(VM::MakeAB16(VM::OP_SETFIELD, a, c));
      Word(static_cast<s32>(op->b->NameId()));
      break;
    }
    case IOP_GETINDEX:
      Binary(VM::OP_GETINDEX, op);
      break;
    case IOP_SETINDEX: {
      const int a = Read(op->a);
      const int b = Read(op->b);
      const int c = Read(op->c);
      Word(VM::MakeABC(VM::OP_SETINDEX, a, b, c));
      break;
    }
    // Has the shape of a binary operation: two operands are read and the third is written, going
    // back to its global if it is one.
    case IOP_FOREACHSTART:
      Binary(VM::OP_FOREACH, op);
      break;
    case IOP_FOREACHNEXT: {
      const int a = Read(op->a);
      const int b = Dest(op->b);
      Word(VM::MakeAB16(VM::OP_NEXT, a, b));
      StoreAfter(op->b, b);
      break;
    }
    case IOP_JUMP:
      // The label may lie further on and have no position yet, so the target is left to
      // PatchJumps.
      mpWriter->Jump(VM::MakeA24(VM::OP_JUMP, 0), op->target, false);
      break;
    case IOP_JUMPIFTRUE:
    case IOP_JUMPIFFALSE: {
      // The condition must be read first: loading it may write words, and the fixup needs the
      // index of the jump word itself.
      const int a = Read(op->a);
      const int vmOp = op->operation == IOP_JUMPIFTRUE ? VM::OP_JUMPIFTRUE : VM::OP_JUMPIFFALSE;
      mpWriter->Jump(VM::MakeAB16(vmOp, a, 0), op->target, true);
      break;
    }
    case IOP_CALL: {
      const int a = Read(op->a);
      const int c = Read(op->c);
      // The slot of b goes in as it is, with no load, so b must already have one, as the argument
      // symbols do after CompileFunction. The three fields are then full, which is why the
      // register of c gets a second word.
      Word(VM::MakeABC(VM::OP_CALL, a, op->b->stackIndex, op->n));
      Word(c);
      break;
    }
    case IOP_RETURN:
      // A return without an operand is valid, which is why kNeededOperands asks nothing of it.
      if (op->a != nullptr)
        Word(VM::MakeA24(VM::OP_RETURNVALUE, Read(op->a)));
      else
        Word(VM::OP_RETURN);
      break;
    case IOP_LINE:
      Word(VM::MakeA24(VM::OP_LINE, op->n));
      break;
    default:  // labels, and operations this compiler does not know, write nothing
      break;
  }
}

// The destinations that only a slot or a global can take: a constant there
// has no register (a loop variable that is a `const` name and got no slot
// because the function ran out of locals).
Symbol* UnwritableDestination(const IntOpcode* op) {
  Symbol* dest = nullptr;
  switch (op->operation) {
    case IOP_NOT:
    case IOP_FOREACHNEXT:
      dest = op->b;
      break;
    case IOP_NEWTABLE:
      dest = op->a;
      break;
    // These have no destination that needs a register. A move belongs here because a move into a
    // constant is accepted and writes nothing. A new operation without a destination must be
    // listed too, or its operand c would be taken for one.
    case IOP_MOVE:
    case IOP_SETFIELD:
    case IOP_SETINDEX:
    case IOP_JUMP:
    case IOP_JUMPIFTRUE:
    case IOP_JUMPIFFALSE:
    case IOP_CALL:
    case IOP_RETURN:
    case IOP_LINE:
    case IOP_LABEL:
      return nullptr;
    default:
      dest = op->c;
      break;
  }
  // Relies on the slots, so it gives the right answer only after AllocateStack.
  if (dest == nullptr || dest->stackIndex != -1 || dest->IsGlobalVar()) return nullptr;
  return dest;
}

}  // namespace

// ---- IntermediateFunction ----

IntermediateFunction::IntermediateFunction(Symbol* name, Symbol** /*parameters*/, int nParams, Symbol** /*locals*/,
                                           int nLocals, int line)
    : mpName(name), mvLine(line), mvNumParams(nParams), mvNumLocals(nLocals) {}

// Copies the symbol pointers into one array, parameters before locals, so the caller's arrays are
// not needed afterwards. Returns false if the arena has no room; a function without variables
// needs no array at all.
bool IntermediateFunction::Init(CompileArena* arena, Symbol** parameters, Symbol** locals) {
  const int count = mvNumParams + mvNumLocals;
  if (count == 0) return true;
  mpVariables = static_cast<Symbol**>(arena->Alloc(sizeof(Symbol*) * static_cast<size_t>(count)));
  if (mpVariables == nullptr) return false;
  for (int i = 0; i < mvNumParams; ++i) mpVariables[i] = parameters[i];
  for (int i = 0; i < mvNumLocals; ++i) mpVariables[mvNumParams + i] = locals[i];
  return true;
}

// Operations are linked through their own next field, so one node can stand in only one function
// and only once.
void IntermediateFunction::Add(IntOpcode* op) {
  if (mpLast != nullptr)
    mpLast->next = op;
  else
    mpFirst = op;
  mpLast = op;
}

// Parameters come first, then locals, then temporaries in the order the operations first mention
// them. Two parameters, one local and two temporaries take slots 0 to 4; the slot count is 5 and
// the frame size 8, with 5 to 7 as scratch registers.
void IntermediateFunction::AllocateStack() {
  int slot = 0;
  for (int i = 0; i < mvNumParams + mvNumLocals; ++i) mpVariables[i]->stackIndex = slot++;
  for (IntOpcode* op = mpFirst; op != nullptr; op = op->next) {
    for (Symbol* x : {op->a, op->b, op->c}) {
      // The test for -1 gives a temporary one slot however often it appears. It also means a slot
      // left over from an earlier function would be kept, so CompileFunction must clear them.
      if (x != nullptr && x->kind == SYMBOL_TEMPORARY && x->stackIndex == -1) x->stackIndex = slot++;
    }
  }
  mvSlotCount = slot;
  // Three scratch registers are the most an operation can use, as when all three operands of a
  // binary operation or an indexed store lack a slot.
  mvFrameSize = slot + 3;
}

// Clears only parameters and locals. The temporaries belong to IntermediateCode, and
// CompileFunction clears those.
void IntermediateFunction::DeallocateStack() {
  for (int i = 0; i < mvNumParams + mvNumLocals; ++i) mpVariables[i]->stackIndex = -1;
}

bool IntermediateFunction::Compile(CompileArena* arena, CompileError* error) {
  mbTranslated = true;
  // All argument slots count, even in a function that makes no calls: a frame size of 8 is checked
  // as 24.
  if (mvFrameSize + IntermediateCode::kMaxParams > kMaxFrame) {
    error->Fail(mvLine,
                "function '%s' needs a frame of %d slots; the limit is %d (parameters, locals, temporaries, "
                "3 scratch registers and 16 argument slots)",
                GetName(), mvFrameSize + IntermediateCode::kMaxParams, kMaxFrame);
    return false;
  }
  // Done as a pass of its own before any word is written, so that Dest can rely on having a
  // register to give.
  for (IntOpcode* op = mpFirst; op != nullptr; op = op->next) {
    if (Symbol* bad = UnwritableDestination(op)) {
      error->Fail(mvLine, "function '%s' assigns to the constant '%s'", GetName(), bad->name);
      return false;
    }
  }

  // One pass: each operation's position is set before it is translated, and
  // jumps get their targets once every label has its position.
  WordWriter writer{saScratchWords};
  mvNumStrings = 0;
  for (IntOpcode* op = mpFirst; op != nullptr; op = op->next) {
    // A label writes no words, so its position is that of the operation after it. For other
    // operations the position includes the loads in front, so a jump there runs them too.
    op->position = writer.count;
    OpTranslator(&writer, mvSlotCount, &mvNumStrings).Translate(op);
  }
  // The count may have run past the buffer by now. The words beyond it were never stored, so
  // nothing may be copied out before this check.
  if (writer.count > kMaxWords) {
    error->Fail(mvLine, "function '%s' compiles to %d words; the limit is %d", GetName(), writer.count, kMaxWords);
    return false;
  }
  writer.PatchJumps();
  if (mvNumStrings >= kMaxStrings)
    OSReport("Warning!!! This function will not be valid becuase it has too many strings!!\n");
  if (mvNumStrings > kMaxStrings) {
    error->Fail(mvLine, "function '%s' has %d string constants; the limit is %d", GetName(), mvNumStrings,
                kMaxStrings);
    return false;
  }

  // The scratch buffer is overwritten by the next function, so the code gets its own copy in the
  // arena.
  mpCode = static_cast<int*>(arena->Alloc(sizeof(int) * static_cast<size_t>(writer.count)));
  if (mpCode == nullptr) {
    error->Fail(mvLine, "out of memory");
    return false;
  }
  std::memcpy(mpCode, saScratchWords, sizeof(int) * static_cast<size_t>(writer.count));
  mvNumWords = writer.count;
  return true;
}

// ---- IntermediateCode ----

IntermediateCode::IntermediateCode(CompileArena* arena, CompileArena* opArena, CompileError* error)
    : mpArena(arena), mpOpArena(opArena), mpError(error) {}

Symbol* IntermediateCode::FixedSymbol(int kind, const char* name) { return Symbol::New(mpArena, kind, name, -1); }

// Must succeed before any code is generated: GetNewTemp and GetParamAt fall back on mpNil when
// memory runs out.
bool IntermediateCode::Init() {
  mpNil = FixedSymbol(SYMBOL_NIL, "_nil");
  mpTrue = FixedSymbol(SYMBOL_BOOLEAN, "_true");
  mpFalse = FixedSymbol(SYMBOL_BOOLEAN, "_false");
  mpOne = FixedSymbol(SYMBOL_NUMBER, "_one");
  if (mpNil == nullptr || mpTrue == nullptr || mpFalse == nullptr || mpOne == nullptr) return false;
  mpTrue->value.word = 1;
  mpFalse->value.word = 0;
  mpOne->value.number = 1.0f;
  return true;
}

// If the function cannot be made, mpCurrent stays null. Add then drops the operations that follow
// and EndFunction does nothing, while the recorded error makes Compile fail.
void IntermediateCode::StartFunction(Symbol* name, Symbol** parameters, int nParams, Symbol** locals, int nLocals,
                                     int line) {
  mvTempCounter = 0;
  mvParamCounter = 0;
  mvCurrentLine = line;
  mpCurrent = nullptr;
  auto* function = mpArena->New<IntermediateFunction>(name, parameters, nParams, locals, nLocals, line);
  if (function == nullptr || !function->Init(mpArena, parameters, locals)) {
    mpError->Fail(line, "out of memory");
    return;
  }
  mpCurrent = function;
}

// Only here does the function join the list that Compile works through. The list doubles when
// full, so the 17th function moves it from 16 entries to 32; the old array is simply left in the
// arena.
void IntermediateCode::EndFunction() {
  if (mpCurrent == nullptr) return;
  if (mvNumFunctions == mvFunctionCapacity) {
    const int capacity = mvFunctionCapacity == 0 ? 16 : mvFunctionCapacity * 2;
    auto* grown = static_cast<IntermediateFunction**>(mpArena->Alloc(sizeof(void*) * static_cast<size_t>(capacity)));
    if (grown == nullptr) {
      mpError->Fail(mvCurrentLine, "out of memory");
      mpCurrent = nullptr;
      return;
    }
    if (mvNumFunctions > 0) std::memcpy(grown, mpFunctions, sizeof(void*) * static_cast<size_t>(mvNumFunctions));
    mpFunctions = grown;
    mvFunctionCapacity = capacity;
  }
  mpFunctions[mvNumFunctions++] = mpCurrent;
  mpCurrent = nullptr;
}

// Operands each operation needs: bit 0 a, bit 1 b, bit 2 c.
constexpr u8 kNeededOperands[kNumIntOperations] = {
    3, 7, 7, 7, 7, 7, 3, 7, 7, 7, 7, 7, 7,  // move to or
    1, 7, 7, 7, 7, 7, 3,                    // newtable to foreach-next
    0, 1, 1, 7, 0, 0, 0,                    // jumps, call, return, line, label
};

void IntermediateCode::Add(IntOpcode* op) {
  // A value of 3 asks for a and b, as a move does, and 7 for all three. An operation outside the
  // table needs none.
  const int needed = op->operation >= 0 && op->operation < kNumIntOperations ? kNeededOperands[op->operation] : 0;
  if (((needed & 1) && op->a == nullptr) || ((needed & 2) && op->b == nullptr) || ((needed & 4) && op->c == nullptr)) {
    // Only a node that lost part of itself to memory running out gets here.
    mpError->Fail(mvCurrentLine, "out of memory");
    return;
  }
  // Argument slots are handed out from 0 again after a call, so those taken earlier must have been
  // used up by it.
  if (op->operation == IOP_CALL) mvParamCounter = 0;
  // Later errors are reported at this line, so line operations must be added before the code they
  // describe.
  if (op->operation == IOP_LINE) mvCurrentLine = op->n;
  if (mpCurrent != nullptr) mpCurrent->Add(op);
}

void IntermediateCode::Add(int op, Symbol* a, Symbol* b, Symbol* c) {
  if (IntOpcode* made = mpOpArena->New<IntOpcode>(op, a, b, c))
    Add(made);
  else
    mpError->Fail(mvCurrentLine, "out of memory");
}

void IntermediateCode::Add(int op, int n, Symbol* a, Symbol* b, Symbol* c) {
  if (IntOpcode* made = mpOpArena->New<IntOpcode>(op, n, a, b, c))
    Add(made);
  else
    mpError->Fail(mvCurrentLine, "out of memory");
}

// The label need not have been added yet, but it must be added to the same function at some point,
// since only the walk in Compile gives it a position.
void IntermediateCode::AddJump(int op, IntOpcode* label, Symbol* condition) {
  if (label == nullptr) return;  // its making already ran out of memory
  if (IntOpcode* made = mpOpArena->New<IntOpcode>(op, label, condition))
    Add(made);
  else
    mpError->Fail(mvCurrentLine, "out of memory");
}

// Only makes the label. The caller puts it in place with Add, which lets jumps refer to it
// beforehand.
IntOpcode* IntermediateCode::NewLabel() {
  IntOpcode* label = mpOpArena->New<IntOpcode>(IOP_LABEL, nullptr, nullptr, nullptr);
  if (label == nullptr) mpError->Fail(mvCurrentLine, "out of memory");
  return label;
}

// On refusal the depth stays as it was, so only a call that returned true may be matched by a step
// back.
bool IntermediateCode::EnterNesting() {
  if (mvNesting >= kMaxNesting) {
    mpError->Fail(mvCurrentLine, "nested more than %d levels deep", kMaxNesting);
    return false;
  }
  ++mvNesting;
  return true;
}

// Hands out the symbols in order and makes each one only the first time it is reached; later
// statements and functions get the same symbols again. It does not return null: past the limit the
// last temporary is handed out repeatedly, and without memory the caller gets mpNil, with the
// error recorded in both cases.
Symbol* IntermediateCode::GetNewTemp() {
  if (mvTempCounter >= kMaxTemporaries) {
    mpError->Fail(mvCurrentLine, "more than %d temporaries in one statement", kMaxTemporaries);
    mvTempCounter = kMaxTemporaries - 1;  // keeps generating; the file is refused anyway
  }
  Symbol*& temp = mapTemps[mvTempCounter++];
  if (temp == nullptr) {
    mvTempsMade = mvTempCounter;  // one that could not be made stays null
    char name[16];
    std::snprintf(name, sizeof name, "_t%d", mvTempCounter - 1);
    temp = Symbol::New(mpArena, SYMBOL_TEMPORARY, name, -1);
    if (temp == nullptr) {
      mpError->Fail(mvCurrentLine, "out of memory");
      return mpNil;
    }
  }
  return temp;
}

// Shows the next free argument slot without taking it. Past the limit it records an error and
// returns the last slot, so callers still have a symbol to work with.
Symbol* IntermediateCode::GetCurrentParam() {
  if (mvParamCounter >= kMaxParams) {
    mpError->Fail(mvCurrentLine, "more than %d call argument slots in use at once", kMaxParams);
    return GetParamAt(kMaxParams - 1);
  }
  return GetParamAt(mvParamCounter);
}

Symbol* IntermediateCode::GetNewParam() {
  Symbol* param = GetCurrentParam();
  ++mvParamCounter;
  return param;
}

// The index must be from 0 to kMaxParams - 1; it is not checked here. A symbol once made is kept
// for the whole compile.
Symbol* IntermediateCode::GetParamAt(int index) {
  Symbol*& param = mapParams[index];
  if (param == nullptr) {
    char name[16];
    std::snprintf(name, sizeof name, "_p%d", index);
    param = Symbol::New(mpArena, SYMBOL_PARAM, name, -1);
    if (param == nullptr) {
      mpError->Fail(mvCurrentLine, "out of memory");
      return mpNil;
    }
  }
  return param;
}

IntermediateFunction* IntermediateCode::GetFunction(int index) const {
  return index >= 0 && index < mvNumFunctions ? mpFunctions[index] : nullptr;
}

// The order is fixed: AllocateStack settles the frame size, the argument slots are laid out
// directly after the frame, and only then can Compile write registers. With a frame size of 8, _p0
// gets slot 8 and _p1 slot 9.
bool IntermediateCode::CompileFunction(IntermediateFunction* function) {
  function->AllocateStack();
  for (int i = 0; i < kMaxParams; ++i) {
    if (mapParams[i] != nullptr) mapParams[i]->stackIndex = function->GetFrameSize() + i;
  }
  const bool ok = function->Compile(mpArena, mpError);
  // Done on failure too. Argument symbols are not cleared, because the loop above gives them new
  // slots for each function.
  function->DeallocateStack();
  // Temporaries are made in order: none lies past the first mvTempsMade.
  for (int i = 0; i < mvTempsMade; ++i) {
    if (mapTemps[i] != nullptr) mapTemps[i]->stackIndex = -1;
  }
  return ok;
}

// Can be called again after more functions have ended: mvFirstUntranslated remembers where to go
// on, so none is translated twice. An error recorded earlier, even while operations were being
// added, stops it before it starts.
bool IntermediateCode::Compile() {
  bool ok = !mpError->failed;
  for (; mvFirstUntranslated < mvNumFunctions && ok; ++mvFirstUntranslated) {
    IntermediateFunction* function = mpFunctions[mvFirstUntranslated];
    ok = CompileFunction(function);
    // The finished code lies in the other arena, so the operations are no longer needed, whether
    // or not the translation succeeded.
    function->DropOperations();
  }
  return ok;
}
