// Flash memory in a folder of the test's own, completed by hand, with the
// script machine running: the fixture of the save manager's, the save game's
// and the game state's save tests. A status script answers the save game's
// questions as the test says.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/crc32.h"
#include "core/input.h"
#include "core/snipheap.h"
#include "game/mcmgr_wii.h"
#include "game/savegame_wii.h"
#include "host/nand.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "script/vmglobals.h"
#include "tests/core/nameid.h"

namespace save_test {

using testnames::Id;

// The status script: it keeps the ids of every status call and, while
// `answer` holds a number, answers each question with it at once. Its two
// functions carry the names whose ids the save game calls.
constexpr const char kStatusScript[] =
    "function savestatus_8iet2w(context, kind, extra, message)\n"
    "  calls = calls + 1\n"
    "  lastcontext = context\n"
    "  lastkind = kind\n"
    "  lastextra = extra\n"
    "  lastmessage = message\n"
    "  if answer ~= nil then savegame:doaction(answer) end\n"
    "end\n"
    "function saveupdate_ihrhnj(dt, input) updates = updates + 1 end\n"
    "function choose(option) savegame:doaction(option) end\n"
    "function choosewith(option, flag) savegame:doaction(option, flag) end\n"
    "function profilesdone(result) profiles = result end\n"
    "function savedone(result) saved = result end\n"
    "function deletedone(ok) deleted = ok end\n"
    "function listen()\n"
    "  calls = 0\n"
    "  updates = 0\n"
    "  savegame:setloadprofilescb(profilesdone)\n"
    "  savegame:setsavecb(savedone)\n"
    "  savegame:setdeletecb(deletedone)\n"
    "end\n";

class SaveFixture : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    DScriptMgr::Create();
    ASSERT_TRUE(DScriptMgr::IsCreated());
    char pattern[] = "/tmp/brisvane_saves_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    mRoot = pattern;
    ASSERT_TRUE(host::NANDSetRoot(mRoot.c_str()));
    host::NANDSetManualCompletion(true);
    host::NANDClearInjected();
    ASSERT_NE(McMgr_Wii::Get(), nullptr);
  }
  void TearDown() override {
    // The manager outlives the test: what it still runs is finished first.
    for (int frame = 0; frame < 200 && !McMgr_Wii::Get()->isIdle(); ++frame) FlashFrame();
    host::NANDClearInjected();
    host::NANDRunPending();
    host::NANDSetManualCompletion(false);
    McMgr_Wii::Get()->ForgetHeaders();
    DScriptMgr::Destroy();
    std::filesystem::remove_all(mRoot);
  }

  // The manager's frame, then the requests it issued run.
  static void FlashFrame() {
    McMgr_Wii::Update();
    host::NANDRunPending();
  }

  std::string HostPath(const std::string& file) const { return mRoot + "/save/" + file; }
  bool Exists(const std::string& file) const { return std::filesystem::exists(HostPath(file)); }
  std::string Read(const std::string& file) const {
    std::ifstream in(HostPath(file), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void Write(const std::string& file, const std::string& bytes) const {
    std::ofstream(HostPath(file), std::ios::binary) << bytes;
  }

  static bool LoadStatusScript() {
    const int ok = DScriptMgr::LoadScript(kStatusScript, static_cast<int>(sizeof kStatusScript - 1), "status.ds");
    EXPECT_EQ(ok, 1) << DScriptMgr::GetLastLoadError().message;
    return ok == 1;
  }
  static const VM::VarType* Var(const char* name) { return VM::GetVar(Id(name)); }
  static u32 Word(const char* name) {
    const VM::VarType* v = Var(name);
    return v != nullptr ? v->value : 0xFFFFFFFFu;
  }
  static float Number(const char* name) {
    const VM::VarType* v = Var(name);
    return v != nullptr && v->type == VM::TYPE_NUMBER ? v->GetNumber() : -1.0f;
  }
  static void Run(const char* fn, float arg) {
    const int base = VM::mnSafeStackIndex;
    VM::mpStack[base] = VM::VarType{};
    VM::mpStack[base].type = VM::TYPE_NUMBER;
    VM::mpStack[base].value = std::bit_cast<u32>(arg);
    VM::Call(Id(fn), base, 1, -1);
  }
  static void Run(const char* fn) { VM::Call(Id(fn), VM::mnSafeStackIndex, 0, -1); }
  // From now on the script answers every question with `option`; a negative
  // option: it answers none.
  static void AnswerAlways(int option) {
    VM::VarType v;
    if (option >= 0) {
      v.type = VM::TYPE_NUMBER;
      v.value = std::bit_cast<u32>(static_cast<float>(option));
    }
    VM::SetVar(Id("answer"), &v);
  }

  std::string mRoot;
};

}  // namespace save_test
