// The sample disc's save dialogs (data/scripts/sgiistat.ds) run on the real
// overlay: the question a save over a saved game asks, by who saves. The
// player's own Save game asks "Save over the saved game?"; an automatic save
// that finds a game it did not know of asks the same, No lit first; a new
// game's first save that finds one asks New game's own question ("Start a
// new game over the saved game?"), No lit first. Only the question is the
// test's: sg_show notes the text and buttons it is given.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/ui/overlayfixture.h"

namespace {

std::string ReadScript(const char* name) {
  std::ifstream in(std::string(BRISVANE_SAMPLE_DATA) + "/scripts/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SaveDialogTest : public OverlayFixture {
 protected:
  void SetUp() override {
    OverlayFixture::SetUp();
    StartOverlay();
    for (const char* script : {"globals.ds", "sgiistat.ds"}) {
      const std::string text = ReadScript(script);
      ASSERT_EQ(DScriptMgr::LoadScript(text.c_str(), static_cast<int>(text.size()), script), 1)
          << DScriptMgr::GetLastLoadError().message;
    }
    // The save's question over a slot that holds a game, asked of a save
    // made by the player's menu (sg_flow), by a new game (sg_newgame) or by
    // neither (an automatic save).
    ASSERT_TRUE(Load("function sg_show(text, buttons)\n"
                     "  asked_overwrite = text == 'sg_overwrite'\n"
                     "  asked_newover = text == 'sg_newover'\n"
                     "  asked_careful = buttons ~= nil and buttons.careful == true\n"
                     "end\n"
                     "function savedialog_ask(flow, newgame)\n"
                     "  sg_flow = flow\n"
                     "  sg_newgame = newgame\n"
                     "  savestatus_8iet2w(0x5CCB86E9, 0xB9DC3D0C, 0xDB89562E, 0xB9DC3D0C)\n"
                     "end\n"
                     "function savedialog_automatic() savedialog_ask(nil, nil) end\n"
                     "function savedialog_players() savedialog_ask(true, nil) end\n"
                     "function savedialog_newgame() savedialog_ask(true, true) end\n"));
  }
};

TEST_F(SaveDialogTest, ASaveOverASavedGameAsksTheQuestionOfWhoSaves) {
  const struct {
    const char* who;
    bool newGameQuestion, careful;
  } cases[] = {
      {"savedialog_players", false, false},
      {"savedialog_automatic", false, true},
      {"savedialog_newgame", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    Run(c.who);
    EXPECT_EQ(True("asked_newover"), c.newGameQuestion);
    EXPECT_EQ(True("asked_overwrite"), !c.newGameQuestion);
    EXPECT_EQ(True("asked_careful"), c.careful);
  }
}

}  // namespace
