// The subtitle manager: the timing marks of a string, the lines' times
// running out, and its script function.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/renderobjbin.h"
#include "render/rendermgr.h"
#include "script/vm.h"
#include "tests/ui/overlayfixture.h"
#include "ui/overlay.h"
#include "ui/overlay_savegame.h"
#include "ui/subtitlemgr.h"

namespace {

class SubtitleTest : public OverlayFixture {
 protected:
  void SetUp() override {
    OverlayFixture::SetUp();
    SubtitleMgr::Create();
    ASSERT_NE(SubtitleMgr::mpMgr, nullptr);
  }
  void TearDown() override {
    SubtitleMgr::Destroy();
    SubtitleMgr::DestroyTalmyrClass();
    OverlayFixture::TearDown();
  }

  struct Shown {
    std::string text;
    float time;
  };
  static std::vector<Shown> Lines() {
    std::vector<Shown> lines;
    const SubtitleMgr* m = SubtitleMgr::mpMgr;
    for (int i = 0; i < m->GetNumLines(); ++i) lines.push_back({m->GetLine(i).text, m->GetLine(i).time});
    return lines;
  }
  static int Current() { return SubtitleMgr::mpMgr->GetCurrentLine(); }
};

TEST_F(SubtitleTest, MarksSplitTheStringIntoTimedLines) {
  const std::string longLine(600, 'x');
  std::string seventeen;
  for (int i = 0; i < 17; ++i) seventeen += "l" + std::to_string(i) + "{1}";
  const struct {
    std::string text;
    std::vector<std::pair<std::string, float>> lines;
  } cases[] = {
      {"Hello{2}World{3}", {{"Hello", 2}, {"World", 3}}},
      {"No marks at all", {{"No marks at all", 15}}},
      {"Ends with a mark{4}", {{"Ends with a mark", 4}}},  // no empty line after it
      {"A{2}B[5", {{"A", 2}, {"B", 3}}},                    // B ends 5 s from the start
      {"A{2}B[5}C", {{"A", 2}, {"BC", 3}}},  // the mark runs to its brace
      {"A[7 lost}B", {{"AB", 7}}},           // ... and eats the text up to it
      {"Held{0}", {{"Held", 0}}},
      {"Not a number{x}", {{"Not a number", 15}}},
      {"Open{2", {{"Open", 2}}},  // a mark that never closes ends the string
      {longLine + "{1}", {{longLine.substr(0, 511), 1}}},
      {"A{" + std::string(125, '0') + "25" + std::string(73, '9') + "}", {{"A", 25}}},  // 127 characters read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    SubtitleMgr::StartText(c.text.c_str());
    const std::vector<Shown> lines = Lines();
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, c.lines[i].first);
      EXPECT_FLOAT_EQ(lines[i].time, c.lines[i].second);
    }
    EXPECT_EQ(Current(), 0);
  }
  // Sixteen lines at most: the seventeenth is dropped.
  SubtitleMgr::StartText(seventeen.c_str());
  ASSERT_EQ(SubtitleMgr::mpMgr->GetNumLines(), SubtitleMgr::kMaxLines);
  EXPECT_STREQ(SubtitleMgr::mpMgr->GetLine(15).text, "l15");
}

TEST_F(SubtitleTest, AnEmptyStringStartsNothing) {
  SubtitleMgr::StartText("Running{5}");
  SubtitleMgr::Update(1.0f);
  SubtitleMgr::StartText("");
  EXPECT_EQ(Current(), 0);
  EXPECT_FLOAT_EQ(SubtitleMgr::mpMgr->GetTimer(), 1.0f);  // the running line goes on
  SubtitleMgr::Stop();
  SubtitleMgr::StartText("");
  EXPECT_EQ(Current(), -1);
}

// Each line shows for its time: a timer equal to it does not yet move on, a
// greater one does; after the last line the subtitles stop. A line of no time
// stays.
TEST_F(SubtitleTest, LinesLeaveWhenTheirTimeIsPast) {
  SubtitleMgr::StartText("Hello{2}World{3}");
  SubtitleMgr::Update(2.0f);
  EXPECT_EQ(Current(), 0);
  SubtitleMgr::Update(0.001f);
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(SubtitleMgr::mpMgr->GetTimer(), 0.0f);
  SubtitleMgr::Update(3.0f);
  EXPECT_EQ(Current(), 1);
  SubtitleMgr::Update(0.5f);
  EXPECT_EQ(Current(), -1);
  SubtitleMgr::Update(10.0f);
  EXPECT_EQ(Current(), -1);

  SubtitleMgr::StartText("First{1}Stays{0}Never");
  SubtitleMgr::Update(1.5f);
  ASSERT_EQ(Current(), 1);
  for (int i = 0; i < 100; ++i) SubtitleMgr::Update(100.0f);
  EXPECT_EQ(Current(), 1);
  SubtitleMgr::Stop();
  EXPECT_EQ(Current(), -1);
}

// A voice speaking near the player while a mission fails must not take the
// screen from the message saying why: a message shows its whole time,
// neither replaced nor stopped by a voice's line; once it is over, voices'
// lines show again. Any other start replaces it.
TEST_F(SubtitleTest, AVoiceWaitsForAMessageToEnd) {
  auto shown = [] { return Current() < 0 ? std::string() : std::string(SubtitleMgr::mpMgr->GetLine(Current()).text); };
  SubtitleMgr::StartMessage("Too late{3}");
  SubtitleMgr::Update(1.0f);
  SubtitleMgr::StartSpokenText("Halt!{3}");
  SubtitleMgr::StopSpoken();
  EXPECT_EQ(shown(), "Too late");
  EXPECT_FLOAT_EQ(SubtitleMgr::mpMgr->GetTimer(), 1.0f);
  SubtitleMgr::Update(2.5f);
  ASSERT_EQ(Current(), -1);
  SubtitleMgr::StartSpokenText("Halt!{3}");
  EXPECT_EQ(shown(), "Halt!");
  SubtitleMgr::StopSpoken();
  EXPECT_EQ(Current(), -1);

  SubtitleMgr::StartMessage("Caught!{3}");
  SubtitleMgr::StartText("A mission's own line{2}");
  EXPECT_EQ(shown(), "A mission's own line");
  SubtitleMgr::StartSpokenText("Halt!{3}");
  EXPECT_EQ(shown(), "Halt!");
}

// A message started under a loading screen (a mission's greeting, started
// as its world comes in) waits for the screen to go: it is not on screen and
// its time does not run until the first frame without the screen. A voice's
// line goes with its voice, screen or not.
TEST_F(SubtitleTest, AMessageStartedUnderTheLoadingScreenWaitsForItToGo) {
  StartOverlay();
  RenderMgr_New();
  // The loading screen's pictures, as far as the subtitles ask: there.
  static char screen;
  Overlay::mpOverlay->mpFadeTexTop = reinterpret_cast<TexRomStr*>(&screen);
  const auto queued = [] {
    const int before = static_cast<int>(RenderMgr_Get()->poolUsed);
    SubtitleMgr::Render(1);
    return static_cast<int>(RenderMgr_Get()->poolUsed) - before;
  };
  SubtitleMgr::StartMessage("Welcome{3}");
  for (int frame = 0; frame < 120; ++frame) SubtitleMgr::Update(1.0f / 60);
  EXPECT_EQ(Current(), -1);
  EXPECT_EQ(SubtitleMgr::mpMgr->GetTimer(), 0.0f);
  EXPECT_EQ(queued(), 0);
  SubtitleMgr::StartSpokenText("Halt!{3}");  // replaces nothing: the message waits
  SubtitleMgr::Update(1.0f);
  EXPECT_EQ(Current(), -1);

  Overlay::mpOverlay->mpFadeTexTop = nullptr;  // the screen has gone
  SubtitleMgr::Update(1.0f);
  EXPECT_EQ(Current(), 0);
  EXPECT_STREQ(SubtitleMgr::mpMgr->GetLine(0).text, "Welcome");
  EXPECT_FLOAT_EQ(SubtitleMgr::mpMgr->GetTimer(), 1.0f);
  EXPECT_EQ(queued(), 1);
  SubtitleMgr::Update(2.5f);
  EXPECT_EQ(Current(), -1) << "its three seconds are over";

  Overlay::mpOverlay->mpFadeTexTop = reinterpret_cast<TexRomStr*>(&screen);
  SubtitleMgr::StartSpokenText("Halt!{3}");
  EXPECT_EQ(Current(), 0) << "a voice's line shows at once";
  Overlay::mpOverlay->mpFadeTexTop = nullptr;
  RenderMgr_Delete();
}

TEST_F(SubtitleTest, RenderQueuesOnlyWhenVisibleAndRunning) {
  RenderMgr_New();
  struct Case {
    bool running;
    int visible;
    int queued;
  };
  for (const Case& c : {Case{true, 1, 1}, Case{true, 0, 0}, Case{false, 1, 0}}) {
    SCOPED_TRACE(std::to_string(c.running) + " " + std::to_string(c.visible));
    SubtitleMgr::Stop();
    if (c.running) SubtitleMgr::StartText("Line{2}");
    const int before = static_cast<int>(RenderMgr_Get()->poolUsed);
    SubtitleMgr::Render(c.visible);
    EXPECT_EQ(static_cast<int>(RenderMgr_Get()->poolUsed) - before, c.queued);
  }
  RenderMgr_Delete();
}

// The overlay queues the running line while the subtitles are shown, but not
// while a menu is up: drawn after the menu's elements in the same bin, the
// line would print across the menu's rows. It waits, and shows after.
TEST_F(SubtitleTest, TheOverlayHoldsTheLineBackWhileAMenuIsUp) {
  RenderMgr_New();
  StartOverlay();
  OverlaySaveGameHooks hooks{};
  hooks.isSubtitlesDisplayed = [] { return 1; };
  Overlay_SetSaveGameHooks(hooks);
  SubtitleMgr::StartText("You found it.{2}");
  // The subtitle callbacks queued from the pool's entry `from` on.
  auto queued = [](u32 from) {
    const RenderMgr* mgr = RenderMgr_Get();
    int n = 0;
    for (u32 i = from; i < mgr->poolUsed; ++i) {
      const RenderObj& obj = mgr->pool[i];
      if (obj.kind == RENDEROBJ_CALLBACK && obj.callback.cb.one == SubtitleMgr::RenderCB) ++n;
    }
    return n;
  };
  struct Case {
    s32 state;
    int queued;
  };
  for (const Case& c : {Case{Overlay::STATE_NORMAL, 1}, Case{Overlay::STATE_MENU, 0}, Case{Overlay::STATE_NORMAL, 1}}) {
    SCOPED_TRACE(c.state);
    Overlay::mpOverlay->mnState = c.state;
    const u32 from = RenderMgr_Get()->poolUsed;
    Overlay::Render();
    EXPECT_EQ(queued(from), c.queued);
  }
  Overlay_SetSaveGameHooks(OverlaySaveGameHooks{});
  RenderMgr_Delete();
}

TEST_F(SubtitleTest, ScriptsStartAStringByItsId) {
  ASSERT_TRUE(Load(
      "function good() subtitlemgr:start('sub_none') end\n"
      "function notanid() subtitlemgr:start('sub_none', 1) subtitlemgr:start(5) end\n"));
  const int errors = VM::GetErrorCount();
  Run("good");
  EXPECT_EQ(VM::GetErrorCount(), errors);
  Run("notanid");
  EXPECT_EQ(VM::GetErrorCount(), errors + 1);
  EXPECT_NE(std::string(VM::GetLastError()).find("Syntax is subtitlemgr:start('text_id')"), std::string::npos);
  // Without the manager the global's function reports it.
  SubtitleMgr::Destroy();
  Run("good");
  EXPECT_NE(std::string(VM::GetLastError()).find("subtitlemgr doesn't exist"), std::string::npos);
}

}  // namespace
