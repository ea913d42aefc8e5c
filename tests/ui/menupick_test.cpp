// Which row A takes in the sample disc's menus and save dialogs, run against
// the disc's own scripts (data/scripts/globals.ds and sgiistat.ds) on the
// real overlay, its pointer buttons and the input manager's script table:
// a table of cases (a menu or a question; the pointer resting, moving onto a
// row, off every row; a d-pad press, A, a direction and A in one frame;
// player 1 or 2) and the row each takes. The one rule: A takes the row lit
// as the frame began, lit by the pointer's move onto it or by the d-pad,
// whichever came last; a resting pointer lights nothing; with the pointer
// on the screen A is a click, which takes nothing beside the rows; and each
// pad's A is judged by its own pointer. Only the choice itself is the
// test's: title_choose, menu_choose and sg_answer note the row they are
// given instead of acting on it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/input.h"
#include "core/snipsys_wii.h"
#include "player/inputmgr.h"
#include "tests/ui/overlayfixture.h"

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
// The title menu's rows.
constexpr Spot kNewGame{0.5f, 0.565f}, kLoadGame{0.5f, 0.475f}, kOptions{0.5f, 0.385f}, kCredits{0.5f, 0.295f};
// The pause menu's rows (in a mission: five).
constexpr Spot kResume{0.5f, 0.615f}, kShowHud{0.5f, 0.32f}, kSaveGame{0.5f, 0.215f}, kQuit{0.5f, 0.125f};
// A question's buttons, and its words above them.
constexpr Spot kYes{0.39f, 0.445f}, kNo{0.61f, 0.445f}, kWords{0.5f, 0.6f};
// Beside every row of every menu: the picture's top left corner.
constexpr Spot kBeside{0.08f, 0.92f};

Spot Nudged(Spot s, float pixels) { return Spot{s.x + pixels / 640.0f, s.y}; }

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

enum class Menu { kTitle, kPause, kPausePlayer2, kQuestion, kCarefulQuestion };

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
    {"title: a click beside the rows", Menu::kTitle, kOff, {Point(kBeside), Press(kA)}, 0},
    {"title: A as the pointer comes onto the screen beside the rows", Menu::kTitle, kOff, {Point(kBeside, kA)}, 0},
    {"title: A as the pointer moves onto Credits", Menu::kTitle, kBeside, {Point(kCredits, kA)}, 1},
    {"title: the pointer leaves lit Options for beside, A", Menu::kTitle, kOff,
     {Point(kOptions), Point(kBeside), Press(kA)}, 0},
    {"title: the pointer off the screen again, A", Menu::kTitle, kOff,
     {Point(kOptions), Point(kOff), Press(kDown), Press(kA)}, 4},
    {"title: B and A in one frame close the menu", Menu::kTitle, kOff, {Press(kB | kA)}, 0},

    // The pause menu of a mission: Resume (1), the volume, the HUD, Save
    // game (4), Quit to title (5); Resume lit as it opens.
    {"pause: the pointer resting on Quit, up four times, A", Menu::kPause, kOff,
     {Point(kQuit), Press(kUp), Press(kUp), Press(kUp), Press(kUp), Press(kA)}, 1},
    {"pause: down three times, down and A in one frame", Menu::kPause, kOff,
     {Press(kDown), Press(kDown), Press(kDown), Press(kDown | kA)}, 4},
    {"pause: the pointer moves onto Show the HUD, A", Menu::kPause, kOff, {Point(kShowHud), Press(kA)}, 3},
    {"pause: the pointer resting on Quit as the menu opens, A", Menu::kPause, kQuit, {Press(kNone), Press(kA)}, 1},
    {"pause: a click beside the rows with Quit lit", Menu::kPause, kOff,
     {Point(kQuit), Point(kBeside), Press(kA)}, 0},

    // The pause menu player 2 opened: both remotes work it.
    {"player 2's menu: player 2's A, player 1's pointer resting beside", Menu::kPausePlayer2, kBeside,
     {Press(kNone, kDown), Press(kNone, kDown), Press(kNone, kDown), Press(kNone, kA)}, 4},
    {"player 2's menu: player 1's down and player 2's A in one frame", Menu::kPausePlayer2, kOff,
     {Press(kNone, kDown), Press(kNone, kDown), Press(kNone, kDown), Press(kDown, kA)}, 4},
    {"player 2's menu: player 2's pointer moves onto Save game, A", Menu::kPausePlayer2, kOff,
     {Point2(kSaveGame), Press(kNone, kA)}, 4},
    {"player 2's menu: player 2's pointer on Save game, up, A", Menu::kPausePlayer2, kOff,
     {Point2(kSaveGame), Press(kNone, kUp), Press(kNone, kA)}, 3},
    {"player 2's menu: a click of player 2's beside the rows", Menu::kPausePlayer2, kOff,
     {Point2(kSaveGame), Point2(kBeside), Press(kNone, kA)}, 0},
    {"player 2's menu: player 1's A, player 2's pointer on a row", Menu::kPausePlayer2, kOff,
     {Point2(kSaveGame), Press(kA)}, 4},
    {"player 2's menu: player 1's pointer lights Quit, player 2's A", Menu::kPausePlayer2, kOff,
     {Point(kQuit), Press(kNone, kA)}, 5},

    // A question: Yes (1) lit as it comes.
    {"question: right, A", Menu::kQuestion, kOff, {Press(kRight), Press(kA)}, 2},
    {"question: right and A in one frame", Menu::kQuestion, kOff, {Press(kRight | kA)}, 1},
    {"question: the pointer moves onto No, A", Menu::kQuestion, kOff, {Point(kNo), Press(kA)}, 2},
    {"question: the pointer on No, left, A", Menu::kQuestion, kOff, {Point(kNo), Press(kLeft), Press(kA)}, 1},
    {"question: a click on its words", Menu::kQuestion, kOff, {Point(kWords), Press(kA)}, 0},
    {"question: the pointer on Yes, B says no", Menu::kQuestion, kOff, {Point(kYes), Press(kB)}, 2},

    // A careful question: No (2) lit as it comes, no press taken in its
    // first three quarters of a second.
    {"careful: the pointer resting where Yes comes, A", Menu::kCarefulQuestion, kYes, {Press(kA)}, 2},
    {"careful: the pointer resting on Yes, right, A", Menu::kCarefulQuestion, kYes, {Press(kRight), Press(kA)}, 2},
    {"careful: the pointer resting on Yes, left, A", Menu::kCarefulQuestion, kYes, {Press(kLeft), Press(kA)}, 1},
    {"careful: the pointer resting on Yes moves on it, A", Menu::kCarefulQuestion, kYes,
     {Point(Nudged(kYes, 5)), Press(kA)}, 1},
    {"careful: the pointer moves onto Yes, right, A", Menu::kCarefulQuestion, kOff,
     {Point(kYes), Press(kRight), Press(kA)}, 2},
};

class MenuPickTest : public OverlayFixture {
 protected:
  void SetUp() override {
    OverlayFixture::SetUp();
    InputMgr::Create();
    StartOverlay();
    for (const char* script : {"globals.ds", "sgiistat.ds"}) {
      const std::string text = ReadText(kScripts + script);
      ASSERT_EQ(DScriptMgr::LoadScript(text.c_str(), static_cast<int>(text.size()), script), 1)
          << DScriptMgr::GetLastLoadError().message;
    }
    // What A takes is noted; a mission runs behind the pause menu.
    ASSERT_TRUE(Load("function title_choose(row) taken = row end\n"
                     "function menu_choose(row) taken = row end\n"
                     "function sg_answer(option) taken = option end\n"
                     "function menupick_mission(self) return 1 end\n"
                     "function menupick_setup() missionmgr = {getcurrentmission = menupick_mission} end\n"
                     "function menupick_question(careful)\n"
                     "  overlay:setcursorenable(1, true)\n"
                     "  sg_show('sg_delete', {count = 2, t1 = 'sg_yes', o1 = 1, t2 = 'sg_no', o2 = 2, careful = careful})\n"
                     "end\n"
                     "function menupick_careful() menupick_question(true) end\n"
                     "function menupick_plain() menupick_question(false) end\n"));
    Run("menupick_setup");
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

  static void Place(Input* in, Spot at) {
    if (at.x == kStay.x && at.y == kStay.y) return;
    in->pointerValid = at.On() ? 1 : 0;
    in->pointerX = 2.0f * at.x - 1.0f;
    in->pointerY = 1.0f - 2.0f * at.y;
  }
  static void Buttons(Input* in, u32 pressed) {
    in->pressed = pressed & ~in->held;
    in->held = pressed;
  }

  // One frame as the game runs it: the script table written, the save
  // dialogs' update (the save game's, with the system pad's table), then
  // the overlay with the two players' pads (its menu, its pointer buttons).
  void Step(const Frame& f, bool secondPlayer) {
    Buttons(mOne, f.p1);
    Buttons(mTwo, f.p2);
    Place(mOne, f.at1);
    Place(mTwo, f.at2);
    InputMgr::UpdateScriptInput(0);
    const int base = VM::mnSafeStackIndex;
    VM::SetNumber(&VM::mpStack[base], kDt);
    VM::SetTable(&VM::mpStack[base + 1], InputMgr::GetScriptInput(mOne));
    VM::Call(Id("saveupdate_ihrhnj"), base, 2, -1);
    Overlay::Update(mOne, secondPlayer ? mTwo : nullptr, kDt);
  }

  static constexpr float kDt = 1.0f / 60.0f;
  Input* mOne = nullptr;
  Input* mTwo = nullptr;
  Input* mSaved[3] = {};
};

TEST_F(MenuPickTest, ATakesTheRowLitAsTheFrameBeganAndNothingElse) {
  const int errors = VM::GetErrorCount();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Overlay::RemoveAllElements();
    Overlay::mpOverlay->ClearFunctions();
    if (Overlay::mpOverlay->mnState == Overlay::STATE_MENU) Overlay::ExitRunUser(nullptr);
    Overlay::SetCursorEnable(0, 0, 0);
    Overlay::SetCursorEnable(1, 0, 0);
    Run("savedialog_forget");
    const bool second = c.menu == Menu::kPausePlayer2;
    // Idle frames with the pointers where they rest as the menu opens.
    Step(Frame{kNone, c.resting1, kNone, kOff}, second);
    Step(Frame{}, second);
    ASSERT_EQ(Overlay::mpOverlay->mnState, Overlay::STATE_NORMAL);
    switch (c.menu) {
      case Menu::kTitle:
        ASSERT_EQ(Overlay::RunUser(Id("titlemenu_lpo6hhd"), 1, 1, 0), 1);
        break;
      case Menu::kPause:
      case Menu::kPausePlayer2:
        ASSERT_EQ(Overlay::RunUser(Id("pausemenu"), 1, 1, second ? 1 : 0), 1);
        break;
      case Menu::kQuestion:
        Run("menupick_plain");
        break;
      case Menu::kCarefulQuestion:
        Run("menupick_careful");
        break;
    }
    SetNumber("taken", 0);
    // The frames before a careful question can be answered, pointers resting.
    for (int i = 0; i < 50; ++i) Step(Frame{}, second);
    for (const Frame& f : c.frames) {
      Step(f, second);
      Step(Frame{}, second);  // let go
    }
    EXPECT_EQ(Number("taken"), static_cast<float>(c.taken));
  }
  EXPECT_EQ(VM::GetErrorCount(), errors) << VM::GetLastError();
}

// A careful question takes no press until it could be read, wherever the
// pointer is: A on No (lit) and a click on it in its first frames answer
// nothing.
TEST_F(MenuPickTest, ACarefulQuestionTakesNoPressInItsFirstMoments) {
  Overlay::SetCursorEnable(0, 0, 0);
  Step(Frame{kNone, kNo, kNone, kOff}, false);
  Run("menupick_careful");
  SetNumber("taken", 0);
  for (int i = 0; i < 20; ++i) {
    Step(Frame{i % 2 == 0 ? u32{kA} : u32{kNone}, i == 4 ? Nudged(kNo, 5) : kStay}, false);
  }
  EXPECT_EQ(Number("taken"), 0.0f);
}

}  // namespace
