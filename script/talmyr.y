/* The Talmyr grammar: an LALR(1) grammar of 90 rules, with the classic
 * table-driven error recovery. A file is a sequence of function definitions
 * and constant declarations; there are no statements at file level.
 *
 * Scope follows from the actions: a name is local to a whole function when
 * any `local` declaration, `local` assignment, `for` or `foreach` of that
 * function names it, wherever it stands; a parameter is local to its
 * function; every other name that is not a constant is a global. There is no
 * block scope and functions do not nest.
 *
 * Any syntax error fails the whole file. Recovery (rule 28, statement ->
 * error) lets the parse go on inside a function body; the compiler prints
 * the first error statements it reduces and a count of the rest. */

%code requires {
#include <type_traits>

#include "script/parse.h"
static_assert(std::is_trivially_copyable_v<TalmyrValue> && std::is_trivially_copyable_v<TalmyrLocation>);
}

%{
#include <charconv>
#include <cstddef>
#include <cstring>

#include "host/os.h"
#include "script/compilearena.h"
#include "script/compiler.h"
#include "script/syntaxtree.h"

// The first line of a rule is the first line of its first symbol; an empty
// rule takes the line of what precedes it.
#define YYLLOC_DEFAULT(Current, Rhs, N) \
  ((Current).first_line = (N) ? YYRHSLOC(Rhs, 1).first_line : YYRHSLOC(Rhs, 0).first_line)

// The parser's stacks grow in the engine's heap: they start with room for
// 200 entries and double up to 10000. The skeleton moves them with memcpy,
// which a C++ build allows only when the value and location types say they
// are trivial.
#define YYMALLOC TalmyrCompiler::ParserAlloc
#define YYFREE TalmyrCompiler::ParserFree
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYSTYPE_IS_TRIVIAL 1
#define YYLTYPE_IS_TRIVIAL 1

// A node of the function being parsed; the parse stops when memory runs out.
#define NEW(Type, ...)                                                        \
  ({                                                                          \
    Type* made_ = pTalmyrCompiler->NodeArena()->New<Type>(__VA_ARGS__);       \
    if (made_ == nullptr) {                                                   \
      pTalmyrCompiler->OutOfMemory();                                         \
      YYABORT;                                                                \
    }                                                                         \
    made_;                                                                    \
  })
#define ARENA pTalmyrCompiler->NodeArena()
#define CHECKED(symbol)                                                       \
  ({                                                                          \
    Symbol* s_ = (symbol);                                                    \
    if (s_ == nullptr) {                                                      \
      pTalmyrCompiler->OutOfMemory();                                         \
      YYABORT;                                                                \
    }                                                                         \
    s_;                                                                       \
  })
%}

%define api.value.type {union TalmyrValue}
%define api.location.type {TalmyrLocation}
%define parse.error verbose
%locations

/* Named tokens from 258, in this order. */
%token ERROR_TOKEN "unrecognised character"
%token IF THEN ELSE ELSEIF WHILE DO REPEAT UNTIL FOR FOREACH FOR_IN RETURN FUNCTION END
%token CONSTANT LOCAL SWITCH CASE NIL TRUEVAL FALSEVAL ASSIGN OR AND LT GT LTE GTE
%token EQUAL NOTEQUAL CONCAT NOT
%token <text> ID STRING
%token <number> NUMBER
%token <userdata> USERDATA

/* Lowest to highest; every binary operator associates to the left, and
 * `not` binds tighter than all of them. */
%left OR AND
%left EQUAL NOTEQUAL LT GT LTE GTE
%left CONCAT
%left '+' '-'
%left '*' '/'
%precedence NOT

%type <symbol> identifier number userdata
%type <node> program_list function param_list param_list1 statement_list statement
%type <node> assign_statement if_statement optional_else_statement while_statement repeat_statement
%type <node> for_statement foreach_statement switch_statement case_block_list case_block return_statement
%type <node> function_exp function_call class_function_call table_init_list table_init var indexed_var exp_list exp

/* `return x`: after RETURN an identifier starts the returned expression,
 * not a new statement. */
%expect 1

%%

/* 1 */
program
  : program_list  { dparser_tree.SetRootNode($1); }
  ;

program_list
  : program_list function    { $$ = $1; if (!pTalmyrCompiler->FunctionParsed($1, $2)) YYABORT; }  /* 2 */
  | program_list const_decl  { $$ = $1; }                                                         /* 3 */
  | %empty                   { $$ = pTalmyrCompiler->NewProgramNode(); if ($$ == nullptr) YYABORT; } /* 4 */
  ;

const_decl
  : CONSTANT identifier ASSIGN number    { if (!pTalmyrCompiler->ConstantDeclared($2, $4)) YYABORT; }  /* 5 */
  | CONSTANT identifier ASSIGN userdata  { if (!pTalmyrCompiler->ConstantDeclared($2, $4)) YYABORT; }  /* 6 */
  ;

local_decl
  : LOCAL identifier             { AddLocalVar($2); }  /* 7 */
  | local_decl ',' identifier    { AddLocalVar($3); }  /* 8 */
  ;

function
  : FUNCTION identifier '(' param_list ')' statement_list END {  /* 9 */
      FunctionNode* f = NEW(FunctionNode, ARENA, $2, static_cast<ParamListNode*>($4),
                            static_cast<StatementListNode*>($6));
      f->definitionLine = @1.first_line;
      f->SetLocals(nLocalVars, aLocalVars);
      nLocalVars = 0;
      $$ = f;
    }
  | identifier ASSIGN FUNCTION '(' param_list ')' statement_list END {  /* 10 */
      FunctionNode* f = NEW(FunctionNode, ARENA, $1, static_cast<ParamListNode*>($5),
                            static_cast<StatementListNode*>($7));
      f->definitionLine = @1.first_line;
      f->SetLocals(nLocalVars, aLocalVars);
      nLocalVars = 0;
      $$ = f;
    }
  ;

param_list1
  : param_list ',' identifier  { $1->AddSymbol($3); $$ = $1; }                      /* 11 */
  | identifier                 { $$ = NEW(ParamListNode, ARENA); $$->AddSymbol($1); } /* 12 */
  ;

param_list
  : param_list1  { $$ = $1; }                       /* 13 */
  | %empty       { $$ = NEW(ParamListNode, ARENA); } /* 14 */
  ;

statement_list
  : statement_list statement  { $1->AddNode($2); $$ = $1; }  /* 15: a null statement is not added */
  | %empty                    { $$ = NEW(StatementListNode, ARENA); }  /* 16 */
  ;

/* 17-28 */
statement
  : assign_statement
  | if_statement
  | while_statement
  | repeat_statement
  | for_statement
  | foreach_statement
  | switch_statement
  | return_statement
  | function_call
  | class_function_call
  | local_decl  { $$ = nullptr; }
  | error       { pTalmyrCompiler->ErrorStatement(@1.first_line); $$ = nullptr; }
  ;

assign_statement
  : var ASSIGN exp  { $$ = NEW(AssignStatementNode, $1, $3); $$->line = @1.first_line; }  /* 29 */
  | LOCAL identifier ASSIGN exp {  /* 30 */
      AddLocalVar($2);
      $$ = NEW(AssignStatementNode, NEW(IdentifierVarNode, $2), $4);
      $$->line = @1.first_line;
    }
  ;

if_statement
  : IF exp THEN statement_list optional_else_statement END {  /* 31 */
      $$ = NEW(IfStatementNode, $2, $4, $5);
      $$->line = @1.first_line;
    }
  ;

optional_else_statement
  : ELSE statement_list  { $$ = $2; }  /* 32 */
  | ELSEIF exp THEN statement_list optional_else_statement {  /* 33 */
      $$ = NEW(IfStatementNode, $2, $4, $5);
      $$->line = @1.first_line;
    }
  | %empty  { $$ = nullptr; }  /* 34 */
  ;

while_statement
  : WHILE exp DO statement_list END  { $$ = NEW(WhileStatementNode, $2, $4); $$->line = @1.first_line; }  /* 35 */
  ;

repeat_statement
  : REPEAT statement_list UNTIL exp  { $$ = NEW(RepeatStatementNode, $2, $4); $$->line = @1.first_line; }  /* 36 */
  ;

for_statement
  : FOR identifier ASSIGN exp ',' exp DO statement_list END {  /* 37 */
      AddLocalVar($2);
      $$ = NEW(ForStatementNode, $2, CHECKED(CreateNewLocalVar()), $4, $6, $8);
      $$->line = @1.first_line;
    }
  ;

foreach_statement
  : FOREACH identifier FOR_IN exp DO statement_list END {  /* 38 */
      AddLocalVar($2);
      $$ = NEW(ForEachStatementNode, $2, CHECKED(CreateNewLocalVar()), $4, $6);
      $$->line = @1.first_line;
    }
  ;

switch_statement
  : SWITCH exp case_block_list END {  /* 39 */
      $$ = NEW(SwitchStatementNode, $2, $3, CHECKED(CreateNewLocalVar()));
      $$->line = @1.first_line;
    }
  ;

case_block_list
  : case_block_list case_block  { $1->AddNode($2); $$ = $1; }  /* 40 */
  | %empty                      { $$ = NEW(CaseBlockListNode, ARENA); }  /* 41 */
  ;

case_block
  : CASE exp statement_list END  { $$ = NEW(CaseBlockNode, $2, $3); $$->line = @1.first_line; }  /* 42 */
  ;

return_statement
  : RETURN exp  { $$ = NEW(ReturnStatementNode, $2); $$->line = @1.first_line; }       /* 43 */
  | RETURN      { $$ = NEW(ReturnStatementNode, nullptr); $$->line = @1.first_line; }  /* 44 */
  ;

/* A name is made into its variable, and a field's name into its symbol,
 * from the token itself in each place that reads it: one reduction fewer
 * for the commonest symbol of a file. */

/* 45-48 */
function_exp
  : ID  { $$ = NEW(IdentifierVarNode, CHECKED(pTalmyrCompiler->Identifier($1))); }
  | indexed_var
  | function_call
  | class_function_call
  ;

function_call
  : function_exp '(' exp_list ')' {  /* 49 */
      $1->SetNumRets(1);
      $$ = NEW(FunctionCallNode, $1, nullptr, $3);
      $$->line = @1.first_line;
    }
  ;

class_function_call
  : function_exp ':' identifier '(' exp_list ')' {  /* 50 */
      SyntaxTreeNode* method = NEW(TableIndexVarNode, $1, $3);
      $1->SetNumRets(1);
      $$ = NEW(FunctionCallNode, method, $1, $5);
      method->SetNumRets(1);
      $$->line = @1.first_line;
    }
  ;

table_init_list
  : table_init_list ',' table_init  { $1->AddNode($3); $$ = $1; }  /* 51 */
  | table_init  { $$ = NEW(TableInitListNode, ARENA); $$->AddNode($1); }  /* 52 */
  | %empty      { $$ = NEW(TableInitListNode, ARENA); }  /* 53 */
  ;

table_init
  : identifier ASSIGN exp  { $$ = NEW(TableInitNode, $1, $3); }  /* 54 */
  ;

var
  : ID  { $$ = NEW(IdentifierVarNode, CHECKED(pTalmyrCompiler->Identifier($1))); }  /* 55 */
  | indexed_var  /* 56 */
  ;

indexed_var
  : function_exp '.' ID  {  /* 57 */
      Symbol* field = CHECKED(pTalmyrCompiler->Identifier($3));
      $1->SetNumRets(1);
      $$ = NEW(TableIndexVarNode, $1, field);
    }
  | function_exp '[' exp ']'     { $1->SetNumRets(1); $$ = NEW(TableIndexVarNode, $1, $3); }  /* 58 */
  ;

exp_list
  : exp_list ',' exp  { $1->AddNode($3); $$ = $1; }  /* 59 */
  | exp     { $$ = NEW(ExpListNode, ARENA); $$->AddNode($1); }  /* 60 */
  | %empty  { $$ = NEW(ExpListNode, ARENA); }  /* 61 */
  ;

exp
  : NIL       { $$ = NEW(NilExpNode); }       /* 62 */
  | TRUEVAL   { $$ = NEW(BoolExpNode, 1); }   /* 63 */
  | FALSEVAL  { $$ = NEW(BoolExpNode, 0); }   /* 64 */
  | NUMBER    { $$ = NEW(FloatExpNode, CHECKED(pTalmyrCompiler->NumberConstant($1))); }      /* 65 */
  | USERDATA  { $$ = NEW(UserdataExpNode, CHECKED(pTalmyrCompiler->UserdataConstant($1))); }  /* 66 */
  | STRING    { $$ = NEW(StringExpNode, CHECKED(pTalmyrCompiler->StringConstant($1))); }      /* 67 */
  | exp '+' exp  { $$ = NEW(AddExpNode, $1, $3); }     /* 68 */
  | exp '-' exp  { $$ = NEW(SubExpNode, $1, $3); }     /* 69 */
  | exp '*' exp  { $$ = NEW(MultExpNode, $1, $3); }    /* 70 */
  | exp '/' exp  { $$ = NEW(DivideExpNode, $1, $3); }  /* 71 */
  | exp EQUAL exp     { $$ = NEW(EqualExpNode, $1, $3); }     /* 72 */
  | exp NOTEQUAL exp  { $$ = NEW(NotEqualExpNode, $1, $3); }  /* 73 */
  | exp LT exp        { $$ = NEW(LessExpNode, $1, $3); }      /* 74 */
  | exp GT exp        { $$ = NEW(GreaterExpNode, $1, $3); }   /* 75 */
  | exp LTE exp       { $$ = NEW(NotExpNode, NEW(GreaterExpNode, $1, $3)); }  /* 76: not (a > b) */
  | exp GTE exp       { $$ = NEW(NotExpNode, NEW(LessExpNode, $1, $3)); }     /* 77: not (a < b) */
  | exp AND exp  { $$ = NEW(AndExpNode, $1, $3); }  /* 78 */
  | exp OR exp   { $$ = NEW(OrExpNode, $1, $3); }   /* 79 */
  | NOT exp      { $$ = NEW(NotExpNode, $2); }      /* 80 */
  | exp CONCAT exp  { $$ = NEW(ConcatExpNode, $1, $3); }  /* 81 */
  | '(' exp ')'  { $$ = $2; }  /* 82 */
  | function_call        { $1->SetNumRets(1); $$ = $1; }  /* 83 */
  | class_function_call  { $1->SetNumRets(1); $$ = $1; }  /* 84 */
  | '{' table_init_list '}'  { $$ = NEW(NewTableExpNode, $2); }  /* 85 */
  | ID  {  /* 86 */
      $$ = NEW(IdentifierVarNode, CHECKED(pTalmyrCompiler->Identifier($1)));
      $$->SetNumRets(1);
    }
  | indexed_var  { $1->SetNumRets(1); $$ = $1; }  /* 87 */
  ;

identifier
  : ID  { $$ = CHECKED(pTalmyrCompiler->Identifier($1)); }  /* 88 */
  ;

number
  : NUMBER  { $$ = CHECKED(pTalmyrCompiler->NumberConstant($1)); }  /* 89 */
  ;

userdata
  : USERDATA  { $$ = CHECKED(pTalmyrCompiler->UserdataConstant($1)); }  /* 90 */
  ;

%%

SymbolTable dparser_st;
SyntaxTree dparser_tree;
int nConstantsCounter = 0;
int nLocalsCounter = 0;
Symbol* aLocalVars[kMaxLocalVars];
int nLocalVars = 0;

static_assert(int{Token::ERROR_TOKEN} == int{ERROR_TOKEN} && int{Token::IF} == int{IF} &&
                  int{Token::NOT} == int{NOT} && int{Token::ID} == int{ID} && int{Token::STRING} == int{STRING} &&
                  int{Token::NUMBER} == int{NUMBER} && int{Token::USERDATA} == int{USERDATA},
              "the scanner's token codes are the parser's");

namespace {

// "_const" or "_local" and the number, written without printf.
template <size_t N>
const char* GeneratedName(const char (&prefix)[N], int number) {
  static char name[N + 12];  // the prefix, an unsigned number's ten digits and the NUL
  std::memcpy(name, prefix, N - 1);
  char* const end = std::to_chars(name + N - 1, name + sizeof name - 1, static_cast<unsigned>(number)).ptr;
  *end = '\0';
  return name;
}

}  // namespace

const char* MakeConstName() { return GeneratedName("_const", ++nConstantsCounter); }

const char* MakeLocalName() { return GeneratedName("_local", ++nLocalsCounter); }

void AddLocalVar(Symbol* symbol) {
  if (nLocalVars < kMaxLocalVars) {
    aLocalVars[nLocalVars++] = symbol;
    return;
  }
  OSReport("Parse error, too many local variables!\n");
}

Symbol* CreateNewLocalVar() {
  Symbol* symbol = pTalmyrCompiler->GeneratedSymbol(SYMBOL_IDENTIFIER, MakeLocalName());
  if (symbol != nullptr) AddLocalVar(symbol);
  return symbol;
}
