// The interpreter's decoded form: fused runs of words must leave the stack,
// the results and the lines the call stack shows exactly as the words one by
// one would. A NOP between instructions stops every fusion, so each case runs
// its words packed and spread out and compares the two.
#include "tests/script/vmtest.h"

#include <functional>
#include <vector>

namespace {

using namespace vmtest;
using VM::VarType;

using PredecodeTest = VmTest;

// Assembles with a NOP after every instruction when spread.
struct Builder {
  Asm code;
  bool spread;
  Builder& gap() {
    if (spread) code.word(VM::OP_NOP);
    return *this;
  }
  Builder& number(int slot, float f) { return code.number(slot, f), gap(); }
  Builder& abc(int op, int a, int b, int c) { return code.abc(op, a, b, c), gap(); }
  Builder& ab16(int op, int a, int b16) { return code.ab16(op, a, b16), gap(); }
  Builder& line(int n) { return code.a24(VM::OP_LINE, n), gap(); }
  // A conditional jump to be patched; returns its word index.
  int jumpIf(int op, int slot) {
    const int at = code.here();
    code.ab16(op, slot, 0);
    gap();
    return at;
  }
  int jump(int target) {
    const int at = code.here();
    code.a24(VM::OP_JUMP, target);
    gap();
    return at;
  }
  Builder& ret(int slot) { return code.ret(slot), gap(); }
};

// for i = from, R[limit], step do sum = sum + i end, as the compiler lays it
// out: the test at the top, the step and the jump back at the bottom.
void ForLoop(Builder& b, float from, int test, int limit, float step) {
  b.number(0, 0).number(9, from);
  const int top = b.code.here();
  b.abc(test, 9, limit, 6);
  const int exit = b.jumpIf(VM::OP_JUMPIFTRUE, 6);
  b.abc(VM::OP_ADD, 0, 9, 10).ab16(VM::OP_MOVE, 10, 0);
  b.number(3, step).abc(VM::OP_ADD, 9, 3, 9);
  b.jump(top);
  b.code.patchB16(exit, b.code.here());
  b.ret(0);
}

struct Outcome {
  VarType result;
  std::vector<VarType> slots;
  int errors;
};

TEST_F(PredecodeTest, FusedRunsLeaveEverySlotAsTheWordsDo) {
  struct Case {
    const char* what;
    std::function<void(Builder&)> build;
  };
  const Case cases[] = {
      {"constant right operand", [](Builder& b) { b.number(3, 2).abc(VM::OP_ADD, 1, 3, 4).ret(4); }},
      {"constant right operand, result moved on",
       [](Builder& b) { b.number(3, 2).abc(VM::OP_ADD, 1, 3, 4).ab16(VM::OP_MOVE, 4, 5).ret(5); }},
      {"constant left operand overwritten by the result",
       [](Builder& b) { b.number(3, 2).abc(VM::OP_SUB, 3, 1, 3).ret(3); }},
      {"constant on both sides", [](Builder& b) { b.number(3, 2).abc(VM::OP_MUL, 3, 3, 4).ret(4); }},
      {"division result moved onto an operand",
       [](Builder& b) { b.abc(VM::OP_DIV, 1, 2, 6).ab16(VM::OP_MOVE, 6, 1).ret(1); }},
      {"compare with a constant, then jump",
       [](Builder& b) {
         b.number(3, 10);
         b.abc(VM::OP_GT, 1, 3, 6);
         const int j = b.jumpIf(VM::OP_JUMPIFTRUE, 6);
         b.number(7, 1);
         b.code.patchB16(j, b.code.here());
         b.ret(6);
       }},
      {"string compare that fails keeps nil and does not jump on it",
       [](Builder& b) {
         b.abc(VM::OP_LT, 8, 1, 6);
         const int j = b.jumpIf(VM::OP_JUMPIFTRUE, 6);
         b.number(7, 5);
         b.code.patchB16(j, b.code.here());
         b.ret(7);
       }},
      {"equality jump",
       [](Builder& b) {
         b.abc(VM::OP_EQ, 1, 1, 6);
         const int j = b.jumpIf(VM::OP_JUMPIFFALSE, 6);
         b.number(7, 5);
         b.code.patchB16(j, b.code.here());
         b.ret(7);
       }},
      {"numeric for loop", [](Builder& b) { ForLoop(b, 1, VM::OP_GT, 1, 1); }},
      {"numeric for loop counting down", [](Builder& b) { ForLoop(b, 4, VM::OP_LT, 2, -1); }},
      {"global table fetched to be indexed, and indexed by itself",
       [](Builder& b) {
         b.code.a24(VM::OP_NEWTABLE, 5);
         b.gap();
         b.abc(VM::OP_SETINDEX, 5, 2, 0);  // t[3] = 1.5
         b.code.a24(VM::OP_SETGLOBAL, 5).word(static_cast<s32>(Id("g")));
         b.gap();
         b.code.a24(VM::OP_GETGLOBAL, 7).word(static_cast<s32>(Id("g")));
         b.gap();
         b.abc(VM::OP_GETINDEX, 7, 2, 6);  // 1.5
         b.code.a24(VM::OP_GETGLOBAL, 7).word(static_cast<s32>(Id("g")));
         b.gap();
         b.abc(VM::OP_GETINDEX, 7, 7, 9);  // indexed by a table: an error and nil
         b.ret(6);
       }},
      {"arithmetic on the result just before it, with constants and moves",
       [](Builder& b) {
         b.number(3, 0.5f).abc(VM::OP_MUL, 1, 3, 4).number(3, 1).abc(VM::OP_ADD, 4, 3, 5);
         b.ab16(VM::OP_MOVE, 5, 1);  // x = x * 0.5 + 1
         b.abc(VM::OP_ADD, 1, 2, 6).abc(VM::OP_SUB, 6, 0, 7).abc(VM::OP_MUL, 7, 7, 7).abc(VM::OP_DIV, 7, 1, 9);
         b.ret(9);
       }},
      {"an independent operation between a result and its use",
       [](Builder& b) {
         b.abc(VM::OP_ADD, 0, 1, 4).number(7, 4).abc(VM::OP_DIV, 2, 7, 5).abc(VM::OP_SUB, 4, 5, 6);
         b.ab16(VM::OP_MOVE, 6, 0).ret(0);  // s = s + x - i / 4
       }},
      {"operations that share a slot keep their order",
       [](Builder& b) {
         b.abc(VM::OP_ADD, 0, 1, 4).abc(VM::OP_SUB, 2, 4, 5).abc(VM::OP_MUL, 4, 5, 6);  // reads the result
         b.abc(VM::OP_ADD, 0, 1, 4).abc(VM::OP_MUL, 0, 0, 1).abc(VM::OP_SUB, 4, 1, 7);  // writes an operand
         b.number(7, 2).abc(VM::OP_ADD, 0, 7, 4).abc(VM::OP_DIV, 7, 2, 5).abc(VM::OP_SUB, 4, 5, 9);  // the constant
         b.ret(6);
       }},
      {"jump onto arithmetic after arithmetic",
       [](Builder& b) {
         b.abc(VM::OP_SUB, 1, 2, 7);
         const int j = b.jumpIf(VM::OP_JUMPIFTRUE, 11);
         b.abc(VM::OP_MUL, 1, 2, 4);
         b.code.patchB16(j, b.code.here());
         b.abc(VM::OP_ADD, 4, 1, 5).ret(5);
       }},
      {"jump onto an operation between a result and its use",
       [](Builder& b) {
         const int j = b.jumpIf(VM::OP_JUMPIFTRUE, 11);
         b.abc(VM::OP_ADD, 0, 1, 4);
         b.code.patchB16(j, b.code.here());
         b.number(7, 4).abc(VM::OP_DIV, 2, 7, 5).abc(VM::OP_SUB, 4, 5, 6).ret(6);
       }},
      {"jump onto the operation after a constant load",
       [](Builder& b) {
         b.number(3, 7);
         const int j = b.jumpIf(VM::OP_JUMPIFTRUE, 11);
         b.code.number(3, 2);  // never spread: the add below is the jump's target
         b.code.patchB16(j, b.code.here());
         b.abc(VM::OP_ADD, 1, 3, 4).ret(4);
       }},
  };
  for (const Case& c : cases) {
    for (bool flag : {false, true}) {
      Outcome outcomes[2];
      for (bool spread : {false, true}) {
        Builder b{Asm{}, spread};
        c.build(b);
        VM::VMObject* fn = Function(b.code, 12);
        ASSERT_NE(fn, nullptr) << c.what;
        for (int i = 0; i < 12; ++i) VM::maFullStack[i] = VarType{};
        const int errorsBefore = VM::GetErrorCount();
        Outcome& o = outcomes[spread];
        o.result = Run(fn, {Num(1.5f), Num(4), Num(3), Num(0), Num(0), Num(0), Num(0), Num(0), Str("a"),
                            Num(0), Num(0), Bool(flag)});
        o.errors = VM::GetErrorCount() - errorsBefore;
        o.slots.assign(VM::maFullStack, VM::maFullStack + 12);
        VM::maFullStack[8] = VarType{};
        VM::CollectGarbage();
      }
      EXPECT_EQ(outcomes[0].errors, outcomes[1].errors) << c.what;
      EXPECT_EQ(outcomes[0].result.type, outcomes[1].result.type) << c.what;
      EXPECT_EQ(outcomes[0].result.value, outcomes[1].result.value) << c.what;
      for (size_t i = 0; i < outcomes[0].slots.size(); ++i) {
        EXPECT_EQ(outcomes[0].slots[i].type, outcomes[1].slots[i].type) << c.what << " slot " << i;
        const int type = outcomes[0].slots[i].type;
        if (type == VM::TYPE_STRING || type == VM::TYPE_TABLE) continue;  // a new object each run
        EXPECT_EQ(outcomes[0].slots[i].value, outcomes[1].slots[i].value) << c.what << " slot " << i;
      }
    }
  }
}

std::vector<int> sLinesSeen;

void RecordCallerLine(int, int) { sLinesSeen.push_back(VM::maCallStack[VM::mvCallStackPos - 1].line); }

TEST_F(PredecodeTest, CallsAndReturnsShowTheLineTheWordsReached) {
  VM::SetVarFunction(Id("probe"), VM::NewFunction(Id("probe"), 0, RecordCallerLine, nullptr));
  auto probe = [](Builder& b) {
    b.code.a24(VM::OP_GETGLOBAL, 5).word(static_cast<s32>(Id("probe")));
    b.gap();
    b.code.call(5, 6, 0, -1);
    b.gap();
  };
  for (bool spread : {false, true}) {
    // A loop of three passes: line 11 tests, 12 counts, 13 calls, 14 jumps back.
    // Then a branch whose taken side sets line 21 and falls into the call.
    Builder b{Asm{}, spread};
    b.line(10).number(1, 0);
    const int top = b.code.here();
    b.line(11).number(3, 3).abc(VM::OP_LT, 1, 3, 2);
    const int exit = b.jumpIf(VM::OP_JUMPIFFALSE, 2);
    b.line(12).number(4, 1).abc(VM::OP_ADD, 1, 4, 1);
    b.line(13);
    probe(b);
    b.line(14).jump(top);
    b.code.patchB16(exit, b.code.here());
    b.line(20);
    const int skip = b.jumpIf(VM::OP_JUMPIFFALSE, 0);
    b.line(21).number(7, 5);
    b.code.patchB16(skip, b.code.here());
    probe(b);
    b.number(7, 6);
    b.code.word(VM::OP_RETURN);
    VM::VMObject* fn = Function(b.code, 8);
    ASSERT_NE(fn, nullptr);

    for (bool taken : {true, false}) {
      sLinesSeen.clear();
      Run(fn, {Bool(taken)});
      EXPECT_EQ(sLinesSeen, (std::vector<int>{13, 13, 13, taken ? 21 : 20})) << spread;
      // The call's entry keeps the last line reached once it has returned.
      EXPECT_EQ(VM::maCallStack[0].line, taken ? 21 : 20) << spread;
    }
  }
}

}  // namespace
