// The Talmyr scanner: a flex-generated scanner class (talmyr.l) reading one
// script held in memory.
//
// At each position the scanner takes the longest text one of its rules
// matches, and on a tie the earlier rule (so keywords win over identifiers).
// It counts lines for the parser, turns number, hexadecimal and quoted-name
// literals into values, and reports every character no rule accepts as
// ERROR_TOKEN, which the grammar never accepts.
#pragma once

// The generated scanner has already declared its class.
#ifndef yyFlexLexerOnce
#include <FlexLexer.h>
#endif

#include "script/parse.h"

class MyLexer : public yyFlexLexer {
 public:
  // The buffer is not copied and need not be NUL-terminated. Zero bytes at
  // its end are padding and end the text; a zero byte inside it is an error.
  MyLexer(const char* buffer, int length);

  // Keeps a token's text (at most kMaxTokenText characters) until the parser
  // has used it: the last few texts stay valid.
  const char* KeepText(const char* text, int length);

 protected:
  int LexerInput(char* destination, int maxSize) override;

 private:
  static constexpr int kTextSlots = 4;

  const char* mpBuffer;
  int mvLength;
  int mvPosition = 0;
  char maTexts[kTextSlots][kMaxTokenText + 1];
  int mvNextText = 0;
};

extern MyLexer* pMyLexer;  // the scanner of the compile in progress
extern int mylineno;       // set to 1 before each compile

// The parser's entry: the next token of pMyLexer, its line in yylloc.
int yylex();
int yywrap();
