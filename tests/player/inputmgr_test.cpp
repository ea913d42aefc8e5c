// The script input table: the fields written each frame from the system pad,
// the switches scripts turn on, and the speaker patterns. Native code calls the
// "inputmgr" functions the way a script's method call does.
#include "player/inputmgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/snipsys_wii.h"
#include "host/input/pad.h"
#include "player/playerinputmgr.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "tests/core/nameid.h"
#include "tests/player/inputframe.h"

namespace {

using inputframe::kFrame;

using testnames::Id;

// Keys of the table.
constexpr u32 kPressedA = 0xE585980F;
constexpr u32 kPressedAnyButHome = 0x020267AF;
constexpr u32 kHeldA = 0x290FABD5;
constexpr u32 kHeldUp = 0x672F7FA3;
// Follows press edges, not held buttons: with up and C still down in a second frame it reads 0.
// The switch for the held fields only decides whether it is written.
constexpr u32 kCurrentAny = 0x9050FF6A;
constexpr u32 kRepeatA = 0x902711EF;
constexpr u32 kRepeatAny = 0x29784550;
constexpr u32 kHeldBtn3 = 0x49EA9A04;  // C
constexpr u32 kRepeatBtn8 = 0x8712112F;  // 2
constexpr u32 kAxis0 = 0x90385164;
constexpr u32 kAxis1 = 0xE73F61F2;
constexpr u32 kAccDeltaX = 0x5D5456D9;
constexpr u32 kNunAccDeltaZ = 0x8D8F479C;
constexpr u32 kAccSmoothY = 0x2EB4BEAF;

// Runs the manager on a bare VM, without DScriptMgr or a script. A test calls Boot, steps recorded
// frames with Frames, and reads the table back through Flag and Number.
class ScriptInput : public testing::Test {
 protected:
  // The VM must exist before Boot, because InputMgr::Create puts the "inputmgr" global into it.
  void SetUp() override {
    Mem_InitCoreHeaps();
    VM::Create();
    ASSERT_TRUE(VM::IsCreated());
  }
  // Destroy leaves the class table behind, so DestroyTalmyrClass has to drop it separately, while
  // the VM is still there.
  void TearDown() override {
    InputMgr::Destroy();
    InputMgr::DestroyTalmyrClass();
    VM::Destroy();
    host::Pad_Shutdown();  // the next test finds the remotes as a new process has them
  }

  // The recording is chosen before the system starts and the manager is made last. An ASSERT that
  // fails in here returns from Boot only, so the calling test goes on.
  static void Boot(const std::string& recording) {
    ASSERT_TRUE(host::Pad_UseRecordedText(recording.c_str(), "test"));
    System_Init(1, 1, 0, nullptr, 1, 1);
    InputMgr::Create();
    ASSERT_NE(InputMgr::mpInstance, nullptr);
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) InputMgr::Update(kFrame);
  }

  // Null once the manager is destroyed, so Flag and Number need a live manager.
  static VM::VMObject* Table() { return InputMgr::GetScriptInput(Sys_Inputs); }
  // A Boolean field: 1 or 0; -1 when the field is missing or not a Boolean.
  static int Flag(u32 key) {
    const VM::VarType* v = VM::GetTableVar(Table(), key);
    if (v == nullptr || v->type != VM::TYPE_BOOLEAN) return -1;
    return v->value != 0;
  }
  // -99 marks a missing or non-number field; it lies outside the values the tests expect.
  static float Number(u32 key) {
    const VM::VarType* v = VM::GetTableVar(Table(), key);
    return v && v->type == VM::TYPE_NUMBER ? v->GetNumber() : -99.0f;
  }

  // inputmgr:name(args...) as a script calls it; returns the result slot.
  static VM::VarType Call(const char* name, std::vector<VM::VarType> args) {
    // The function is looked up in the global's table by its short name, as a method call would
    // do. This still works after InputMgr::Destroy, because the global outlives the manager.
    VM::VarType* global = VM::GetVar(InputMgr::kGlobalId);
    EXPECT_NE(global, nullptr);
    VM::VMObject* self = VM::GetTable(global);
    const VM::VarType* fn = VM::GetTableVar(self, Id(name));
    EXPECT_NE(fn, nullptr) << name;
    // Slot 0 holds the table itself, as self, so the arguments start at slot 1 and the count
    // passed to VM::Call is one higher than args.size().
    VM::SetTable(&VM::maFullStack[0], self);
    for (size_t i = 0; i < args.size(); ++i) VM::maFullStack[1 + i] = args[i];
    // Fills the result slot with a number first, so a nil result proves that the call wrote it.
    VM::SetNumber(&VM::maFullStack[kResult], 12345.0f);
    VM::Call(VM::GetFunction(fn), 0, static_cast<int>(args.size()) + 1, kResult);
    return VM::maFullStack[kResult];
  }
  static VM::VarType Bool(bool b) {
    VM::VarType v;
    VM::SetBool(&v, b);
    return v;
  }
  static VM::VarType Num(float f) {
    VM::VarType v;
    VM::SetNumber(&v, f);
    return v;
  }
  static VM::VarType Userdata(u32 word) {
    VM::VarType v;
    VM::SetUserdata(&v, word);
    return v;
  }

  // Well above the argument slots: self and two arguments fill 0 to 2, so the result slot never
  // overlaps them.
  static constexpr int kResult = 30;
};

TEST_F(ScriptInput, CreateMakesTheGlobalWithThreeFunctions) {
  Boot("");
  EXPECT_EQ(InputMgr::kGlobalId, Id("inputmgr"));
  VM::VarType* global = VM::GetVar(Id("inputmgr"));
  ASSERT_NE(global, nullptr);
  ASSERT_EQ(global->type, VM::TYPE_TABLE);
  VM::VMObject* object = VM::GetTable(global);
  EXPECT_EQ(object->classTable.get(), InputMgr_pClassTable);
  struct Fn {
    const char* name;
    const char* qualified;
    // Counts self: a switch takes self and one value, the speaker function self, a pattern and a
    // channel.
    int argc;
  };
  for (const Fn& f : {Fn{"scriptusecurrentbuttons", "inputmgr_scriptusecurrentbuttons", 2},
                      Fn{"scriptuserepeatbuttons", "inputmgr_scriptuserepeatbuttons", 2},
                      Fn{"sendwiispeakerdata", "inputmgr_sendwiispeakerdata", 3}}) {
    const VM::VarType* fn = VM::GetTableVar(object, Id(f.name));
    ASSERT_NE(fn, nullptr) << f.name;
    const VM::FunctionData* data = VM::GetFunctionData(VM::GetFunction(fn));
    EXPECT_EQ(data->nameId, Id(f.qualified));
    EXPECT_EQ(data->nParams, f.argc);
    EXPECT_EQ(VM::GetVar(Id(f.qualified)), nullptr) << "the qualified name is not a global";
  }

  // A second Create changes nothing; Destroy keeps the global and the class.
  InputMgr* first = InputMgr::mpInstance;
  InputMgr::Create();
  EXPECT_EQ(InputMgr::mpInstance, first);
  InputMgr::Destroy();
  EXPECT_EQ(InputMgr::mpInstance, nullptr);
  EXPECT_NE(VM::GetVar(Id("inputmgr")), nullptr);
  EXPECT_NE(InputMgr_pClassTable, nullptr);
  EXPECT_EQ(InputMgr::GetScriptInput(Sys_Inputs), nullptr);
}

TEST_F(ScriptInput, WithTheSwitchesOffOnlyEdgesNumbersAndButtonNamesAreWritten) {
  // Two frames: A and C go down in the first and stay down in the second, so the second has no
  // press edges.
  Boot("a+c stick=0.58,0 acc=0.5,-1,0 nacc=0,-1,0.25\na+c\n");
  Frames(1);
  EXPECT_EQ(Flag(kPressedA), 1);
  EXPECT_EQ(Flag(Id("btn_1")), 1);
  EXPECT_EQ(Flag(Id("btn_3")), 1);
  EXPECT_EQ(Flag(Id("btn_2")), 0);
  EXPECT_EQ(Flag(Id("dir_up")), 0);
  EXPECT_EQ(Flag(kPressedAnyButHome), 1);
  // The stick value is rescaled on the way to the table: 0.58 arrives as 0.5.
  EXPECT_NEAR(Number(kAxis0), 0.5f, 1e-5f);
  EXPECT_EQ(Number(kAxis1), 0.0f);
  EXPECT_EQ(Number(kAccDeltaX), 0.5f);     // this sample minus the cleared history
  EXPECT_EQ(Number(kNunAccDeltaZ), 0.25f);
  // The smoothed value moves a quarter of the way in one frame: from 0 toward -1 gives -0.25.
  EXPECT_NEAR(Number(kAccSmoothY), -0.25f, 1e-6f);
  // -1 here means never written, which differs from a 0 written for a button that is up.
  for (u32 key : {kHeldA, kHeldUp, kCurrentAny, kRepeatA, kRepeatAny, kHeldBtn3, kRepeatBtn8}) {
    EXPECT_EQ(Flag(key), -1) << std::hex << key;
  }
  Frames(1);
  EXPECT_EQ(Flag(kPressedA), 0);  // held, no longer pressed
  EXPECT_EQ(Flag(Id("btn_1")), 0);
}

TEST_F(ScriptInput, ScriptsSwitchOnTheHeldAndRepeatFields) {
  // Up and C are down for frames 1 to 3, and frame 4 has button 2 alone. The first Frames(2) ends
  // on a frame without a new press, the second on the press of 2.
  Boot("up+c *3\n2\n");
  EXPECT_EQ(Call("scriptusecurrentbuttons", {Bool(true)}).type, VM::TYPE_NIL);
  Frames(2);
  EXPECT_EQ(Flag(kHeldUp), 1);
  EXPECT_EQ(Flag(kHeldBtn3), 1);
  EXPECT_EQ(Flag(kHeldA), 0);
  EXPECT_EQ(Flag(kCurrentAny), 0);  // nothing pressed in this frame
  EXPECT_EQ(Flag(kRepeatA), -1);

  Call("scriptuserepeatbuttons", {Bool(true)});
  Call("scriptusecurrentbuttons", {Bool(false)});
  Frames(2);
  EXPECT_EQ(Flag(kRepeatBtn8), 1);   // 2 was pressed: a repeat edge
  EXPECT_EQ(Flag(kRepeatAny), 1);
  // Up was released in frame 4, so the 1 is left from frame 2, the last one written with the
  // switch on.
  EXPECT_EQ(Flag(kHeldUp), 1) << "switched off: the last value stays";
  EXPECT_EQ(Flag(kHeldBtn3), 1);

  // A number reads as on when it is not 0; other types are refused.
  Call("scriptusecurrentbuttons", {Num(1.0f)});
  EXPECT_EQ(InputMgr::mpInstance->mbUseCurrent, 1);
  const int errors = VM::GetErrorCount();
  // The refused value adds one error and leaves the switch as it was, here on.
  Call("scriptusecurrentbuttons", {Userdata(7)});
  EXPECT_EQ(VM::GetErrorCount(), errors + 1);
  EXPECT_EQ(InputMgr::mpInstance->mbUseCurrent, 1);
  Call("scriptusecurrentbuttons", {});  // no argument: off
  EXPECT_EQ(InputMgr::mpInstance->mbUseCurrent, 0);
}

// The two "any" fields count home as a press, while the masked field leaves it out, so one frame
// with home alone tells them apart.
TEST_F(ScriptInput, HomeAloneIsAPressButNotAGameButtonPress) {
  Boot("home\n");
  Call("scriptusecurrentbuttons", {Bool(true)});
  Call("scriptuserepeatbuttons", {Bool(true)});
  Frames(1);
  EXPECT_EQ(Flag(kCurrentAny), 1);
  EXPECT_EQ(Flag(kRepeatAny), 1);
  EXPECT_EQ(Flag(kPressedAnyButHome), 0);
}

TEST_F(ScriptInput, HoldingAForASecondRepeatsOnTheRepeatField) {
  Boot("a *60\n");
  Call("scriptuserepeatbuttons", {Bool(true)});
  std::vector<int> repeatAt;
  for (int frame = 0; frame < 60; ++frame) {
    Frames(1);
    if (Flag(kRepeatA) == 1) repeatAt.push_back(frame);
  }
  // The press itself is the first repeat. Frame 19 is 0.317 s in and frame 20 is 0.333 s, the
  // first past the 0.32 s delay. The next waits are 0.16 s, or 9.6 frames, which round up to 10
  // each time because the wait starts again at the frame that repeated.
  EXPECT_EQ(repeatAt, (std::vector<int>{0, 20, 30, 40, 50}));
}

TEST_F(ScriptInput, ADisconnectedPadLeavesTheTableAsItWas) {
  // Frame 32 presses A, and frame 33 loses the pad while B is down. A normal frame would clear A's
  // press edge and set btn_2; neither happens.
  Boot("*31\na\nprobe=-1 b\n");
  Frames(32);
  ASSERT_EQ(Flag(kPressedA), 1);
  Frames(1);
  EXPECT_EQ(Sys_Inputs->connected, 0);
  EXPECT_EQ(Flag(kPressedA), 1);
  EXPECT_EQ(Flag(Id("btn_2")), 0);
}

// Boot is not used here because it would create the manager at once.
TEST_F(ScriptInput, NothingIsReadUntilTheManagerExists) {
  ASSERT_TRUE(host::Pad_UseRecordedText("a\n", "test"));
  System_Init(1, 1, 0, nullptr, 1, 1);
  InputMgr::Update(kFrame);
  EXPECT_EQ(Sys_Inputs->held, 0u);
  InputMgr::Create();
  InputMgr::Update(kFrame);
  EXPECT_EQ(Sys_Inputs->held, INPUT_BUTTON_A);
}

TEST_F(ScriptInput, OnlyTheSystemPadHasATable) {
  Boot("");
  EXPECT_NE(InputMgr::GetScriptInput(Sys_Inputs), nullptr);
  EXPECT_EQ(InputMgr::GetScriptInput(Sys_Mouse), nullptr);
  EXPECT_EQ(InputMgr::GetScriptInput(nullptr), nullptr);
}

TEST_F(ScriptInput, TheButtonNamesFollowTheBitNumbers) {
  // The index is the bit number of the button's mask: 1 << 19 is 0x00080000.
  EXPECT_STREQ(InputMgr::mInputButtonStrings[19], "btn_1");  // 0x00080000, A
  EXPECT_STREQ(InputMgr::mInputButtonStrings[31], "dir_left");
  EXPECT_STREQ(InputMgr::mInputButtonStrings[26], "btn_8");
  EXPECT_STREQ(InputMgr::mInputButtonStrings[10], "");  // home has no name
  int named = 0;
  for (const char* name : InputMgr::mInputButtonStrings) named += name[0] != '\0';
  // Eight btn_ names and four dir_ names; the other bits hold an empty string, not null, so
  // name[0] can be read for each entry.
  EXPECT_EQ(named, 12);
}

TEST_F(ScriptInput, SpeakerPatternsGoToTheChosenRemote) {
  Boot("connect=1\n");
  Frames(1);
  struct Case {
    u32 pattern;
    u8 second;
  };
  for (const Case& c : {Case{0x323895DD, 1}, Case{0x130181C4, 2}, Case{0xA47083A4, 3}}) {
    // The channel is cut to a whole number, not rounded: 0.9 still means remote 0.
    EXPECT_EQ(Call("sendwiispeakerdata", {Userdata(c.pattern), Num(0.9f)}).type, VM::TYPE_NIL);
    u8 sent[8] = {};
    ASSERT_EQ(host::Pad_LastSpeakerData(0, sent, sizeof sent), 6);
    // Only the second byte depends on the pattern.
    const u8 expected[6] = {0x8A, c.second, 0x81, 0xF0, 0xF0, 0x0F};
    EXPECT_EQ(std::vector<u8>(sent, sent + 6), std::vector<u8>(expected, expected + 6));
  }
}

TEST_F(ScriptInput, BadSpeakerArgumentsAreReportedAndSendNothing) {
  Boot("");
  struct Case {
    const char* why;
    std::vector<VM::VarType> args;
    const char* message;
  };
  // An unknown pattern is ignored without an error, hence the null message. The arguments are
  // checked in order, so a call with none reports the first. 4 and -1 lie just outside the channel
  // range.
  const Case cases[] = {
      {"unknown pattern", {Userdata(0x12345678), Num(0.0f)}, nullptr},
      {"pattern not user data", {Num(1.0f), Num(0.0f)}, "DScriptSendWiiSpeakerData 1st argument not user data\n"},
      {"channel not a number", {Userdata(0x323895DD), Bool(true)}, "DScriptSendWiiSpeakerData 2nd argument not a number\n"},
      {"channel too high", {Userdata(0x323895DD), Num(4.0f)}, "DScriptSendWiiSpeakerData chanel needs to be between 0-3\n"},
      {"channel negative", {Userdata(0x323895DD), Num(-1.0f)}, "DScriptSendWiiSpeakerData chanel needs to be between 0-3\n"},
      {"no arguments", {}, "DScriptSendWiiSpeakerData 1st argument not user data\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const int errors = VM::GetErrorCount();
    EXPECT_EQ(Call("sendwiispeakerdata", c.args).type, VM::TYPE_NIL);
    // Nothing was sent earlier in this test, so a length of 0 after each case shows that none of
    // them reached remote 0.
    EXPECT_EQ(host::Pad_LastSpeakerData(0, nullptr, 0), 0);
    EXPECT_EQ(VM::GetErrorCount(), errors + (c.message ? 1 : 0));
    if (c.message) {
      EXPECT_STREQ(VM::GetLastError(), c.message);
    }
  }
}

TEST_F(ScriptInput, FunctionsCalledAfterDestroyReportInsteadOfCrashing) {
  Boot("");
  InputMgr::Destroy();
  const int errors = VM::GetErrorCount();
  // The global and its functions are still there, so the call gets through, finds no manager,
  // reports one error and returns nil.
  EXPECT_EQ(Call("scriptusecurrentbuttons", {Bool(true)}).type, VM::TYPE_NIL);
  EXPECT_EQ(VM::GetErrorCount(), errors + 1);
  // A new manager finds the class table and global still in place.
  InputMgr::Create();
  Call("scriptusecurrentbuttons", {Bool(true)});
  EXPECT_EQ(InputMgr::mpInstance->mbUseCurrent, 1);
}

// Boot would create the InputMgr itself; here PlayerInputMgr has to create, update and destroy it.
// TearDown then calls InputMgr::Destroy again with no instance left.
TEST_F(ScriptInput, ThePlayerInputManagerDrivesTheTable) {
  ASSERT_TRUE(host::Pad_UseRecordedText("b\n", "test"));
  System_Init(1, 1, 0, nullptr, 1, 1);
  PlayerInputMgr::Update(kFrame);  // no manager yet
  EXPECT_EQ(Sys_Inputs->held, 0u);
  PlayerInputMgr::Create();
  ASSERT_NE(InputMgr::mpInstance, nullptr);
  PlayerInputMgr::Update(kFrame);
  EXPECT_EQ(Flag(Id("btn_2")), 1);
  PlayerInputMgr::Destroy();
  EXPECT_EQ(InputMgr::mpInstance, nullptr);
}

}  // namespace
