// The interpreter: hand-assembled code through VM::Call, its frames and its
// refusals of bad values, deep recursion and stack overflow.
#include "tests/script/vmtest.h"

#include <cmath>
#include <functional>

#include "script/dscriptmgr.h"
#include "script/vmpredecode.h"
#include "script/vmtable.h"

namespace {

using namespace vmtest;
using VM::VarType;
using VM::VMObject;

using InterpreterTest = VmTest;

TEST_F(InterpreterTest, RunsTheExampleWords) {
  Asm add;
  // The low byte is the opcode, the next two bytes are the operand registers and the top byte is
  // the destination, so R[3] comes from the 03. The abc() helper takes its registers in the same
  // order: two operands, then the destination.
  add.word(0x0302010A).ret(3);  // R[3] = R[1] + R[2]
  EXPECT_EQ(Run(Function(add, 3), {Num(0), Num(2), Num(3)}).GetNumber(), 5.0f);

  Asm branch;  // 0x0005011E: jump to word 5 when R[1] is true
  // The target sits in the upper 16 bits (0x0005) and the register to test in the second byte.
  // Word 5 lies behind the first return, so true loads 20, while false falls through and returns
  // 10.
  branch.word(0x0005011E).number(0, 10).ret(0).word(VM::OP_NOP).number(0, 20).ret(0);
  VMObject* fn = Function(branch, 2);
  EXPECT_EQ(Run(fn, {Num(0), Bool(true)}).GetNumber(), 20.0f);
  EXPECT_EQ(Run(fn, {Num(0), Bool(false)}).GetNumber(), 10.0f);

  Asm ret;
  ret.word(0x00000021);
  // The slot starts as a number, so the nil seen afterwards must have been written by the call: a
  // return without a value still fills the result slot.
  VM::maFullStack[kResult] = Num(1);
  VM::Call(Function(ret), 0, 0, kResult);
  EXPECT_EQ(VM::maFullStack[kResult].type, VM::TYPE_NIL);
}

TEST_F(InterpreterTest, RunsTheCompiledWordsOfAdd) {
  // function add(a, b) return a + b end, written on line 1.
  Asm add;
  // The OP_LINE word carries its line number in the instruction itself and leaves the registers
  // alone.
  add.a24(VM::OP_LINE, 1).abc(VM::OP_ADD, 0, 1, 2).a24(VM::OP_RETURNVALUE, 2).word(VM::OP_RETURN);
  Global("add", add, 2);
  VM::maFullStack[0] = Num(2);
  VM::maFullStack[1] = Num(3.5f);
  // The function was registered as "add" and is called as "ADD": name ids ignore case. The
  // arguments already lie at base 0, which becomes R[0] and R[1] of the callee.
  VM::Call(Id("ADD"), 0, 2, kResult);
  EXPECT_EQ(VM::maFullStack[kResult].GetNumber(), 5.5f);
  // -1 means that no frame is active. A call from outside must leave the call stack empty and the
  // frame pointer back at the bottom of the stack.
  EXPECT_EQ(VM::mvCallStackPos, -1);
  EXPECT_EQ(VM::mpStack, VM::maFullStack);
}

TEST_F(InterpreterTest, ConcatenationPrintsNumbersAsIntegersWhenCloseToOne) {
  Asm cat;
  cat.abc(VM::OP_CONCAT, 0, 1, 2).ret(2);
  VMObject* fn = Function(cat, 2);
  struct Case {
    VarType a, b;
    const char* text;
  };
  // Closeness counts from the integer towards zero: 3.004 is 0.004 past 3 and prints as "3", while
  // 2.999 is 0.999 past 2 and keeps its six decimals. The same holds for negatives, as -3.004
  // gives "-3". A number beyond the int range saturates, so 1e10 prints as 2147483647.
  const Case cases[] = {
      {Str("x"), Num(3), "x3"},           {Str("x"), Num(2.5f), "x2.500000"},
      {Str("x"), Num(2.999f), "x2.999000"}, {Str("x"), Num(3.004f), "x3"},
      {Str("x"), Num(-2.5f), "x-2.500000"}, {Num(-3.004f), Str("x"), "-3x"},
      {Str(""), Str("ab"), "ab"},          {Str("x"), Num(1e10f), "x2147483647"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(Run(fn, {c.a, c.b})), c.text);
}

TEST_F(InterpreterTest, ComparisonsAndTruthFollowTheValueRules) {
  VMObject* t1 = VM::NewTable(nullptr);
  VMObject* t2 = VM::NewTable(nullptr);
  const VarType nan = Num(std::nanf(""));
  struct Case {
    int op;
    VarType a, b;
    int expected;  // 1 true, 0 false
  };
  // Values of different types are unequal without conversion, so 1 differs from "1" and true from
  // 1. Tables compare by identity, strings by their text, and NaN differs even from itself. For
  // AND and OR just nil and false count as false; 0, the empty string and userdata 0 are true.
  const Case cases[] = {
      {VM::OP_EQ, Num(1), Str("1"), 0},         {VM::OP_EQ, VarType{}, VarType{}, 1},
      {VM::OP_EQ, Table(t1), Table(t2), 0},     {VM::OP_EQ, Table(t1), Table(t1), 1},
      {VM::OP_EQ, Str("abc"), Str("abc"), 1},   {VM::OP_NE, Str("abc"), Str("abd"), 1},
      {VM::OP_EQ, nan, nan, 0},                 {VM::OP_NE, nan, nan, 1},
      {VM::OP_EQ, Userdata(5), Userdata(5), 1}, {VM::OP_EQ, Bool(true), Num(1), 0},
      {VM::OP_LT, Str("abc"), Str("abd"), 1},   {VM::OP_GT, Str("abd"), Str("abc"), 1},
      {VM::OP_LT, Str("abc"), Str("abc"), 0},   {VM::OP_GT, Str("abc"), Str("abc"), 0},
      {VM::OP_LT, Num(1), Num(2), 1},           {VM::OP_GT, Num(-1), Num(2), 0},
      {VM::OP_AND, Num(0), Str(""), 1},         {VM::OP_AND, Num(1), VarType{}, 0},
      {VM::OP_OR, Bool(false), VarType{}, 0},   {VM::OP_OR, Bool(false), Userdata(0), 1},
  };
  for (const Case& c : cases) {
    Asm code;
    code.abc(c.op, 0, 1, 2).ret(2);
    const VarType r = Run(Function(code, 2), {c.a, c.b});
    // AND and OR must give a Boolean too, not one of their operands.
    EXPECT_EQ(r.type, VM::TYPE_BOOLEAN) << "op " << c.op;
    EXPECT_EQ(r.value, static_cast<u32>(c.expected)) << "op " << c.op << " types " << c.a.type << "," << c.b.type;
  }

  Asm negate;
  negate.ab16(VM::OP_NOT, 0, 1).ret(1);
  VMObject* fn = Function(negate, 1);
  for (const VarType& falsy : {VarType{}, Bool(false)}) EXPECT_EQ(Run(fn, {falsy}).value, 1u);
  for (const VarType& truthy : {Num(0), Str(""), Userdata(0), Bool(true)}) EXPECT_EQ(Run(fn, {truthy}).value, 0u);
}

// foreach value in R[0]: count the passes into R[4] and concatenate strings
// into R[6] (or add numbers into R[3]).
Asm ForeachLoop(bool concatenate) {
  Asm a;
  // R[0] is the table, R[1] the iterator, R[2] the current value and R[5] the constant 1 that is
  // added to the count.
  a.number(3, 0).number(4, 0).number(5, 1).string(6, "");
  a.abc(VM::OP_FOREACH, 1, 0, 2);
  const int top = a.here();
  // The test stands before the body, so an empty table makes no pass at all. The target 0 is a
  // placeholder until the end of the loop is known.
  a.ab16(VM::OP_JUMPIFFALSE, 1, 0);
  a.abc(VM::OP_ADD, 4, 5, 4);
  // The new value is the right operand, so the finished text spells out the order of the visits.
  if (concatenate)
    a.abc(VM::OP_CONCAT, 6, 2, 6);
  else
    a.abc(VM::OP_ADD, 3, 2, 3);
  a.ab16(VM::OP_NEXT, 1, 2).a24(VM::OP_JUMP, top);
  // The exit jump is the word at top, as the loop starts with it; its target becomes the first
  // word behind the loop.
  a.patchB16(top, a.here());
  // The count is the return value, so the text or sum leaves through the global "acc".
  a.a24(VM::OP_SETGLOBAL, concatenate ? 6 : 3).word(static_cast<s32>(Id("acc")));
  a.ret(4);
  return a;
}

TEST_F(InterpreterTest, ForeachVisitsValuesByBucketNewestFirstIncludingNils) {
  VMObject* fn = Function(ForeachLoop(true), 1);
  VMObject* t = VM::NewTable(nullptr);
  // Keys 0, 17 and 34 share bucket 0; key 1 is in bucket 1.
  const std::pair<u32, const char*> entries[] = {{0, "a"}, {17, "b"}, {1, "d"}, {34, "c"}};
  for (auto [key, text] : entries) {
    VarType v = Str(text);
    VM::SetTableVar(t, key, &v);
  }
  EXPECT_EQ(Run(fn, {Table(t)}).GetNumber(), 4.0f);
  // Bucket 0 comes first and gives its newest key first: 34 "c", 17 "b", 0 "a". Bucket 1 then
  // gives "d", although that was stored before "c".
  EXPECT_EQ(Text(*VM::GetVar(Id("acc"))), "cbad");
  EXPECT_EQ(VM::maFullStack[1].type, VM::TYPE_NIL);  // the iterator slot

  VMObject* numbers = VM::NewTable(nullptr);
  const VarType nil{};
  VM::SetTableVar(numbers, 5, &nil);
  VarType v = Num(2);
  VM::SetTableVar(numbers, 6, &v);
  // The entry holding nil is visited and counted, hence 2 passes, but it adds nothing to the sum,
  // which stays 2.
  EXPECT_EQ(Run(Function(ForeachLoop(false), 1), {Table(numbers)}).GetNumber(), 2.0f);
  EXPECT_EQ(VM::GetVar(Id("acc"))->GetNumber(), 2.0f);

  EXPECT_EQ(Run(fn, {Table(VM::NewTable(nullptr))}).GetNumber(), 0.0f);
  EXPECT_EQ(VM::maFullStack[1].type, VM::TYPE_NIL);
}

TEST_F(InterpreterTest, StringConstantsTakeTheirWordsAndUnknownOpcodesAreSkipped) {
  Asm code;
  // The text is stored with its end mark: "abcd" needs 5 bytes and so 2 words, "xyz" needs 4 bytes
  // and 1 word. The interpreter must step over these words, or it would run the text as
  // instructions.
  code.string(0, "abcd");  // instruction and 2 words
  // 0xFF and the first number past the opcode table are each passed over as one word; the string
  // load behind them must still be reached.
  code.word(0x000000FF).word(VM::kNumOpcodes);
  code.string(1, "xyz");   // instruction and 1 word
  code.abc(VM::OP_CONCAT, 0, 1, 2).ret(2);
  EXPECT_EQ(Text(Run(Function(code))), "abcdxyz");
}

TEST_F(InterpreterTest, CallsPlaceTheCalleeFrameAtTheBaseAndOnlyWriteTheResultSlot) {
  Asm callee;  // g(a, b): writes its own slot 0, returns a + b
  // The sum is saved in R[2] before slot 0 is overwritten, so the 99 shows where the frame lies
  // without changing the result.
  callee.abc(VM::OP_ADD, 0, 1, 2).number(0, 99).ret(2);
  Global("g", callee, 2);
  Asm caller;
  caller.number(0, 7).number(1, 8).number(2, -1).number(4, 2).number(5, 3);
  // The operands of call() are the register of the function, the base of the new frame, the
  // argument count and the result register. Base 4 makes the caller's R[4] and R[5] the callee's
  // R[0] and R[1].
  caller.a24(VM::OP_GETGLOBAL, 3).word(static_cast<s32>(Id("g"))).call(3, 4, 2, 2);
  caller.number(6, 2).number(7, 3).call(3, 6, 2, -1);  // no result slot
  caller.word(VM::OP_RETURN);
  Run(Function(caller));
  EXPECT_EQ(VM::maFullStack[0].GetNumber(), 7.0f);
  EXPECT_EQ(VM::maFullStack[1].GetNumber(), 8.0f);
  EXPECT_EQ(VM::maFullStack[2].GetNumber(), 5.0f);
  // The callee's slot 0 is the caller's R[4], so its write replaces the argument 2. A caller can't
  // count on its argument registers after a call.
  EXPECT_EQ(VM::maFullStack[4].GetNumber(), 99.0f);
  EXPECT_EQ(VM::maFullStack[6].GetNumber(), 99.0f);

  // Parameters beyond the arguments passed read as nil, not as stale slots.
  Asm third;
  third.ret(2);
  // Slot 2 belongs to the third parameter, for which no argument is passed; the call has to clear
  // this old 5.
  VM::maFullStack[2] = Num(5);
  EXPECT_EQ(Run(Function(third, 3), {Num(1), Num(2)}).type, VM::TYPE_NIL);
}

TEST_F(InterpreterTest, GlobalsAreReadWrittenAndCopiedByNameId) {
  const VarType five = Num(5);
  VM::SetVar(Id("a"), &five);
  Asm code;
  // The source id comes first, then the destination id. Copying from a global that doesn't exist
  // still creates the destination, with nil in it.
  code.word(VM::OP_COPYGLOBAL).word(static_cast<s32>(Id("a"))).word(static_cast<s32>(Id("b")));
  code.word(VM::OP_COPYGLOBAL).word(static_cast<s32>(Id("missing"))).word(static_cast<s32>(Id("c")));
  // "B" has the same id as "b", the copy made above, so R[0] becomes 5.
  code.a24(VM::OP_GETGLOBAL, 0).word(static_cast<s32>(Id("B"))).a24(VM::OP_GETGLOBAL, 1);
  code.word(static_cast<s32>(Id("nothing"))).abc(VM::OP_EQ, 1, 1, 2).ret(0);
  EXPECT_EQ(Run(Function(code)).GetNumber(), 5.0f);
  EXPECT_EQ(VM::GetVar(Id("c"))->type, VM::TYPE_NIL);
  EXPECT_EQ(VM::maFullStack[1].type, VM::TYPE_NIL);
}

// Wrong operand types end in a script error and a Nil result; the script goes on.
TEST_F(InterpreterTest, OperandsOfTheWrongTypeGiveAnErrorAndNil) {
  struct Case {
    const char* what;
    std::function<void(Asm&)> body;  // leaves its result in R[2]
  };
  const s32 key = static_cast<s32>(Id("x"));
  const Case cases[] = {
      {"call of a number", [](Asm& a) { a.number(0, 1).call(0, 3, 0, 2); }},
      {"field of a number", [&](Asm& a) { a.number(0, 1).ab16(VM::OP_GETFIELD, 0, 2).word(key); }},
      {"index of nil", [](Asm& a) { a.a24(VM::OP_LOADNIL, 0).number(1, 1).abc(VM::OP_GETINDEX, 0, 1, 2); }},
      {"set field of userdata",
       [&](Asm& a) { a.a24(VM::OP_LOADUSERDATA, 0).word(0x1000).ab16(VM::OP_SETFIELD, 0, 1).word(key); }},
      {"set index of a string", [](Asm& a) { a.string(0, "s").abc(VM::OP_SETINDEX, 0, 0, 0); }},
      {"foreach over a number", [](Asm& a) { a.number(0, 1).abc(VM::OP_FOREACH, 1, 0, 2); }},
      {"next on a number", [](Asm& a) { a.number(1, 1).ab16(VM::OP_NEXT, 1, 2); }},
      {"concat of a table", [](Asm& a) { a.a24(VM::OP_NEWTABLE, 0).string(1, "s").abc(VM::OP_CONCAT, 1, 0, 2); }},
      {"string less than number", [](Asm& a) { a.string(0, "s").number(1, 1).abc(VM::OP_LT, 0, 1, 2); }},
      {"table indexed by a table", [](Asm& a) { a.a24(VM::OP_NEWTABLE, 0).abc(VM::OP_GETINDEX, 0, 0, 2); }},
  };
  for (const Case& c : cases) {
    Asm code;
    // The result register starts at 42, so a nil in it shows that the failing instruction wrote
    // its destination instead of leaving the old value.
    code.number(2, 42);
    c.body(code);
    code.ret(2);
    const int errors = VM::GetErrorCount();
    const VarType r = Run(Function(code));
    EXPECT_GT(VM::GetErrorCount(), errors) << c.what;
    // The two stores have no destination register, so R[2] keeps its 42; for them the error count
    // and the empty call stack are what is checked.
    if (std::string(c.what) != "set field of userdata" && std::string(c.what) != "set index of a string") {
      EXPECT_EQ(r.type, VM::TYPE_NIL) << c.what;
    }
    EXPECT_EQ(VM::mvCallStackPos, -1) << c.what;
  }
}

TEST_F(InterpreterTest, ValuesOfObjectsThatAreGoneAreRefused) {
  // The table's last reference goes while a stack slot still holds it.
  Asm code;
  code.a24(VM::OP_NEWTABLE, 0).a24(VM::OP_SETGLOBAL, 0).word(static_cast<s32>(Id("g")));
  // Overwriting the global drops the one counted reference, as a stack slot holds none. R[0] now
  // names a table that is gone.
  code.a24(VM::OP_LOADNIL, 1).a24(VM::OP_SETGLOBAL, 1).word(static_cast<s32>(Id("g")));
  code.ab16(VM::OP_SETFIELD, 0, 0).word(1).ab16(VM::OP_GETFIELD, 0, 2).word(1).ret(2);
  const int errors = VM::GetErrorCount();
  EXPECT_EQ(Run(Function(code)).type, VM::TYPE_NIL);
  // One error comes from the store and one from the read: the script runs on after the first.
  EXPECT_EQ(VM::GetErrorCount(), errors + 2);

  // A table that goes in the middle of a foreach ends the loop.
  Asm loop;
  // Two entries are needed: with one, the loop would end by itself after the first pass, and the
  // loss of the table would not show.
  loop.a24(VM::OP_NEWTABLE, 0).number(5, 1).ab16(VM::OP_SETFIELD, 0, 5).word(1).ab16(VM::OP_SETFIELD, 0, 5).word(2);
  loop.a24(VM::OP_SETGLOBAL, 0).word(static_cast<s32>(Id("g"))).abc(VM::OP_FOREACH, 1, 0, 2);
  const int top = loop.here();
  // The first pass clears the global and so frees the table; the OP_NEXT that follows must notice
  // this and set the iterator to nil, which is also the value returned.
  loop.ab16(VM::OP_JUMPIFFALSE, 1, 0).a24(VM::OP_LOADNIL, 6).a24(VM::OP_SETGLOBAL, 6).word(static_cast<s32>(Id("g")));
  loop.ab16(VM::OP_NEXT, 1, 2).a24(VM::OP_JUMP, top);
  loop.patchB16(top, loop.here());
  loop.ret(1);
  EXPECT_EQ(Run(Function(loop)).type, VM::TYPE_NIL);
  EXPECT_STREQ(VM::GetLastError(), "foreach over a table that no longer exists");
}

// Field reads and writes by name go through a cache in the decoded code; it
// must give way whenever the plain lookup would answer differently.
class FieldCacheTest : public InterpreterTest {
 protected:
  static constexpr u32 kKey = 0x1234;

  void SetUp() override {
    InterpreterTest::SetUp();
    Asm read;
    read.ab16(VM::OP_GETFIELD, 0, 1).word(static_cast<s32>(kKey)).ret(1);
    mRead = Function(read, 1);
    Asm write;
    write.ab16(VM::OP_SETFIELD, 0, 1).word(static_cast<s32>(kKey)).word(VM::OP_RETURN);
    mWrite = Function(write, 2);
    // The locks keep both functions alive when a test collects garbage. Their decoded code, and
    // the cache in it, must last from one run to the next.
    VM::LockObject(mRead);
    VM::LockObject(mWrite);
  }

  static VMObject* TableWith(VMObject* classTable, float value) {
    VMObject* t = VM::NewTable(classTable);
    const VarType v = Num(value);
    VM::SetTableVar(t, kKey, &v);
    return t;
  }

  // mRead(t) returns the field kKey of t, and mWrite(t, v) stores v there.
  VMObject* mRead = nullptr;
  VMObject* mWrite = nullptr;
};

TEST_F(FieldCacheTest, ATableInTheObjectSlotOfAReleasedOneIsLookedUpAfresh) {
  VMObject* first = TableWith(nullptr, 1);
  // This first read fills the cache that the second table must not hit.
  EXPECT_EQ(Run(mRead, {Table(first)}).GetNumber(), 1.0f);
  const u32 word = VM::ObjectWord(first);
  VM::CollectGarbage();  // the table was only a temporary
  VMObject* second = VM::NewTable(nullptr);  // no key added: nothing else moves the epoch
  // Without the same word the cache could not be mistaken, and the check below would prove
  // nothing.
  ASSERT_EQ(VM::ObjectWord(second), word) << "the object slot is reused";
  EXPECT_EQ(Run(mRead, {Table(second)}).type, VM::TYPE_NIL);
}

TEST_F(FieldCacheTest, AKeyAddedToTheClassTableHidesTheTablesOwnEntry) {
  VMObject* classTable = VM::NewTable(nullptr);
  VMObject* t = TableWith(classTable, 1);
  EXPECT_EQ(Run(mRead, {Table(t)}).GetNumber(), 1.0f);
  const VarType five = Num(5);
  // The first read cached the table's own entry. The class table is searched before the table
  // itself, so a key added there must make that cached entry invalid.
  VM::SetTableVar(classTable, kKey, &five);
  EXPECT_EQ(Run(mRead, {Table(t)}).GetNumber(), 5.0f);
  Run(mWrite, {Table(t), Num(6)});  // writes the class table's entry
  EXPECT_EQ(VM::GetTableVar(classTable, kKey)->GetNumber(), 6.0f);
}

TEST_F(FieldCacheTest, AValueOfAnotherTypeWithTheTablesWordIsRefused) {
  VMObject* t = TableWith(nullptr, 1);
  EXPECT_EQ(Run(mRead, {Table(t)}).GetNumber(), 1.0f);
  const int errors = VM::GetErrorCount();
  // The userdata has the very word that the cache holds for the table, so comparing words is not
  // enough: the type must be checked as well.
  EXPECT_EQ(Run(mRead, {Userdata(VM::ObjectWord(t))}).type, VM::TYPE_NIL);
  EXPECT_EQ(VM::GetErrorCount(), errors + 1);
}

TEST_F(FieldCacheTest, StoresThroughTheCacheLockTheNewValueAndReleaseTheOld) {
  VMObject* t = TableWith(nullptr, 0);
  // The table needs a reference of its own, since its place in a stack slot doesn't count as one.
  VM::LockObject(t);
  VMObject* a = VM::NewTable(nullptr);
  VMObject* b = VM::NewTable(nullptr);
  Run(mWrite, {Table(t), Table(a)});
  Run(mWrite, {Table(t), Table(b)});  // through the cache the first call filled
  EXPECT_EQ(a->kind, VM::KIND_FREE);  // its only reference was the entry
  EXPECT_EQ(b->refCount, 1);
  EXPECT_EQ(VM::GetTableVar(t, kKey)->value, VM::ObjectWord(b));
}

TEST_F(FieldCacheTest, TheEpochStartsAgainWithEveryCacheEmptied) {
  VMObject* t = TableWith(nullptr, 1);
  EXPECT_EQ(Run(mRead, {Table(t)}).GetNumber(), 1.0f);
  // A reference, not a copy, so that the checks below see the cache change. Index 0 belongs to the
  // single field read in mRead.
  const VM::FieldCache& cache = VM::GetFunctionData(mRead)->decoded->Caches()[0];
  ASSERT_NE(cache.epoch, 0u);
  // The highest value makes the next change of the epoch overflow. Epoch 0 marks an empty cache,
  // so counting starts again at 1, and old caches must be emptied or an entry from an earlier
  // epoch 1 would seem valid again.
  VM::mvTableEpoch = 0xFFFFFFFF;
  const VarType two = Num(2);
  VM::SetTableVar(t, kKey + 1, &two);  // a new key: the epoch wraps
  EXPECT_EQ(VM::mvTableEpoch, 1u);
  EXPECT_EQ(cache.epoch, 0u);
  EXPECT_EQ(Run(mRead, {Table(t)}).GetNumber(), 1.0f);
}

TEST_F(InterpreterTest, DeepRecursionAndStackOverflowAreRefusedAndUnwindCleanly) {
  const s32 depth = static_cast<s32>(Id("depth"));
  const VarType zero = Num(0);
  // f(): depth = depth + 1; f()
  Asm f;
  f.a24(VM::OP_GETGLOBAL, 2).word(depth).number(3, 1).abc(VM::OP_ADD, 2, 3, 2).a24(VM::OP_SETGLOBAL, 2).word(depth);
  // Each call moves the base up by just one slot, so the call stack runs out before the value
  // stack does.
  f.a24(VM::OP_GETGLOBAL, 0).word(static_cast<s32>(Id("f"))).call(0, 1, 0, -1).word(VM::OP_RETURN);
  VMObject* fn = Global("f", f);
  VM::SetVar(Id("depth"), &zero);
  const int errors = VM::GetErrorCount();
  Run(fn);
  // The outermost run counts as a frame too. The call past the limit is refused before its body
  // runs, so it adds nothing to depth, and the callers return without further errors.
  EXPECT_EQ(VM::GetVar(Id("depth"))->GetNumber(), static_cast<float>(VM::kCallStackDepth));
  EXPECT_EQ(VM::GetErrorCount(), errors + 1);
  EXPECT_EQ(VM::mvCallStackPos, -1);

  // s(): uses slot 200 and calls itself at base 100: the second frame would
  // end past the stack.
  Asm s;
  s.a24(VM::OP_GETGLOBAL, 2).word(depth).number(3, 1).abc(VM::OP_ADD, 2, 3, 2).a24(VM::OP_SETGLOBAL, 2).word(depth);
  // Using slot 200 makes the frame at least 201 slots long, so a second one from base 100 would
  // reach slot 300. The refusal comes on entry, which is why depth stays at 1, and R[1] receives
  // nil as the result.
  s.a24(VM::OP_LOADNIL, 200).a24(VM::OP_GETGLOBAL, 0).word(static_cast<s32>(Id("s"))).call(0, 100, 0, 1).ret(1);
  VM::SetVar(Id("depth"), &zero);
  EXPECT_EQ(Run(Global("s", s)).type, VM::TYPE_NIL);
  EXPECT_EQ(VM::GetVar(Id("depth"))->GetNumber(), 1.0f);
  EXPECT_NE(std::string(VM::GetLastError()).find("stack overflow"), std::string::npos);
  // The refused call must leave the base and the stack limit as they were, or later calls would
  // run with the wrong frame.
  EXPECT_EQ(VM::mvBase, 0);
  EXPECT_EQ(VM::mvStackMax, VM::kStackSlots);
}

TEST_F(InterpreterTest, PoolExhaustionInsideAScriptGivesNilAndTheScriptGoesOn) {
  // for i = 0, 1099 do R[0] = {} end; return R[0]
  Asm a;
  // R[1] is i, R[2] the step and R[3] the limit; R[4] takes the result of the comparison.
  a.number(1, 0).number(2, 1).number(3, 1100);
  const int top = a.here();
  a.abc(VM::OP_LT, 1, 3, 4).ab16(VM::OP_JUMPIFFALSE, 4, 0).a24(VM::OP_NEWTABLE, 0).abc(VM::OP_ADD, 1, 2, 1);
  a.a24(VM::OP_JUMP, top);
  // The comparison is the word at top, so the jump to patch is the one after it.
  a.patchB16(top + 1, a.here());
  a.ret(0);
  const int errors = VM::GetErrorCount();
  EXPECT_EQ(Run(Function(a)).type, VM::TYPE_NIL);
  // Tables dropped from R[0] are not reclaimed while the script runs. The first kTablePoolSize
  // passes succeed, and each of the others reports one error and leaves nil.
  EXPECT_EQ(VM::GetErrorCount(), errors + 1100 - VM::kTablePoolSize);
  VM::CollectGarbage();
  EXPECT_EQ(VM::mnFreeObjects, VM::kMaxObjects);
}

TEST_F(InterpreterTest, StringConstantsOutliveTheirFunction) {
  Asm k;
  k.string(0, "hello").ret(0);
  VMObject* fn = Global("k", k);
  // The string value refers to text inside the function's code, so the function must stay as long
  // as the text is in use.
  const VarType text = Run(fn);
  VM::SetVar(Id("s"), &text);
  const VarType nil{};
  VM::SetVar(Id("k"), &nil);  // the function's last reference goes
  VM::CollectGarbage();
  EXPECT_EQ(fn->kind, VM::KIND_FUNCTION);  // kept for its text
  EXPECT_EQ(Text(*VM::GetVar(Id("s"))), "hello");

  // With the last user of the text gone, the next collection can free the function as well.
  VM::SetVar(Id("s"), &nil);
  VM::CollectGarbage();
  EXPECT_EQ(fn->kind, VM::KIND_FREE);
  EXPECT_EQ(VM::mnFreeObjects, VM::kMaxObjects);
}

// Removes the globals that belong to the script file id "mine.ds"; the test below registers its
// function under that id.
void DUnloadMine(int, int) { VM::FlushVars(Id("mine.ds"), 0); }

TEST_F(InterpreterTest, AFunctionThatUnloadsItselfRunsToItsEnd) {
  DScriptMgr::AddFunction("unload", 0, DUnloadMine, nullptr);
  Asm self;
  self.a24(VM::OP_GETGLOBAL, 0).word(static_cast<s32>(Id("unload"))).call(0, 1, 0, -1);
  // This runs after the native has removed the function's own global, so the code and its string
  // constant must still be there.
  self.string(1, "still here").ret(1);
  VMObject* fn = Global("self", self, 0, static_cast<int>(Id("mine.ds")));
  const VarType r = Run(fn);
  EXPECT_EQ(Text(r), "still here");
  // The global itself is gone, which gives a null pointer; one that was merely set to nil would
  // still be found.
  EXPECT_EQ(VM::GetVar(Id("self")), nullptr);
  // Storing the text in a global gives it a counted reference, which carries it through the
  // collection although its function has been unloaded.
  VM::SetVar(Id("keep"), &r);
  VM::CollectGarbage();
  EXPECT_EQ(Text(*VM::GetVar(Id("keep"))), "still here");
}

}  // namespace
