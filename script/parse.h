// What the Talmyr scanner, parser and compiler share: the token codes, the
// semantic value and location of a token, and the parser's globals. One
// compile runs at a time; the compiler is not reentrant.
#pragma once

#include "host/types.h"

class Symbol;
class SymbolTable;
class SyntaxTree;
class SyntaxTreeNode;

// The value of a token or of a grammar symbol. Identifier and string texts
// (at most 255 characters) stay in the scanner's small ring of text buffers
// until the parser has made a symbol of them.
union TalmyrValue {
  float number;     // NUMBER
  u32 userdata;     // USERDATA
  const char* text; // ID, STRING
  Symbol* symbol;   // identifier, number, userdata, string
  SyntaxTreeNode* node;
};

// Only the first line of a location is used. The other fields are the
// layout the parser skeleton initialises ({1, 1, 1, 1}); they let it treat
// locations as trivial and so move its stacks when they grow.
struct TalmyrLocation {
  int first_line;
  int first_column;
  int last_line;
  int last_column;
};

// Token codes: 0 is the end of input, single characters are their own codes.
namespace Token {
enum : int {
  ERROR_TOKEN = 258,
  IF,
  THEN,
  ELSE,
  ELSEIF,
  WHILE,
  DO,
  REPEAT,
  UNTIL,
  FOR,
  FOREACH,
  FOR_IN,
  RETURN,
  FUNCTION,
  END,
  CONSTANT,
  LOCAL,
  SWITCH,
  CASE,
  NIL,
  TRUEVAL,
  FALSEVAL,
  ASSIGN,
  OR,
  AND,
  LT,
  GT,
  LTE,
  GTE,
  EQUAL,
  NOTEQUAL,
  CONCAT,
  NOT,
  ID,
  STRING,
  NUMBER,
  USERDATA,
};
static_assert(USERDATA == 294);
}  // namespace Token

constexpr int kMaxLocalVars = 64;
constexpr int kMaxTokenText = 255;  // longest identifier, string or quoted name

// The parser's globals.
extern SymbolTable dparser_st;
extern SyntaxTree dparser_tree;
extern int nConstantsCounter;
extern int nLocalsCounter;
extern Symbol* aLocalVars[kMaxLocalVars];
extern int nLocalVars;
extern int isParseError;  // set by yyerror
extern TalmyrValue yylval;
extern TalmyrLocation yylloc;
extern int yychar;
extern int yynerrs;

int yyparse();
// The next token of the compile's scanner (flexlexer.h).
int yylex();
void yyerror(const char* message);
// "_const" and "_local" followed by the next number of the compile, in a
// buffer that the next call overwrites.
const char* MakeConstName();
const char* MakeLocalName();
// Appends to the locals of the function being parsed; past 64 it prints
// "Parse error, too many local variables!" and drops the name, which is then
// compiled as a global.
void AddLocalVar(Symbol* symbol);
// A hidden local for a for, foreach or switch.
Symbol* CreateNewLocalVar();
