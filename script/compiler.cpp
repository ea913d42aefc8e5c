/*
 * Runs a compile from text to translated functions. Compile calls Parse, and while yyparse runs,
 * the parser reaches this object through pTalmyrCompiler to make symbols and hand over functions.
 * FunctionParsed generates each function's code and normally translates it at once; if
 * ConstantDeclared finds that too early, Compile parses the text again and translates at the end.
 * Failures gather in mError, which alone decides the result.
 */
#include "script/compiler.h"

#include <cstring>

#include "core/snipheap.h"
#include "host/os.h"
#include "script/flexlexer.h"
#include "script/parse.h"
#include "script/syntaxtree.h"

TalmyrCompiler* pTalmyrCompiler = nullptr;
int isParseError = 0;

// The parser may recover and read on after this call, so the flag is what keeps FunctionParsed
// from generating code and Compile from succeeding.
void yyerror(const char* message) {
  isParseError = 1;
  if (pTalmyrCompiler != nullptr) pTalmyrCompiler->SyntaxError(message);
}

TalmyrCompiler::~TalmyrCompiler() {
  mNodeArena.Release();
  mArena.Release();
}

void* TalmyrCompiler::ParserAlloc(size_t size) {
  // A size beyond 32 bits is refused, because the cast would cut it down to a smaller block than
  // was asked for.
  void* block = size > 0xFFFFFFFFu ? nullptr : _Mem_Alloc(static_cast<u32>(size));
  // Noted first, so the parser's "memory exhausted" that follows is not
  // taken for its stacks reaching their limit.
  if (block == nullptr && pTalmyrCompiler != nullptr) pTalmyrCompiler->OutOfMemory();
  return block;
}

void TalmyrCompiler::ParserFree(void* block) { Mem_Free(block); }

// mpCode is null before the first compile and after a parse that could not set it up; there are
// then no functions.
int TalmyrCompiler::GetNumFunctions() const { return mpCode ? mpCode->GetNumFunctions() : 0; }

const IntermediateFunction* TalmyrCompiler::GetFunction(int index) const {
  return mpCode ? mpCode->GetFunction(index) : nullptr;
}

void TalmyrCompiler::OutOfMemory() { mError.Fail(mylineno, "out of memory"); }

void TalmyrCompiler::SyntaxError(const char* message) {
  // The parser's only "memory exhausted" is its stacks reaching 10000
  // entries: a refused limit, reported as such, not a syntax error.
  if (std::strcmp(message, "memory exhausted") == 0) {
    mError.Fail(yylloc.first_line, "parser stack overflow: nesting deeper than the parser's 10000 entries");
    return;
  }
  // Fail keeps the first error alone, so the syntax mark must be set only when this is that error.
  if (!mError.failed) mError.syntax = true;
  mError.Fail(yylloc.first_line, "%s", message);
}

void TalmyrCompiler::ErrorStatement(int line) {
  // Counting goes on past the limit so that Parse can print the remainder: 13 error statements
  // give 10 lines and then "3 more".
  if (++mnErrorStatements > kReportedErrorStatements) return;
  if (mpFileName != nullptr) {
    OSReport("%s: Error statement at line %d\n", mpFileName, line);
  } else {
    OSReport("Error statement at line %d\n", line);
  }
}

ProgramNode* TalmyrCompiler::NewProgramNode() {
  // The program node outlives every function's tree.
  ProgramNode* program = mArena.New<ProgramNode>(&mArena);
  if (program == nullptr) OutOfMemory();
  return program;
}

bool TalmyrCompiler::FunctionParsed(SyntaxTreeNode* program, SyntaxTreeNode* function) {
  program->AddNode(function);
  // After a syntax error the file fails anyway: the parse only goes on to
  // recover, and nothing is generated.
  if (!isParseError && !mError.failed) {
    function->CreateIntermediate(mpCode, nullptr);
    if (!mbDeferred) mpCode->Compile();
  }
  mNodeArena.Reset();
  // A syntax error lets the parse go on to recover; a refused limit or exhausted memory stops it.
  return !(mError.failed && !mError.syntax);
}

bool TalmyrCompiler::ConstantDeclared(Symbol* name, Symbol* value) {
  name->constant = value;
  // The name was already used as a global in words that have been made, so they no longer hold. In
  // a deferred pass nothing has been translated yet: setting the constant is enough, and a second
  // restart cannot be asked for.
  if (!mbDeferred && name->readWithoutSlot) {
    mbNeedDeferred = true;
    return false;
  }
  return true;
}

Symbol* TalmyrCompiler::AddedSymbol(Symbol* symbol) {
  // The functions below pass a null symbol straight in, so a failed allocation and a failed table
  // insert are both reported here.
  if (symbol == nullptr || !dparser_st.Add(symbol)) {
    OutOfMemory();
    return nullptr;
  }
  return symbol;
}

Symbol* TalmyrCompiler::Identifier(const char* text) {
  const size_t length = std::strlen(text);
  // One name always yields the same Symbol within a parse, which is how a constant set on it
  // reaches the earlier uses too.
  if (Symbol* known = dparser_st.Get(text, length)) return known;
  return AddedSymbol(Symbol::New(&mArena, SYMBOL_IDENTIFIER, text, length, mylineno));
}

// Constants are not looked up by value: each call makes a new symbol under a name from
// MakeConstName.
Symbol* TalmyrCompiler::NumberConstant(float value) {
  Symbol* symbol = Symbol::New(&mArena, SYMBOL_NUMBER, MakeConstName(), mylineno);
  if (symbol != nullptr) symbol->value.number = value;
  return AddedSymbol(symbol);
}

Symbol* TalmyrCompiler::UserdataConstant(u32 value) {
  Symbol* symbol = Symbol::New(&mArena, SYMBOL_USERDATA, MakeConstName(), mylineno);
  if (symbol != nullptr) symbol->value.word = value;
  return AddedSymbol(symbol);
}

Symbol* TalmyrCompiler::StringConstant(const char* text) {
  Symbol* symbol = Symbol::New(&mArena, SYMBOL_STRING, MakeConstName(), mylineno);
  // A symbol without its text is treated as no symbol, so AddedSymbol reports the lack of memory.
  if (symbol != nullptr && !symbol->SetStringValue(&mArena, text, std::strlen(text))) symbol = nullptr;
  return AddedSymbol(symbol);
}

Symbol* TalmyrCompiler::GeneratedSymbol(int kind, const char* name) {
  return AddedSymbol(Symbol::New(&mArena, kind, name, mylineno));
}

void TalmyrCompiler::Parse(const char* buffer, int length) {
  mNodeArena.Release();
  mArena.Release();
  // A second pass must begin exactly like the first, so the error, the line numbers and the global
  // counters are all set back. Releasing the arenas above also ends the life of the previous
  // compile's functions.
  mError = CompileError{};
  mbNeedDeferred = false;
  mylineno = 1;
  nConstantsCounter = 0;
  nLocalsCounter = 0;
  nLocalVars = 0;
  mnErrorStatements = 0;
  isParseError = 0;
  yylloc.first_line = 1;
  dparser_st.Flush();
  dparser_tree.Flush();

  // The operations of a normal pass may vanish with the function's tree when mNodeArena is reset.
  // A deferred pass translates them after the last function, so they go into mArena.
  mpCode = mArena.New<IntermediateCode>(&mArena, mbDeferred ? &mArena : &mNodeArena, &mError);
  if (mpCode == nullptr || !mpCode->Init()) {
    mpCode = nullptr;
    mError.Fail(0, "out of memory");
    return;
  }

  MyLexer lexer(buffer, length);
  pMyLexer = &lexer;
  pTalmyrCompiler = this;
  yyparse();
  // The lexer dies with this call, so neither global may stay set; yyerror and ParserAlloc test
  // pTalmyrCompiler for null.
  pTalmyrCompiler = nullptr;
  pMyLexer = nullptr;
  if (mnErrorStatements > kReportedErrorStatements) {
    OSReport("%s%sError statement: %d more after the first %d\n", mpFileName != nullptr ? mpFileName : "",
             mpFileName != nullptr ? ": " : "", mnErrorStatements - kReportedErrorStatements, kReportedErrorStatements);
  }
}

bool TalmyrCompiler::Compile(const char* buffer, int length, const char* fileName) {
  mpFileName = fileName;
  mbDeferred = false;
  Parse(buffer, length);
  // The second Parse clears mError and isParseError, so nothing the first pass left there counts.
  if (mbNeedDeferred) {
    mbDeferred = true;
    Parse(buffer, length);
  }
  if (mpCode != nullptr && !isParseError && !mError.failed) {
    // After a deferred pass, this is where the functions are translated.
    mpCode->Optimize();
    mpCode->Compile();
  }
  // Catches an arena failure that nobody reported. It must come before mNodeArena is released,
  // which clears its mark.
  if (!mError.failed && (mArena.RanOut() || mNodeArena.RanOut())) mError.Fail(mylineno, "out of memory");
  if (isParseError && !mError.failed) mError.Fail(yylloc.first_line, "syntax error");
  dparser_st.Flush();
  dparser_tree.Flush();
  // mArena is kept, since the functions handed out by GetFunction live there.
  mNodeArena.Release();
  mpFileName = nullptr;
  return !mError.failed;
}
