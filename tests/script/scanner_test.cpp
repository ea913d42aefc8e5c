// The scanner: longest match with keywords first, sign-attached numbers,
// hexadecimal and quoted-name literals, length limits and line counting.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/snipheap.h"
#include "script/flexlexer.h"

namespace {

using namespace Token;

struct Scanned {
  int token;
  std::string text;  // ID and STRING
  float number = 0;
  u32 userdata = 0;
  int line = 0;
};

std::vector<Scanned> Scan(const std::string& source) {
  Mem_InitCoreHeaps();
  mylineno = 1;
  MyLexer lexer(source.data(), static_cast<int>(source.size()));
  pMyLexer = &lexer;
  std::vector<Scanned> out;
  for (int token; (token = yylex()) != 0;) {
    Scanned s{token, {}};
    if (token == ID || token == STRING) s.text = yylval.text;
    if (token == NUMBER) s.number = yylval.number;
    if (token == USERDATA) s.userdata = yylval.userdata;
    s.line = yylloc.first_line;
    out.push_back(s);
  }
  pMyLexer = nullptr;
  return out;
}

std::vector<int> Tokens(const std::string& source) {
  std::vector<int> tokens;
  for (const Scanned& s : Scan(source)) tokens.push_back(s.token);
  return tokens;
}

TEST(ScannerTest, SplitsTextIntoTheTokensOfTheRules) {
  struct Case {
    std::string source;
    std::vector<int> tokens;
  };
  const Case cases[] = {
      {"", {}},
      {"if then else elseif while do repeat until for foreach in switch case function end return const local nil "
       "true false",
       {IF, THEN, ELSE, ELSEIF, WHILE, DO, REPEAT, UNTIL, FOR, FOREACH, FOR_IN, SWITCH, CASE, FUNCTION, END, RETURN,
        CONSTANT, LOCAL, NIL, TRUEVAL, FALSEVAL}},
      {"= not and or == ~= < > <= >= + - * / .. , . : ( ) { } [ ]",
       {ASSIGN, NOT, AND, OR, EQUAL, NOTEQUAL, LT, GT, LTE, GTE, '+', '-', '*', '/', CONCAT, ',', '.', ':', '(', ')',
        '{', '}', '[', ']'}},
      {"IF End NIL ifx end1 _a", {ID, ID, ID, ID, ID, ID}},  // no case folding; longest match
      {"a-1", {ID, NUMBER}},                                 // the sign belongs to the number
      {"x=-1", {ID, ASSIGN, NUMBER}},
      {"a - 1", {ID, '-', NUMBER}},
      {"1e5", {NUMBER, ID}},                // no exponent
      {"1.", {NUMBER, '.'}},                // no trailing point
      {"1.5.3", {NUMBER, NUMBER}},          // 1.5 and .3
      {"0X1F", {NUMBER, ID}},               // hexadecimal needs a lower-case x
      {"0x", {NUMBER, ID}},
      {"-0x10", {NUMBER, ID}},
      {"...", {CONCAT, '.'}},
      {"~", {ERROR_TOKEN}},
      {"a;b", {ID, ERROR_TOKEN, ID}},
      {"!=", {ERROR_TOKEN, ASSIGN}},
      {"\"open", {ERROR_TOKEN, ID}},        // a lone quote, then ordinary text
      {"'open", {ERROR_TOKEN, ID}},
      {"\x80 \v #", {ERROR_TOKEN, ERROR_TOKEN, ERROR_TOKEN}},
      {"a // c\nb -- d", {ID, ID}},
      // Blanks go with the token after them; tokens cut short behind blanks
      // give what the shorter match gives, and the rest is read again.
      {" \t a \f\r( ", {ID, '('}},
      {" 1..2 -.a +. 0x ~ ~= !", {NUMBER, CONCAT, NUMBER, '-', '.', ID, '+', '.', NUMBER, ID, ERROR_TOKEN, NOTEQUAL,
                                  ERROR_TOKEN}},
      {"  \"open 'a' b", {ERROR_TOKEN, ID, USERDATA, ID}},
      {"  'open \"a\" b", {ERROR_TOKEN, ID, STRING, ID}},
      {std::string("a\0b", 3), {ID, ERROR_TOKEN, ID}},  // a zero byte inside the text
      {std::string("a\0\0\0", 4), {ID}},                // zero bytes at its end are padding
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.source), c.tokens) << c.source;
}

TEST(ScannerTest, GivesLiteralsTheirValues) {
  const auto s = Scan("-1 +2.5 .5 1.5.3 0x1F 0xffffffff 0x123456789 'Door' 'door' '' \"a b\" \"\"");
  ASSERT_EQ(s.size(), 13u);
  EXPECT_EQ(s[0].number, -1.0f);
  EXPECT_EQ(s[1].number, 2.5f);
  EXPECT_EQ(s[2].number, 0.5f);
  EXPECT_EQ(s[3].number, 1.5f);
  EXPECT_EQ(s[4].number, 0.3f);
  EXPECT_EQ(s[5].userdata, 0x1Fu);
  EXPECT_EQ(s[6].userdata, 0xFFFFFFFFu);
  EXPECT_EQ(s[7].userdata, 0x23456789u);  // past eight digits the low 32 bits stay
  EXPECT_EQ(s[8].userdata, Halvoran::Crc32("door").Value());
  EXPECT_EQ(s[9].userdata, s[8].userdata);
  EXPECT_EQ(s[10].userdata, 0u);
  EXPECT_EQ(s[11].text, "a b");
  EXPECT_EQ(s[12].text, "");
  EXPECT_EQ(Scan("-0")[0].number, 0.0f);

  const auto cut = Scan(" -12. 0x  \"ab");
  ASSERT_EQ(cut.size(), 6u);
  EXPECT_EQ(cut[0].number, -12.0f);
  EXPECT_EQ(cut[2].number, 0.0f);
  EXPECT_EQ(cut[5].text, "ab");
}

TEST(ScannerTest, NumbersRoundToTheNearestFloatAsTheCLibraryDoes) {
  // Ties between two floats, more digits than a float holds, the ends of the
  // float range and beyond them: the C library's conversion is the reference.
  const char* texts[] = {"16777217", "16777219", "0.1", "-0.0", "+.75",
                         "3.4028235677973366", "340282356779733661637539395458142568447",
                         "340282356779733661637539395458142568448", "99999999999999999999999999999999999999999",
                         "0.000000000000000000000000000000000000011754942",
                         "0.0000000000000000000000000000000000000000000014012984",
                         "0.0000000000000000000000000000000000000000000007006492", "0.000000000000000000000000000000000000000000000001",
                         "1.00000005960464477539062499", "1.000000059604644775390625", "1.00000005960464477539062501"};
  for (const char* text : texts) {
    const auto s = Scan(text);
    ASSERT_EQ(s.size(), 1u) << text;
    ASSERT_EQ(s[0].token, NUMBER) << text;
    const float expected = std::strtof(text, nullptr);
    EXPECT_EQ(std::bit_cast<u32>(s[0].number), std::bit_cast<u32>(expected)) << text;
  }
}

TEST(ScannerTest, LimitsIdentifiersStringsAndQuotedNamesTo255Characters) {
  const std::string n255(255, 'a');
  const std::string n256(256, 'a');
  EXPECT_EQ(Tokens(n255), std::vector<int>{ID});
  EXPECT_EQ(Scan(n255)[0].text, n255);
  EXPECT_EQ(Tokens(n256), std::vector<int>{ERROR_TOKEN});
  EXPECT_EQ(Tokens("\"" + n255 + "\""), std::vector<int>{STRING});
  EXPECT_EQ(Tokens("\"" + n256 + "\""), std::vector<int>{ERROR_TOKEN});
  EXPECT_EQ(Tokens("'" + n255 + "'"), std::vector<int>{USERDATA});
  EXPECT_EQ(Tokens("'" + n256 + "'"), std::vector<int>{ERROR_TOKEN});
}

TEST(ScannerTest, CountsLines) {
  // A comment counts its line even when it ends the input; newlines inside a
  // string or quoted name are not counted.
  const auto s = Scan("a\n-- c\nb \"x\ny\" 'p\nq' c\r\nd -- last");
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[0].line, 1);
  EXPECT_EQ(s[1].line, 3);
  EXPECT_EQ(s[2].line, 3);
  EXPECT_EQ(s[4].line, 3);
  EXPECT_EQ(s[5].line, 4);
  EXPECT_EQ(mylineno, 5);

  // The newlines after a quote that is never closed are read again, and counted.
  const auto open = Scan(" \"x\n y");
  ASSERT_EQ(open.size(), 3u);
  EXPECT_EQ(open[1].line, 1);
  EXPECT_EQ(open[2].line, 2);
}

}  // namespace
