// Which row A takes in the sample disc's menus and save dialogs, run against
// the disc's own scripts (data/scripts/globals.ds and sgiistat.ds) on the
// real overlay, its pointer buttons and the input manager's script table,
// the pads read as the platform reads them (the pointer seen only while its
// sensor is on). The one rule (core/menurule.h): A takes the row lit as the
// frame began, lit by the d-pad or by a pointer's move onto it, whichever
// came last; a resting pointer lights nothing, nor one that comes to the
// screen by its sensor switching on; an A is a click only from a pad whose
// pointer moved since the light was last set otherwise, and a click takes
// nothing beside the rows; B and A in one frame is B. Two tables: cases
// written out, and every menu and question played from the frame it opens
// with each pointer and each press at each of its first ten frames. Only
// the choice itself is the test's: title_choose, menu_choose and sg_answer
// note the row they are given instead of acting on it, and the menus'
// closing (B) notes -1.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/input.h"
#include "core/menuwatch.h"
#include "core/snipsys_wii.h"
#include "player/inputmgr.h"
#include "tests/ui/overlayfixture.h"
#include "ui/virtualkeyboardelement.h"

namespace {

const std::string kScripts = std::string(BRISVANE_SAMPLE_DATA) + "/scripts/";

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A place on the screen as fractions of it, x from the left, y from the
// bottom (as the scripts place their rows); kOff is no pointer.
struct Spot {
  float x = -9, y = -9;
  bool On() const { return x > -5; }
};
constexpr Spot kOff{};
// Where the pointer was: a frame that leaves it there.
constexpr Spot kStay{-1, -1};
// The title menu's rows (all four named, though not every case points at each).
[[maybe_unused]] constexpr Spot kNewGame{0.5f, 0.565f}, kLoadGame{0.5f, 0.475f}, kOptions{0.5f, 0.385f}, kCredits{0.5f, 0.295f};
// The pause menu's rows (in a mission: five).
constexpr Spot kResume{0.5f, 0.615f}, kShowHud{0.5f, 0.32f}, kSaveGame{0.5f, 0.215f}, kQuit{0.5f, 0.125f};
// A question's buttons, and its words above them.
constexpr Spot kYes{0.39f, 0.445f}, kNo{0.61f, 0.445f}, kWords{0.5f, 0.6f};
// Beside every row of every menu: the picture's top left corner.
constexpr Spot kBeside{0.08f, 0.92f};

Spot Nudged(Spot s, float pixels) { return Spot{s.x + pixels / 640.0f, s.y}; }

// Player 2's remote in a menu of player 1's, in the frame of player 1's
// press (the play's frame): away (not handed to the overlay), his A (the
// press by which he joins), his pointer moved onto a row the frame before
// and his A, or his B.
enum class SecondRemote { kAway, kJoinA, kPointA, kB };
const char* const kSecondRemoteNames[] = {"away", "A to join", "onto a row, A", "B"};

enum Button : u32 {
  kNone = 0,
  kA = INPUT_BUTTON_A,
  kB = INPUT_BUTTON_B,
  kUp = INPUT_BUTTON_UP,
  kDown = INPUT_BUTTON_DOWN,
  kLeft = INPUT_BUTTON_LEFT,
  kRight = INPUT_BUTTON_RIGHT,
};

// One frame of both remotes: the buttons held in it and where each pointer
// is (kStay: where the frame before left it).
struct Frame {
  u32 p1 = kNone;
  Spot at1 = kStay;
  u32 p2 = kNone;
  Spot at2 = kStay;
};

enum class Menu {
  kTitle,
  kPause,
  kPausePlayer2,
  kQuestion,
  kCarefulQuestion,
  kMessage,
  kStartDamaged,  // the start's check found the shared file damaged: Delete file or Cancel, over the title
  kDeleteAsked,   // the delete question that Delete file asks (careful)
  kTheEnd,        // "The end", after the game's end and its credits
};

struct Case {
  const char* name;
  Menu menu;
  Spot resting1;  // player 1's pointer as the menu opens (and after, until a frame moves it)
  std::vector<Frame> frames;
  int taken;  // the row (the question's button) A took, 0 for none
};

// The pointers stay where they were: a frame names only what changes.
Frame Press(u32 p1, u32 p2 = kNone) { return Frame{p1, kStay, p2, kStay}; }
Frame Point(Spot at1, u32 p1 = kNone) { return Frame{p1, at1, kNone, kStay}; }
Frame Point2(Spot at2, u32 p2 = kNone) { return Frame{kNone, kStay, p2, at2}; }

// What player 2's remote presses in frame i of a play whose press comes in
// frame `frame`, and where it points then.
u32 SecondPress(SecondRemote remote, int i, int frame) {
  if (i != frame || remote == SecondRemote::kAway) return kNone;
  return remote == SecondRemote::kB ? u32{kB} : u32{kA};
}
Spot SecondSpot(SecondRemote remote, int i, int frame, Spot row) {
  return remote == SecondRemote::kPointA && i == frame - 1 ? row : kStay;
}

const Case kCases[] = {
    // The title menu: New game (1) lit as it opens.
    {"title: down, A", Menu::kTitle, kOff, {Press(kDown), Press(kA)}, 2},
    {"title: down and A in one frame", Menu::kTitle, kOff, {Press(kDown | kA)}, 1},
    {"title: the pointer moves onto Options, A", Menu::kTitle, kOff, {Point(kOptions), Press(kA)}, 3},
    {"title: the pointer on Options, up lights Load game, A", Menu::kTitle, kOff,
     {Point(kOptions), Press(kUp), Press(kA)}, 2},
    {"title: the pointer resting on Options as the menu opens, A", Menu::kTitle, kOptions, {Press(kNone), Press(kA)}, 1},
    {"title: the pointer nudged a pixel on Options after up, A", Menu::kTitle, kOff,
     {Point(kOptions), Press(kUp), Point(Nudged(kOptions, 1)), Press(kA)}, 2},
    {"title: the pointer resting on Options moves on it, A", Menu::kTitle, kOptions,
     {Point(Nudged(kOptions, 5)), Press(kA)}, 3},
    {"title: the pointer on Options, up lights Load game, the pointer moves along Options, A", Menu::kTitle, kOff,
     {Point(kOptions), Press(kUp), Point(Nudged(kOptions, 5)), Press(kA)}, 3},
    {"title: a click beside the rows", Menu::kTitle, kOff, {Point(kBeside), Press(kA)}, 0},
    {"title: A as the pointer comes onto the screen beside the rows", Menu::kTitle, kOff, {Point(kBeside, kA)}, 0},
    {"title: A as the pointer moves onto Credits", Menu::kTitle, kBeside, {Point(kCredits, kA)}, 1},
    {"title: the pointer leaves lit Options for beside, A", Menu::kTitle, kOff,
     {Point(kOptions), Point(kBeside), Press(kA)}, 0},
    {"title: the pointer off the screen again, A", Menu::kTitle, kOff,
     {Point(kOptions), Point(kOff), Press(kDown), Press(kA)}, 4},
    {"title: B and A in one frame close the menu", Menu::kTitle, kOff, {Press(kB | kA)}, -1},
    {"title: the pointer moves onto Options, B and A", Menu::kTitle, kOff, {Point(kOptions), Press(kB | kA)}, -1},

    // The pause menu of a mission: Resume (1), the volume, the HUD, Save
    // game (4), Quit to title (5); Resume lit as it opens.
    {"pause: the pointer resting on Quit, up four times, A", Menu::kPause, kOff,
     {Point(kQuit), Press(kUp), Press(kUp), Press(kUp), Press(kUp), Press(kA)}, 1},
    {"pause: down three times, down and A in one frame", Menu::kPause, kOff,
     {Press(kDown), Press(kDown), Press(kDown), Press(kDown | kA)}, 4},
    {"pause: the pointer moves onto Show the HUD, A", Menu::kPause, kOff, {Point(kShowHud), Press(kA)}, 3},
    {"pause: the pointer on Resume, down four times, the pointer moves along Resume, A", Menu::kPause, kOff,
     {Point(kResume), Press(kDown), Press(kDown), Press(kDown), Press(kDown), Point(Nudged(kResume, 5)), Press(kA)},
     1},
    {"pause: the pointer resting on Quit as the menu opens, A", Menu::kPause, kQuit, {Press(kNone), Press(kA)}, 1},
    {"pause: a click beside the rows with Quit lit", Menu::kPause, kOff,
     {Point(kQuit), Point(kBeside), Press(kA)}, 0},
    {"pause: the pointer beside, down lights the volume, A takes it", Menu::kPause, kOff,
     {Point(kBeside), Press(kDown), Press(kDown), Press(kA)}, 3},

    // The pause menu player 2 opened: both remotes work it.
    {"player 2's menu: player 2's A, player 1's pointer resting beside", Menu::kPausePlayer2, kBeside,
     {Press(kNone, kDown), Press(kNone, kDown), Press(kNone, kDown), Press(kNone, kA)}, 4},
    {"player 2's menu: player 1's down and player 2's A in one frame", Menu::kPausePlayer2, kOff,
     {Press(kNone, kDown), Press(kNone, kDown), Press(kNone, kDown), Press(kDown, kA)}, 4},
    {"player 2's menu: player 2's pointer moves onto Save game, A", Menu::kPausePlayer2, kOff,
     {Point2(kSaveGame), Press(kNone, kA)}, 4},
    {"player 2's menu: player 2's pointer on Save game, up, A", Menu::kPausePlayer2, kOff,
     {Point2(kSaveGame), Press(kNone, kUp), Press(kNone, kA)}, 3},
    {"player 2's menu: player 2's pointer on Save game, player 1's up, player 2's pointer moves along it, A",
     Menu::kPausePlayer2, kOff, {Point2(kSaveGame), Press(kUp), Point2(Nudged(kSaveGame, 5)), Press(kNone, kA)}, 4},
    {"player 2's menu: a click of player 2's beside the rows", Menu::kPausePlayer2, kOff,
     {Point2(kSaveGame), Point2(kBeside), Press(kNone, kA)}, 0},
    {"player 2's menu: player 1's A, player 2's pointer on a row", Menu::kPausePlayer2, kOff,
     {Point2(kSaveGame), Press(kA)}, 4},
    {"player 2's menu: player 1's pointer lights Quit, player 2's A", Menu::kPausePlayer2, kOff,
     {Point(kQuit), Press(kNone, kA)}, 5},
    {"player 2's menu: both A in one frame, player 2's pointer moved beside", Menu::kPausePlayer2, kOff,
     {Point2(kBeside), Press(kA, kA)}, 1},
    {"player 2's menu: both A in one frame, both pointers moved beside", Menu::kPausePlayer2, kOff,
     {Point2(kBeside), Point(kBeside), Press(kA, kA)}, 0},
    {"player 2's menu: player 1's B and player 2's A in one frame", Menu::kPausePlayer2, kOff,
     {Press(kB, kA)}, -1},

    // A question: Yes (1) lit as it comes.
    {"question: right, A", Menu::kQuestion, kOff, {Press(kRight), Press(kA)}, 2},
    {"question: right and A in one frame", Menu::kQuestion, kOff, {Press(kRight | kA)}, 1},
    {"question: the pointer moves onto No, A", Menu::kQuestion, kOff, {Point(kNo), Press(kA)}, 2},
    {"question: the pointer on No, left, A", Menu::kQuestion, kOff, {Point(kNo), Press(kLeft), Press(kA)}, 1},
    {"question: the pointer on Yes, right lights No, the pointer moves along Yes, A", Menu::kQuestion, kOff,
     {Point(kYes), Press(kRight), Point(Nudged(kYes, 5)), Press(kA)}, 1},
    {"question: a click on its words", Menu::kQuestion, kOff, {Point(kWords), Press(kA)}, 0},
    {"question: the pointer on Yes, B says no", Menu::kQuestion, kOff, {Point(kYes), Press(kB)}, 2},
    {"question: Yes lit, B and A in one frame say no", Menu::kQuestion, kOff, {Press(kB | kA)}, 2},
    {"question: the pointer resting on its words, A", Menu::kQuestion, kWords, {Press(kA)}, 1},

    // A careful question: No (2) lit as it comes, no press taken in its
    // first three quarters of a second.
    {"careful: the pointer resting where Yes comes, A", Menu::kCarefulQuestion, kYes, {Press(kA)}, 2},
    {"careful: the pointer resting on Yes, right, A", Menu::kCarefulQuestion, kYes, {Press(kRight), Press(kA)}, 2},
    {"careful: the pointer resting on Yes, left, A", Menu::kCarefulQuestion, kYes, {Press(kLeft), Press(kA)}, 1},
    {"careful: the pointer resting on Yes moves on it, A", Menu::kCarefulQuestion, kYes,
     {Point(Nudged(kYes, 5)), Press(kA)}, 1},
    {"careful: the pointer moves onto Yes, right, A", Menu::kCarefulQuestion, kOff,
     {Point(kYes), Press(kRight), Press(kA)}, 2},
    {"careful: the pointer on No, left lights Yes, the pointer moves along No, A", Menu::kCarefulQuestion, kOff,
     {Point(kNo), Press(kLeft), Point(Nudged(kNo, 5)), Press(kA)}, 2},
};

class MenuPickTest : public OverlayFixture {
 protected:
  void SetUp() override {
    OverlayFixture::SetUp();
    InputMgr::Create();
    // The disc's own keyboard record, for the name keyboard New game opens.
    const std::string universe = ReadText(std::string(BRISVANE_SAMPLE_DATA) + "/descriptors/universe.xml");
    const size_t from = universe.find("<virtualkeyboardelement");
    const std::string closing = "</virtualkeyboardelement>";
    const size_t to = universe.find(closing, from);
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    ASSERT_TRUE(VirtualKeyboardElementDesc_Register());
    StartOverlay(nullptr, "", universe.substr(from, to + closing.size() - from) + "\n");
    for (const char* script : {"globals.ds", "sgiistat.ds"}) {
      const std::string text = ReadText(kScripts + script);
      ASSERT_EQ(DScriptMgr::LoadScript(text.c_str(), static_cast<int>(text.size()), script), 1)
          << DScriptMgr::GetLastLoadError().message;
    }
    // The menus' own choices, kept for the cases that open a menu out of
    // another for real (menupick_real puts them back).
    ASSERT_TRUE(Load("function menupick_keepreal()\n"
                     "  real_title_choose = title_choose\n"
                     "  real_menu_choose = menu_choose\n"
                     "  real_sg_answer = sg_answer\n"
                     "  real_title_close = title_close\n"
                     "  real_menu_close = menu_close\n"
                     "end\n"));
    Run("menupick_keepreal");
    // What A takes is noted; a mission runs behind the pause menu.
    ASSERT_TRUE(Load("function title_choose(row) taken = row end\n"
                     "function menu_choose(row) taken = row end\n"
                     "function sg_answer(option) taken = option end\n"
                     "function menupick_mission(self) return 1 end\n"
                     "function menupick_question(careful)\n"
                     "  overlay:setcursorenable(1, true)\n"
                     "  sg_show('sg_delete', {count = 2, t1 = 'sg_yes', o1 = 1, t2 = 'sg_no', o2 = 2, careful = careful})\n"
                     "end\n"
                     "function menupick_careful() menupick_question(true) end\n"
                     "function menupick_plain() menupick_question(false) end\n"
                     "function menupick_message()\n"
                     "  overlay:setcursorenable(1, true)\n"
                     "  sg_show('sg_nodata', {count = 1, t1 = 'sg_ok', o1 = 7})\n"
                     "end\n"
                     "function title_close() taken = -1 end\n"
                     "function menu_close() taken = -1 end\n"
                     "function menupick_keepnoting()\n"
                     "  note_title_choose = title_choose\n"
                     "  note_menu_choose = menu_choose\n"
                     "  note_sg_answer = sg_answer\n"
                     "  note_title_close = title_close\n"
                     "  note_menu_close = menu_close\n"
                     "end\n"
                     "function menupick_real()\n"
                     "  title_choose = real_title_choose\n"
                     "  menu_choose = real_menu_choose\n"
                     "  sg_answer = real_sg_answer\n"
                     "  title_close = real_title_close\n"
                     "  menu_close = real_menu_close\n"
                     "end\n"
                     // A question's answer is noted as 10 and its option
                     // (Yes is option 0).
                     "function menupick_noting()\n"
                     "  title_choose = note_title_choose\n"
                     "  menu_choose = note_menu_choose\n"
                     "  sg_answer = menupick_noteanswer\n"
                     "  title_close = note_title_close\n"
                     "  menu_close = note_menu_close\n"
                     "end\n"
                     "function menupick_noteanswer(option) taken = 10 + option end\n"
                     // The game under the menus: the world's requests, and a
                     // save machine that asks, at each answer, the next of
                     // the questions a case lines up (savegame_next).
                     "function menupick_request(self) end\n"
                     "function menupick_endcredits(self) taken = 1 end\n"
                     "function menupick_nothing(self) end\n"
                     "function menupick_savegame(self)\n"
                     "  savestatus_8iet2w(0x5CCB86E9, 0xB9DC3D0C, 0xDB89562E, 0xB9DC3D0C)\n"
                     "  return true\n"
                     "end\n"
                     "function menupick_doaction(self, option)\n"
                     "  local ask = savegame_next\n"
                     "  savegame_next = nil\n"
                     "  if ask ~= nil then\n"
                     "    ask()\n"
                     "  end\n"
                     "end\n"
                     "function menupick_savefailed() savestatus_8iet2w(0x5CCB86E9, 0xCBD4FDE3, 0, 0x205036AC) end\n"
                     "function menupick_deleteasked() savestatus_8iet2w(0xC99E9CCA, 'Deleting', 0, 'Deleting') end\n"
                     "function menupick_savefails() savegame_next = menupick_savefailed end\n"
                     "function menupick_deleted() savestatus_8iet2w(0xC99E9CCA, 0xCBD4FDE3, 0x0A3098E2, 0x907F6D01) end\n"
                     "function menupick_game()\n"
                     "  world = {docredits = menupick_request, donewgame = menupick_request,\n"
                     "           doquittitle = menupick_request, doresumegame = menupick_request,\n"
                     "           endcredits = menupick_endcredits}\n"
                     "  missionmgr = {getcurrentmission = menupick_mission, savegame = menupick_savegame}\n"
                     "  savegame = {doaction = menupick_doaction, setsavecb = menupick_nothing,\n"
                     "              setloadprofilescb = menupick_nothing}\n"
                     "end\n"
                     // What a case left behind: the dialogs' flow, the
                     // keyboard, the title's Options.
                     "function menupick_clear()\n"
                     "  sg_flow = nil\n"
                     "  sg_done = nil\n"
                     "  sg_hold = nil\n"
                     "  sg_cursor = false\n"
                     "  sg_bootdamaged = nil\n"
                     "  sg_bootlast = false\n"
                     "  savegame_next = nil\n"
                     "  name_keyboard = nil\n"
                     "  name_done = nil\n"
                     "  menu_options = false\n"
                     "end\n"
                     // The start's check found the shared file damaged; the
                     // delete question Delete file asks, on its own.
                     "function menupick_startdamaged()\n"
                     "  savegame_next = menupick_deleteasked\n"
                     "  savestatus_8iet2w(0xA3DA554D, 0xCBD4FDE3, 0, 0x442F1581)\n"
                     "end\n"
                     "function menupick_delete()\n"
                     "  overlay:setcursorenable(1, true)\n"
                     "  savegame_next = menupick_deleted\n"
                     "  menupick_deleteasked()\n"
                     "end\n"
                     // The name keyboard's take: -1 gone (cancelled), 1 a key
                     // typed, 0 nothing.
                     "function menupick_keyboardtaken()\n"
                     "  if name_keyboard == nil then\n"
                     "    taken = -1\n"
                     "  elseif name_keyboard:getinput() == nil then\n"
                     "    taken = 0\n"
                     "  else\n"
                     "    taken = 1\n"
                     "  end\n"
                     "end\n"));
    Run("menupick_keepnoting");
    Run("menupick_game");
    mOne = Input_New(INPUT_TYPE_WIIMOTE, 0);
    mTwo = Input_New(INPUT_TYPE_WIIMOTE, 1);
    ASSERT_TRUE(mOne != nullptr && mTwo != nullptr);
    mOne->connected = mTwo->connected = 1;
    mSaved[0] = Sys_Inputs;
    mSaved[1] = Sys_Input1;
    mSaved[2] = Sys_Input2;
    Sys_Inputs = Sys_Input1 = mOne;
    Sys_Input2 = mTwo;
  }
  void TearDown() override {
    Sys_Inputs = mSaved[0];
    Sys_Input1 = mSaved[1];
    Sys_Input2 = mSaved[2];
    Input_Delete(mOne);
    Input_Delete(mTwo);
    InputMgr::Destroy();
    InputMgr::DestroyTalmyrClass();
    OverlayFixture::TearDown();
  }

  // Where each remote points; it is seen only while its sensor is on (the
  // overlay switches it with the pointer cursor), as the platform reads it.
  void Place(int pad, Spot at) {
    if (at.x == kStay.x && at.y == kStay.y) return;
    mAimed[pad] = at;
  }
  // The sensor as the overlay last switched it (its update applies a
  // cursor's switch; one still waiting leaves the sensor as it was).
  void FollowSensors() {
    const Overlay* o = Overlay::mpOverlay;
    for (int pad = 0; pad < 2; ++pad) {
      if (!o->mabPointerSwitch[pad]) mSensor[pad] = o->mabCursorOn[pad] != 0;
    }
  }
  void Read(int pad, Input* in, u32 held) {
    in->pressed = held & ~in->held;
    in->held = held;
    const Spot at = mAimed[pad];
    const bool sensor = mSensor[pad];
    in->pointerValid = at.On() && sensor ? 1 : 0;
    if (in->pointerValid) {
      in->pointerX = 2.0f * at.x - 1.0f;
      in->pointerY = 1.0f - 2.0f * at.y;
    }
    Input_TrackPointer(in, sensor);
  }

  // One frame as the game runs it: the pads read, the script table written,
  // the save dialogs' update (the save game's, with the system pad's table),
  // then the overlay with the two players' pads (its menu, its pointer
  // buttons).
  void Step(const Frame& f, bool secondPlayer) {
    Place(0, f.at1);
    Place(1, f.at2);
    Read(0, mOne, f.p1);
    Read(1, mTwo, f.p2);
    InputMgr::UpdateScriptInput(0);
    const int base = VM::mnSafeStackIndex;
    VM::SetNumber(&VM::mpStack[base], kDt);
    VM::SetTable(&VM::mpStack[base + 1], InputMgr::GetScriptInput(mOne));
    VM::Call(Id("saveupdate_ihrhnj"), base, 2, -1);
    Overlay::Update(mOne, secondPlayer ? mTwo : nullptr, kDt);
    FollowSensors();
  }

  // Closes whatever the last case left open and lets the pointers rest as
  // given (player 2's off) with the cursors off.
  void Reset(Spot resting1, bool secondPlayer) {
    Overlay::RemoveAllElements();
    Overlay::mpOverlay->ClearFunctions();
    if (Overlay::mpOverlay->mnState == Overlay::STATE_MENU) Overlay::ExitRunUser(nullptr);
    Overlay::SetCursorEnable(0, 0, 0);
    Overlay::SetCursorEnable(1, 0, 0);
    Run("savedialog_forget");
    Run("menupick_clear");
    Step(Frame{kNone, resting1, kNone, kOff}, secondPlayer);
    Step(Frame{}, secondPlayer);
  }

  // Opens the menu or question (player 2's menu is player 2's).
  void Open(Menu menu) {
    switch (menu) {
      case Menu::kTitle:
        ASSERT_EQ(Overlay::RunUser(Id("titlemenu_lpo6hhd"), 1, 1, 0), 1);
        break;
      case Menu::kPause:
      case Menu::kPausePlayer2:
        ASSERT_EQ(Overlay::RunUser(Id("pausemenu"), 1, 1, menu == Menu::kPausePlayer2 ? 1 : 0), 1);
        break;
      case Menu::kQuestion:
        Run("menupick_plain");
        break;
      case Menu::kCarefulQuestion:
        Run("menupick_careful");
        break;
      case Menu::kMessage:
        Run("menupick_message");
        break;
      case Menu::kStartDamaged:
        Run("menupick_startdamaged");
        break;
      case Menu::kDeleteAsked:
        Run("menupick_delete");
        break;
      case Menu::kTheEnd:
        ASSERT_EQ(Overlay::RunUser(Id("theend_bfldhnjbjaaa"), 0, 0, 0), 1);
        break;
    }
    SetNumber("taken", 0);
  }

  static constexpr float kDt = 1.0f / 60.0f;
  Input* mOne = nullptr;
  Input* mTwo = nullptr;
  Input* mSaved[3] = {};
  Spot mAimed[2] = {kOff, kOff};
  bool mSensor[2] = {};
};

TEST_F(MenuPickTest, ATakesTheRowLitAsTheFrameBeganAndNothingElse) {
  const int errors = VM::GetErrorCount();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The game's own check of the rule, on every frame of the case.
    const u32 breaches = MenuWatch_Get().Breaches();
    const bool second = c.menu == Menu::kPausePlayer2;
    Reset(c.resting1, second);
    ASSERT_EQ(Overlay::mpOverlay->mnState, Overlay::STATE_NORMAL);
    Open(c.menu);
    // The frames before a careful question can be answered, pointers resting.
    for (int i = 0; i < 50; ++i) Step(Frame{}, second);
    for (const Frame& f : c.frames) {
      Step(f, second);
      Step(Frame{}, second);  // let go
    }
    EXPECT_EQ(Number("taken"), static_cast<float>(c.taken));
    EXPECT_EQ(MenuWatch_Get().Breaches(), breaches) << "the menus' check found the rule broken";
  }
  EXPECT_EQ(VM::GetErrorCount(), errors) << VM::GetLastError();
}

// Every menu and question from the frame it opens: player 1's pointer off,
// resting on a row (a spot) before it opened, resting there then moved 1 to
// 4 units, or coming onto it; then A, a direction and A, B and A, or A held
// from before it opened, at each of its first ten frames. A takes the row
// lit as the menu opened unless the pointer was seen moving onto another
// (which it can only be from the frame after its sensor came on and saw it:
// the third frame); then A is that pointer's click. In player 2's menu
// player 2 presses. Player 2's remote, in player 1's menus, is away or
// presses in the frame of player 1's press: A (the press by which he
// joins), his pointer moved onto the row and A, or B; the game hands his
// remote to the overlay in every menu, and only the menu he opened is his:
// in player 1's he neither takes nor lights a row. (His join waits: the
// world stands still under a modal menu. The title's world runs under its
// menu, and the program plays his join there.)
TEST_F(MenuPickTest, EveryMenuTakesByTheOneRuleFromTheFrameItOpens) {
  struct MenuCase {
    const char* name;
    Menu menu;
    int first;  // what A takes as the menu opens
    Spot spot;  // where the pointer rests or moves to
    int spotTaken;  // what A takes once the pointer moved there
    u32 direction;
    int back;  // what B takes
  } const menus[] = {
      {"title", Menu::kTitle, 1, kOptions, 3, kDown, -1},
      {"pause", Menu::kPause, 1, kQuit, 5, kDown, -1},
      {"player 2's pause", Menu::kPausePlayer2, 1, kQuit, 5, kDown, -1},
      {"question", Menu::kQuestion, 1, kNo, 2, kRight, 2},
      {"message", Menu::kMessage, 7, kWords, 0, kRight, 7},
      {"careful question", Menu::kCarefulQuestion, 0, kYes, 0, kLeft, 0},  // reads first: takes nothing yet
  };
  enum class Pointer { kOff, kResting, kMoved1, kMoved2, kMoved3, kMoved4, kMoving };
  static const char* const kPointerNames[] = {"off", "resting", "moved 1", "moved 2", "moved 3", "moved 4", "moving"};
  enum class Press { kA, kDirectionAndA, kBAndA, kHeldA };
  static const char* const kPressNames[] = {"A", "direction and A", "B and A", "A held from before"};
  const int errors = VM::GetErrorCount();
  const u32 breaches = MenuWatch_Get().Breaches();
  for (const MenuCase& m : menus) {
    const bool second = m.menu == Menu::kPausePlayer2;
    for (int pi = 0; pi <= static_cast<int>(Pointer::kMoving); ++pi) {
      const auto pointer = static_cast<Pointer>(pi);
      for (int ki = 0; ki <= static_cast<int>(Press::kHeldA); ++ki) {
        const auto press = static_cast<Press>(ki);
        // (In player 2's own menu his remote is the one that presses.)
        for (int si = 0; si <= (second ? 0 : static_cast<int>(SecondRemote::kB)); ++si) {
          const auto other = static_cast<SecondRemote>(si);
          for (int frame = 0; frame < 10; ++frame) {
            SCOPED_TRACE(std::string(m.name) + ", pointer " + kPointerNames[pi] + ", " + kPressNames[ki] +
                         " at frame " + std::to_string(frame) + ", player 2's remote " + kSecondRemoteNames[si]);
            const u32 held = press == Press::kHeldA ? u32{kA} : u32{kNone};
            const bool resting = pointer != Pointer::kOff && pointer != Pointer::kMoving;
            const bool remote2 = second || other != SecondRemote::kAway;
            Reset(resting ? m.spot : kOff, remote2);
            Step(second ? Frame{kNone, kStay, held, kStay} : Frame{held}, remote2);
            ASSERT_EQ(Overlay::mpOverlay->mnState, Overlay::STATE_NORMAL);
            Open(m.menu);
            const int units = pi - static_cast<int>(Pointer::kResting);  // 1 to 4 for the moves
            Spot moveTo = kStay;
            if (pointer == Pointer::kMoving) moveTo = m.spot;
            if (units >= 1 && units <= 4) moveTo = Nudged(m.spot, static_cast<float>(units));
            u32 at = held;
            if (press == Press::kA) at = kA;
            if (press == Press::kDirectionAndA) at = m.direction | kA;
            if (press == Press::kBAndA) at = kB | kA;
            for (int i = 0; i <= frame + 2; ++i) {
              const u32 buttons = i < frame ? held : (i == frame ? at : kNone);
              const Spot spot = i == frame - 1 ? moveTo : kStay;
              Step(second ? Frame{kNone, spot, buttons, kStay}
                          : Frame{buttons, spot, SecondPress(other, i, frame), SecondSpot(other, i, frame, m.spot)},
                   remote2);
            }
            const bool moved = (pointer == Pointer::kMoving || units >= 3) && frame >= 3;
            int expected = moved ? m.spotTaken : m.first;
            if (press == Press::kBAndA) expected = m.back;
            if (press == Press::kHeldA || m.menu == Menu::kCarefulQuestion) expected = 0;
            ASSERT_EQ(Number("taken"), static_cast<float>(expected));
            ASSERT_EQ(MenuWatch_Get().Breaches(), breaches) << "the menus' check found the rule broken";
          }
        }
      }
    }
  }
  EXPECT_EQ(VM::GetErrorCount(), errors) << VM::GetLastError();
}

// A question's buttons coming rest the pointers: one that moved before it
// came (in the menu under it) and rests beside its OK makes A no click
// there: A takes the lit OK; B closes it with OK too.
TEST_F(MenuPickTest, AQuestionComingUnderAPointerThatMovedBeforeTakesALitRow) {
  for (u32 press : {u32{kA}, u32{kB}}) {
    Reset(kOff, false);
    Overlay::SetCursorEnable(0, 1, 0);
    for (int i = 0; i < 3; ++i) Step(Frame{}, false);
    Step(Point(kBeside), false);  // moves onto the screen: a click would be beside
    Step(Point(kWords), false);
    Run("menupick_message");
    SetNumber("taken", 0);
    Step(Frame{}, false);
    Step(Press(press), false);
    Step(Frame{}, false);
    EXPECT_EQ(Number("taken"), 7.0f) << (press == kA ? "A" : "B");
  }
}

// A careful question takes no press until it could be read, wherever the
// pointer is: A on No (lit) and a click on it in its first frames answer
// nothing.
TEST_F(MenuPickTest, ACarefulQuestionTakesNoPressInItsFirstMoments) {
  Reset(kNo, false);
  Run("menupick_careful");
  SetNumber("taken", 0);
  for (int i = 0; i < 20; ++i) {
    Step(Frame{i % 2 == 0 ? u32{kA} : u32{kNone}, i == 4 ? Nudged(kNo, 5) : kStay}, false);
  }
  EXPECT_EQ(Number("taken"), 0.0f);
}

// Every menu opened out of another, for real (the first menu's choice is
// its own: the title's Options open Options, Options' Back the title menu
// again, New game the name keyboard, the pause menu's Save game its
// question, a question's answer the save machine's next question, the
// start's check of a damaged shared file its delete question; "The end"
// opens after the credits, out of no menu), then the second menu's choice
// noted as it is played from the frame it opens: A; the pointer moved onto
// a row, then A; the pointer moved onto a row, the d-pad moving the light
// away, then A; that, then the pointer moving along the row, then A; B and
// A; a direction and A; or A still held from the press that opened it,
// the pointer moving (in Options, over the music volume's slider, which
// must not drag), each at every one of the second menu's frames 1 to 10
// (in frame 0 the press that opened it is let go of).
// The pointer rests beside the rows until a frame moves it. A question's
// answer is noted as 10 and its option (Yes 0, No and Cancel 2, Try again
// 1); the keyboard's as a key typed (1), nothing (0) or cancelled (-1).
// A click in the keyboard's first half second is the second half of a
// double click on what opened it: it types nothing. Player 2's remote is
// away, or in the frame of the play's press presses A (by which he joins),
// moves his pointer onto the row and presses A, or presses B: none of it is
// heard in player 1's menus. Player 2's join itself (the player manager's,
// under the title's menu, whose world runs) and the Home Button Menu over a
// menu (the run loop's) cannot be opened here: the program plays them
// (tests/game/sampledisc_menupick_test.cpp).
TEST_F(MenuPickTest, EveryMenuOpenedOutOfAnotherTakesByTheOneRuleFromTheFrameItOpens) {
  // The music volume's middle step (the slider's row in Options), the
  // title's rows, a dialog's lone OK and the keyboard's first key ("1").
  constexpr Spot kVolume{0.5f, 0.45f}, kOk{0.5f, 0.445f}, kFirstKey{0.128f, 0.76f};
  struct Chain {
    const char* name;
    Menu first;                  // the menu the chain starts in
    std::vector<Frame> opening;  // player 1's frames: the last one's press (A) opens the second menu
    int lit;                     // what A takes as the second menu opens
    Spot spot;                   // a row of the second menu
    int spotTaken;               // what A takes once the pointer moved onto it
    u32 direction;               // moves the light away
    int awayFromSpot, awayFromLit;  // what A takes after the direction, from the spot's row or the lit one
    int back;                    // what B takes
    Spot heldSpot;               // where the pointer moves with A held
    bool careful = false;        // no press taken in its first ten frames
    bool keyboard = false;       // its take is read from the keyboard
    const char* answers = nullptr;  // lines up the save machine's next question
  };
  std::vector<Frame> deleteThenYes(50, Frame{});  // (a careful question is read first)
  deleteThenYes.insert(deleteThenYes.end(), {Press(kLeft), Press(kNone), Press(kA)});
  const Chain chains[] = {
      // (Options and Save game are clicked with the pointer, which rests
      // where they were, beside the second menu's rows: A there is no
      // click, the rows having come since it moved.)
      {"title, Options", Menu::kTitle, {Press(kNone), Press(kNone), Point(kOptions), Press(kA)}, 1, kShowHud, 3, kUp, 2,
       1, -1, kVolume},
      {"title, Options, Back, title", Menu::kTitle,
       {Press(kDown), Press(kNone), Press(kDown), Press(kNone), Press(kA), Press(kNone), Press(kA)}, 3, kCredits, 4,
       kUp, 3, 2, -1, kCredits},
      {"title, the name keyboard", Menu::kTitle, {Press(kNone), Press(kNone), Press(kA)}, 0, kFirstKey, 0, kUp, 1, 1,
       -1, kFirstKey, false, true},
      // (The direction pressed with the A that took New game is the title
      // menu's: the keyboard opens on OK all the same.)
      {"title, down and A, the name keyboard", Menu::kTitle, {Press(kNone), Press(kNone), Press(kDown | kA)}, 0,
       kFirstKey, 0, kUp, 1, 1, -1, kFirstKey, false, true},
      {"pause, Save game's question", Menu::kPause, {Press(kNone), Press(kNone), Point(kSaveGame), Press(kA)}, 10, kNo,
       12, kLeft, 10, 10, 12, kNo},
      {"Save game's question, Yes, its failure's question", Menu::kPause,
       {Press(kDown), Press(kNone), Press(kDown), Press(kNone), Press(kDown), Press(kNone), Press(kA), Press(kNone),
        Press(kA)},
       11, kNo, 12, kLeft, 11, 11, 12, kNo, false, false, "menupick_savefails"},
      {"the start's damaged file, Delete file, the delete question", Menu::kStartDamaged,
       {Press(kNone), Press(kNone), Press(kA)}, 0, kYes, 0, kLeft, 0, 0, 0, kYes, true},
      {"the delete question, Yes, its result", Menu::kDeleteAsked, deleteThenYes, 10, kOk, 10, kRight, 10, 10, 10,
       kOk},
      {"the credits, The end", Menu::kTheEnd, {}, 1, kWords, 1, kDown, 1, 1, 0, kWords},
  };

  enum class Play { kA, kOntoA, kAwayA, kAlongA, kBAndA, kDirectionAndA, kHeldA };
  static const char* const kPlayNames[] = {"A",   "onto a row, A",     "onto a row, away, A", "along the row, A",
                                           "B and A", "direction and A", "A held from the opening press"};
  const int errors = VM::GetErrorCount();
  const u32 breaches = MenuWatch_Get().Breaches();
  for (const Chain& c : chains) {
    for (int pi = 0; pi <= static_cast<int>(Play::kHeldA); ++pi) {
      const auto play = static_cast<Play>(pi);
      for (int si = 0; si <= static_cast<int>(SecondRemote::kB); ++si) {
        const auto other = static_cast<SecondRemote>(si);
        const bool remote2 = other != SecondRemote::kAway;
        // (The pointers' sensors come on a frame after the first menu turns
        // its cursor on: the openings wait for them. Frame 0, the first of
        // the second menu, lets go of the press that opened it (or holds it):
        // the play's press comes at each of the ten frames after that, and
        // player 2's remote presses with it.)
        for (int frame = 1; frame <= 10; ++frame) {
          SCOPED_TRACE(std::string(c.name) + ": " + kPlayNames[pi] + " at frame " + std::to_string(frame) +
                       ", player 2's remote " + kSecondRemoteNames[si]);
          const bool heldA = play == Play::kHeldA;
          Reset(kBeside, remote2);
          Run("menupick_real");
          ASSERT_EQ(Overlay::mpOverlay->mnState, Overlay::STATE_NORMAL);
          // Without a menu before it, A is held from before the second opens.
          if (heldA && c.opening.empty()) Step(Press(kA), remote2);
          Open(c.first);
          if (c.answers != nullptr) Run(c.answers);
          for (const Frame& f : c.opening) Step(f, remote2);
          // The second menu is open: its choice is noted from here on.
          Run("menupick_noting");
          SetNumber("taken", 0);
          const float volume = Number("menu_volume");
          // Frame i of the second menu: what the play presses and where it
          // moves the pointer.
          for (int i = 0; i <= frame + 2; ++i) {
            u32 buttons = heldA && i < frame ? u32{kA} : kNone;
            Spot at = kStay;
            switch (play) {
              case Play::kA:
                if (i == frame) buttons = kA;
                break;
              case Play::kOntoA:
                if (i == frame - 1) at = c.spot;
                if (i == frame) buttons = kA;
                break;
              case Play::kAwayA:
                if (i == frame - 2) at = c.spot;
                if (i == frame - 1) buttons = c.direction;
                if (i == frame) buttons = kA;
                break;
              case Play::kAlongA:
                if (i == frame - 3) at = c.spot;
                if (i == frame - 2) buttons = c.direction;
                if (i == frame - 1) at = Nudged(c.spot, 5);
                if (i == frame) buttons = kA;
                break;
              case Play::kBAndA:
                if (i == frame) buttons = kB | kA;
                break;
              case Play::kDirectionAndA:
                if (i == frame) buttons = c.direction | kA;
                break;
              case Play::kHeldA:
                if (i == frame - 1) at = c.heldSpot;
                break;
            }
            Step(Frame{buttons, at, SecondPress(other, i, frame), SecondSpot(other, i, frame, c.spot)}, remote2);
          }
          int expected = c.lit;
          switch (play) {
            case Play::kOntoA:
            case Play::kAlongA:  // (before the d-pad had a frame, along the row is onto it)
              if (frame >= 1) expected = c.spotTaken;
              break;
            case Play::kAwayA:
              if (frame >= 2) expected = c.awayFromSpot;
              if (frame == 1) expected = c.awayFromLit;
              break;
            case Play::kBAndA:
              expected = c.back;
              break;
            case Play::kHeldA:
              expected = 0;
              break;
            default:
              break;
          }
          if (c.careful) expected = 0;
          if (c.keyboard) Run("menupick_keyboardtaken");
          ASSERT_EQ(Number("taken"), static_cast<float>(expected));
          ASSERT_EQ(Number("menu_volume"), volume) << "the music volume's slider moved";
          ASSERT_EQ(MenuWatch_Get().Breaches(), breaches) << "the menus' check found the rule broken";
        }
      }
    }
  }
  EXPECT_EQ(VM::GetErrorCount(), errors) << VM::GetLastError();
}

// "The end" and the start's own questions (over the title, before any menu
// opened) tell the menus' check what they take: a fault that lets B with A
// take a row (here B hidden from the menu's own update) is a breach the
// check reports, once.
TEST_F(MenuPickTest, TheEndAndTheStartsQuestionsReportTheirBreachesToTheMenusCheck) {
  ASSERT_TRUE(Load("function menupick_blind(input)\n"
                   "  if input ~= nil and input.btn_2 then\n"
                   "    input.menu_back = false\n"
                   "    input.menu_a = true\n"
                   "  end\n"
                   "end\n"
                   "function menupick_blindend(input, dt)\n"
                   "  menupick_blind(input)\n"
                   "  kept_theend_update(input, dt)\n"
                   "end\n"
                   "function menupick_blindquestion(dt, input)\n"
                   "  menupick_blind(input)\n"
                   "  kept_saveupdate(dt, input)\n"
                   "end\n"
                   "function menupick_breakend() kept_theend_update = theend_update theend_update = menupick_blindend end\n"
                   "function menupick_breakquestion()\n"
                   "  kept_saveupdate = saveupdate_ihrhnj\n"
                   "  saveupdate_ihrhnj = menupick_blindquestion\n"
                   "end\n"
                   "function menupick_mendend() theend_update = kept_theend_update end\n"
                   "function menupick_mendquestion() saveupdate_ihrhnj = kept_saveupdate end\n"));
  const struct {
    const char* name;
    Menu menu;
    const char* breakIt;
    const char* mendIt;
  } cases[] = {
      {"The end", Menu::kTheEnd, "menupick_breakend", "menupick_mendend"},
      {"the start's damaged file", Menu::kStartDamaged, "menupick_breakquestion", "menupick_mendquestion"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(kOff, false);
    Run("menupick_noting");
    Run(c.breakIt);
    Open(c.menu);
    for (int i = 0; i < 3; ++i) Step(Frame{}, false);
    const u32 breaches = MenuWatch_Get().Breaches();
    Step(Press(kB | kA), false);
    Step(Frame{}, false);
    Run(c.mendIt);
    EXPECT_NE(Number("taken"), 0.0f) << "the fault took nothing";
    EXPECT_EQ(MenuWatch_Get().Breaches(), breaches + 1) << "the menus' check did not see B taken as A";
  }
}

}  // namespace
