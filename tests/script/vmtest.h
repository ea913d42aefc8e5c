// Shared pieces of the script tests: a fixture that starts the heaps and the
// VM, and a small assembler for hand-written code words.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/snipheap.h"
#include "script/vm.h"
#include "tests/core/nameid.h"

namespace vmtest {

using testnames::Id;

inline VM::VarType Bool(bool b) { return VM::VarType{VM::TYPE_BOOLEAN, 0, b ? 1u : 0u}; }

// Code words, assembled in order. Jump targets are word indices (here()).
class Asm {
 public:
  Asm& abc(int op, int a, int b, int c) { return word(VM::MakeABC(op, a, b, c)); }
  Asm& a24(int op, int a) { return word(VM::MakeA24(op, a)); }
  Asm& ab16(int op, int a, int b16) { return word(VM::MakeAB16(op, a, b16)); }
  Asm& word(s32 w) {
    mWords.push_back(w);
    return *this;
  }
  Asm& number(int slot, float f) { return a24(VM::OP_LOADNUMBER, slot).word(std::bit_cast<s32>(f)); }
  Asm& string(int slot, const char* text) {
    a24(VM::OP_LOADSTRING, slot);
    const int n = VM::StringWords(static_cast<int>(std::strlen(text)));
    std::vector<s32> packed(static_cast<size_t>(n), 0);
    std::memcpy(packed.data(), text, std::strlen(text));
    for (s32 w : packed) word(w);
    return *this;
  }
  Asm& call(int fnSlot, int base, int count, int result) {
    return abc(VM::OP_CALL, fnSlot, base, count).word(result);
  }
  Asm& ret(int slot) { return a24(VM::OP_RETURNVALUE, slot); }
  int here() const { return static_cast<int>(mWords.size()); }
  // Patches the target of the jump at word index `at`.
  void patchB16(int at, int target) { mWords[static_cast<size_t>(at)] = (mWords[at] & 0xFFFF) | target << 16; }

  const std::vector<s32>& words() const { return mWords; }

 private:
  std::vector<s32> mWords;
};

class VmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    VM::Create();
    ASSERT_TRUE(VM::IsCreated());
  }
  void TearDown() override { VM::Destroy(); }

  static VM::VMObject* Function(const Asm& code, int nParams = 0, u32 nameId = 0, int fileTag = 0) {
    return VM::NewFunction(nameId, nParams, code.words().data(), static_cast<int>(code.words().size()), fileTag);
  }

  // Installs the code as the global function `name`.
  static VM::VMObject* Global(const char* name, const Asm& code, int nParams = 0, int fileTag = 0) {
    VM::VMObject* fn = Function(code, nParams, Id(name), fileTag);
    VM::SetVarFunction(Id(name), fn);
    return fn;
  }

  // Calls fn at top level with the arguments in slots 0..n-1; the result goes
  // to slot 20.
  static VM::VarType Run(VM::VMObject* fn, std::initializer_list<VM::VarType> args = {}) {
    int i = 0;
    for (const VM::VarType& a : args) VM::maFullStack[i++] = a;
    VM::maFullStack[kResult] = VM::VarType{};
    VM::Call(fn, 0, i, kResult);
    return VM::maFullStack[kResult];
  }

  static VM::VarType Num(float f) {
    VM::VarType v;
    VM::SetNumber(&v, f);
    return v;
  }
  static VM::VarType Str(const char* text) {
    VM::VarType v;
    VM::SetString(&v, VM::NewString(text));
    return v;
  }
  static VM::VarType Table(VM::VMObject* t) {
    VM::VarType v;
    VM::SetTable(&v, t);
    return v;
  }
  static VM::VarType Userdata(u32 word) {
    VM::VarType v;
    VM::SetUserdata(&v, word);
    return v;
  }
  static std::string Text(const VM::VarType& v) {
    const char* text = VM::GetString(&v);
    return text ? text : "<not a string>";
  }

  static constexpr int kResult = 20;
};

}  // namespace vmtest
