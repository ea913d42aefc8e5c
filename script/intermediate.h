// Intermediate code of a Talmyr compile and its translation into virtual
// machine words.
//
// Code generation (syntaxtree_codegen.cpp) emits, per function, a list of
// operations over symbols. Translation then gives every parameter, local and
// temporary a frame slot, and turns each operation into words, loading
// constants and globals into scratch registers on the way.
//
// Frame of a translated function, slot numbers from 0:
//   parameters in order, then the locals in declaration order (a name listed
//   twice keeps its later slot), then the temporaries in order of first use;
//   together the slot count. Then 3 scratch registers for loading operands,
//   then 16 call-argument slots (frame size = slot count + 3). A call whose
//   first argument slot is S makes slot S of the caller slot 0 of the callee.
//
// Fixed limits that the 8-bit register fields and the tables impose, each
// refused for the whole file with the line and the limit: 512 temporaries in
// one statement, 16 argument slots in use at once, a frame of 256 slots,
// 11264 words of code, 256 string constants in one function, and nesting
// deeper than code generation walks safely.
#pragma once

#include "host/types.h"
#include "script/compileerror.h"
#include "script/symboltable.h"

class CompileArena;

enum IntOperation : int {
  IOP_MOVE = 0,          // a source, b destination
  IOP_ADD = 1,           // a, b, c result
  IOP_SUB = 2,
  IOP_MUL = 3,
  IOP_DIV = 4,
  IOP_CONCAT = 5,
  IOP_NOT = 6,           // a, b result
  IOP_EQ = 7,            // a, b, c result
  IOP_NE = 8,
  IOP_LT = 9,
  IOP_GT = 10,
  IOP_AND = 11,
  IOP_OR = 12,
  IOP_NEWTABLE = 13,     // a result
  IOP_GETFIELD = 14,     // a table, b field name, c result
  IOP_SETFIELD = 15,     // a table, b field name, c value
  IOP_GETINDEX = 16,     // a table, b key, c result
  IOP_SETINDEX = 17,     // a table, b key, c value
  IOP_FOREACHSTART = 18, // a iterator, b table, c variable
  IOP_FOREACHNEXT = 19,  // a iterator, b variable
  IOP_JUMP = 20,         // target
  IOP_JUMPIFTRUE = 21,   // a condition, target
  IOP_JUMPIFFALSE = 22,  // a condition, target
  IOP_CALL = 23,         // n count, a function, b first argument slot, c result
  IOP_RETURN = 24,       // a value or null
  IOP_LINE = 25,         // n line
  IOP_LABEL = 26,
  kNumIntOperations = 27,
};

struct IntOpcode {
  IntOpcode(int op, Symbol* a_, Symbol* b_, Symbol* c_) : operation(op), a(a_), b(b_), c(c_) {}
  IntOpcode(int op, int n_, Symbol* a_, Symbol* b_, Symbol* c_) : operation(op), n(n_), a(a_), b(b_), c(c_) {}
  IntOpcode(int op, IntOpcode* target_, Symbol* a_) : operation(op), a(a_), target(target_) {}

  IntOpcode* next = nullptr;
  int operation;
  int n = 0;  // argument count of a call, line of a line operation
  Symbol* a = nullptr;
  Symbol* b = nullptr;
  Symbol* c = nullptr;
  IntOpcode* target = nullptr;  // the label a jump goes to
  int position = 0;             // index of the operation's first word
};

class IntermediateFunction {
 public:
  static constexpr int kMaxWords = 11264;
  static constexpr int kMaxStrings = 256;
  static constexpr int kMaxFrame = 256;

  IntermediateFunction(Symbol* name, Symbol** parameters, int nParams, Symbol** locals, int nLocals, int line);

  // Copies the variables into the arena; false when it ran out.
  bool Init(CompileArena* arena, Symbol** parameters, Symbol** locals);
  void Add(IntOpcode* op);

  // Frame slots for the variables, then for the temporaries in order of use.
  void AllocateStack();
  // The variables lose their slots, so the same name can be a local in one
  // function and a global in another.
  void DeallocateStack();
  // Translates the operations into words in the arena. False (and the error
  // noted) when a limit is broken or memory runs out.
  bool Compile(CompileArena* arena, CompileError* error);
  // The operations are released with their arena once translated.
  void DropOperations() { mpFirst = mpLast = nullptr; }

  const char* GetName() const { return mpName->name; }
  Symbol* GetNameSymbol() const { return mpName; }
  int GetNumParams() const { return mvNumParams; }
  int GetSlotCount() const { return mvSlotCount; }
  int GetFrameSize() const { return mvFrameSize; }
  const int* GetCode() const { return mpCode; }
  int GetNumWords() const { return mvNumWords; }
  int GetNumStrings() const { return mvNumStrings; }
  int GetLine() const { return mvLine; }
  bool IsTranslated() const { return mbTranslated; }

 private:
  Symbol* mpName;
  int mvLine;  // where the definition starts, for messages
  int mvNumParams;
  int mvNumLocals;
  int mvSlotCount = 0;
  int mvFrameSize = 3;
  Symbol** mpVariables = nullptr;  // the parameters, then the locals
  IntOpcode* mpFirst = nullptr;
  IntOpcode* mpLast = nullptr;
  int* mpCode = nullptr;
  int mvNumWords = 0;
  int mvNumStrings = 0;
  bool mbTranslated = false;
};

class IntermediateCode {
 public:
  static constexpr int kMaxTemporaries = 512;
  static constexpr int kMaxParams = 16;
  // Levels of nested statements and expressions that code generation walks
  // recursively. An expression that deep already needs more than 512
  // temporaries; the bound keeps a 200,000-term sum or a long chain of field
  // reads from overflowing the native stack before that is noticed.
  static constexpr int kMaxNesting = 4000;

  // Function records and code words go to `arena`; operations to `opArena`,
  // which may be reset once a function has been translated.
  IntermediateCode(CompileArena* arena, CompileArena* opArena, CompileError* error);

  // Makes the fixed symbols; false when memory ran out.
  bool Init();

  void StartFunction(Symbol* name, Symbol** parameters, int nParams, Symbol** locals, int nLocals, int line);
  void EndFunction();
  void StartStatement() { mvTempCounter = 0; }
  // One level deeper into the tree; false (and the file refused) past
  // kMaxNesting. Every successful Enter is paired with a Leave.
  bool EnterNesting();
  void LeaveNesting() { --mvNesting; }

  // Appends to the current function; a call resets the argument counter.
  void Add(IntOpcode* op);
  // Makes and appends an operation (nothing once memory has run out).
  void Add(int op, Symbol* a, Symbol* b = nullptr, Symbol* c = nullptr);
  void Add(int op, int n, Symbol* a, Symbol* b, Symbol* c);
  void AddJump(int op, IntOpcode* label, Symbol* condition = nullptr);
  // A label is made first and added where its jumps land.
  IntOpcode* NewLabel();

  Symbol* GetNewTemp();
  Symbol* GetNewParam();
  Symbol* GetCurrentParam();
  int GetParamCounter() const { return mvParamCounter; }
  void SetParamCounter(int counter) { mvParamCounter = counter; }
  Symbol* GetNil() const { return mpNil; }
  Symbol* GetBool(int value) const { return value ? mpTrue : mpFalse; }
  Symbol* GetOne() const { return mpOne; }

  // Changes nothing: the code is translated as generated.
  void Optimize() {}
  // Translates every function that has not been translated yet, in order.
  bool Compile();

  int GetNumFunctions() const { return mvNumFunctions; }
  IntermediateFunction* GetFunction(int index) const;
  IntermediateFunction* GetCurrentFunction() const { return mpCurrent; }
  int GetCurrentLine() const { return mvCurrentLine; }

 private:
  Symbol* FixedSymbol(int kind, const char* name);
  Symbol* GetParamAt(int index);
  bool CompileFunction(IntermediateFunction* function);

  CompileArena* mpArena;
  CompileArena* mpOpArena;
  CompileError* mpError;

  IntermediateFunction** mpFunctions = nullptr;  // in source order
  int mvNumFunctions = 0;
  int mvFunctionCapacity = 0;
  IntermediateFunction* mpCurrent = nullptr;
  int mvFirstUntranslated = 0;

  int mvTempCounter = 0;
  int mvParamCounter = 0;
  int mvNesting = 0;
  int mvCurrentLine = -1;  // of the statement being generated, for messages
  Symbol* mapTemps[kMaxTemporaries] = {};  // made on first use
  int mvTempsMade = 0;                     // none made past the first this many
  Symbol* mapParams[kMaxParams] = {};
  Symbol* mpNil = nullptr;
  Symbol* mpTrue = nullptr;
  Symbol* mpFalse = nullptr;
  Symbol* mpOne = nullptr;
};
