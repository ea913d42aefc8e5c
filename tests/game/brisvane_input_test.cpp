// The brisvane program playing a recorded input file headless: once the game
// root has loaded its start-up files the remote is read every frame, which
// the log shows as player 1's remote comes and goes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/gx/pngfile.h"
#include "tests/game/program.h"
#include "tests/render/golden.h"
#include "core/crc32.h"
#include "core/dataset.h"
#include "tools/discwriter/discfolder.h"
#include "tools/discwriter/fontwriter.h"
#include "tools/discwriter/vararraywriter.h"

#ifndef BRISVANE_TEST_DATA
#error "BRISVANE_TEST_DATA names the folder of the test data"
#endif

extern char** environ;

namespace {

using brisvane_test::ReadFile;

// The lines of the text that hold `what`, in order.
std::vector<std::string> LinesWith(const std::string& text, const std::string& what) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(what) != std::string::npos) lines.push_back(line);
  return lines;
}

// The developer list's build line carries the date and time of the build:
// its rows are blanked before a picture of the list is compared.
void BlankBuildLine(std::vector<u8>* rgba, u32 width, u32 height) {
  const size_t first = size_t{20} * height / 480, last = size_t{44} * height / 480;
  std::fill(rgba->begin() + first * width * 4, rgba->begin() + last * width * 4, u8{0});
}

class ProgramWithInput : public testing::Test {
 protected:
  void SetUp() override {
    mDir = testing::TempDir() + "brisvane_input_" + std::to_string(getpid());
    std::filesystem::remove_all(mDir);
    std::filesystem::create_directories(mDir + "/disc");
    // A disc with a settings file that sets nothing: a folder with no files
    // at all is no disc.
    ASSERT_TRUE(discwriter::WriteDiscFile(mDir + "/disc", "system.cnf", "\n"));
  }
  void TearDown() override { std::filesystem::remove_all(mDir); }

  // Runs the program to its end with the options after the disc, the log
  // going to a file; the exit status (-1 when it did not exit).
  int Run(std::vector<std::string> args, brisvane_test::Drawing drawing = brisvane_test::Drawing::kReadFrames) {
    args.insert(args.begin(), {BRISVANE_PROGRAM, "--headless", "--fixed-dt", "0.0166667", "--quick-boot", "--disc",
                               mDir + "/disc", "--save-dir", mDir + "/save", "--log", Log()});
    if (drawing == brisvane_test::Drawing::kReadFrames) brisvane_test::DrawOnlyReadFrames(&args);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  std::string Log() const { return mDir + "/brisvane.log"; }
  static std::string Recording(const char* name) { return std::string(BRISVANE_TEST_DATA) + "/input/" + name; }

  std::string mDir;
};

TEST_F(ProgramWithInput, TheRemoteIsReadEveryFrameOnceTheGameHasLoaded) {
  // The recording loses the remote at its 51st line and again at its 62nd;
  // the run is long enough for the load and the whole file.
  ASSERT_EQ(Run({"--frames", "200", "--input", Recording("lost_remote.txt")}), 0);
  const std::vector<std::string> reports = LinesWith(ReadFile(Log()), "player 1's remote");
  EXPECT_EQ(reports, (std::vector<std::string>{"PlayerInputMgr: player 1's remote is connected",
                                               "PlayerInputMgr: player 1's remote is not connected",
                                               "PlayerInputMgr: player 1's remote is connected",
                                               "PlayerInputMgr: player 1's remote is not connected"}))
      << ReadFile(Log());
}

TEST_F(ProgramWithInput, NothingIsReadWhileTheStartUpFilesLoad) {
  ASSERT_EQ(Run({"--frames", "2", "--input", Recording("lost_remote.txt")}), 0);
  EXPECT_TRUE(LinesWith(ReadFile(Log()), "player 1's remote").empty()) << ReadFile(Log());
}

TEST_F(ProgramWithInput, TheDescriptorFilesComeFromTheDisc) {
  ASSERT_TRUE(discwriter::WriteDiscFile(mDir + "/disc", "global/scripts/wii.ddf", "<descriptors>\n<nosuchtype/>\n"));
  ASSERT_EQ(Run({"--frames", "30"}), 0);
  EXPECT_FALSE(LinesWith(ReadFile(Log()), "global/scripts/wii.ddf").empty()) << ReadFile(Log());
}

}  // namespace

namespace {

// The Home Button Menu in the program: home opens it once the game is up,
// and each choice does what it says.
TEST_F(ProgramWithInput, HomeMenuChoosingTheSystemMenuEndsWithStatus3) {
  EXPECT_EQ(Run({"--frames", "300", "--input", Recording("home_menu_system_menu.txt")}), 3) << ReadFile(Log());
  const std::string log = ReadFile(Log());
  EXPECT_EQ(LinesWith(log, "Home Button Menu:"),
            (std::vector<std::string>{"Home Button Menu: open", "Home Button Menu: the system menu"}))
      << log;
}

TEST_F(ProgramWithInput, HomeMenuGoingBackLetsTheGameRunOn) {
  ASSERT_EQ(Run({"--frames", "200", "--input", Recording("home_menu_back.txt")}), 0);
  const std::string log = ReadFile(Log());
  EXPECT_EQ(LinesWith(log, "Home Button Menu: back to the game").size(), 1u) << log;
}

// The menu speaks the console's language, its accented letters drawn; where
// its font lacks the letters (Japanese) it is the English menu, said once in
// the log though the menu is made again as it opens. A case a language: each
// is a whole play of the program.
struct HomeMenuLanguage {
  const char* language;
  const char* golden;
  size_t fontReports;  // "the menu is shown in English" lines
};
class HomeMenuInTheConsoleLanguage : public ProgramWithInput, public testing::WithParamInterface<HomeMenuLanguage> {};

TEST_P(HomeMenuInTheConsoleLanguage, IsShownOverTheFrozenFrame) {
  // The software rasteriser gives the same pixels everywhere at this width.
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  const brisvane_test::NoExitLeakScan noExitLeakScan;
  const HomeMenuLanguage& c = GetParam();
  const std::string shot = mDir + "/shot.png";
  // The menu keeps the picture of the frame it opens in, dimmed behind it: a
  // run that draws only the frames it reads draws that one too.
  ASSERT_EQ(Run({"--frames", "120", "--language", c.language, "--input", Recording("home_menu_open.txt"),
                 "--screenshot", shot}),
            0);
  const std::string log = ReadFile(Log());
  EXPECT_EQ(LinesWith(log, "Home Button Menu: open").size(), 1u) << log;
  EXPECT_EQ(LinesWith(log, "the menu is shown in English").size(), c.fontReports) << log;
  std::vector<u8> rgba;
  u32 w = 0, h = 0;
  ASSERT_TRUE(gx::ReadPng(shot.c_str(), &rgba, &w, &h));
  EXPECT_TRUE(MatchesGolden(c.golden, rgba, w, h));
}

INSTANTIATE_TEST_SUITE_P(Languages, HomeMenuInTheConsoleLanguage,
                         testing::Values(HomeMenuLanguage{"en", "home_menu_program", 0},
                                         HomeMenuLanguage{"de", "home_menu_program_de", 0},
                                         HomeMenuLanguage{"fr", "home_menu_program_fr", 0},
                                         HomeMenuLanguage{"es", "home_menu_program_es", 0},
                                         HomeMenuLanguage{"it", "home_menu_program_it", 0},
                                         HomeMenuLanguage{"ja", "home_menu_program", 1}),
                         [](const testing::TestParamInfo<HomeMenuLanguage>& info) {
                           return std::string(info.param.language);
                         });

}  // namespace

namespace {

// The game's two fonts on the disc: their texture in the start-up dataset and
// their descriptors in the start-up descriptor file.
void WriteFonts(const std::string& disc) {
  discwriter::FontSource spec;
  spec.ttfPath = discwriter::DefaultFontPath();
  spec.pixelHeight = 14.0f;
  spec.glyphs = discwriter::Latin1FontGlyphs();
  discwriter::FontBitmap bitmap;
  std::string error;
  ASSERT_TRUE(discwriter::RasteriseFont(spec, &bitmap, &error)) << error;
  discwriter::DatasetWriter dataset;
  dataset.Add(DATASET_TEXTURE, Halvoran::Crc32("font_tex").Value(), discwriter::FontTexRomBytes(bitmap, &error));
  ASSERT_TRUE(discwriter::WriteDiscFile(disc, "global/global.wii", dataset.Bytes()));
  const std::string descriptors = "<descriptors>\n" + discwriter::FontDescriptorText("font_ingame", "font_tex", bitmap) +
                                  discwriter::FontDescriptorText("font_header", "font_tex", bitmap) +
                                  "</descriptors>\n";
  ASSERT_TRUE(discwriter::WriteDiscFile(disc, "global/scripts/universe.ddf", descriptors));
}

// With no game world on the disc the game root shows the developer list; A
// starts the highlighted root, B ends it, and the list is back.
TEST_F(ProgramWithInput, TheDeveloperListStartsTheRootPickedAndComesBackWhenItEnds) {
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  WriteFonts(mDir + "/disc");
  const std::string shot = mDir + "/list.png";
  ASSERT_EQ(Run({"--frames", "80", "--input", Recording("developer_list_pick.txt"), "--screenshot", shot}), 0);
  const std::string log = ReadFile(Log());
  EXPECT_EQ(LinesWith(log, "Scene Unittest"),
            (std::vector<std::string>{"brisvane: developer root \"Scene Unittest\" registered",
                                      "Game: the developer list starts \"Scene Unittest\"", "Scene Unittest: created",
                                      "Scene Unittest: destroyed"}))
      << log;
  std::vector<u8> rgba;
  u32 w = 0, h = 0;
  ASSERT_TRUE(gx::ReadPng(shot.c_str(), &rgba, &w, &h));
  BlankBuildLine(&rgba, w, h);
  EXPECT_TRUE(MatchesGolden("developer_list", rgba, w, h));
}

// A drive that cannot read the disc holds the start-up: the message in the
// console's language shows instead of the game.
TEST_F(ProgramWithInput, ADiscThatCannotBeReadShowsTheRetryMessageInTheConsolesLanguage) {
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  ASSERT_TRUE(discwriter::WriteDiscFile(mDir + "/disc", "system.cnf", "VMODE = PAL\n"));
  const std::string shot = mDir + "/disc_error.png";
  ASSERT_EQ(Run({"--frames", "30", "--language", "de", "--input", Recording("drive_retry.txt"), "--screenshot", shot}),
            0);
  const std::string log = ReadFile(Log());
  EXPECT_TRUE(LinesWith(log, "player 1's remote").empty()) << "the start-up files never came in\n" << log;
  std::vector<u8> rgba;
  u32 w = 0, h = 0;
  ASSERT_TRUE(gx::ReadPng(shot.c_str(), &rgba, &w, &h));
  EXPECT_TRUE(MatchesGolden("disc_error_retry_de", rgba, w, h));
}

// A disc folder that is missing or holds no files is a drive with no disc:
// the console's screen asks for the disc, and the game waits for it.
TEST_F(ProgramWithInput, WithoutADiscTheScreenAsksForIt) {
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  std::filesystem::remove(mDir + "/disc/system.cnf");
  for (const bool missing : {false, true}) {
    if (missing) std::filesystem::remove_all(mDir + "/disc");
    const std::string shot = mDir + "/no_disc.png";
    ASSERT_EQ(Run({"--frames", "30", "--language", "en", "--screenshot", shot}), 0);
    const std::string log = ReadFile(Log());
    EXPECT_FALSE(LinesWith(log, "no disc in the drive").empty()) << log;
    EXPECT_TRUE(LinesWith(log, "cannot be opened on the disc").empty()) << "nothing is read without a disc\n" << log;
    std::vector<u8> rgba;
    u32 w = 0, h = 0;
    ASSERT_TRUE(gx::ReadPng(shot.c_str(), &rgba, &w, &h));
    EXPECT_TRUE(MatchesGolden("disc_insert_en", rgba, w, h)) << (missing ? "missing folder" : "empty folder");
  }
}

}  // namespace
