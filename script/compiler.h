// One compile of a Talmyr source file: scanner, parser, code generation and
// translation, from the text to the words of each function.
//
// The parser hands each function to code generation as soon as it has read
// it, and the function's words are made then too; its tree and operations are
// released at once, so a long file is compiled in the memory of its largest
// function plus its symbols and words. One thing can change a finished
// function afterwards: a `const` declared later for a name that function used
// as a global (a constant applies to every use in the file, also earlier
// ones). The compile then starts again and translates every function only
// after the whole file has been read.
//
// The compiler is not reentrant: the parser's state is global.
#pragma once

#include "script/compilearena.h"
#include "script/compileerror.h"
#include "script/intermediate.h"

class ProgramNode;
class SyntaxTreeNode;

class TalmyrCompiler {
 public:
  TalmyrCompiler() = default;
  ~TalmyrCompiler();
  TalmyrCompiler(const TalmyrCompiler&) = delete;
  TalmyrCompiler& operator=(const TalmyrCompiler&) = delete;

  // Compiles length bytes of text. True when the whole file compiled; then
  // its functions, in source order, stay readable until the next compile or
  // the compiler's end. The lines the parse prints name fileName when given.
  bool Compile(const char* buffer, int length, const char* fileName = nullptr);

  int GetNumFunctions() const;
  const IntermediateFunction* GetFunction(int index) const;
  // The first error of a failed compile.
  const CompileError& GetError() const { return mError; }

  // ---- For the parser's actions ----
  CompileArena* NodeArena() { return &mNodeArena; }
  ProgramNode* NewProgramNode();
  // A function has been read: its code is generated (and translated). False
  // when the compile must stop.
  bool FunctionParsed(SyntaxTreeNode* program, SyntaxTreeNode* function);
  // `const name = value`. False when the compile must start again, or stop.
  bool ConstantDeclared(Symbol* name, Symbol* value);
  // The symbols of rules 85 to 88 and of hidden locals; null when memory ran out.
  Symbol* Identifier(const char* text);
  Symbol* NumberConstant(float value);
  Symbol* UserdataConstant(u32 value);
  Symbol* StringConstant(const char* text);
  Symbol* GeneratedSymbol(int kind, const char* name);
  void OutOfMemory();
  void SyntaxError(const char* message);
  // The parser recovered from an error inside a function body at line: the
  // first kReportedErrorStatements are printed, the rest counted and summed
  // up once the parse ends.
  void ErrorStatement(int line);
  static constexpr int kReportedErrorStatements = 10;

  // The parser's stacks live in the engine's heap.
  static void* ParserAlloc(size_t size);
  static void ParserFree(void* block);

 private:
  void Parse(const char* buffer, int length);
  Symbol* AddedSymbol(Symbol* symbol);

  CompileArena mArena;      // symbols, function records, words
  CompileArena mNodeArena;  // the tree of the function being read (and its operations)
  CompileError mError;
  IntermediateCode* mpCode = nullptr;
  bool mbDeferred = false;      // translate only after the whole file has been read
  bool mbNeedDeferred = false;  // a late `const` asks for that
  int mnErrorStatements = 0;    // of this parse
  const char* mpFileName = nullptr;  // of the compile in progress, for its lines
};

// The compile in progress.
extern TalmyrCompiler* pTalmyrCompiler;
