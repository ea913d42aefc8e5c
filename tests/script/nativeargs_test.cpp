// The argument readers of natives: what each gives for a present, a missing
// and a mistyped argument, and how numbers become integers.
#include "script/nativeargs.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/script/vmtest.h"

namespace {

using vmtest::VmTest;

class NativeArgsTest : public VmTest {
 protected:
  // Lays the arguments in slots 0.. of the current frame.
  static void Args(std::initializer_list<VM::VarType> args) {
    int i = 0;
    for (const VM::VarType& a : args) VM::mpStack[i++] = a;
  }
  static VM::VarType Userdata(u32 word) {
    VM::VarType v;
    VM::SetUserdata(&v, word);
    return v;
  }
};

// One row: the argument in slot 0 (or none), and what each reader gives with
// the fallbacks 7 / 7.0 / "fb".
struct Row {
  const char* what;
  bool present;
  VM::VarType arg;
  int type;
  float number;
  int integer;
  u32 unsignedInt;
  u32 word;
};

TEST_F(NativeArgsTest, EachReaderGivesTheValueOrItsFallbackForAMissingOrMistypedArgument) {
  const float inf = std::numeric_limits<float>::infinity();
  const Row rows[] = {
      {"a number", true, Num(-3.75f), VM::TYPE_NUMBER, -3.75f, -3, 0, std::bit_cast<u32>(-3.75f)},
      {"a huge number saturates", true, Num(1e20f), VM::TYPE_NUMBER, 1e20f, INT_MAX, UINT32_MAX, std::bit_cast<u32>(1e20f)},
      {"minus infinity saturates", true, Num(-inf), VM::TYPE_NUMBER, -inf, INT_MIN, 0, std::bit_cast<u32>(-inf)},
      {"a missing argument", false, {}, VM::TYPE_NIL, 7.0f, 7, 7, 7},
      {"nil", true, VM::VarType{}, VM::TYPE_NIL, 7.0f, 7, 7, 7},
      {"a Boolean is no number", true, vmtest::Bool(true), VM::TYPE_BOOLEAN, 7.0f, 7, 7, 1},
      {"a userdata is no number", true, Userdata(0x1234), VM::TYPE_USERDATA, 7.0f, 7, 7, 0x1234},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Args({row.arg});
    const int n = row.present ? 1 : 0;
    EXPECT_EQ(VM::ArgType(n, 0), row.type);
    EXPECT_EQ(VM::IsNumber(n, 0), row.type == VM::TYPE_NUMBER);
    EXPECT_EQ(VM::Arg(n, 0) != nullptr, row.present);
    EXPECT_EQ(VM::Number(n, 0, 7.0f), row.number);
    EXPECT_EQ(VM::Int(n, 0, 7), row.integer);
    EXPECT_EQ(VM::U32(n, 0, 7), row.unsignedInt);
    EXPECT_EQ(VM::Word(n, 0, 7), row.word);
    EXPECT_STREQ(VM::String(n, 0, "fb"), "fb");
    EXPECT_EQ(VM::Table(n, 0), nullptr);
    EXPECT_EQ(VM::Function(n, 0), nullptr);
  }
}

TEST_F(NativeArgsTest, NaNBecomesZeroAndBoundedIntegersClampButKeepTheirFallback) {
  Args({Num(std::nanf("")), Num(250.0f), Num(-9.5f), Str("x")});
  EXPECT_EQ(VM::Int(4, 0, 7), 0);
  EXPECT_EQ(VM::U32(4, 0, 7), 0u);
  EXPECT_EQ(VM::IntIn(4, 1, 0, 99, 5), 99);
  EXPECT_EQ(VM::IntIn(4, 2, 0, 99, 5), 0);
  EXPECT_EQ(VM::IntIn(4, 3, 0, 99, 5), 5);   // mistyped
  EXPECT_EQ(VM::IntIn(4, 4, 0, 99, 5), 5);   // missing
  EXPECT_EQ(VM::IntIn(1, 1, 0, 99, -1), -1);  // beyond nArgs although the slot holds a number
}

TEST_F(NativeArgsTest, ObjectsAreReadOnlyWhenLiveAndOfTheirType) {
  VM::VMObject* table = VM::NewTable(nullptr);
  Args({Str("words"), Table(table), vmtest::Bool(false), Userdata(9)});
  EXPECT_STREQ(VM::String(4, 0), "words");
  EXPECT_EQ(VM::Table(4, 1), table);
  EXPECT_EQ(VM::Table(4, 0), nullptr);
  EXPECT_EQ(VM::Function(4, 1), nullptr);
  EXPECT_EQ(VM::String(4, 1, "fb"), std::string("fb"));
  EXPECT_FALSE(VM::Bool(4, 2, true));
  EXPECT_TRUE(VM::Bool(4, 3, true));  // a userdata is no Boolean: the fallback
  EXPECT_EQ(VM::Userdata(4, 3), 9u);
  EXPECT_EQ(VM::Userdata(4, 2, 4), 4u);
  // A table value whose object has gone is refused, not followed.
  VM::VarType stale = VM::mpStack[1];
  VM::CollectGarbage();
  VM::mpStack[1] = stale;
  EXPECT_EQ(VM::Table(4, 1), nullptr);
}

TEST_F(NativeArgsTest, ResultsGoToTheResultSlotUnlessThereIsNone) {
  VM::ReturnNumber(5, 2.5f);
  EXPECT_EQ(VM::maFullStack[5].GetNumber(), 2.5f);
  VM::ReturnTableOrNil(5, nullptr);
  EXPECT_EQ(VM::maFullStack[5].type, VM::TYPE_NIL);
  VM::ReturnUserdata(5, 77);
  EXPECT_EQ(VM::maFullStack[5].value, 77u);
  const VM::VarType before = VM::maFullStack[0];
  VM::ReturnBool(-1, 1);  // no result wanted: nothing is written anywhere
  EXPECT_EQ(VM::maFullStack[0].type, before.type);
}

}  // namespace
