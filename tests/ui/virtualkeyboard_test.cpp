// The on-screen keyboard as scripts use it: overlay:addkeyboard and
// promptinput, then the remote's presses frame by frame through the overlay
// (d-pad, A types, C shifts, Z deletes, B cancels) and what the PC keyboard
// types; the script's function hears the name once, or nil. The word filter's
// refusals.
#include <cstring>
#include <string>

#include <vector>

#include "core/db.h"
#include "core/input.h"
#include "core/stringmgr.h"
#include "host/input/kpad.h"
#include "host/input/pad.h"
#include "tests/render/quietlayer.h"
#include "tests/script/scripttest.h"
#include "tests/ui/overlayfixture.h"
#include "tools/discwriter/stringwriter.h"
#include "ui/virtualkeyboardelement.h"

namespace {

// Keys of a Latin keyboard: 10 units wide with 2 between them, rows 20
// apart from y 400 down; the special keys at x 400 and 500 from y 200.
const char* const kKeyboardRecord =
    "<virtualkeyboardelement name=\"virtualkeyboardelement\">"
    "<settings x=\"0.1\" y=\"0.8333\" keysize=\"0.03125\" keygap=\"0.00625\" linegap=\"0.0208333\" "
    "lineindent=\"0\" keyalpha=\"102\" keyselectedalpha=\"255\"/>"
    "<specialkeys spacewidth=\"0.25\" specialleftx=\"0.625\" specialrightx=\"0.78125\" specialy=\"0.41666\" "
    "specialwidth=\"0.125\"/>"
    "<input x=\"0.25\" y=\"0.9\" width=\"0.5\" height=\"0.05\"/>"
    "<background x=\"0.05\" y=\"0.1\" width=\"0.75\" height=\"0.9\"/>"
    "</virtualkeyboardelement>\n";

class KeyboardTest : public OverlayFixture {
 protected:
  void SetUp() override {
    OverlayFixture::SetUp();
    ASSERT_TRUE(VirtualKeyboardElementDesc_Register());
    StartOverlay(nullptr, "", kKeyboardRecord);
    SetNumber("calls", 0);
    ASSERT_TRUE(Load("function named(text) calls = calls + 1 name = text end\n"
                     "function open(layer, filtering, language, length)\n"
                     "  kb = overlay:addkeyboard(layer, 'kb_top', 'kb_bottom', 1, 1, 1, 1, false, filtering)\n"
                     "  kb:setlanguage(language)\n"
                     "  kb:promptinput(length, named, 0, false)\n"
                     "end\n"
                     "function plain() open(6, false, 0, 12) end\n"
                     "function filtered() open(6, true, 0, 12) end\n"
                     "function hiragana() open(6, false, 1, 12) end\n"
                     "function katakana() open(6, false, 2, 12) end\n"
                     "function short() open(6, false, 0, 2) end\n"
                     "function typed() typedsofar = kb:getinput() on = kb:ison() end\n"));
  }

  VirtualKeyboardElement* Open(const char* how) {
    Run(how);
    Overlay* o = Overlay::mpOverlay;
    if (o->manLayerCount[6] != 1) return nullptr;
    return static_cast<VirtualKeyboardElement*>(o->mapLayers[6][0]);
  }

  // One frame per letter: u d l r move, a types (A), c shift (C), z delete
  // (Z), b cancel (B); spaces only separate.
  static void Press(const char* keys) {
    for (const char* k = keys; *k != '\0'; ++k) {
      static constexpr struct {
        char key;
        u32 bit;
      } kKeys[] = {{'u', INPUT_BUTTON_UP}, {'d', INPUT_BUTTON_DOWN}, {'l', INPUT_BUTTON_LEFT},
                   {'r', INPUT_BUTTON_RIGHT}, {'a', INPUT_BUTTON_A}, {'c', INPUT_BUTTON_C},
                   {'z', INPUT_BUTTON_Z}, {'b', INPUT_BUTTON_B}};
      Input in{};
      for (const auto& e : kKeys) {
        if (e.key == *k) in.pressed = in.held = e.bit;
      }
      if (*k == ' ') continue;
      Overlay::Update(&in, nullptr, 1.0f / 60.0f);
    }
  }

  static std::string Name() {
    const VM::VarType* v = VM::GetVar(Id("name"));
    const char* text = v != nullptr ? VM::GetString(v) : nullptr;
    return text != nullptr ? text : "<nil>";
  }
};

TEST_F(KeyboardTest, TheDpadTypesALatinNameAndOkHandsItToTheScript) {
  VirtualKeyboardElement* kb = Open("plain");
  ASSERT_NE(kb, nullptr);
  EXPECT_EQ(kb->mVisible, 1) << "shown at once without filtering";
  EXPECT_EQ(kb->mLayout.mCursor, (VKE_Coord{4, 1})) << "the prompt starts on OK";
  EXPECT_EQ(Overlay::mpOverlay->mbPauseEnabled, 0);
  // OK, up to space, up to z (prev was OK), up to a; shift and A: "A"; right
  // twice: "d"; left twice: "a"; then down to z, space, delete, right to OK.
  Press("u u u c a  r r a  l l a");
  EXPECT_STREQ(kb->mText, "Ada");
  EXPECT_EQ(kb->mShift, 0) << "typing clears shift";
  Run("typed");
  EXPECT_EQ(VM::GetString(VM::GetVar(Id("typedsofar"))), std::string("Ada"));
  Press("d d d r");
  EXPECT_EQ(kb->mLayout.mCursor, (VKE_Coord{4, 1}));
  Press("a");
  EXPECT_EQ(Name(), "Ada");
  EXPECT_EQ(Number("calls"), 1.0f);
  EXPECT_EQ(kb->mOn, 0);
  Press("a u a");  // nothing reaches a keyboard that is off
  EXPECT_EQ(Number("calls"), 1.0f);
  Run("typed");
  EXPECT_FALSE(True("on"));
  EXPECT_EQ(VM::GetString(VM::GetVar(Id("typedsofar"))), std::string("Ada")) << "the last text stays readable";
}

// The keys take presses by the menus' one rule: A types the key lit as the
// frame began, a direction in the same frame moves the light after it; B
// with A cancels.
TEST_F(KeyboardTest, ADirectionAndAInOneFrameTypeTheKeyLitAsTheFrameBegan) {
  VirtualKeyboardElement* kb = Open("plain");
  ASSERT_NE(kb, nullptr);
  Press("u u r");  // space, z, x
  ASSERT_EQ(kb->mLayout.mCursor, (VKE_Coord{3, 1}));
  Input in{};
  in.pressed = in.held = INPUT_BUTTON_LEFT | INPUT_BUTTON_A;
  Overlay::Update(&in, nullptr, 1.0f / 60.0f);
  EXPECT_STREQ(kb->mText, "x");
  EXPECT_EQ(kb->mLayout.mCursor, (VKE_Coord{3, 0})) << "then left to z";
  in.pressed = in.held = INPUT_BUTTON_B | INPUT_BUTTON_A;
  Overlay::Update(&in, nullptr, 1.0f / 60.0f);
  EXPECT_EQ(kb->mOn, 0) << "B with A cancels";
  EXPECT_EQ(Number("calls"), 1.0f);
  EXPECT_EQ(Name(), "<nil>");
}

TEST_F(KeyboardTest, KanaNamesAreTypedAsTheLowBytesOfTheirCodes) {
  VirtualKeyboardElement* kb = Open("hiragana");
  ASSERT_NE(kb, nullptr);
  EXPECT_EQ(kb->mLayout.mCursor, (VKE_Coord{2, 12})) << "the kana OK key";
  // OK, left to the kana switch, up to shift, up to sa: "sa"; up, right four
  // times to ku; up, right three times to ra; then down to ri, ru, the delete
  // key, down to cancel, left to OK.
  Press("l u u a  u r r r r a  u r r r a");
  EXPECT_STREQ(kb->mText, "\x55\x4F\x89");  // さくら
  Press("d d d d l");
  EXPECT_EQ(kb->mLayout.mCursor, (VKE_Coord{2, 12}));
  Press("a");
  EXPECT_EQ(Name(), "\x55\x4F\x89");

  Run("katakana");
  kb = static_cast<VirtualKeyboardElement*>(Overlay::mpOverlay->mapLayers[6][1]);
  // From OK: left to the switch, up to shift, up to sa, up four times to wa
  // (row 0, column 1 is fu: right from there), shifted: wo.
  Press("l u u u u u r r r r r r r r c a");
  EXPECT_STREQ(kb->mText, "\x92");  // を from ワ
  // The kana switch turns katakana into hiragana, keeping the cursor.
  kb->mLayout.mCursor = kb->mLayout.GetKeyCoord(VKE_KANA);
  Press("a");
  EXPECT_EQ(kb->mLayout.mLanguage, VKE_LANG_HIRAGANA);
  EXPECT_EQ(kb->mLayout.mCursor, (VKE_Coord{4, 12}));
}

// A length from the script is saturated before it is held to 63: one past
// what 32 bits hold, or below zero, is no undefined conversion.
// A disc whose strings lack a special key's label: the key shows its English
// word, and the log says once which key that is (and the string table once
// which id it lacks), however many frames draw it; a label the disc has says
// nothing.
TEST_F(KeyboardTest, ASpecialKeyWithoutItsTextShowsItsEnglishWordAndTheLogSaysWhichOnce) {
  DB_New(nullptr, nullptr);
  discwriter::StringFileWriter strings;
  strings.Add("keyboard_delete_cszbaawm", "Löschen");  // the delete key's label (0xA9681211)
  const std::vector<u8> file = strings.Text8();
  ASSERT_EQ(DB_pDB->mpStrings->ParseStrings2Mem(file.data(), static_cast<u32>(file.size()), "wiistrge.txt"), 1);
  VirtualKeyboardElement* kb = Open("plain");
  ASSERT_NE(kb, nullptr);
  StartQuietDrawingLayer();
  {
    scripttest::LogCapture log;
    for (int frame = 0; frame < 3; ++frame) kb->RenderElement();
    EXPECT_EQ(log.Count("the disc has no text for the key \"OK\" (0x02ed6595); it shows the English word"), 1)
        << log.Text();
    EXPECT_EQ(log.Count("the string 0x02ed6595 is missing from the string table"), 1) << log.Text();
    EXPECT_EQ(log.Count("\"Shift\""), 1) << log.Text();
    EXPECT_EQ(log.Count("0xa9681211"), 0) << log.Text();
  }
  StopQuietDrawingLayer();
  DB_Delete();
}

TEST_F(KeyboardTest, APromptLengthOutOfRangeIsHeldToTheKeyboardsRoom) {
  ASSERT_TRUE(Load("function huge() open(6, false, 0, 65536 * 65536 * 4) end\n"
                   "function negative() open(6, false, 0, -5) end\n"));
  const struct {
    const char* how;
    u32 length;
  } cases[] = {{"huge", 63}, {"negative", 0}};
  for (const auto& c : cases) {
    VirtualKeyboardElement* kb = Open(c.how);
    ASSERT_NE(kb, nullptr) << c.how;
    EXPECT_EQ(kb->mMaxLength, c.length) << c.how;
    Overlay::RemoveAllElements();
  }
}

TEST_F(KeyboardTest, EditingKeysAndLimits) {
  VirtualKeyboardElement* kb = Open("short");
  ASSERT_NE(kb, nullptr);
  Press("z");
  EXPECT_STREQ(kb->mText, "") << "deleting from nothing changes nothing";
  // OK up to space, up to z; type z twice: the third is past the length.
  Press("u u a a a");
  EXPECT_STREQ(kb->mText, "zz");
  Press("z");
  EXPECT_STREQ(kb->mText, "z");
  // Shift before a digit: the digit as it is, and shift cleared.
  kb->mLayout.mCursor = {0, 3};
  Press("c a");
  EXPECT_STREQ(kb->mText, "z4");
  EXPECT_EQ(kb->mShift, 0);
  // The Latin space key types a space even with shift on (not when full).
  Press("z");
  kb->mLayout.mCursor = kb->mLayout.GetKeyCoord(VKE_SPACE);
  Press("c a");
  EXPECT_STREQ(kb->mText, "z ");
  // B cancels: nil, once.
  Press("b");
  EXPECT_EQ(Name(), "<nil>");
  EXPECT_EQ(Number("calls"), 1.0f);
  EXPECT_EQ(kb->mOn, 0);
}

TEST_F(KeyboardTest, ThePcKeyboardTypesIntoIt) {
  VirtualKeyboardElement* kb = Open("plain");
  ASSERT_NE(kb, nullptr);
  EXPECT_TRUE(host::Pad_IsTextEntry()) << "the keys type while a prompt runs";
  for (u32 c : {u32{'B'}, u32{'o'}, u32{'!'}, u32{'b'}, u32{' '}}) kb->TypeCharacter(c);
  EXPECT_STREQ(kb->mText, "Bob ") << "characters no key gives are ignored";
  EXPECT_EQ(kb->mLayout.mCursor, (VKE_Coord{3, 9})) << "the cursor shows the key typed";
  kb->TypeCharacter('7');
  kb->TypeCharacter(host::kTypedBackspace);
  EXPECT_STREQ(kb->mText, "Bob ");
  kb->TypeCharacter(host::kTypedReturn);
  EXPECT_EQ(Name(), "Bob ");
  EXPECT_FALSE(host::Pad_IsTextEntry());

  // Kana, typed as code points; a katakana typed on hiragana keys is not there.
  Run("hiragana");
  kb = static_cast<VirtualKeyboardElement*>(Overlay::mpOverlay->mapLayers[6][1]);
  for (u32 c : {0x3055u, 0x3063u, 0x30AFu, 0x3002u}) kb->TypeCharacter(c);  // さ っ ク 。
  EXPECT_STREQ(kb->mText, "\x55\x63\x02");
  kb->TypeCharacter(host::kTypedEscape);
  EXPECT_EQ(Name(), "<nil>");

  // A name's first character turns the keyboard to the layout that has it;
  // after that the name keeps to that layout (its bytes say no more).
  Run("plain");
  kb = static_cast<VirtualKeyboardElement*>(Overlay::mpOverlay->mapLayers[6][2]);
  for (u32 c : {0x30AFu, u32{'B'}, 0x3055u, 0x30B5u}) kb->TypeCharacter(c);  // ク B さ サ
  EXPECT_EQ(kb->mLayout.mLanguage, VKE_LANG_KATAKANA);
  EXPECT_STREQ(kb->mText, "\xAF\xB5");
  for (int i = 0; i < 2; ++i) kb->TypeCharacter(host::kTypedBackspace);
  kb->TypeCharacter('B');
  EXPECT_EQ(kb->mLayout.mLanguage, VKE_LANG_LATIN) << "an empty name may turn back";
  EXPECT_STREQ(kb->mText, "B");
}

TEST_F(KeyboardTest, TheFilterRefusesBlankAndListedNames) {
  // No database here: the list cannot be queued, so the keyboard shows at
  // once and refuses only blank texts until a list is built.
  VirtualKeyboardElement* kb = Open("filtered");
  ASSERT_NE(kb, nullptr);
  EXPECT_EQ(kb->mVisible, 1);
  kb->TypeCharacter(' ');
  kb->TypeCharacter(host::kTypedReturn);
  EXPECT_EQ(Number("calls"), 0.0f) << "a blank name is refused";
  EXPECT_EQ(kb->mFilterResult, 1u);
  EXPECT_EQ(kb->mOn, 1);

  const std::string list = ":number 1\n:entries\n(\nogre\n)\n";
  kb->BuildFilterTable(list.data(), static_cast<u32>(list.size()));
  for (u32 c : {u32{'O'}, u32{'g'}, u32{'r'}, u32{'e'}}) kb->TypeCharacter(c);
  EXPECT_EQ(kb->mFilterResult, 1u) << "\"" << kb->mText << "\" holds a listed word";
  kb->mLayout.mCursor = kb->mLayout.GetKeyCoord(VKE_OK);
  Press("a");
  EXPECT_EQ(Number("calls"), 0.0f) << "OK refuses it";
  Press("z");
  EXPECT_EQ(kb->mFilterResult, 0u) << "\" Ogr\" passes";
  Press("a");
  EXPECT_EQ(Name(), " Ogr");
  // Off, the keyboard lets its list go on its next update.
  Press("u");
  EXPECT_EQ(kb->mFilterTable.words, nullptr);
}

TEST_F(KeyboardTest, WithCancelOffNeitherBNorEscapeCancels) {
  ASSERT_TRUE(Load("function nocancel() open(6, false, 0, 12) kb:enablecancel(false) end\n"));
  VirtualKeyboardElement* kb = Open("nocancel");
  ASSERT_NE(kb, nullptr);
  Press("b");
  kb->TypeCharacter(host::kTypedEscape);
  EXPECT_EQ(kb->mOn, 1);
  Press("d");
  EXPECT_EQ(kb->mLayout.mCursor, (VKE_Coord{4, 1})) << "down from OK finds no cancel key";
}

// The disc's scripts remove the keyboard in its own callback: nothing of it
// may be touched after the call, whether A, B or the PC keyboard ended it.
TEST_F(KeyboardTest, TheCallbackMayRemoveTheKeyboard) {
  ASSERT_TRUE(Load("function closing(text) calls = calls + 1 name = text kb:remove() end\n"
                   "function closer() kb = overlay:addkeyboard(6, 'kb_top', 'kb_bottom', 1, 1, 1, 1, true, false)\n"
                   "  kb:promptinput(12, closing, 0, false) end\n"));
  const struct {
    const char* keys;
    const char* typed;
    const char* name;
  } kCases[] = {
      {"u u a d d r a", "", "z"},  // OK up to space, up to z, A; back down to OK, A
      {"b", "", "<nil>"},
      {"", "type=xy\\n\\e", "xy"},  // Return ends it; the Escape after it is dropped
  };
  for (const auto& c : kCases) {
    VirtualKeyboardElement* kb = Open("closer");
    ASSERT_NE(kb, nullptr);
    if (c.typed[0] != '\0') {
      ASSERT_TRUE(host::Pad_UseRecordedText(c.typed, "typed"));
      KPADStatus samples[KPAD_MAX_SAMPLES];
      KPADRead(0, samples, KPAD_MAX_SAMPLES);  // the line's frame: its text is typed
    }
    Press(c.keys[0] != '\0' ? c.keys : "-");
    EXPECT_EQ(Overlay::mpOverlay->manLayerCount[6], 0) << c.keys << c.typed;
    EXPECT_EQ(Name(), c.name) << c.keys << c.typed;
  }
  EXPECT_EQ(Number("calls"), 3.0f);
  host::Pad_Shutdown();
}

TEST_F(KeyboardTest, RemovingTheKeyboardGivesPauseAndTheCursorsBack) {
  Overlay::SetCursorEnable(0, 0, 0);
  VirtualKeyboardElement* kb = Open("plain");
  ASSERT_NE(kb, nullptr);
  EXPECT_EQ(Overlay::GetCursorEnable(0), 1) << "the prompt's player points";
  ASSERT_TRUE(Load("function close() kb:remove() end\n"));
  Run("close");
  Press("u");
  EXPECT_EQ(Overlay::mpOverlay->manLayerCount[6], 0);
  EXPECT_EQ(Overlay::GetCursorEnable(0), 0);
  EXPECT_EQ(Overlay::mpOverlay->mbPauseEnabled, 1);
  EXPECT_FALSE(host::Pad_IsTextEntry());
}

}  // namespace
