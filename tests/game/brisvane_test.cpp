// Runs the real brisvane program headless and checks what it does and says.
#include "tests/game/program.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using brisvane_test::Count;
using brisvane_test::Program;
using brisvane_test::ScopedEnv;
using brisvane_test::ReadFile;

TEST(Brisvane, AFixedStepRunOfAGivenNumberOfFramesEndsWithStatus0) {
  Program run({"--headless", "--frames", "120", "--fixed-dt", "0.0166667"});
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(run.Out(), "brisvane: 120 frames\n");
  EXPECT_NE(run.Err().find("starting headless"), std::string::npos);
}

TEST(Brisvane, OptionsAreCheckedAndExplained) {
  constexpr int kWrongOptions = -2;
  struct Case {
    std::vector<std::string> args;
    int status;  // kWrongOptions: the status of wrong options, 100 and above
    const char* says;
  };
  const Case cases[] = {
      {{"--help"}, 0, "--fixed-dt S"},
      {{"--version"}, 0, "brisvane 0.1.0"},
      {{"--frames", "0"}, kWrongOptions, "--frames"},
      {{"--fixed-dt", "-1"}, kWrongOptions, "--fixed-dt"},
      {{"--frames", "many"}, kWrongOptions, "--frames"},
      {{"--frames", "0x10"}, kWrongOptions, "decimal digits"},
      {{"--fixed-dt", "nan"}, kWrongOptions, "finite number"},
      {{"--disc-of-another-game"}, kWrongOptions, "--disc-of-another-game"},
      {{"--drive-speed", "0"}, kWrongOptions, "--drive-speed"},
      {{"--draw-read-frames", "--frames", "1"}, kWrongOptions, "--headless"},
      {{"--log", "/nonexistent-dir/brisvane.log", "--frames", "1"}, 1, "cannot open the log file"},
      {{"--language", "klingon", "--frames", "1"}, kWrongOptions, "wants a language such as en"},
      {{"--window", "10x10", "--frames", "1"}, kWrongOptions, "wants a size such as 1280x960"},
      {{"--window", "wide", "--frames", "1"}, kWrongOptions, "wants a size such as 1280x960"},
      {{"--screenshot-at", "shot.png", "--frames", "1"}, kWrongOptions, "wants FRAME:FILE"},
      {{"--screenshot-at", "0:shot.png", "--frames", "1"}, kWrongOptions, "wants FRAME:FILE"},
      {{"--screenshot-after", "shot.png", "--frames", "1"}, kWrongOptions, "wants EVENT:N:FILE"},
      {{"--screenshot-after", "state=8:shot.png", "--frames", "1"}, kWrongOptions, "wants EVENT:N:FILE"},
      {{"--screenshot-after", "state=8:1:", "--frames", "1"}, kWrongOptions, "wants EVENT:N:FILE"},
      {{"--screenshot-after", "state=8:-1:shot.png", "--frames", "1"}, kWrongOptions, "wants a count of frames"},
      {{"--screenshot-after", "state=8:4294967296:shot.png", "--frames", "1"}, kWrongOptions, "wants a count"},
      {{"--screenshot-after", "state=eight:1:shot.png", "--frames", "1"}, kWrongOptions, "wants a state number"},
      {{"--screenshot-after", "state=:1:shot.png", "--frames", "1"}, kWrongOptions, "wants a state number"},
      {{"--screenshot-after", "state=17.:1:shot.png", "--frames", "1"}, kWrongOptions, "a step after its dot"},
      {{"--screenshot-after", "state=17.6.1:1:shot.png", "--frames", "1"}, kWrongOptions, "a step after its dot"},
      {{"--screenshot-after", "checkpoint=-1:0:shot.png", "--frames", "1"}, kWrongOptions, "a checkpoint number"},
      {{"--screenshot-after", "message=:0:shot.png", "--frames", "1"}, kWrongOptions, "wants EVENT:N:FILE"},
      {{"--screenshot-after", "subtitle=2:0:shot.png", "--frames", "1"}, kWrongOptions, "wants EVENT:N:FILE"},
      {{"--language", "de_DE.UTF-8", "--headless", "--frames", "1"}, 0, "1 frames"},
      // A file the run was asked to write that did not get written fails the run.
      {{"--log", "/dev/full", "--headless", "--frames", "1"}, 1, "could not be written in full"},
      {{"--screenshot", "/dev/full", "--headless", "--frames", "1"}, 1, "cannot write /dev/full"},
      // A trace that lost a write, at the end of the frames or at an exit to
      // the system menu (status 3 otherwise). The steady clock lands the
      // trace's first line (frame 31) in the same frame however busy the
      // machine is; on real time the disc's reads may bring it after frame 40,
      // and a trace with nothing written loses nothing.
      {{"--mission-trace", "/dev/full", "--headless", "--frames", "40", "--fixed-dt", "0.0166667"},
       1,
       "the mission trace /dev/full could not be written in full"},
      {{"--sound-trace", "/dev/full", "--headless", "--frames", "300", "--input",
        BRISVANE_TEST_DATA "/input/home_menu_system_menu.txt"},
       1,
       "the sound trace /dev/full could not be written in full"},
      // So does a picture whose frame the run did not reach, or whose event never came.
      {{"--screenshot-at", "5:/dev/null", "--headless", "--frames", "2"}, 1, "ended before frame 5: no picture"},
      {{"--screenshot-after", "state=99:0:/dev/null", "--headless", "--frames", "2"}, 1, "state=99 was never seen"},
      {{"--screenshot-after", "message=no_such_message:0:/dev/null", "--headless", "--frames", "2"},
       1,
       "message=no_such_message was never seen: no picture for /dev/null"},
      {{"--save-dir", "/dev/null/saves", "--headless", "--frames", "1"}, 1, "save folder /dev/null/saves cannot be used"},
  };
  // Each run is mostly the sanitized program's start: eight run side by side.
  constexpr std::size_t kAtOnce = 8;
  const std::size_t count = sizeof(cases) / sizeof(cases[0]);
  for (std::size_t first = 0; first < count; first += kAtOnce) {
    std::vector<std::unique_ptr<Program>> runs;
    for (std::size_t i = first; i < std::min(count, first + kAtOnce); ++i)
      runs.push_back(std::make_unique<Program>(cases[i].args));
    for (std::size_t i = first; i < std::min(count, first + kAtOnce); ++i) {
      const Case& c = cases[i];
      Program& run = *runs[i - first];
      const int status = run.Wait();
      const std::string said = run.Out() + run.Err();
      if (c.status == kWrongOptions) {
        EXPECT_GE(status, 100) << c.args[0];
      } else {
        EXPECT_EQ(status, c.status) << c.args[0];
      }
      EXPECT_NE(said.find(c.says), std::string::npos) << c.args[0] << ": " << said;
    }
  }
}

// A picture taken at a moment (--screenshot-after) is the picture of the
// frame the moment was first seen in, N frames on: the title's start, found
// in the mission trace of a run that draws every frame, pictured again at
// that frame by --screenshot-at. A run that draws only the frames it reads
// learns the frame of a picture of the moment itself as that frame runs,
// and still draws it in full.
TEST(Brisvane, APictureAtAMomentIsOfTheFrameItWasFirstSeenIn) {
  const brisvane_test::NoExitLeakScan noExitLeakScan;
  const std::string stem = testing::TempDir() + "brisvane_moment_" + std::to_string(getpid());
  const std::string trace = stem + ".txt";
  const std::vector<std::string> play = {"--headless", "--frames", "110", "--fixed-dt", "0.0166667", "--no-sound"};
  const auto args = [&](std::vector<std::string> more) {
    more.insert(more.begin(), play.begin(), play.end());
    return more;
  };
  Program everyFrame(args({"--mission-trace", trace, "--screenshot-after", "state=26:0:" + stem + "_a0.png",
                           "--screenshot-after", "state=26:5:" + stem + "_a5.png"}),
                     true, brisvane_test::Drawing::kEveryFrame);
  ASSERT_EQ(everyFrame.Wait(), 0) << everyFrame.Err();
  unsigned title = 0;
  std::istringstream lines(ReadFile(trace));
  for (std::string line; title == 0 && std::getline(lines, line);) {
    unsigned frame = 0, state = 0;
    if (std::sscanf(line.c_str(), "%u %u", &frame, &state) == 2 && state == 26) title = frame;
  }
  std::remove(trace.c_str());
  ASSERT_GT(title, 0u) << "the title never ran";
  Program readFrames(args({"--draw-read-frames", "--screenshot-at", std::to_string(title) + ":" + stem + "_b0.png",
                           "--screenshot-at", std::to_string(title + 5) + ":" + stem + "_b5.png"}));
  Program momentOnly(args({"--draw-read-frames", "--screenshot-after", "state=26:0:" + stem + "_c0.png"}));
  ASSERT_EQ(readFrames.Wait(), 0) << readFrames.Err();
  ASSERT_EQ(momentOnly.Wait(), 0) << momentOnly.Err();
  const auto picture = [&](const char* which) {
    const std::string file = stem + "_" + which + ".png";
    const std::string bytes = ReadFile(file);
    std::remove(file.c_str());
    return bytes;
  };
  const std::string a0 = picture("a0"), a5 = picture("a5"), b0 = picture("b0"), b5 = picture("b5"),
                    c0 = picture("c0");
  ASSERT_FALSE(a0.empty());
  EXPECT_NE(a0, a5) << "the title moves on";
  EXPECT_TRUE(a0 == b0) << "the moment's picture is of frame " << title;
  EXPECT_TRUE(a5 == b5) << "five frames on, of frame " << title + 5;
  EXPECT_TRUE(c0 == a0) << "the frame the moment came in is drawn in full";
}

// The iris freezes the picture of the frame it starts to close in and shows
// it behind the wipe as it closes: a run that draws only the frames it reads
// draws that frame too, long before the frame read. A copy of the sample disc
// whose title menu, opened by 1 at frame 201, closes the iris over the title
// world, its wipe the HUD's ring, clear in its middle.
TEST(Brisvane, TheFrameTheIrisFreezesIsDrawnInARunOfTheFramesRead) {
  const brisvane_test::NoExitLeakScan noExitLeakScan;
  namespace fs = std::filesystem;
  const std::string stem = testing::TempDir() + "brisvane_iris_" + std::to_string(getpid());
  const fs::path disc = stem + "_disc";
  fs::remove_all(disc);
  fs::copy(BRISVANE_SAMPLE_DISC, disc, fs::copy_options::recursive);
  const fs::path scripts = disc / "global/scripts/globals.ds";
  const std::string menu = "function titlemenu_lpo6hhd()\n  titlemenu_open(1)\n";
  std::string globals = ReadFile(scripts.string());
  const size_t at = globals.find(menu);
  ASSERT_NE(at, std::string::npos) << "the title menu's function";
  globals.insert(at + menu.size(), "  overlay:irisclose(20, 'hud_ring.png')\n");
  std::ofstream(scripts, std::ios::trunc) << globals;
  const std::string input = stem + "_input.txt";
  std::ofstream(input) << "- *200\n1\n";

  const auto run = [&](const char* which, brisvane_test::Drawing drawing) {
    return std::make_unique<Program>(
        std::vector<std::string>{"--disc", disc.string(), "--headless", "--frames", "230", "--fixed-dt", "0.0166667",
                                 "--no-sound", "--input", input, "--screenshot-at", "230:" + stem + which},
        true, drawing);
  };
  const auto everyFrame = run("_every.png", brisvane_test::Drawing::kEveryFrame);
  const auto readFrames = run("_read.png", brisvane_test::Drawing::kReadFrames);
  ASSERT_EQ(everyFrame->Wait(), 0) << everyFrame->Err();
  ASSERT_EQ(readFrames->Wait(), 0) << readFrames->Err();
  EXPECT_EQ(Count(everyFrame->Err(), "rror"), 0) << "the script runs as changed\n" << everyFrame->Err();
  fs::remove_all(disc);
  std::remove(input.c_str());
  const std::string every = ReadFile(stem + "_every.png"), read = ReadFile(stem + "_read.png");
  std::remove((stem + "_every.png").c_str());
  std::remove((stem + "_read.png").c_str());
  ASSERT_FALSE(every.empty());
  EXPECT_TRUE(every == read) << "the frozen picture is of the frame the iris started to close in";
}

TEST(Brisvane, CountsAreDecimal) {
  Program run({"--headless", "--frames", "0100", "--fixed-dt", "0.01"});
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(run.Out(), "brisvane: 100 frames\n");
}

TEST(Brisvane, TheLogGoesToTheGivenFile) {
  const std::string log = testing::TempDir() + "brisvane_test_" + std::to_string(getpid()) + ".log";
  Program run({"--headless", "--frames", "3", "--fixed-dt", "0.02", "--log", log});
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_NE(ReadFile(log).find("starting headless"), std::string::npos);
  EXPECT_EQ(run.Err(), "");
  // The developer's details are in the file.
  EXPECT_NE(ReadFile(log).find("Heap Init"), std::string::npos);
}

// A player at a terminal reads what concerns the game: the engine's
// bookkeeping (what registered, the heaps' set-up, the save machine's steps,
// the world's statistics at its end, a state the game waits in, a sound group
// the disc does not list) shows only with --verbose. A plain run of a new
// game that walks to the errand's bell yard (whose sound group the sample
// disc does not list) and ends with the remote pulled shows these lines and
// no other; a verbose run that saves at the errand's checkpoint and goes back
// to the title shows the details, the title world's warm pass among them.
TEST(Brisvane, TheDevelopersDetailsShowOnTheTerminalOnlyWhenAskedFor) {
  const std::string input = testing::TempDir() + "brisvane_terminal_" + std::to_string(getpid()) + ".txt";
  std::ofstream(input) << ReadFile(BRISVANE_TEST_DATA "/input/yard_errand.txt") << "- disconnect=0 *30\n";
  {
    Program plain({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1130", "--fixed-dt", "0.0166667",
                   "--no-sound", "--input", input},
                  true, brisvane_test::Drawing::kReadFrames, brisvane_test::Saves::kOwnFolder,
                  brisvane_test::Terminal::kAsThePlayerSeesIt);
    EXPECT_EQ(plain.Wait(), 0) << plain.Err();
    std::remove(input.c_str());
    const std::vector<std::string> shown = {
        "brisvane: starting headless",
        "Audio: warning: --no-sound: sound plays through the null device and is not heard",
        "PlayerInputMgr: player 1's remote is connected",
        "UTGame: the title world cities/sample/sample runs",
        "PlayerInputMgr: player 1's remote is not connected",
    };
    std::vector<std::string> lines;
    std::istringstream err(plain.Err());
    for (std::string line; std::getline(err, line);) {
      // (The first line names the program's version.)
      if (lines.empty()) line = std::regex_replace(line, std::regex("^brisvane [0-9.]+:"), "brisvane:");
      lines.push_back(line);
    }
    EXPECT_EQ(lines, shown) << plain.Err();
  }
  Program verbose({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "700", "--fixed-dt", "0.0166667",
                   "--no-sound", "--input", BRISVANE_TEST_DATA "/input/new_game.txt", "--verbose"},
                  true, brisvane_test::Drawing::kReadFrames, brisvane_test::Saves::kOwnFolder,
                  brisvane_test::Terminal::kAsThePlayerSeesIt);
  EXPECT_EQ(verbose.Wait(), 0) << verbose.Err();
  for (const char* detail : {"Heap Init", "registered", "SaveGame: checking the save data (A3DA554D",
                             "UTGame: the world ran "})
    EXPECT_NE(verbose.Err().find(detail), std::string::npos) << detail << ":\n" << verbose.Err();
  // The title world's meshes have their programs made while its loading
  // screen shows, before the world runs, not in its first frames.
  const std::size_t warmed = verbose.Err().find("ShaderWarm: ");
  ASSERT_NE(warmed, std::string::npos) << verbose.Err();
  EXPECT_LT(warmed, verbose.Err().find("UTGame: the title world cities/sample/sample runs")) << verbose.Err();
  int meshes = 0;
  EXPECT_EQ(std::sscanf(verbose.Err().c_str() + warmed, "ShaderWarm: %d meshes", &meshes), 1);
  EXPECT_GT(meshes, 0) << verbose.Err();
}

// Every option --help lists is in the options table of docs/running.md, and
// every option the table lists is one the program takes.
TEST(Brisvane, TheDocumentedOptionsAreTheProgramsOptions) {
  Program help({"--help"}, /*quickBoot=*/false);
  ASSERT_EQ(help.Wait(), 0);
  const std::regex option(R"((--[a-z][a-z-]+))");
  const std::regex tableRow(R"(^\| `(--[a-z][a-z-]+))");
  std::set<std::string> listed, documented;
  const std::string text = help.Out();
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
    listed.insert((*it)[1].str());
  std::istringstream doc(ReadFile(std::string(BRISVANE_SOURCE_DIR) + "/docs/running.md"));
  for (std::string line; std::getline(doc, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, tableRow)) continue;
    documented.insert(m[1].str());
    // A row may name two options ("`--help`, `--version`").
    for (auto it = std::sregex_iterator(line.begin(), line.begin() + static_cast<long>(line.find(" | ", 2)), option);
         it != std::sregex_iterator(); ++it)
      documented.insert((*it)[1].str());
  }
  for (const std::string& name : listed) EXPECT_EQ(documented.count(name), 1u) << name << " is not in docs/running.md";
  for (const std::string& name : documented) EXPECT_EQ(listed.count(name), 1u) << name << " is not an option";
}

TEST(Brisvane, FlashMemoryIsTheSaveFolderWithItsTwoDirectories) {
  const std::string dir = testing::TempDir() + "brisvane_test_" + std::to_string(getpid()) + "_flash";
  std::filesystem::create_directories(dir + "/tmp");
  std::ofstream(dir + "/tmp/game1.dat") << "left from a run that ended";
  Program run({"--headless", "--frames", "3", "--fixed-dt", "0.02", "--save-dir", dir});
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/save"));
  EXPECT_TRUE(std::filesystem::is_empty(dir + "/tmp"));
  std::filesystem::remove_all(dir);
}

// A headless run without --save-dir keeps its saves in a folder of its own
// in the temporary directory, and leaves none behind however it ends: at its
// last frame, by an abort (what a panic and a failed allocation end in), by a
// second SIGINT (which ends it at once) or by a kill it cannot catch, also
// after a reset, which runs the program again with the same folder.
TEST(Brisvane, AHeadlessRunLeavesNoSaveFolderBehindHoweverItEnds) {
  struct Case {
    const char* how;
    std::vector<std::string> args;
    bool resetFirst;
    std::vector<int> signals;  // sent once the run has started
  };
  const Case cases[] = {
      {"its last frame", {"--frames", "3"}, false, {}},
      {"an abort", {}, false, {SIGABRT}},
      {"two SIGINTs", {}, false, {SIGINT, SIGINT}},
      {"SIGKILL", {}, false, {SIGKILL}},
      {"SIGKILL after a reset", {}, true, {SIGKILL}},
  };
  const std::string tmp = testing::TempDir() + "brisvane_saves_" + std::to_string(getpid());
  std::filesystem::create_directories(tmp);
  const auto saveFolders = [&] {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tmp))
      n += entry.path().filename().string().rfind("brisvane-saves-", 0) == 0 ? 1 : 0;
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const ScopedEnv tmpdir("TMPDIR", tmp);
    std::vector<std::string> args = {"--headless", "--fixed-dt", "0.02"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Program run(args, true, brisvane_test::Drawing::kReadFrames, brisvane_test::Saves::kProgramDefault);
    if (!c.signals.empty()) {
      ASSERT_TRUE(run.WaitFor(SIGINT, "starting headless")) << run.Err();
      EXPECT_EQ(saveFolders(), 1) << "the run keeps its saves in a folder of its own";
      if (c.resetFirst) {
        run.Send(SIGHUP);
        ASSERT_TRUE(run.WaitFor(SIGHUP, "starting headless", 2)) << run.Err();
        EXPECT_EQ(saveFolders(), 1) << "the run after the reset keeps the same folder";
      }
      for (const int signal : c.signals) run.Send(signal);
    }
    run.Wait();
    // A fatal end's folder goes a moment after the program; the limit only
    // guards against waiting for ever (as long as the program's other waits).
    const auto end = std::chrono::steady_clock::now() + 600s;
    while (saveFolders() > 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(saveFolders(), 0) << run.Err();
  }
  std::filesystem::remove_all(tmp);
}

TEST(Brisvane, WithoutSoundItStartsWithAWarning) {
  Program quiet({"--headless", "--no-sound", "--frames", "5", "--fixed-dt", "0.02"});
  EXPECT_EQ(quiet.Wait(), 0);
  EXPECT_NE(quiet.Err().find("Audio: warning: --no-sound"), std::string::npos) << quiet.Err();
  // A machine with no sound device: no output driver of OpenAL Soft opens.
  Program noDevice = [] {
    const ScopedEnv noDriver("ALSOFT_DRIVERS", "nosuchdriver");
    return Program({"--frames", "5", "--fixed-dt", "0.02"});
  }();
  EXPECT_EQ(noDevice.Wait(), 0) << noDevice.Err();
  EXPECT_NE(noDevice.Err().find("Audio: warning: no sound device"), std::string::npos) << noDevice.Err();
  // The sound libraries' own complaints (ALSA finding no card) are not the
  // player's to read: the warning above says it.
  Program noCard = [] {
    const ScopedEnv alsaOnly("ALSOFT_DRIVERS", "alsa");
    const ScopedEnv noCardConfig("ALSA_CONFIG_PATH", "/nonexistent/alsa.conf");
    return Program({"--frames", "5", "--fixed-dt", "0.02"});
  }();
  EXPECT_EQ(noCard.Wait(), 0) << noCard.Err();
  EXPECT_EQ(noCard.Err().find("ALSA lib"), std::string::npos) << noCard.Err();
  EXPECT_EQ(noCard.Err().find("AL lib:"), std::string::npos) << noCard.Err();
}

TEST(Brisvane, PowerOffEndsTheProgramCleanly) {
  Program run({"--headless"});
  ASSERT_TRUE(run.WaitFor(SIGTERM, "starting headless"));
  run.Send(SIGTERM);
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_NE(run.Err().find("OS: powering off"), std::string::npos) << run.Err();
}

TEST(Brisvane, ResetRunsTheProgramAgain) {
  Program run({"--headless", "--fixed-dt", "0.0166667"});
  ASSERT_TRUE(run.WaitFor(SIGHUP, "starting headless"));
  run.Send(SIGHUP);
  ASSERT_TRUE(run.WaitFor(SIGHUP, "starting headless", 2)) << run.Err();
  EXPECT_NE(run.Err().find("OS: restarting"), std::string::npos);
  run.Send(SIGINT);
  EXPECT_EQ(run.Wait(), 0) << run.Err();
}

// A reset pressed while the program is still starting: here it waits to open
// its log, a pipe no one reads yet, so the press comes before the run loop.
TEST(Brisvane, AResetDuringStartUpRunsTheProgramAgain) {
  const std::string log = testing::TempDir() + "brisvane_fifo_" + std::to_string(getpid()) + ".log";
  ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
  Program run({"--headless", "--fixed-dt", "0.0166667", "--log", log});
  ASSERT_TRUE(run.WaitFor(SIGHUP, "")) << "the reset button is not there while the log opens";
  run.Send(SIGHUP);
  const int reader = open(log.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string text;
  // As long as the program's other waits: a sanitized program started twice
  // on a loaded machine may take a minute; only a hang should end the wait.
  const auto end = std::chrono::steady_clock::now() + 600s;
  while (Count(text, "starting headless") < 2 && std::chrono::steady_clock::now() < end) {
    char buffer[4096];
    const ssize_t n = read(reader, buffer, sizeof buffer);
    if (n > 0)
      text.append(buffer, static_cast<size_t>(n));
    else
      std::this_thread::sleep_for(10ms);
  }
  EXPECT_NE(text.find("OS: restarting"), std::string::npos) << text;
  EXPECT_EQ(Count(text, "starting headless"), 2) << text;
  ASSERT_TRUE(run.WaitFor(SIGINT, ""));
  run.Send(SIGINT);
  EXPECT_EQ(run.Wait(), 0) << text;
  close(reader);
  std::remove(log.c_str());
}

TEST(Brisvane, HomeMenuResetRunsTheProgramAgain) {
  Program run({"--headless", "--fixed-dt", "0.0166667", "--input",
               std::string(BRISVANE_TEST_DATA) + "/input/home_menu_reset.txt"});
  ASSERT_TRUE(run.WaitFor(SIGINT, "Home Button Menu: reset")) << run.Err();
  ASSERT_TRUE(run.WaitFor(SIGINT, "starting headless", 2)) << run.Err();
  EXPECT_NE(run.Err().find("OS: restarting"), std::string::npos) << run.Err();
  run.Send(SIGINT);
  EXPECT_EQ(run.Wait(), 0) << run.Err();
}

// A recording that chooses Reset runs again from its start after each reset,
// choosing it again: a run of a given number of frames still ends, the
// frames before each reset counted, with status 0.
TEST(Brisvane, ARunOfGivenFramesEndsThoughItsRecordingResets) {
  Program run({"--headless", "--fixed-dt", "0.0166667", "--frames", "200", "--input",
               std::string(BRISVANE_TEST_DATA) + "/input/home_menu_reset.txt"});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_GE(Count(run.Err(), "Home Button Menu: reset"), 2) << run.Err();
  EXPECT_EQ(Count(run.Err(), "starting headless"), Count(run.Err(), "Home Button Menu: reset") + 1) << run.Err();
  // The last run had the frames the others left it.
  int frames = 0;
  ASSERT_EQ(std::sscanf(run.Out().c_str(), "brisvane: %d frames", &frames), 1) << run.Out();
  EXPECT_LT(frames, 200);
}

// The traces go on after a reset as the log does: the program run again
// adds its lines after the first run's (each run's boot starts the title's
// mission once, state 24 step 1).
TEST(Brisvane, TheRunAfterAResetAddsToItsTraces) {
  const std::string trace = testing::TempDir() + "brisvane_reset_trace_" + std::to_string(getpid()) + ".txt";
  Program run({"--headless", "--fixed-dt", "0.0166667", "--mission-trace", trace});
  ASSERT_TRUE(run.WaitFor(SIGHUP, " 24 1 00000000", 1, trace)) << run.Err();
  run.Send(SIGHUP);
  ASSERT_TRUE(run.WaitFor(SIGHUP, "starting headless", 2)) << run.Err();
  ASSERT_TRUE(run.WaitFor(SIGINT, " 24 1 00000000", 2, trace)) << ReadFile(trace);
  run.Send(SIGINT);
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  std::remove(trace.c_str());
}

TEST(Brisvane, TheRunAfterAResetAddsToTheLog) {
  const std::string log = testing::TempDir() + "brisvane_reset_" + std::to_string(getpid()) + ".log";
  Program run({"--headless", "--fixed-dt", "0.0166667", "--log", log});
  ASSERT_TRUE(run.WaitFor(SIGHUP, "starting headless", 1, log));
  run.Send(SIGHUP);
  ASSERT_TRUE(run.WaitFor(SIGHUP, "starting headless", 2, log)) << ReadFile(log);
  run.Send(SIGINT);
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  const std::string text = ReadFile(log);
  EXPECT_EQ(Count(text, "starting headless"), 2) << text;
  EXPECT_LT(text.find("starting headless"), text.find("OS: restarting")) << text;
  EXPECT_NE(text.find("OS: restarting"), std::string::npos) << text;
  std::remove(log.c_str());
}

// Every component factory that a library defines is in the program, so each
// component type can be created from data. The factories are found in the
// sources: a class derived from ComponentFactory or a ComponentFactoryOf, or a
// name given to a ComponentFactoryOf, in any library folder.
TEST(Brisvane, ListsAComponentTypeForEveryFactoryOfTheLibraries) {
  Program run({"--list-component-types"});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  // Each line: the class, the type id it registers and its schema's rows.
  std::set<std::string> listed;
  std::istringstream out(run.Out());
  const std::regex lineForm(R"((\w+) 0x[0-9A-F]{8} [0-9]+)");
  for (std::string line; std::getline(out, line);) {
    std::smatch match;
    EXPECT_TRUE(std::regex_match(line, match, lineForm)) << line;
    listed.insert(match.size() > 1 ? match[1].str() : line);
  }

  const std::regex factory(
      R"((?:class\s+(\w+)\s*(?:final\s*)?:\s*public\s+ComponentFactory(?:Of\s*<[^;{]*>)?\s*\{)"
      R"(|using\s+(\w+)\s*=\s*ComponentFactoryOf\s*<))");
  std::set<std::string> defined;
  for (const char* folder : {"core", "script", "entity", "sound", "physics", "render", "character", "player", "ai",
                             "components", "stream", "ui", "game"}) {
    const std::filesystem::path dir = std::filesystem::path(BRISVANE_SOURCE_DIR) / folder;
    if (!std::filesystem::exists(dir)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      if (entry.path().extension() != ".h" && entry.path().extension() != ".cpp") continue;
      const std::string text = ReadFile(entry.path().string());
      for (std::sregex_iterator it(text.begin(), text.end(), factory), end; it != end; ++it)
        defined.insert((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
  defined.erase("ComponentFactoryOf");  // the template the one-line factories are made of
    }
  }
  EXPECT_GT(defined.size(), 20u) << "the search finds the factories";
  for (const std::string& name : defined) EXPECT_TRUE(listed.count(name)) << name << " is not in the program";
  EXPECT_EQ(listed.size(), defined.size()) << run.Out();
}

// The registry creates the factories in the program's table order, the order
// of the update pass among equal priorities: the same on every build, whatever
// order the linker gave the static constructors.
TEST(Brisvane, ListsTheComponentTypesInTheRegistrysOrder) {
  Program run({"--list-component-types"});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(run.Out(),
            "HealthComponentFactory 0xCEDA2313 15\n"
            "SoundComponentFactory 0xF88EC384 7\n"
            "ZoneComponentFactory 0xA0EBC007 3\n"
            "AmbientMusicZoneComponentFactory 0x885C07FF 3\n"
            "AmbientSoundZoneComponentFactory 0xCDD06A6D 2\n"
            "DamageZoneComponentFactory 0xD33D7364 3\n"
            "EnvironmentZoneComponentFactory 0x71A6D809 4\n"
            "FogZoneComponentFactory 0x2615AF68 5\n"
            "MapZoneComponentFactory 0xCCD8D170 2\n"
            "MirrorZoneComponentFactory 0x59CE969D 4\n"
            "RailCamZoneComponentFactory 0x1D9391FB 4\n"
            "ReverbZoneComponentFactory 0x90C49591 3\n"
            "SoundBankZoneComponentFactory 0xF1E46891 1\n"
            "WindZoneComponentFactory 0x027AEE6A 2\n"
            "AmbientTextureZoneComponentFactory 0x6DC0962B 3\n"
            "PersonEventBoxComponentFactory 0x49C93775 9\n"
            "CameraShakeComponentFactory 0xA3C83815 5\n"
            "HeatComponentFactory 0xBA44E6F8 1\n"
            "RumbleComponentFactory 0xB095E33A 3\n"
            "PointOfInterestComponentFactory 0x0BB1CE98 6\n"
            "VisionComponentFactory 0x8E789EA9 7\n"
            "MissionCheckComponentFactory 0x48E97007 3\n"
            "ObjectLockComponentFactory 0x0DAF3E71 8\n"
            "PushBoxStepComponentFactory 0x013183B0 13\n"
            "LedgeComponentFactory 0xCEA2612B 5\n"
            "MeshSkinComponentFactory 0xF08BFDA0 10\n"
            "PathComponentFactory 0x0B548B0F 4\n"
            "SplinePathComponentFactory 0xDE01EBFE 7\n"
            "InteractComponentFactory 0x21F5A0EA 25\n"
            "AnimatorComponentFactory 0x60BF9208 11\n"
            "AnimationControlComponentFactory 0x5979E1F9 11\n"
            "CarryObjectComponentFactory 0xCC2BCC92 10\n"
            "AiWorldDbEntryComponentFactory 0x117DE835 4\n"
            "FlockComponentFactory 0x769B31E2 21\n"
            "BreakableComponentFactory 0xB274ECD4 10\n"
            "RopeComponentFactory 0xB11ED737 10\n"
            "SeekerFumeEmitterComponentFactory 0xA1ECC595 28\n"
            "AiCreateComponentFactory 0x59593722 27\n"
            "AiMapCtrlComponentFactory 0xA5EF2BDD 4\n"
            "HotspotComponentFactory 0x48B38313 15\n"
            "AiAvoidComponentFactory 0xC83B9EB2 4\n"
            "VOSoundComponentFactory 0xD5DAB379 6\n"
            "RailCameraComponentFactory 0x53427A93 7\n"
            "AttackListenerComponentFactory 0x186AB9B8 5\n"
            "FPIListenerComponentFactory 0x25D1B4BB 5\n"
            "LockonComponentFactory 0xF0E8C905 8\n"
            "AttackPhantomComponentFactory 0x961699B1 9\n"
            "CameraComponentFactory 0x3B1CEE05 3\n"
            "CameraAnimatorComponentFactory 0xD9250A51 10\n"
            "CutsceneComponentFactory 0x0AFED0AD 35\n"
            "ActorComponentFactory 0x447556F9 10\n"
            "MeshComponentFactory 0xE16F3A56 15\n"
            "LightComponentFactory 0x6B1A5CF7 3\n"
            "ParamParticlesComponentFactory 0xBFDF3DDE 30\n"
            "HaloComponentFactory 0x8286F985 5\n"
            "BillboardComponentFactory 0xF66C33F6 1\n"
            "ShadowComponentFactory 0x7576822D 5\n"
            "LightningComponentFactory 0x8149A690 46\n"
            "ShockwaveComponentFactory 0xCA152581 13\n"
            "MeshShockwaveComponentFactory 0x7FB6A6E3 10\n"
            "DecalComponentFactory 0xD41B234D 9\n"
            "ProjectedDecalComponentFactory 0x2B2929E9 14\n"
            "LensFlareComponentFactory 0x9C2C65F4 12\n"
            "HintIconComponentFactory 0x027EB3B3 14\n"
            "MeshAnimComponentFactory 0x9559F1E5 7\n"
            "MeshBlinkingComponentFactory 0x42C6A842 9\n"
            "MeshRotateComponentFactory 0xCDAA4403 5\n"
            "MeshShearingComponentFactory 0xDE1BF25B 9\n"
            "UVScrollComponentFactory 0x52FF3AAC 6\n"
            "TrailComponentFactory 0xB268858F 12\n"
            "WaterComponentFactory 0xFB3314DA 18\n"
            "TreeComponentFactory 0xB73E5EDC 3\n"
            "AttractComponentFactory 0xBDD7D5B6 7\n"
            "BounceComponentFactory 0x823CF459 6\n"
            "CollisionListenerComponentFactory 0x4A002006 5\n"
            "ExplosionComponentFactory 0x7197611C 6\n"
            "ImpulseComponentFactory 0xEA1CF70B 4\n"
            "MaterialPropertiesComponentFactory 0xF2C18A3A 1\n"
            "PhysicalChainComponentFactory 0x88BC851D 5\n"
            "PhysicalComponentFactory 0xD7293008 5\n"
            "PhysicalDynamicComponentFactory 0x0B6C8F2B 14\n"
            "PhysicalHingeComponentFactory 0x45DD6052 4\n"
            "RayCastComponentFactory 0xE20D26D7 5\n"
            "SurfacePropertiesComponentFactory 0x48587B0F 16\n"
            "SurfaceRefComponentFactory 0xB83F0EA7 1\n"
            "TriggerComponentFactory 0x1A6B0F5D 8\n"
            "MessageInterpreterComponentFactory 0x1CA9FA50 5\n"
            "MessagerComponentFactory 0xAC052E00 5\n"
            "Messager2ComponentFactory 0x1A79BB23 7\n"
            "RandomCreationComponentFactory 0x97BD344B 2\n"
            "StateCtrlComponentFactory 0x1D2C1467 2\n"
            "TalmyrCallerComponentFactory 0xDF522AAC 7\n"
            "TimedStateControlComponentFactory 0x24942F33 6\n"
            "TimerComponentFactory 0x6AD0DE1A 4\n"
            "MapComponentFactory 0x93ADAABB 6\n");
}

}  // namespace
