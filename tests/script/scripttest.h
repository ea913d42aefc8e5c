// Shared pieces of the compiler and script manager tests: a fixture that runs
// the script manager, loads Talmyr source and calls its functions, compiles
// source to words, and reads what the program wrote to its log.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/snipheap.h"
#include "host/os.h"
#include "script/compiler.h"
#include "script/dscriptmgr.h"
#include "tests/script/vmtest.h"

namespace scripttest {

using vmtest::Id;

inline VM::VarType Num(float f) {
  VM::VarType v;
  VM::SetNumber(&v, f);
  return v;
}

inline std::string Text(const VM::VarType& v) {
  const char* text = VM::GetString(&v);
  return text ? text : "<not a string>";
}

// The words of each function of a source text, or an empty list when it does
// not compile.
struct Compiled {
  bool ok = false;
  CompileError error;
  std::vector<std::string> names;
  std::vector<std::vector<s32>> words;

  const std::vector<s32>& Of(const std::string& name) const {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return words[i];
    static const std::vector<s32> none;
    return none;
  }
};

inline Compiled Compile(const std::string& source) {
  Mem_InitCoreHeaps();
  Compiled out;
  TalmyrCompiler compiler;
  out.ok = compiler.Compile(source.data(), static_cast<int>(source.size()));
  out.error = compiler.GetError();
  for (int i = 0; out.ok && i < compiler.GetNumFunctions(); ++i) {
    const IntermediateFunction* f = compiler.GetFunction(i);
    out.names.push_back(f->GetName());
    out.words.emplace_back(f->GetCode(), f->GetCode() + f->GetNumWords());
  }
  return out;
}

// The log goes to a file for as long as this lives.
class LogCapture {
 public:
  LogCapture() : mPath(::testing::TempDir() + "talmyr_log_" + std::to_string(getpid()) + "_" + std::to_string(++sCount) + ".txt") {
    host::SetLogFile(mPath.c_str());
  }
  ~LogCapture() {
    host::SetLogFile(nullptr);
    std::remove(mPath.c_str());
  }
  std::string Text() const {
    std::ifstream file(mPath);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  int Count(const std::string& line) const {
    const std::string text = Text();
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  }

 private:
  static inline int sCount = 0;
  std::string mPath;
};

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    DScriptMgr::Create();
    ASSERT_TRUE(DScriptMgr::IsCreated());
  }
  void TearDown() override { DScriptMgr::Destroy(); }

  static bool Load(const std::string& source, const char* fileName = "test.ds") {
    return DScriptMgr::LoadScript(source.data(), static_cast<int>(source.size()), fileName) == 1;
  }

  // Calls the global function with the arguments in slots 0 to n-1; the
  // result goes to a slot above them.
  static VM::VarType Call(const char* name, std::initializer_list<VM::VarType> args = {}) {
    int i = 0;
    for (const VM::VarType& a : args) VM::maFullStack[i++] = a;
    VM::maFullStack[kResult] = VM::VarType{};
    DScriptMgr::Call(Id(name), i, kResult);
    return VM::maFullStack[kResult];
  }

  static float Number(const char* name, std::initializer_list<VM::VarType> args = {}) {
    const VM::VarType v = Call(name, args);
    EXPECT_EQ(v.type, VM::TYPE_NUMBER) << name;
    return v.GetNumber();
  }

  static const VM::VarType* Global(const char* name) { return VM::GetVar(Id(name)); }

  static constexpr int kResult = 40;
};

}  // namespace scripttest
