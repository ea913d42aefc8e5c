// The compiler: the language it accepts, the words it writes, and what the
// compiled code does when it runs.
#include "tests/script/scripttest.h"

#include <cstring>
#include <sstream>

#include "script/vmcode.h"

namespace {

using namespace scripttest;
using VM::MakeA24;
using VM::MakeAB16;
using VM::MakeABC;

s32 Bits(float f) { return std::bit_cast<s32>(f); }
s32 Word(u32 id) { return static_cast<s32>(id); }
s32 Line(int n) { return MakeA24(VM::OP_LINE, n); }

// ---- The language ----

TEST(GrammarTest, AcceptsAndRejectsAsTheGrammarSays) {
  struct Case {
    const char* source;
    bool accepted;
  };
  const Case cases[] = {
      {"", true},
      {"-- only a comment", true},
      {"function f() end", true},
      {"f = function(a) return a end", true},
      {"x = 1", false},                                  // no statements at file level
      {"function f() g(, a) end", true},                 // a leading comma
      {"function f() g(a,) end", false},
      {"function f() g(,,a) end", false},
      {"function f() t = {, a = 1} end", true},
      {"function f() t = {a = 1,} end", false},
      {"function f() t = {1, 2} end", false},            // only name = value entries
      {"function f(, a) end", true},
      {"function f() local a, b = 1 end", false},
      {"function f() local a = 1 end", true},
      {"function f() local a, b end", true},
      {"function f() return x, y end", false},
      {"function f() return 1 x = 2 end", true},         // a return may be followed by statements
      {"function f() return end", true},
      {"const D = \"s\"", false},                        // constants are numbers or userdata
      {"const D = 5 const E = 0x10 const F = 'door'", true},
      {"function f() f(x)(y) end", true},
      {"function f() f() (g)() end", true},              // one chain of three calls
      {"function f() (a).b = 1 end", false},
      {"function f() x = a-1 end", false},               // a, then the number -1
      {"function f() x = a - 1 end", true},
      {"function f() x = 1e5 end", false},
      {"function f() x = 0X1F end", false},
      {"function f() x = 0x1F end", true},
      {"function f() x = a;b end", false},
      {"function f() if a != b then end end", false},
      {"function f() IF = 1 End = 2 NIL = 3 end", true},
      {"function f() if x then end", false},             // unclosed block at the end
      {"function f() x = \"open end", false},
      {"function f() x = 1 end y = 2", false},
      {"function f() while x do end repeat until x for i = 1, 2 do end foreach v in t do end end", true},
      {"function f() switch x case 1 end case 2 y = 3 end end end", true},
      {"function f() switch x end end", true},
      {"function f() if a then elseif b then else end end", true},
      {"function f() x = not a == b and c or d .. e < f end", true},
      {"function f() t.a.b[c]:m(1):n() end", true},
      {"function f() x = {a = {b = 1}} end", true},
      {"function f() x end", false},                     // an expression is no statement
  };
  for (const Case& c : cases) {
    const Compiled result = Compile(c.source);
    EXPECT_EQ(result.ok, c.accepted) << c.source << " -> " << result.error.message;
  }
}

TEST(GrammarTest, ReportsTheLineOfTheFirstError) {
  const Compiled result = Compile("function f()\n  x = 1\n  y = = 2\nend\n");
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.error.syntax);
  EXPECT_EQ(result.error.line, 3);
}

TEST(GrammarTest, RecoveryReportsTheFirstErrorStatementsAndCountsTheRest) {
  {
    LogCapture log;
    EXPECT_FALSE(Compile("function f() x = = 1 y = 2 end").ok);
    EXPECT_GE(log.Count("Error statement at line 1\n"), 1);
  }
  {
    LogCapture log;
    EXPECT_FALSE(Compile("x = 1 function f() end").ok);
    EXPECT_EQ(log.Count("Error statement"), 0);
  }
  {
    // One broken statement a line, far more than are reported.
    std::string source = "function f()\n";
    for (int i = 0; i < 500; ++i) source += "x = = 1\n";
    LogCapture log;
    const Compiled result = Compile(source + "end\n");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.line, 2);
    EXPECT_EQ(log.Count("Error statement at line"), TalmyrCompiler::kReportedErrorStatements);
    EXPECT_EQ(log.Count("Error statement: "), 1) << "one line sums up the rest";
  }
}

// The parser's stacks start at 200 entries and double up to 10000, so deep
// nesting that the grammar accepts compiles; past 10000 the file is refused.
TEST(GrammarTest, NestingGrowsTheParserStacksUpTo10000Entries) {
  auto nested = [](const std::string& open, const std::string& middle, const std::string& close, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += open;
    out += middle;
    for (int i = 0; i < n; ++i) out += close;
    return out;
  };
  std::string elseifs = "function f() if a then x = 0\n";
  for (int i = 1; i <= 47; ++i) elseifs += "elseif a == " + std::to_string(i) + " then x = 1\n";
  elseifs += "end end";
  const std::string accepted[] = {
      elseifs,
      "function f() " + nested("while a do ", "x = 1", " end", 48) + " end",
      "function f() x = " + nested("(", "1", ")", 189) + " end",
      "function f() x = " + nested("g(", "1", ")", 95) + " end",
      "function f() " + nested("repeat ", "x = 1", " until a", 1000) + " end",
  };
  for (const std::string& source : accepted) {
    const Compiled result = Compile(source);
    EXPECT_TRUE(result.ok) << source.substr(0, 60) << " -> " << result.error.message;
  }
  const Compiled tooDeep = Compile("function f() x = " + nested("(", "1", ")", 10001) + " end");
  EXPECT_FALSE(tooDeep.ok);
  EXPECT_FALSE(tooDeep.error.syntax);  // a refused limit, which the script manager reports
  EXPECT_NE(std::string(tooDeep.error.message).find("parser stack overflow"), std::string::npos)
      << tooDeep.error.message;
}

// ---- The words ----

TEST(CodeTest, WritesTheWordsOfTheExamples) {
  const u32 x = Id("x"), y = Id("y"), f = Id("f"), m = Id("m");
  struct Case {
    const char* source;
    std::vector<s32> words;
  };
  char ab[4] = {'a', 'b', 0, 0};
  char abcd[8] = {'a', 'b', 'c', 'd', 0, 0, 0, 0};
  s32 abWord, abcdWords[2];
  std::memcpy(&abWord, ab, 4);
  std::memcpy(abcdWords, abcd, 8);
  const Case cases[] = {
      // x = 5 with x local, then global
      {"function g() local x = 5 end", {Line(1), MakeA24(VM::OP_LOADNUMBER, 0), Bits(5), VM::OP_RETURN}},
      {"function g() x = 5 end",
       {Line(1), MakeA24(VM::OP_LOADNUMBER, 0), Bits(5), MakeA24(VM::OP_SETGLOBAL, 0), Word(x), VM::OP_RETURN}},
      // x = y, both global
      {"function g() x = y end",
       {Line(1), MakeA24(VM::OP_GETGLOBAL, 0), Word(y), MakeA24(VM::OP_SETGLOBAL, 0), Word(x), VM::OP_RETURN}},
      // strings: two characters take one word, four take two
      {"function g() return \"ab\" end",
       {Line(1), MakeA24(VM::OP_LOADSTRING, 0), abWord, MakeA24(VM::OP_RETURNVALUE, 0), VM::OP_RETURN}},
      {"function g() return \"abcd\" end",
       {Line(1), MakeA24(VM::OP_LOADSTRING, 0), abcdWords[0], abcdWords[1], MakeA24(VM::OP_RETURNVALUE, 0),
        VM::OP_RETURN}},
      // f(1, 2) in a function of slot count 3 (frame size 6)
      {"function g(a, b) f(1, 2) end",
       {Line(1), MakeA24(VM::OP_LOADNUMBER, 6), Bits(1), MakeA24(VM::OP_LOADNUMBER, 7), Bits(2),
        MakeA24(VM::OP_GETGLOBAL, 3), Word(f), MakeABC(VM::OP_CALL, 3, 6, 2), 2, VM::OP_RETURN}},
      // a lone return
      {"function g() return end", {Line(1), VM::OP_RETURN, VM::OP_RETURN}},
      // a parameter listed again as a local keeps the later slot
      {"function g(a) local a return a end", {Line(1), MakeA24(VM::OP_RETURNVALUE, 1), VM::OP_RETURN}},
      // add(a, b) on line 1
      {"function add(a, b) return a + b end",
       {Line(1), MakeABC(VM::OP_ADD, 0, 1, 2), MakeA24(VM::OP_RETURNVALUE, 2), VM::OP_RETURN}},
      // obj:m(5) with obj local: obj = 0, temporaries 1 and 2, argument slots from 6
      {"function g() local obj obj:m(5) end",
       {Line(1), MakeAB16(VM::OP_MOVE, 0, 6), MakeA24(VM::OP_LOADNUMBER, 7), Bits(5), MakeAB16(VM::OP_GETFIELD, 0, 1),
        Word(m), MakeABC(VM::OP_CALL, 1, 6, 2), 2, VM::OP_RETURN}},
      // x = t.a.b: two getfields into temporaries, then the store
      {"function g(t) local x = t.a.b end",
       {Line(1), MakeAB16(VM::OP_GETFIELD, 0, 2), Word(Id("a")), MakeAB16(VM::OP_GETFIELD, 2, 3), Word(Id("b")),
        MakeAB16(VM::OP_MOVE, 3, 1), VM::OP_RETURN}},
      // if a then ... end: line, condition, jump-if-false past the block, the block
      {"function g(a)\nif a then\na = 1\nend\nend",
       {Line(2), MakeAB16(VM::OP_JUMPIFFALSE, 0, 5), Line(3), MakeA24(VM::OP_LOADNUMBER, 0), Bits(1), VM::OP_RETURN}},
  };
  for (const Case& c : cases) {
    const Compiled result = Compile(c.source);
    ASSERT_TRUE(result.ok) << c.source << ": " << result.error.message;
    ASSERT_EQ(result.words.size(), 1u);
    EXPECT_EQ(result.words[0], c.words) << c.source;
  }
}

TEST(CodeTest, NestedCallsTakeTheArgumentSlotsAboveThoseFilled) {
  // local y = f(g(1), h(2)): g's argument and then its result use the first
  // slot, h's the second; y = 0, temporaries 1 to 3, argument slots from 7.
  const Compiled result = Compile("function k() local y = f(g(1), h(2)) end");
  ASSERT_TRUE(result.ok);
  const std::vector<s32> expected = {
      Line(1),
      MakeA24(VM::OP_LOADNUMBER, 7), Bits(1),
      MakeA24(VM::OP_GETGLOBAL, 4), Word(Id("g")), MakeABC(VM::OP_CALL, 4, 7, 1), 1,
      MakeAB16(VM::OP_MOVE, 1, 7),
      MakeA24(VM::OP_LOADNUMBER, 8), Bits(2),
      MakeA24(VM::OP_GETGLOBAL, 4), Word(Id("h")), MakeABC(VM::OP_CALL, 4, 8, 1), 2,
      MakeAB16(VM::OP_MOVE, 2, 8),
      MakeA24(VM::OP_GETGLOBAL, 4), Word(Id("f")), MakeABC(VM::OP_CALL, 4, 7, 2), 3,
      MakeAB16(VM::OP_MOVE, 3, 0),
      VM::OP_RETURN,
  };
  EXPECT_EQ(result.words[0], expected);
}

TEST(CodeTest, LessOrEqualIsNotGreater) {
  EXPECT_EQ(Compile("function f(a, b) return a <= b end").words,
            Compile("function f(a, b) return not (a > b) end").words);
  EXPECT_EQ(Compile("function f(a, b) return a >= b end").words,
            Compile("function f(a, b) return not (a < b) end").words);
}

TEST(CodeTest, DecidesLocalsPerFunction) {
  // In f both uses of x are the local; in g x is a global; two for loops over
  // one name share its slot.
  const Compiled result = Compile(
      "function f() x = 1 local x end\n"
      "function g() return x end\n"
      "function h() for i = 1, 2 do end for i = 3, 4 do end return i end\n");
  ASSERT_TRUE(result.ok);
  const std::vector<s32> f = {Line(1), MakeA24(VM::OP_LOADNUMBER, 0), Bits(1), VM::OP_RETURN};
  EXPECT_EQ(result.Of("f"), f);
  const std::vector<s32> g = {Line(2), MakeA24(VM::OP_GETGLOBAL, 0), Word(Id("x")), MakeA24(VM::OP_RETURNVALUE, 0),
                              VM::OP_RETURN};
  EXPECT_EQ(result.Of("g"), g);
  // i is listed twice (and its hidden limits once each): the later slot wins.
  const std::vector<s32>& h = result.Of("h");
  ASSERT_GE(h.size(), 3u);
  EXPECT_EQ(h[h.size() - 2], MakeA24(VM::OP_RETURNVALUE, 2));
}

TEST(CodeTest, AConstantAppliesToEveryUseOfItsNameInTheFile) {
  // Also to uses before its declaration, and the later of two declarations
  // wins; an assignment to a constant stores nothing.
  const Compiled result = Compile(
      "function f() return D end\n"
      "const D = 1\n"
      "function g() D = 5 return D end\n"
      "const D = 0x10\n");
  ASSERT_TRUE(result.ok);
  const std::vector<s32> f = {Line(1), MakeA24(VM::OP_LOADUSERDATA, 0), 0x10, MakeA24(VM::OP_RETURNVALUE, 0),
                              VM::OP_RETURN};
  EXPECT_EQ(result.Of("f"), f);
  const std::vector<s32> g = {Line(3), Line(3), MakeA24(VM::OP_LOADUSERDATA, 0), 0x10,
                              MakeA24(VM::OP_RETURNVALUE, 0), VM::OP_RETURN};
  EXPECT_EQ(result.Of("g"), g);
}

// ---- Refused limits ----

TEST(LimitTest, RefusesWhatTheFixedTablesCannotHold) {
  auto repeat = [](const std::string& text, int n, const std::string& separator) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? separator : "") + text;
    return out;
  };
  std::string params;
  for (int i = 0; i < 238; ++i) params += (i ? ", p" : "p") + std::to_string(i);
  std::string strings;
  for (int i = 0; i < 257; ++i) strings += "s = \"x\"\n";
  std::string longCode;
  for (int i = 0; i < 3800; ++i) longCode += "local_value = 1\n";
  struct Case {
    std::string source;
    const char* limit;  // text the message names
    int line;
  };
  const Case cases[] = {
      {"function f()\nx = " + repeat("1", 514, " + ") + "\nend", "512 temporaries", 2},
      {"function f()\ng(" + repeat("1", 17, ", ") + ")\nend", "16 call argument slots", 2},
      {"function f(" + params + ")\nend", "frame of 257 slots", 1},
      {"function f()\nlocal local_value\n" + longCode + "end", "the limit is 11264", 1},
      {"function f()\nlocal s\n" + strings + "end", "257 string constants", 1},
      // Code generation recurses per level: too deep is refused, never a crash.
      {"function f()\nx = " + repeat("a", 4200, " + ") + "\nend", "nested more than 4000 levels", 2},
      {"function f()\nx = a" + repeat(".b", 4200, "") + "\nend", "nested more than 4000 levels", 2},
      {"function f()\n" + repeat("repeat ", 3000, "") + "x = 1" + repeat(" until a", 3000, "") + "\nend",
       "nested more than 4000 levels", 2},
  };
  for (const Case& c : cases) {
    const Compiled result = Compile(c.source);
    EXPECT_FALSE(result.ok) << c.limit;
    EXPECT_FALSE(result.error.syntax);
    EXPECT_NE(std::string(result.error.message).find(c.limit), std::string::npos) << result.error.message;
    EXPECT_EQ(result.error.line, c.line) << c.limit;
  }
  // Far past the limit (a 200,000-term sum): refused, whether by the nesting
  // limit or, with the validate build's tiny heaps, by memory running out.
  EXPECT_FALSE(Compile("function f()\nx = " + repeat("a", 200000, " + ") + "\nend").ok);
  // Just inside the limits (512 temporaries never fit in a frame of 256 slots).
  EXPECT_TRUE(Compile("function f(" + params.substr(0, params.rfind(", ")) + ")\nend").ok);
  EXPECT_TRUE(Compile("function f()\ng(" + repeat("1", 16, ", ") + ")\nend").ok);
  EXPECT_TRUE(Compile("function f()\nlocal s\n" + repeat("s = \"x\"", 256, "\n") + "\nend").ok);
}

// ---- Running compiled code ----

using RunTest = ScriptTest;

TEST_F(RunTest, CompiledCodeGivesTheResultsTheLanguageDefines) {
  ASSERT_TRUE(Load(R"(
    function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
    function count_down() local i = 0 for i = 1, 0 do end return i end
    function count_up() local n = 0 for i = 1, 3 do n = n + i end return i * 100 + n end
    function both_cases() local r = "" switch 1 case 1 r = r .. "a" end case 2 r = r .. "b" end case 1 r = r .. "c" end end return r end
    function loops() local x = 0 while x < 5 do x = x + 1 end repeat x = x - 2 until x < 0 return x end
    function elseifs(v) if v == 1 then return "one" elseif v == 2 then return "two" else return "many" end end
    function tables() local t = {a = 1, b = {c = 2}} t.b.c = t.b.c + 10 t["A"] = t.a + 1 return t.a + t.b.c end
    function sum_values() local t = {a = 1, b = 2, c = 3} local s = 0 foreach v in t do s = s + v end return s end
    function concat() return "x" .. 3 .. "/" .. 2.5 .. "/" .. -2.5 end
    function no_short_circuit() local t = nil return t and t.x end
    function precedence() return 1 + 2 * 3 - 4 / 2 end
    function compare() return not 1 == 2 end
    function missing_args(a, b) return b end
    function after_return() return 1 x = 2 end
    function method_twice() count = 0 obj():m() return count end
    function obj() count = count + 1 local t = {} t.m = no_such_function return t end
  )"));
  EXPECT_EQ(Number("fib", {Num(10)}), 55.0f);
  EXPECT_EQ(Number("count_down"), 1.0f);           // no pass, i keeps its start
  EXPECT_EQ(Number("count_up"), 406.0f);           // i ends at 4
  EXPECT_EQ(Text(Call("both_cases")), "ac");        // every matching case runs
  EXPECT_EQ(Number("loops"), -1.0f);
  EXPECT_EQ(Text(Call("elseifs", {Num(2)})), "two");
  EXPECT_EQ(Text(Call("elseifs", {Num(7)})), "many");
  EXPECT_EQ(Number("tables"), 14.0f);              // t["A"] is t.a: names fold case
  EXPECT_EQ(Number("sum_values"), 6.0f);
  EXPECT_EQ(Text(Call("concat")), "x3/2.500000/-2.500000");
  const int errors = VM::GetErrorCount();
  EXPECT_EQ(Call("no_short_circuit").type, VM::TYPE_BOOLEAN);  // t.x was still evaluated
  EXPECT_GT(VM::GetErrorCount(), errors);
  EXPECT_EQ(Number("precedence"), 5.0f);
  EXPECT_EQ(Call("compare").value, 0u);  // (not 1) == 2
  EXPECT_EQ(Call("missing_args", {Num(1)}).type, VM::TYPE_NIL);
  EXPECT_EQ(Call("after_return").GetNumber(), 1.0f);
  EXPECT_EQ(Global("x"), nullptr);
  EXPECT_EQ(Number("method_twice"), 2.0f);  // obj():m() evaluates obj() twice
}

TEST_F(RunTest, NamesAreLocalToTheWholeFunction) {
  ASSERT_TRUE(Load(R"(
    function set_global() x = 7 i = 7 end
    function shadow() x = 1 local x return x end
    function loop_var() for i = 1, 2 do end return i end
    function two_names() local Foo = 1 local foo = 2 return Foo + foo * 10 end
    function global_case() Bar = 3 return bar end
  )"));
  Call("set_global");
  EXPECT_EQ(Number("shadow"), 1.0f);
  EXPECT_EQ(Number("loop_var"), 3.0f);
  EXPECT_EQ(Global("x")->GetNumber(), 7.0f);  // the global x was not touched
  EXPECT_EQ(Global("i")->GetNumber(), 7.0f);
  EXPECT_EQ(Number("two_names"), 21.0f);      // two locals
  EXPECT_EQ(Number("global_case"), 3.0f);     // one global: its key folds case
}

TEST_F(RunTest, GeneratedNamesAreSharedWithIdentifiersSpelledTheSame) {
  ASSERT_TRUE(Load("function f() local a = 42 return _const1 end"));
  EXPECT_EQ(Number("f"), 42.0f);
}

TEST_F(RunTest, MoreThan64LocalsBecomeGlobals) {
  std::ostringstream source;
  source << "function f()\n";
  for (int i = 0; i < 66; ++i) source << "local v" << i << " = " << i << "\n";
  source << "return v0 + v65\nend\n";
  LogCapture log;
  ASSERT_TRUE(Load(source.str()));
  EXPECT_EQ(log.Count("Parse error, too many local variables!\n"), 2);
  EXPECT_EQ(Number("f"), 65.0f);
  EXPECT_EQ(Global("v63"), nullptr);
  ASSERT_NE(Global("v65"), nullptr);  // the dropped names were compiled as globals
  EXPECT_EQ(Global("v64")->GetNumber(), 64.0f);
}

TEST_F(RunTest, AnEmptyFunctionReturnsNil) {
  ASSERT_TRUE(Load("function f() end"));
  VM::maFullStack[kResult] = Num(3);
  DScriptMgr::Call(Id("f"), 0, kResult);
  EXPECT_EQ(VM::maFullStack[kResult].type, VM::TYPE_NIL);
}

}  // namespace
