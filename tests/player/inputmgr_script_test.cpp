// A Talmyr script reads the "inputmgr" table of the system pad while recorded
// input files play, and sees what the native Input record holds; and it calls
// the three "inputmgr" functions itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/snipsys_wii.h"
#include "host/input/pad.h"
#include "player/inputmgr.h"
#include "player/playerinputmgr.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "tests/core/nameid.h"
#include "tests/player/inputframe.h"

#ifndef BRISVANE_TEST_DATA
#error "BRISVANE_TEST_DATA names the folder of the test data"
#endif

namespace {

using inputframe::kFrame;

using testnames::Id;

constexpr int kResult = 40;

// Reads the table as the game's scripts do: the named fields by name, the
// others by their name ids; counts A presses and A repeats on the way.
constexpr char kReaderScript[] = R"(
function setup(current, repeating)
  inputmgr:scriptusecurrentbuttons(current)
  inputmgr:scriptuserepeatbuttons(repeating)
  presses = 0
  repeats = 0
end

function look(pad)
  seen = {up = pad.dir_up, right = pad.dir_right, down = pad.dir_down, left = pad.dir_left,
          a = pad[0xE585980F], b = pad[0x6CFF61E4], anybuthome = pad[0x020267AF],
          btn1 = pad.btn_1, btn2 = pad.btn_2, btn3 = pad.btn_3, btn4 = pad.btn_4,
          btn5 = pad.btn_5, btn6 = pad.btn_6, btn7 = pad.btn_7, btn8 = pad.btn_8,
          heldup = pad[0x672F7FA3], heldleft = pad[0x9DC66977], helda = pad[0x290FABD5],
          heldc = pad[0x49EA9A04], heldplus = pad[0xC6AA6FA4], heldany = pad[0x9050FF6A],
          repeatup = pad[0xDE07C599], repeata = pad[0x902711EF], repeat2 = pad[0x8712112F],
          repeatany = pad[0x29784550],
          stickx = pad[0x90385164], sticky = pad[0xE73F61F2],
          accx = pad[0x5D5456D9], accy = pad[0x2A53664F], accz = pad[0xB35A37F5],
          nunaccx = pad[0x638126B0], nunaccy = pad[0x14861626], nunaccz = pad[0x8D8F479C],
          smoothx = pad[0x59B38E39], smoothy = pad[0x2EB4BEAF], smoothz = pad[0xB7BDEF15],
          pointer = pad.menu_click, menua = pad.menu_a, menuback = pad.menu_back}
  if pad.btn_1 then presses = presses + 1 end
  if pad[0x902711EF] then repeats = repeats + 1 end
end

function speak()
  result = inputmgr:sendwiispeakerdata(0x130181C4, 0.75)
  inputmgr:sendwiispeakerdata('nosuchpattern', 0)
  inputmgr:sendwiispeakerdata(0xA47083A4, 4)
  carriedon = true
  return result
end
)";

// A field of `seen` and the value it must hold, from the record: a Number, or
// a Boolean as 0 or 1. Fields of the held and repeat views are written only
// while the script has switched their view on.
enum class View { kAlways, kCurrent, kRepeat };
struct Field {
  const char* name;
  View view;
  bool number;
  std::function<float(const Input&)> value;
};

std::function<float(const Input&)> Bit(u32 Input::*word, u32 mask) {
  return [word, mask](const Input& in) { return (in.*word & mask) != 0 ? 1.0f : 0.0f; };
}

const std::vector<Field>& Fields() {
  static const std::vector<Field> fields = {
      {"up", View::kAlways, false, Bit(&Input::pressed, INPUT_BUTTON_UP)},
      {"right", View::kAlways, false, Bit(&Input::pressed, INPUT_BUTTON_RIGHT)},
      {"down", View::kAlways, false, Bit(&Input::pressed, INPUT_BUTTON_DOWN)},
      {"left", View::kAlways, false, Bit(&Input::pressed, INPUT_BUTTON_LEFT)},
      {"a", View::kAlways, false, Bit(&Input::pressed, INPUT_BUTTON_A)},
      {"b", View::kAlways, false, Bit(&Input::pressed, INPUT_BUTTON_B)},
      {"anybuthome", View::kAlways, false, Bit(&Input::pressed, ~INPUT_BUTTON_HOME)},
      {"btn1", View::kAlways, false, Bit(&Input::pressed, INPUT_BUTTON_A)},
      {"btn2", View::kAlways, false, Bit(&Input::pressed, INPUT_BUTTON_B)},
      {"btn3", View::kAlways, false, Bit(&Input::pressed, INPUT_BUTTON_C)},
      {"btn4", View::kAlways, false, Bit(&Input::pressed, INPUT_BUTTON_Z)},
      {"btn5", View::kAlways, false, Bit(&Input::pressed, INPUT_BUTTON_PLUS)},
      {"btn6", View::kAlways, false, Bit(&Input::pressed, INPUT_BUTTON_MINUS)},
      {"btn7", View::kAlways, false, Bit(&Input::pressed, INPUT_BUTTON_1)},
      {"btn8", View::kAlways, false, Bit(&Input::pressed, INPUT_BUTTON_2)},
      {"heldup", View::kCurrent, false, Bit(&Input::held, INPUT_BUTTON_UP)},
      {"heldleft", View::kCurrent, false, Bit(&Input::held, INPUT_BUTTON_LEFT)},
      {"helda", View::kCurrent, false, Bit(&Input::held, INPUT_BUTTON_A)},
      {"heldc", View::kCurrent, false, Bit(&Input::held, INPUT_BUTTON_C)},
      {"heldplus", View::kCurrent, false, Bit(&Input::held, INPUT_BUTTON_PLUS)},
      {"heldany", View::kCurrent, false, Bit(&Input::pressed, ~0u)},
      {"repeatup", View::kRepeat, false, Bit(&Input::repeat, INPUT_BUTTON_UP)},
      {"repeata", View::kRepeat, false, Bit(&Input::repeat, INPUT_BUTTON_A)},
      {"repeat2", View::kRepeat, false, Bit(&Input::repeat, INPUT_BUTTON_2)},
      {"repeatany", View::kRepeat, false, Bit(&Input::pressed, ~0u)},
      {"stickx", View::kAlways, true, [](const Input& in) { return in.axes[0].cur; }},
      {"sticky", View::kAlways, true, [](const Input& in) { return in.axes[1].cur; }},
      {"accx", View::kAlways, true, [](const Input& in) { return in.accDelta.x; }},
      {"accy", View::kAlways, true, [](const Input& in) { return in.accDelta.y; }},
      {"accz", View::kAlways, true, [](const Input& in) { return in.accDelta.z; }},
      {"nunaccx", View::kAlways, true, [](const Input& in) { return in.nunAccDelta.x; }},
      {"nunaccy", View::kAlways, true, [](const Input& in) { return in.nunAccDelta.y; }},
      {"nunaccz", View::kAlways, true, [](const Input& in) { return in.nunAccDelta.z; }},
      {"smoothx", View::kAlways, true, [](const Input& in) { return in.accSmooth[0].x; }},
      {"smoothy", View::kAlways, true, [](const Input& in) { return in.accSmooth[0].y; }},
      {"smoothz", View::kAlways, true, [](const Input& in) { return in.accSmooth[0].z; }},
      // A click: A, without B, from a pad whose pointer moved (core/menurule.h).
      {"pointer", View::kAlways, false,
       [](const Input& in) {
         const bool click = (in.pressed & INPUT_BUTTON_A) && !(in.pressed & INPUT_BUTTON_B) && in.pointerMove.live;
         return click ? 1.0f : 0.0f;
       }},
  };
  return fields;
}

class ScriptReadsThePad : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    DScriptMgr::Create();
    ASSERT_TRUE(DScriptMgr::IsCreated());
    ASSERT_EQ(DScriptMgr::LoadScript(kReaderScript, static_cast<int>(sizeof kReaderScript - 1), "readpad.ds"), 1)
        << DScriptMgr::GetLastLoadError().message;
  }
  void TearDown() override {
    PlayerInputMgr::Destroy();
    InputMgr::DestroyTalmyrClass();
    DScriptMgr::Destroy();
    // The next test finds the remotes as a new process has them (no speaker
    // data sent, no recording in use).
    host::Pad_Shutdown();
  }

  // The game's order: the system, then the player input manager (which makes
  // the "inputmgr" global).
  static void Boot(const std::string& recording, unsigned players = 1) {
    const std::string path =
        recording.front() == '/' ? recording : std::string(BRISVANE_TEST_DATA) + "/input/" + recording;
    ASSERT_TRUE(host::Pad_UseRecordedFile(path.c_str()));
    System_Init(1, 1, 0, nullptr, 1, players);
    PlayerInputMgr::Create();
    ASSERT_NE(InputMgr::GetScriptInput(Sys_Inputs), nullptr);
  }

  static VM::VarType Call(const char* name, std::vector<VM::VarType> args) {
    for (size_t i = 0; i < args.size(); ++i) VM::maFullStack[i] = args[i];
    VM::maFullStack[kResult] = VM::VarType{};
    DScriptMgr::Call(Id(name), static_cast<int>(args.size()), kResult);
    return VM::maFullStack[kResult];
  }
  static VM::VarType Bool(bool b) {
    VM::VarType v;
    VM::SetBool(&v, b);
    return v;
  }
  static VM::VarType Table(VM::VMObject* table) {
    VM::VarType v;
    VM::SetTable(&v, table);
    return v;
  }
  static const VM::VarType* Global(const char* name) { return VM::GetVar(Id(name)); }
  static float GlobalNumber(const char* name) {
    const VM::VarType* v = Global(name);
    return v != nullptr && v->type == VM::TYPE_NUMBER ? v->GetNumber() : -1.0f;
  }
};

// What one recording shows the script, with which views switched on, and the
// A presses and repeats it holds (so that the comparison meets them).
struct Playback {
  const char* recording;
  int frames;
  bool current;
  bool repeating;
  int presses;
  int repeats;
  bool swings;  // the remote's acceleration changes sideways
};
void PrintTo(const Playback& p, std::ostream* out) { *out << p.recording; }

class ScriptReadsARecording : public ScriptReadsThePad, public testing::WithParamInterface<Playback> {};

TEST_P(ScriptReadsARecording, EveryFieldTheScriptReadsIsTheRecordsValueFromItsLastConnectedFrame) {
  const Playback& p = GetParam();
  Boot(p.recording);
  Call("setup", {Bool(p.current), Bool(p.repeating)});
  std::vector<float> written(Fields().size(), NAN);  // the table's fields: written while connected
  int presses = 0;
  int repeats = 0;
  float sideways = 0.0f;
  for (int frame = 0; frame < p.frames; ++frame) {
    PlayerInputMgr::Update(kFrame);
    if (Sys_Inputs->connected) {
      for (size_t i = 0; i < Fields().size(); ++i) {
        const Field& f = Fields()[i];
        const bool on = f.view == View::kAlways || (f.view == View::kCurrent ? p.current : p.repeating);
        if (on) written[i] = f.value(*Sys_Inputs);
      }
      presses += (Sys_Inputs->pressed & INPUT_BUTTON_A) != 0;
      repeats += p.repeating && (Sys_Inputs->repeat & INPUT_BUTTON_A) != 0;
    }
    Call("look", {Table(InputMgr::GetScriptInput(Sys_Inputs))});

    const VM::VarType* seen = Global("seen");
    ASSERT_TRUE(seen != nullptr && seen->type == VM::TYPE_TABLE) << "frame " << frame;
    for (size_t i = 0; i < Fields().size(); ++i) {
      const Field& f = Fields()[i];
      const VM::VarType* v = VM::GetTableVar(VM::GetTable(seen), Id(f.name));
      if (std::isnan(written[i])) {
        ASSERT_TRUE(v == nullptr || v->type == VM::TYPE_NIL) << f.name << " frame " << frame;
      } else if (f.number) {
        ASSERT_TRUE(v != nullptr && v->type == VM::TYPE_NUMBER) << f.name << " frame " << frame;
        ASSERT_EQ(v->GetNumber(), written[i]) << f.name << " frame " << frame;
        if (std::string(f.name) == "accx") sideways = std::fmax(sideways, std::fabs(v->GetNumber()));
      } else {
        ASSERT_TRUE(v != nullptr && v->type == VM::TYPE_BOOLEAN) << f.name << " frame " << frame;
        ASSERT_EQ(v->value != 0, written[i] != 0.0f) << f.name << " frame " << frame;
      }
    }
  }
  EXPECT_EQ(presses, p.presses);
  EXPECT_EQ(repeats, p.repeats);
  EXPECT_EQ(GlobalNumber("presses"), static_cast<float>(presses));
  EXPECT_EQ(GlobalNumber("repeats"), static_cast<float>(repeats));
  EXPECT_EQ(sideways > 0.1f, p.swings) << sideways;
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, ScriptReadsARecording,
    testing::Values(
        // Presses, held and repeating buttons, the combination mask, home, the
        // stick inside and outside its dead zone.
        Playback{"script_pad.txt", 45, true, true, 1, 1, true},
        // A held for a second: repeats at 0.32 s, then every 0.16 s.
        Playback{"hold_a.txt", 100, true, true, 1, 5, false},
        // Shakes, with the held and repeat views off: those fields stay nil.
        Playback{"shakes.txt", 180, false, false, 0, 0, true},
        // While the remote is lost the table keeps its last values.
        Playback{"lost_remote.txt", 80, false, true, 0, 0, false}),
    [](const testing::TestParamInfo<Playback>& info) {
      const std::string file = info.param.recording;
      return file.substr(0, file.find('.'));
    });

// While the interface says so (a menu the second player opened), the second
// remote's buttons are the table's too, and the table is the second pad's
// as well; otherwise the second remote's presses never reach it. Each pad's
// A is judged by its own pointer: the table's A is a click (menu_click)
// only when each pad that pressed it has a pointer that moved (came onto
// the screen); otherwise it takes the lit row (menu_a).
bool gSharesSecondPad = false;

TEST_F(ScriptReadsThePad, TheSecondRemotesButtonsJoinTheTableOnlyWhileTheInterfaceSharesIt) {
  const std::string recording = testing::TempDir() + "second_pad_" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream out(recording);
    out << "- connect=1 *3\n"
           "- p2=b\n"      // frame 4: not shared
           "-\n"
           "- p2=b+1\n"    // frame 6: shared
           "a p2=down\n"   // frame 7: shared, and player 1's A
           "- pointer=0,0 p2=a\n"                // frame 8: player 2's A, player 1 pointing
           "- pointer=0,0\n"
           "- pointer=0,0 p2=a p2pointer=0.5,0\n"  // frame 10: player 2's A, pointing
           "-\n"
           "a pointer=0,0 p2=a\n"                // frame 12: both, player 2 not pointing
           "-\n"
           "- p2pointer=0.5,0\n";                // frame 14: no A, player 2 pointing
  }
  Boot(recording, 2);
  std::remove(recording.c_str());
  gSharesSecondPad = false;
  InputMgr::SetSecondPadCheck([] { return gSharesSecondPad ? 1 : 0; });
  Call("setup", {Bool(true), Bool(false)});
  struct Frame {
    bool shared;
    bool b, one, down, a;
    bool click = false;  // menu_click
  } const frames[] = {{false, false, false, false, false}, {false, false, false, false, false},
                      {false, false, false, false, false}, {false, false, false, false, false},
                      {true, false, false, false, false},  {true, true, true, false, false},
                      {true, false, false, true, true},    {true, false, false, false, true, false},
                      {true, false, false, false, false, false}, {true, false, false, false, true, true},
                      {true, false, false, false, false},  {true, false, false, false, true, false},
                      {true, false, false, false, false},  {true, false, false, false, false, false}};
  for (size_t i = 0; i < std::size(frames); ++i) {
    const Frame& f = frames[i];
    gSharesSecondPad = f.shared;
    PlayerInputMgr::Update(kFrame);
    ASSERT_NE(Sys_Input2, Sys_Inputs);
    VM::VMObject* table = InputMgr::GetScriptInput(Sys_Inputs);
    EXPECT_EQ(InputMgr::GetScriptInput(Sys_Input2), f.shared && Sys_Input2->connected ? table : nullptr) << i;
    Call("look", {Table(table)});
    const VM::VarType* seen = Global("seen");
    ASSERT_TRUE(seen != nullptr && seen->type == VM::TYPE_TABLE);
    const auto field = [&](const char* name) {
      const VM::VarType* v = VM::GetTableVar(VM::GetTable(seen), Id(name));
      return v != nullptr && v->type == VM::TYPE_BOOLEAN && v->value != 0;
    };
    EXPECT_EQ(field("btn2"), f.b) << i;
    EXPECT_EQ(field("btn7"), f.one) << i;
    EXPECT_EQ(field("down"), f.down) << i;
    EXPECT_EQ(field("a"), f.a) << i;
    EXPECT_EQ(field("pointer"), f.click) << i;
    EXPECT_EQ(field("menua"), f.a && !f.click && !f.b) << i;
    EXPECT_EQ(field("menuback"), f.b) << i;
  }
  InputMgr::SetSecondPadCheck(nullptr);
}

TEST_F(ScriptReadsThePad, AScriptSendsASpeakerPatternAndCarriesOnPastABadChannel) {
  Boot("hold_a.txt");
  PlayerInputMgr::Update(kFrame);
  const int errors = VM::GetErrorCount();
  EXPECT_EQ(Call("speak", {}).type, VM::TYPE_NIL);

  u8 sent[8] = {};
  ASSERT_EQ(host::Pad_LastSpeakerData(0, sent, sizeof sent), 6) << "the channel number 0.75 is channel 0";
  const std::vector<u8> expected = {0x8A, 2, 0x81, 0xF0, 0xF0, 0x0F};
  EXPECT_EQ(std::vector<u8>(sent, sent + 6), expected) << "the unknown pattern sent nothing after it";
  for (int chan = 1; chan < 4; ++chan) EXPECT_EQ(host::Pad_LastSpeakerData(chan, nullptr, 0), 0) << chan;
  EXPECT_EQ(VM::GetErrorCount(), errors + 1);
  EXPECT_STREQ(VM::GetLastError(), "DScriptSendWiiSpeakerData chanel needs to be between 0-3\n");
  const VM::VarType* carriedOn = Global("carriedon");
  ASSERT_NE(carriedOn, nullptr);
  EXPECT_EQ(carriedOn->type, VM::TYPE_BOOLEAN);
}

}  // namespace
