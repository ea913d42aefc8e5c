// The sample game in each language the console setting chooses besides
// English, as the player sees it: the title menu, the name keyboard, the
// errand's first subtitle, the pause menu and the question whether to save
// over the slot's game, each with its words in the language and its accented
// letters as themselves.
// One play a language (tests/data/input/save_and_load.txt); the parts of the
// screen that hold the words are compared with their goldens.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/gx/pngfile.h"
#include "tests/game/citygolden.h"
#include "tests/game/program.h"
#include "tests/render/golden.h"

namespace {

using brisvane_test::NoExitLeakScan;
using brisvane_test::Program;

struct LanguageShot {
  int frame;
  const char* what;  // the golden is <what>_<language>
  u32 x, y, w, h;    // the part compared, y from the top of the picture
};

// The save-and-load play: New game at frame 201, the errand's welcome from
// its start, the pause menu opened at 642 (risen half a second later), the
// save question from 682 (A at 681) until 742, and the title menu opened
// again at 1271. The save question's panel: x 128 to 512, y 172 to 308.
const LanguageShot kLanguageShots[] = {
    {480, "subtitle", 100, 340, 440, 50},
    {678, "pause_menu", 0, 0, 640, 480},
    {740, "save_question", 128, 172, 384, 136},
    {1300, "title_menu", 190, 130, 260, 260},
};

class SampleDiscLanguages : public testing::TestWithParam<const char*> {};

TEST_P(SampleDiscLanguages, TheWordsAreThoseOfTheLanguageWithTheirLetters) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  const std::string language = GetParam();
  const std::string stem = testing::TempDir() + "sampledisc_" + language + "_" + std::to_string(getpid()) + "_";
  std::vector<std::string> args = {"--disc",     BRISVANE_SAMPLE_DISC, "--headless", "--frames",   "1300",
                                   "--fixed-dt", "0.0166667",          "--no-sound", "--language", language,
                                   "--input",    BRISVANE_TEST_DATA "/input/save_and_load.txt"};
  for (const LanguageShot& shot : kLanguageShots) {
    args.push_back("--screenshot-at");
    args.push_back(std::to_string(shot.frame) + ":" + stem + shot.what + ".png");
  }
  Program run(args);
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::string log = run.Err();
  EXPECT_EQ(log.find("beyond Latin-1"), std::string::npos) << log;
  EXPECT_EQ(log.find("no glyph"), std::string::npos) << log;
  EXPECT_EQ(log.find("is missing from the string table"), std::string::npos) << log;
  for (const LanguageShot& shot : kLanguageShots) {
    const std::string golden = std::string(shot.what) + "_" + language;
    SCOPED_TRACE(golden);
    const std::vector<u8> rgba = TakePlayPicture(stem + shot.what + ".png");
    ASSERT_EQ(rgba.size(), 640u * 480u * 4u);
    EXPECT_TRUE(NearGolden(golden.c_str(), Crop(rgba, 640, shot.x, shot.y, shot.w, shot.h), shot.w, shot.h));
  }
}

// New game's name keyboard (tests/data/input/name_keyboard.txt, New game at
// frame 203): its heading inside the panel's top border and the special keys'
// words in the language, each inside its key, with the cursor grown on OK.
// The panel's inside: x 56 to 608, y 28 to 328.
TEST_P(SampleDiscLanguages, TheNameKeyboardsKeysSpeakTheLanguage) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  const std::string language = GetParam();
  const std::string shot =
      testing::TempDir() + "sampledisc_keyboard_" + language + "_" + std::to_string(getpid()) + ".png";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "260", "--fixed-dt", "0.0166667", "--no-sound",
               "--language", language, "--input", BRISVANE_TEST_DATA "/input/name_keyboard.txt", "--screenshot-at",
               "250:" + shot});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(run.Err().find("no glyph"), std::string::npos) << run.Err();
  const std::vector<u8> rgba = TakePlayPicture(shot);
  ASSERT_EQ(rgba.size(), 640u * 480u * 4u);
  constexpr u32 kX = 56, kY = 28, kW = 552, kH = 300;
  EXPECT_TRUE(MatchesGolden("name_keyboard_" + language, Crop(rgba, 640, kX, kY, kW, kH), kW, kH));
}

INSTANTIATE_TEST_SUITE_P(Each, SampleDiscLanguages, testing::Values("de", "fr", "es", "it"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
