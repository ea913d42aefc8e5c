// The script manager: loading and unloading files (source and precompiled),
// timers, delayed calls, the built-in functions and save records.
#include "tests/script/scripttest.h"

#include <cmath>
#include <cstring>

#include "core/dynarray.h"
#include "host/bigendian.h"
#include "script/precompiled.h"

namespace {

using namespace scripttest;

using ManagerTest = ScriptTest;

// ---- Loading ----

std::vector<char> BigWords(std::initializer_list<u32> words) {
  std::vector<char> bytes;
  for (u32 w : words) {
    const u32 big = host::ToBig(w);
    const char* p = reinterpret_cast<const char*>(&big);
    bytes.insert(bytes.end(), p, p + 4);
  }
  return bytes;
}

bool LoadBytes(const std::vector<char>& bytes, const char* fileName = "test.dsc") {
  return DScriptMgr::LoadScript(bytes.data(), static_cast<int>(bytes.size()), fileName) == 1;
}

TEST_F(ManagerTest, LoadsThePrecompiledSample) {
  // f: no parameters, sets its slot 0 to nil and returns nil.
  ASSERT_TRUE(LoadBytes(BigWords({0x1BADBABE, 1, 0x76D32BE0, 0, 2, 0x00000001, 0x00000021})));
  ASSERT_EQ(Id("f"), 0x76D32BE0u);
  VM::maFullStack[kResult] = Num(1);
  DScriptMgr::Call(Id("f"), 0, kResult);
  EXPECT_EQ(VM::maFullStack[kResult].type, VM::TYPE_NIL);
  const VM::VMObject* f = VM::GetFunction(Global("f"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(VM::GetFunctionData(f)->fileTag, Id("test.dsc"));

  EXPECT_TRUE(LoadBytes(BigWords({0x1BADBABE, 0})));  // no functions: nothing to do
}

TEST_F(ManagerTest, RefusesABadPrecompiledFileWhole) {
  // Each file starts with a good function f; something after it is wrong, so
  // nothing at all may be installed.
  auto file = [](std::initializer_list<u32> rest, u32 count = 2) {
    std::vector<char> bytes = BigWords({0x1BADBABE, count, 0x76D32BE0, 0, 2, 0x00000001, 0x00000021});
    const std::vector<char> more = BigWords(rest);
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
  };
  const u32 g = Id("g");
  const u32 loadNumber = static_cast<u32>(VM::MakeA24(VM::OP_LOADNUMBER, 0));
  std::vector<char> trailing = file({g, 0, 1, 0x21});
  trailing.push_back(7);
  const std::vector<char> bad[] = {
      {char(0x1B), char(0xAD), char(0xBA), char(0xBE)},                            // no count
      file({}, 1000),                                                              // more functions than bytes
      file({g, 0}),                                                                // record cut off
      file({g, 0, 2, 0x21}),                                                       // code past the end
      file({g, 0, 1, loadNumber}),                                                 // operand past the end
      file({g, 0, 2, static_cast<u32>(VM::MakeA24(VM::OP_LOADSTRING, 0)), 0x61616161}),  // text without its end
      file({g, 0, 3, static_cast<u32>(VM::MakeA24(VM::OP_JUMP, 2)), loadNumber, 0}),     // jump into an operand
      file({g, 0, 2, static_cast<u32>(VM::MakeAB16(VM::OP_MOVE, 0, 300)), 0x21}),        // register outside the frame
      file({g, 300, 1, 0x21}),                                                     // more parameters than a frame
      trailing,                                                                    // data after the last function
  };
  for (const std::vector<char>& bytes : bad) {
    EXPECT_FALSE(LoadBytes(bytes));
    EXPECT_EQ(Global("f"), nullptr);
    EXPECT_EQ(Global("g"), nullptr);
  }
  // Zero padding after the last function is accepted.
  std::vector<char> padded = file({g, 0, 1, 0x21});
  padded.resize(padded.size() + 16, 0);
  EXPECT_TRUE(LoadBytes(padded));
  EXPECT_NE(Global("g"), nullptr);
}

TEST_F(ManagerTest, PrecompiledFilesRunAsTheirSource) {
  const std::string source = R"(
    function greet(name) return "hello, " .. name .. "!" end
    function pick(t) if t.flag then return t.n * 2 end return 'door' end
  )";
  const Compiled compiled = Compile(source);
  ASSERT_TRUE(compiled.ok);
  std::vector<PrecompiledFunction> functions;
  for (size_t i = 0; i < compiled.names.size(); ++i) {
    functions.push_back({Id(compiled.names[i].c_str()), 1, compiled.words[i].data(),
                         static_cast<int>(compiled.words[i].size())});
  }
  std::vector<char> image(Precompiled_Write(functions.data(), 2, nullptr, 0));
  ASSERT_EQ(Precompiled_Write(functions.data(), 2, image.data(), static_cast<u32>(image.size())), image.size());
  // The text of a string constant is stored in order, not byte-swapped.
  EXPECT_NE(std::string(image.begin(), image.end()).find("hello, "), std::string::npos);
  ASSERT_TRUE(LoadBytes(image));

  VM::VarType name;
  VM::SetString(&name, VM::NewString("Ada"));
  EXPECT_EQ(Text(Call("greet", {name})), "hello, Ada!");
  VM::VMObject* t = VM::NewTable(nullptr);
  VM::VarType tv;
  VM::SetTable(&tv, t);
  EXPECT_EQ(Call("pick", {tv}).value, Id("door"));
  VM::VarType yes, n;
  VM::SetBool(&yes, 1);
  n = Num(21);
  VM::SetTableVar(t, Id("flag"), &yes);
  VM::SetTableVar(t, Id("n"), &n);
  EXPECT_EQ(Number("pick", {tv}), 42.0f);
}

TEST_F(ManagerTest, ASourceFileIsInstalledWholeOrNotAtAll) {
  EXPECT_FALSE(Load("function f() return 1 end\nfunction g( end"));
  EXPECT_EQ(Global("f"), nullptr);
  EXPECT_TRUE(DScriptMgr::GetLastLoadError().syntax);
  EXPECT_EQ(DScriptMgr::GetLastLoadError().line, 2);

  // A refused limit is reported with the file and line.
  LogCapture log;
  std::string call = "function f()\ng(";
  for (int i = 0; i < 17; ++i) call += i ? ", 1" : "1";
  EXPECT_FALSE(Load(call + ")\nend", "global/scripts/big.ds"));
  EXPECT_EQ(Global("f"), nullptr);
  EXPECT_NE(log.Text().find("global/scripts/big.ds:2: more than 16 call argument slots"), std::string::npos)
      << log.Text();

  // So is a syntax error, and the statements the parser skipped name the
  // file too: a damaged file is found from the log alone.
  EXPECT_FALSE(Load("function f()\n  x = 1\n  y = = 2\nend\n", "global/scripts/damaged.ds"));
  EXPECT_EQ(log.Count("DScriptMgr::LoadScript - Error, global/scripts/damaged.ds:3: syntax error"), 1) << log.Text();
  EXPECT_GE(log.Count("global/scripts/damaged.ds: Error statement at line 3\n"), 1) << log.Text();
}

TEST_F(ManagerTest, ScriptErrorsReachTheLogWithFileAndLine) {
  ASSERT_TRUE(Load("function f()\n  x = 1\n  y = nil .. \"a\"\nend\n"
                   "function g()\n  undefined_function(1)\nend\n",
                   "global/scripts/faulty.ds"));
  LogCapture log;
  Call("f");
  Call("g");
  VM::Error("*** Native::DThing - Error, could not find Talmyr Object ***\n");  // outside any script
  const std::string text = log.Text();
  EXPECT_NE(text.find("global/scripts/faulty.ds:3: script error: Attempt to concatenate"), std::string::npos)
      << text;
  EXPECT_NE(text.find("global/scripts/faulty.ds:6: script error: "), std::string::npos) << text;
  EXPECT_NE(text.find("script error: *** Native::DThing - Error, could not find Talmyr Object ***\n"),
            std::string::npos)
      << text;
}

TEST_F(ManagerTest, SurvivesMemoryRunningOutAnywhereInALoad) {
  // Each allocation of the load fails in turn: the load then installs
  // nothing, and the next one succeeds.
  const std::string source = R"(
    function f() return D + g(1, "s") end
    const D = 2
    function g(a, b) local t = {x = a} for i = 1, 3 do t.x = t.x + i end return t.x end
  )";
  LogCapture quiet;
  int failures = 0;
  for (u32 n = 1; n < 400; ++n) {
    Mem_FailAllocation(n);
    const bool loaded = Load(source, "oom.ds");
    Mem_FailAllocation(0);
    if (!loaded) {
      ++failures;
      EXPECT_EQ(VM::GetFunction(Global("f")), nullptr) << n;
      EXPECT_EQ(VM::GetFunction(Global("g")), nullptr) << n;
      continue;
    }
    EXPECT_EQ(Number("f"), 9.0f) << n;
    DScriptMgr::UnloadScript("oom.ds", 0);
    VM::CollectGarbage();
  }
  EXPECT_GT(failures, 10);
  ASSERT_TRUE(Load(source, "oom.ds"));
  EXPECT_EQ(Number("f"), 9.0f);
}

TEST_F(ManagerTest, TheLaterFileWinsAndUnloadingGoesByFile) {
  ASSERT_TRUE(Load("function f() return 1 end function only_a() return 3 end", "a.ds"));
  ASSERT_TRUE(Load("function f() return 2 end", "b.ds"));
  EXPECT_EQ(Number("f"), 2.0f);
  DScriptMgr::UnloadScript("a.ds", 1);
  EXPECT_EQ(Number("f"), 2.0f);                     // b's function has another tag
  EXPECT_EQ(Global("only_a")->type, VM::TYPE_NIL);  // a's own function is gone, its global stays
  DScriptMgr::UnloadScript("a.ds", 0);
  EXPECT_EQ(Global("only_a"), nullptr);
  DScriptMgr::UnloadScript("b.ds", 0);
  EXPECT_EQ(Global("f"), nullptr);
  EXPECT_NE(Global("print"), nullptr);  // natives have no file
}

// ---- Timers and delayed calls ----

TEST_F(ManagerTest, ATimerFiresWhenItsPeriodHasPassed) {
  ASSERT_TRUE(Load(R"(
    function tick() fired = fired + 1 end
    function start(period, loops) fired = 0 return createtimer(tick, period, loops) end
  )"));
  // Once, after 1.0 s, with frames of 0.4 s: in the third update.
  Call("start", {Num(1.0f), Num(1)});
  DScriptMgr::Update(0.4f);
  DScriptMgr::Update(0.4f);
  EXPECT_EQ(Global("fired")->GetNumber(), 0.0f);
  DScriptMgr::Update(0.4f);
  EXPECT_EQ(Global("fired")->GetNumber(), 1.0f);
  EXPECT_EQ(DynArray_NumElements(DScriptMgr::mpTimerFuncs), 0);  // deleted in that update

  // For ever, every 0.5 s, until destroy; at most once per update.
  ASSERT_TRUE(Load("function stop(timer) timer:destroy() end", "stop.ds"));
  VM::VarType timer = Call("start", {Num(0.5f), Num(0)});
  ASSERT_EQ(timer.type, VM::TYPE_TABLE);
  VM::LockObject(VM::GetTable(&timer));
  DScriptMgr::Update(0.6f);
  DScriptMgr::Update(2.0f);
  DScriptMgr::Update(0.1f);
  EXPECT_EQ(Global("fired")->GetNumber(), 3.0f);
  Call("stop", {timer});
  DScriptMgr::Update(10.0f);
  DScriptMgr::Update(10.0f);
  EXPECT_EQ(Global("fired")->GetNumber(), 3.0f);
  EXPECT_EQ(DynArray_NumElements(DScriptMgr::mpTimerFuncs), 0);
  VM::UnlockObject(VM::GetTable(&timer));

  // Period 0: once per frame.
  Call("start", {Num(0.0f), Num(3)});
  for (int i = 0; i < 5; ++i) DScriptMgr::Update(0.01f);
  EXPECT_EQ(Global("fired")->GetNumber(), 3.0f);
}

TEST_F(ManagerTest, PausedTimersHaltButThoseMadeWhilePausedRun) {
  ASSERT_TRUE(Load(R"(
    function a() ran_a = ran_a + 1 end
    function b() ran_b = ran_b + 1 end
    function setup() ran_a = 0 ran_b = 0 createtimer(a, 0, 0) end
    function pause(on) pausescripttimer(on) end
    function make_b() createtimer(b, 0, 0) end
  )"));
  Call("setup");
  VM::VarType yes, no;
  VM::SetBool(&yes, 1);
  VM::SetBool(&no, 0);
  Call("pause", {yes});
  Call("pause", {yes});
  Call("make_b");
  Call("pause", {no});
  EXPECT_EQ(DScriptMgr::mvPauseRefCount, 1);
  DScriptMgr::Update(0.1f);
  DScriptMgr::Update(0.1f);
  EXPECT_EQ(Global("ran_a")->GetNumber(), 0.0f);
  EXPECT_EQ(Global("ran_b")->GetNumber(), 2.0f);
  Call("pause", {no});
  Call("pause", {no});  // never below 0
  EXPECT_EQ(DScriptMgr::mvPauseRefCount, 0);
  DScriptMgr::Update(0.1f);
  EXPECT_EQ(Global("ran_a")->GetNumber(), 1.0f);
}

TEST_F(ManagerTest, DelayedCallsRunAtTheEndOfTheFrame) {
  ASSERT_TRUE(Load(R"(
    function reset() log = "" end
    function first(n) log = log .. "first" .. n queue_second() end
    function second() log = log .. "+second" end
  )"));
  // A native that queues a call from the script's frame.
  DScriptMgr::AddFunction(
      "queue_second", 0, [](int, int) { DScriptMgr::DelayedCall(Id("second"), 0, VM::mnSafeStackIndex); }, nullptr);
  Call("reset");
  VM::maFullStack[3] = Num(7);
  DScriptMgr::DelayedCall(Id("first"), 1, 3);
  EXPECT_EQ(Text(*Global("log")), "");
  DScriptMgr::Update(0.0f);
  EXPECT_EQ(Text(*Global("log")), "first7+second");  // both in the same update

  // The 101st call of a frame is lost; a name without a function, and more
  // than 10 arguments, are refused.
  Call("reset");
  for (int i = 0; i < 101; ++i) DScriptMgr::DelayedCall(Id("second"), 0, 0);
  const int errors = VM::GetErrorCount();
  DScriptMgr::DelayedCall(Id("nothing_here"), 0, 0);
  DScriptMgr::DelayedCall(Id("second"), 11, 0);
  EXPECT_EQ(VM::GetErrorCount(), errors + 2);
  DScriptMgr::Update(0.0f);
  EXPECT_EQ(Text(*Global("log")).size(), 100 * std::strlen("+second"));

  // Flush discards what is queued.
  Call("reset");
  DScriptMgr::DelayedCall(Id("second"), 0, 0);
  DScriptMgr::Flush();
  DScriptMgr::Update(0.0f);
  EXPECT_EQ(Text(*Global("log")), "");
}

TEST_F(ManagerTest, TheClockCountsMilliseconds) {
  ASSERT_TRUE(Load("function now() return timestamp() end"));
  DScriptMgr::Update(0.25f);
  DScriptMgr::Update(0.0105f);  // 10 ms, truncated
  DScriptMgr::Update(-5.0f);    // never backwards
  EXPECT_EQ(DScriptMgr::mvTimestamp, 260u);
  EXPECT_FLOAT_EQ(Number("now"), 0.26f);
}

// ---- Built-in functions ----

TEST_F(ManagerTest, BuiltinsComputeAndRefuseBadArguments) {
  ASSERT_TRUE(Load(R"(
    function irandom_of(n) return irandom(n) end
    function mod_of(a, b) return mod(a, b) end
    function fmod_of(a, b) return fmod(a, b) end
    function random_of() return random() end
    function crc_of(s) return crc32(s) end
    function dist() return vdist({x = 1, y = 2, z = 3}, {x = 4, y = 6, z = 3}) end
    function dist_missing() return vdist({x = 3}, {y = 4}) end
    function checks(t) return istable(t) and not istable(1) and isuserdata(0x10) and not isuserdata(1)
                       and not iscreated(nil) and not iscreated(t) end
  )"));
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(Number("irandom_of", {Num(1)}), 1.0f);
    const float two = Number("irandom_of", {Num(2.9f)});
    EXPECT_TRUE(two == 1.0f || two == 2.0f);
    const float many = Number("irandom_of", {Num(1000)});
    EXPECT_TRUE(many >= 1.0f && many <= 1000.0f && many == std::floor(many));
    const float r = Number("random_of");
    EXPECT_TRUE(r >= 0.0f && r <= 1.0f);
  }
  // A refused call writes no result: the caller's slot keeps what it held.
  EXPECT_EQ(Call("irandom", {Num(0)}).type, VM::TYPE_NIL);

  EXPECT_EQ(Number("mod_of", {Num(7), Num(3)}), 1.0f);
  EXPECT_EQ(Number("mod_of", {Num(-7), Num(3)}), -1.0f);
  EXPECT_EQ(Number("mod_of", {Num(7.9f), Num(3)}), 1.0f);
  EXPECT_EQ(Call("mod", {Num(7), Num(0.5f)}).type, VM::TYPE_NIL);  // a divisor of 0: no result
  EXPECT_EQ(Number("fmod_of", {Num(7.5f), Num(2)}), 1.5f);

  VM::VarType text;
  VM::SetString(&text, VM::NewString("Door"));
  const VM::VarType crc = Call("crc_of", {text});
  EXPECT_EQ(crc.type, VM::TYPE_USERDATA);
  EXPECT_EQ(crc.value, Id("door"));
  const std::string longName(300, 'A');
  VM::SetString(&text, VM::NewString(longName.c_str()));
  EXPECT_EQ(Call("crc_of", {text}).value, Id(std::string(255, 'a').c_str()));  // cut at 255 characters
  EXPECT_EQ(Call("crc32", {Num(1)}).type, VM::TYPE_NIL);

  EXPECT_EQ(Number("dist"), 5.0f);
  EXPECT_EQ(Number("dist_missing"), 5.0f);  // a missing coordinate reads 0
  EXPECT_EQ(Call("vdist", {Num(1), Num(2)}).type, VM::TYPE_NIL);

  VM::VarType t;
  VM::SetTable(&t, VM::NewTable(nullptr));
  EXPECT_EQ(Call("checks", {t}).value, 1u);
}

// ---- Tables ----

TEST_F(ManagerTest, SavesBooleanAndNumberEntriesOnly) {
  ASSERT_TRUE(Load("function make() return {a = true, b = 3, c = \"s\"} end"));
  VM::VarType made = Call("make");
  char buffer[64];
  std::memset(buffer, 0x55, sizeof buffer);
  const int used = DScriptMgr::SaveTable(VM::GetTable(&made), buffer, sizeof buffer);
  EXPECT_EQ(used, 2 * 12 + 4);
  EXPECT_EQ(buffer[used], 0x55);  // nothing past the terminator
  EXPECT_EQ(buffer[5], 0x55);     // the three spare bytes of a record are left alone

  VM::VMObject* loaded = DScriptMgr::LoadTable(buffer, used);
  ASSERT_NE(loaded, nullptr);
  const VM::VarType* a = VM::GetTableVar(loaded, Id("a"));
  const VM::VarType* b = VM::GetTableVar(loaded, Id("b"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->type, VM::TYPE_BOOLEAN);
  EXPECT_EQ(a->value, 1u);
  EXPECT_EQ(b->GetNumber(), 3.0f);
  EXPECT_EQ(VM::GetTableVar(loaded, Id("c")), nullptr);

  // A buffer too small keeps what fits and the terminator, and nothing more.
  char small[20];
  std::memset(small, 0x55, sizeof small);
  EXPECT_EQ(DScriptMgr::SaveTable(VM::GetTable(&made), small, 18), 16);
  EXPECT_EQ(small[18], 0x55);
  EXPECT_EQ(host::ReadBig<u32>(small + 12), 0u);
  // Records are read only as far as the data goes.
  VM::VMObject* cut = DScriptMgr::LoadTable(buffer, 20);
  ASSERT_NE(cut, nullptr);
  int entries = 0;
  VM::TableCall(cut, [](int, VM::VarType*, void* n) { ++*static_cast<int*>(n); }, &entries);
  EXPECT_EQ(entries, 1);
}

TEST_F(ManagerTest, ConvertsPositionTables) {
  const V_t pos{1.0f, 2.0f, 3.0f};
  VM::VMObject* table = DScriptMgr::PosAngle2Table(&pos, 90.0f);
  ASSERT_NE(table, nullptr);
  V_t back{};
  float angle = 0;
  DScriptMgr::Table2PosAngle(table, &back, &angle);
  EXPECT_EQ(back.x, 1.0f);
  EXPECT_EQ(back.z, 3.0f);
  EXPECT_FLOAT_EQ(angle, 1.5707964f);  // stored in degrees, read in radians

  VM::VMObject* empty = VM::NewTable(nullptr);
  DScriptMgr::Table2PosAngle(empty, &back, &angle);
  EXPECT_EQ(back.y, 0.0f);
  EXPECT_EQ(angle, 0.0f);
}

}  // namespace
