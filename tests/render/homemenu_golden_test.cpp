// The Home Button Menu of this platform run by its wrapper over a game
// picture: opened with home, drawn over the frozen frame, driven by the
// pointer and the d-pad, closed with each choice.
#include <gtest/gtest.h>

#include <string>

#include "core/hbmlib.h"
#include "core/snipsys_wii.h"
#include "core/wii_hbm.h"
#include "host/input/pad.h"
#include "host/sc.h"
#include "render/homemenu.h"
#include "tests/render/goldenfixture.h"

namespace {

// The cues the menu asks the sound layer for.
int gClicks = 0, gChimes = 0;

class HomeMenuTest : public GoldenTest {
 protected:
  void Boot(const char* recording, int remotes = 1) {
    static const HBMSoundHooks kCues = {nullptr, nullptr, nullptr, nullptr,
                                        [](int cue) { ++(cue == HBM_CUE_FOCUS ? gClicks : gChimes); }, nullptr};
    HBMSetSoundHooks(&kCues);
    gClicks = gChimes = 0;
    ASSERT_TRUE(host::Pad_UseRecordedText(recording, "home menu"));
    // The menu's words are in the console's language: English here, whatever
    // the locale of the machine.
    host::SetConsoleLanguage(SC_LANG_ENGLISH);
    System_Init(1, 1, 0, nullptr, 1, static_cast<unsigned>(remotes));
    HomeMenu_Install();
    HBMmgr::Create();
    HBMmgr::WiiHomeMenuInit(0);
    HBMmgr::SetHomeMenuReady(1, 0);
    HBMmgr::SetHomeMenuEnable(1);
  }
  void TearDown() override {
    HBMmgr::Destroy();
    host::SetConsoleLanguage(-1);
    HBMSetSoundHooks(nullptr);
    GoldenTest::TearDown();
  }

  // A game picture: a sky, a ground and a few coloured blocks.
  static void DrawGame() {
    ScreenSpace();
    glColor4f(0.35f, 0.55f, 0.85f, 1);
    Quad(0, 200, 640, 480);
    glColor4f(0.3f, 0.6f, 0.25f, 1);
    Quad(0, 0, 640, 200);
    glColor4f(0.85f, 0.3f, 0.2f, 1);
    Quad(80, 150, 200, 320);
    glColor4f(0.95f, 0.85f, 0.3f, 1);
    Quad(420, 120, 560, 260);
  }

  // One pass of the run loop: the game draws only while the menu is closed.
  int Pass(bool compare = false, const char* golden = nullptr) {
    host::AdvanceManualClock(1.0 / 60);
    System_UpdatePad(1.0f / 60);
    if (!HBMmgr::IsHomeMenuStart()) DrawGame();
    const int result = HBMmgr::WiiHomeMenuUpdate();
    if (compare) {
      EXPECT_TRUE(Frame(golden));
    } else {
      wiiglSwapBuffers(HBMmgr::IsHomeMenuStart() != 0);
    }
    return result;
  }

  // Passes until the menu, once opened, closes: its result, or -1 while it
  // stays open; false in opened when it never opened.
  int Choice(int passes, bool* opened) {
    *opened = false;
    for (int i = 0; i < passes; ++i) {
      const int r = Pass();
      *opened = *opened || HBMmgr::IsHomeMenuStart() != 0;
      if (*opened && !HBMmgr::IsHomeMenuStart()) return r;
    }
    return -1;
  }
};

TEST_F(HomeMenuTest, OpensOverTheFrozenFrameAndThePointerPicksReset) {
  Boot("- *3\nhome\n- *2\npointer=0.47,0.05 *2\npointer=0.47,0.05 a\n-\n");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Pass(), 0);
  EXPECT_EQ(Pass(), 0);  // home
  ASSERT_EQ(HBMmgr::IsHomeMenuStart(), 1);
  EXPECT_EQ(Pass(), 0);
  EXPECT_EQ(Pass(), 0);
  EXPECT_EQ(Pass(), 0);                              // the pointer over reset
  EXPECT_EQ(Pass(true, "home_menu_open"), 0);        // shown focused
  EXPECT_EQ(Pass(), 1);                              // A: reset
  EXPECT_EQ(HBMmgr::IsHomeMenuStart(), 0);
}

TEST_F(HomeMenuTest, TheDpadAndTheButtonsChooseWithoutThePointer) {
  struct Case {
    const char* keys;  // after home
    int result;
    int clicks, chimes;  // one click a button the focus comes to, a chime at the choice
  };
  const Case cases[] = {
      {"left\n-\na\n", 2, 1, 1},        // the system menu
      {"left\n-\nright\n-\na\n", 1, 2, 1},  // reset
      {"up\n-\nup\n-\na\n", 0, 0, 1},   // the bar, lit as the menu opens, twice: back to the game
      {"b\n", 0, 0, 1},
      {"home\n", 0, 0, 1},
      {"a\n", 0, 0, 1},                 // the bar lit as the menu opens: A goes back to the game
      // A takes the button lit as the frame began; a direction in the same
      // frame moves the light after.
      {"up\n-\ndown+a\n", 0, 0, 1},     // the bar lit, down and A: back to the game
      {"left\n-\nright+a\n", 2, 1, 1},  // the system menu lit, right and A: the system menu
      {"down+a\n", 0, 0, 1},              // as the menu opens, down and A: the bar lit, back to the game
      // ... and the pointer moving onto another button in A's frame too.
      {"pointer=0.47,0.05\npointer=0.47,0.05\npointer=-0.47,0.05 a\n", 1, 1, 1},
      // The pointer lights a button only by moving onto it: resting on reset,
      // it does not take the light back from the d-pad, and A takes the
      // d-pad's button.
      {"pointer=0.47,0.05 *2\npointer=0.47,0.05 left\npointer=0.47,0.05 *3\npointer=0.47,0.05 a\n", 2, 2, 1},
      {"pointer=0.47,0.05 *2\npointer=0.47,0.05 up\npointer=0.47,0.05 *3\npointer=0.47,0.05 a\n", 0, 2, 1},
      // ... nor nudged by less than a few screen units (one here);
      {"pointer=0.47,0.05 *2\npointer=0.47,0.05 left\npointer=0.473,0.05\npointer=0.473,0.05 a\n", 2, 2, 1},
      // moving onto reset from beside the buttons, or coming back onto the
      // screen over it, lights it again.
      {"pointer=0,0.05 *2\npointer=0,0.05 left\npointer=0,0.05\npointer=0.47,0.05\npointer=0.47,0.05 a\n", 1, 2, 1},
      {"pointer=0.47,0.05 *2\npointer=0.47,0.05 left\n-\npointer=0.47,0.05\npointer=0.47,0.05 a\n", 1, 3, 1},
      // B and A in one frame: B, back to the game, whatever is lit.
      {"left\n-\nb+a\n", 0, 1, 1},
      {"pointer=0.47,0.05 *2\npointer=0.47,0.05 b+a\n", 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Boot((std::string("home\n-\n") + c.keys + "- *3\n").c_str());
    int result = -1;
    for (int i = 0; i < 12 && result == -1; ++i) {
      const int r = Pass();
      if (!HBMmgr::IsHomeMenuStart() && i > 0) result = r;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(gClicks, c.clicks);
    EXPECT_EQ(gChimes, c.chimes);
    HBMmgr::Destroy();
  }
}

// A pointer resting on a button as the menu opens (its sensor switched on
// by the menu) lights nothing: A takes the bar lit as the menu opens (back
// to the game) until the d-pad lights another (then A takes it, wherever
// the pointer rests) or the pointer moves onto one.
TEST_F(HomeMenuTest, APointerRestingAsTheMenuOpensLightsNothing) {
  struct Case {
    const char* keys;  // the pointer resting on reset from before home
    int result;
  };
  // Each line with the pointer resting on reset.
  const Case cases[] = {
      {"*3\na\n", 0},
      {"*3\nleft\n\n\na\n", 2},
      {"*3\nmoved\na\n", 1},  // moved six units on reset: lit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string keys;
    std::string lines = std::string("*2\nhome\n") + c.keys + "*3\n";
    for (size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = lines.substr(at, end - at);
      keys += line == "moved" ? "pointer=0.49,0.05\n" : "pointer=0.47,0.05 " + (line.empty() ? "-" : line) + "\n";
    }
    Boot(keys.c_str());
    bool opened = false;
    EXPECT_EQ(Choice(14, &opened), c.result);
    EXPECT_TRUE(opened);
    HBMmgr::Destroy();
  }
}

// A menu the second remote opens answers it: its d-pad moves the focus and
// its A or B chooses, as the first remote's do.
TEST_F(HomeMenuTest, TheRemoteThatOpenedTheMenuClosesIt) {
  struct Case {
    const char* keys;  // the second remote's, after its home
    int result;
  };
  const Case cases[] = {
      {"p2=left\n-\np2=a\n", 2},
      {"p2=b\n", 0},
      // Player 1's direction in the frame of player 2's A: the lit button.
      {"p2=left\n-\nright p2=a\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Boot((std::string("- connect=1 *2\np2=home\n-\n") + c.keys + "- *3\n").c_str(), 2);
    bool opened = false;
    EXPECT_EQ(Choice(12, &opened), c.result);
    EXPECT_TRUE(opened);
    HBMmgr::Destroy();
  }
}

}  // namespace
