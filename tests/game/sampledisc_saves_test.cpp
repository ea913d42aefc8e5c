// The sample disc's save data against a save folder that was tampered with:
// one the host will not let be written, and one that lost its banner; Load
// game on the title of a folder that holds no game; the options a game is
// saved with, shown by the options panel after Quit to title and after the
// game is loaded again; the save dialogs answered with the mouse, over a
// damaged save, and with the remote pulled.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/gx/pngfile.h"
#include "tests/game/citygolden.h"
#include "tests/game/fullsavedisk.h"
#include "tests/game/missiontracelines.h"
#include "tests/game/playertracelines.h"
#include "tests/game/program.h"
#include "tests/render/golden.h"

namespace {

using brisvane_test::Count;
using brisvane_test::FullSaveDisk;
using brisvane_test::SetImmutable;
using brisvane_test::MissionLine;
using brisvane_test::NoExitLeakScan;
using brisvane_test::Program;
using brisvane_test::ReadFile;
using brisvane_test::ReadMissionTrace;

constexpr unsigned kErrand = 0xC3DC6A17;
using namespace brisvane_test::root_state;
// The pause menu's save, its result: not the checkpoint's (mark 3A61BE6B).
// The first New game's own save, as it is named, ends with the same line:
// once in every play that starts a new game (kNewGame).
constexpr const char kSavedByHand[] = "SaveGame: done (5CCB86E9 CBD4FDE3 00000000 907F6D01)";
constexpr int kNewGame = 1;

std::vector<std::string> Args(const std::string& saves) {
  return {"--disc",     BRISVANE_SAMPLE_DISC, "--headless", "--frames",   "200",
          "--fixed-dt", "0.0166667",          "--no-sound", "--save-dir", saves};
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The folder's "save" and "tmp" folders refuse new files: made read-only,
// and immutable as well when the user may write read-only folders anyway.
// Undone when it goes.
class LockedSaveFolder {
 public:
  explicit LockedSaveFolder(std::string root) : mRoot(std::move(root)) {
    std::filesystem::remove_all(mRoot);
    for (const char* sub : {"/save", "/tmp"}) {
      std::filesystem::create_directories(mRoot + sub);
      ::chmod((mRoot + sub).c_str(), 0555);
    }
    if (!Refuses()) {
      for (const char* sub : {"/save", "/tmp"}) SetImmutable(mRoot + sub, true);
    }
    mLocked = Refuses();
  }
  ~LockedSaveFolder() {
    for (const char* sub : {"/save", "/tmp"}) {
      SetImmutable(mRoot + sub, false);
      ::chmod((mRoot + sub).c_str(), 0755);
    }
    std::filesystem::remove_all(mRoot);
  }
  bool Locked() const { return mLocked; }

 private:
  bool Refuses() const {
    const std::string probe = mRoot + "/save/probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) return true;
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
  }
  std::string mRoot;
  bool mLocked = false;
};

// The first run in a folder that cannot be written: the save data cannot be
// made, and the player is told why instead of seeing nothing.
TEST(SampleDiscSaves, AFolderThatCannotBeWrittenIsNamedWhenTheSaveDataIsMade) {
  const NoExitLeakScan noExitLeakScan;
  const std::string saves = testing::TempDir() + "sampledisc_locked_" + std::to_string(getpid());
  const LockedSaveFolder folder(saves);
  if (!folder.Locked()) GTEST_SKIP() << "this file system lets the user write any folder";
  Program run(Args(saves));
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::string log = run.Err();
  const size_t making = log.find("SaveGame: making the save data");
  ASSERT_NE(making, std::string::npos) << log;
  EXPECT_NE(log.find("SaveGame: the save folder cannot be written", making), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(saves + "/save/banner.bin"));
}

// Save data whose banner was lost: the next start makes the banner again
// and leaves the game files as they were; a game file lost beside its banner
// is made again the same way, the banner and the other games kept.
TEST(SampleDiscSaves, ALostBannerOrGameFileIsMadeAgainAndTheGamesAreKept) {
  const NoExitLeakScan noExitLeakScan;
  const std::string saves = testing::TempDir() + "sampledisc_banner_" + std::to_string(getpid());
  std::filesystem::remove_all(saves);
  {
    Program first(Args(saves));
    ASSERT_EQ(first.Wait(), 0) << first.Err();
  }
  const std::string game1 = saves + "/save/game1.dat";
  std::string game = ReadBytes(game1);
  ASSERT_GT(game.size(), 1000u);
  game[1000] = 'G';  // told apart from a blank file
  std::ofstream(game1, std::ios::binary) << game;
  std::filesystem::remove(saves + "/save/banner.bin");

  Program second(Args(saves));
  ASSERT_EQ(second.Wait(), 0) << second.Err();
  EXPECT_NE(second.Err().find("SaveGame: making the save data"), std::string::npos) << second.Err();
  EXPECT_EQ(std::filesystem::file_size(saves + "/save/banner.bin"), 61600u);
  EXPECT_TRUE(ReadBytes(game1) == game) << "game1.dat was changed";

  const std::string banner = ReadBytes(saves + "/save/banner.bin");
  std::filesystem::remove(game1);
  Program third(Args(saves));
  ASSERT_EQ(third.Wait(), 0) << third.Err();
  EXPECT_NE(third.Err().find("game1.dat is not there beside the banner"), std::string::npos) << third.Err();
  EXPECT_NE(third.Err().find("SaveGame: making the save data"), std::string::npos) << third.Err();
  ASSERT_TRUE(std::filesystem::exists(game1));
  EXPECT_EQ(std::filesystem::file_size(game1), game.size());
  EXPECT_TRUE(ReadBytes(saves + "/save/banner.bin") == banner) << "the banner was made again";
  std::filesystem::remove_all(saves);
}

// A globals.dat cut short or empty is found by the boot's check and said to
// be damaged, as a damaged game is at its load; nothing is changed unasked:
// B (Cancel) leaves it as it is, Delete and Yes (left of the No lit first)
// make it again whole (and blank), and the saved game beside it is kept in
// both.
TEST(SampleDiscSaves, ACutOrEmptyGlobalsFileIsSaidToBeDamagedAndKeptUntilDeleted) {
  const NoExitLeakScan noExitLeakScan;
  const std::string stem = testing::TempDir() + "sampledisc_globals_" + std::to_string(getpid());
  const std::string saves = stem + ".save", answers = stem + "_answers.txt";
  std::filesystem::remove_all(saves);
  {
    Program first(Args(saves));
    ASSERT_EQ(first.Wait(), 0) << first.Err();
  }
  const std::string globals = saves + "/save/globals.dat", game1 = saves + "/save/game1.dat";
  std::string game = ReadBytes(game1);
  ASSERT_GT(game.size(), 1000u);
  game[1000] = 'G';  // told apart from a blank file
  std::ofstream(game1, std::ios::binary) << game;
  const std::string whole = ReadBytes(globals);
  ASSERT_EQ(whole.size(), 1056u);

  const struct {
    const char* what;
    size_t bytes;
    const char* input;  // the answers, from the frame the message shows on
    bool madeAgain;
  } cases[] = {
      {"cut short, cancelled", 100, "- *150\nb\n- *40\n", false},
      {"empty, deleted", 0, "- *150\na\n- *58\nleft\n-\na\n- *60\na\n- *40\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string cut = whole.substr(0, c.bytes);
    std::ofstream(globals, std::ios::binary | std::ios::trunc) << cut;
    std::ofstream(answers) << c.input;
    std::vector<std::string> args = Args(saves);
    *(std::find(args.begin(), args.end(), "--frames") + 1) = "400";
    args.insert(args.end(), {"--input", answers});
    Program run(args);
    ASSERT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_NE(run.Err().find("globals.dat is cut short or empty"), std::string::npos) << run.Err();
    EXPECT_NE(run.Err().find("SaveGame: the saved data is damaged (A3DA554D"), std::string::npos) << run.Err();
    const std::string after = ReadBytes(globals);
    if (c.madeAgain) {
      EXPECT_TRUE(after == std::string(1056, '\xDD')) << "made again whole and blank: " << after.size() << " bytes";
    } else {
      EXPECT_TRUE(after == cut) << "changed though the player cancelled";
    }
    EXPECT_TRUE(ReadBytes(game1) == game) << "game1.dat was changed";
  }
  std::remove(answers.c_str());
  std::filesystem::remove_all(saves);
}

// Load game on the title of a fresh save folder (the save data made, no
// game in it): the player is told "There is no save data." until A answers
// it, as the dialogs tell their other outcomes; then the menu is back and
// takes A on Load game again, which tells it again.
TEST(SampleDiscSaves, LoadGameWithNoGameSavedSaysSo) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  const std::string stem = testing::TempDir() + "sampledisc_nodata_" + std::to_string(getpid());
  std::filesystem::remove_all(stem + ".save");
  // The message (A at 286, answered at 387), the menu alone (the second A
  // at 448), the message again. The dialog inside its frame's edges (what
  // lies behind shows at them): x 160 to 480, y 174 to 306.
  const int frames[] = {380, 440, 540};
  std::vector<std::string> args = {"--disc",     BRISVANE_SAMPLE_DISC, "--headless", "--frames", "548",
                                   "--fixed-dt", "0.0166667",          "--no-sound", "--input",
                                   BRISVANE_TEST_DATA "/input/title_load_empty.txt"};
  for (int frame : frames) {
    args.push_back("--screenshot-at");
    args.push_back(std::to_string(frame) + ":" + stem + "_" + std::to_string(frame) + ".png");
  }
  Program run(args);
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(run.Err().find("doaction"), std::string::npos) << "the answer is not the save game's\n" << run.Err();
  std::vector<std::vector<u8>> dialogs;
  for (int frame : frames) {
    const std::vector<u8> rgba = TakePlayPicture(stem + "_" + std::to_string(frame) + ".png");
    ASSERT_EQ(rgba.size(), 640u * 480u * 4u);
    dialogs.push_back(Crop(rgba, 640, 160, 174, 320, 132));
  }
  EXPECT_TRUE(MatchesGolden("load_nodata", dialogs[0], 320, 132));
  EXPECT_TRUE(MatchesGolden("load_nodata", dialogs[2], 320, 132)) << "Load game again";
  size_t differing = 0;
  for (size_t i = 0; i < dialogs[1].size(); i += 4) {
    if (dialogs[1][i] != dialogs[0][i]) ++differing;
  }
  EXPECT_GT(differing, dialogs[1].size() / 4 / 4) << "the message stayed after A";
}

// The music volume the sound trace shows the game set at the frame (the
// last line at or before it), -1 without one.
float MusicAt(const std::string& trace, unsigned frame) {
  std::istringstream in(trace);
  float music = -1.0f;
  for (std::string line; std::getline(in, line);) {
    unsigned f = 0;
    float v = 0.0f;
    if (std::sscanf(line.c_str(), "%u %f", &f, &v) == 2 && f <= frame) music = v;
  }
  return music;
}

// What the options panel (the pause menu's, or the title's Options) shows in
// a 640 by 480 picture: the value its music volume's knob stands at (its
// cream middle along the slider, x 224 to 416 for 0 to 1 on the row 263 from
// the top; -1 without a knob) and whether the box "Show the HUD" (x 205 to
// 235, y 312 to 342) holds its green tick.
struct PanelShows {
  float volume = -1.0f;
  bool ticked = false;
};

PanelShows ReadPanel(const std::vector<u8>& rgba) {
  PanelShows shows;
  u32 sum = 0, count = 0;
  for (u32 x = 215; x < 425; ++x) {
    const u8* p = &rgba[(263u * 640u + x) * 4u];
    if (p[0] > 235 && p[1] > 225 && p[2] < 225) sum += x, ++count;  // cream, the track grey
  }
  if (count > 0) shows.volume = (static_cast<float>(sum) / static_cast<float>(count) - 224.0f) / 192.0f;
  u32 green = 0;
  for (u32 y = 312; y < 342; ++y)
    for (u32 x = 205; x < 235; ++x) {
      const u8* p = &rgba[(y * 640u + x) * 4u];
      if (p[1] > p[0] + 60 && p[1] > p[2] + 40) ++green;
    }
  shows.ticked = green > 20;
  return shows;
}

// The options a game is saved with are the ones the panel shows and the
// game plays: the pause menu opens at the music's volume (0.6), its Left
// makes it 0.5, the HUD is hidden and the game saved; after Quit to title the
// title's Options show the title's own volume (the title restores the audio
// defaults) and the HUD still hidden. A new run loads that game from the
// title: the music plays at 0.5, the HUD stays hidden (its corner stays the
// city's), the pause menu shows 0.5 and no tick; and neither run logs a
// script error, though the missions set the hidden HUD every frame.
TEST(SampleDiscSaves, TheOptionsPanelShowsWhatTheGamePlaysAfterQuitAndLoad) {
  const NoExitLeakScan noExitLeakScan;
  const std::string stem = testing::TempDir() + "sampledisc_options_" + std::to_string(getpid());
  const std::string saves = stem + ".save", sounds = stem + "_sounds.txt";
  std::filesystem::remove_all(saves);
  const auto play = [&](const char* input, unsigned frames, std::vector<std::string> more) {
    std::vector<std::string> args = {"--disc",     BRISVANE_SAMPLE_DISC,     "--headless", "--draw-read-frames",
                                     "--frames",   std::to_string(frames),   "--fixed-dt", "0.0166667",
                                     "--no-sound", "--save-dir",             saves,        "--sound-trace",
                                     sounds,       "--input",                std::string(BRISVANE_TEST_DATA "/input/") + input};
    args.insert(args.end(), more.begin(), more.end());
    Program run(args);
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_EQ(run.Err().find("script error"), std::string::npos) << run.Err();
    return ReadFile(sounds);
  };

  const std::string title = stem + "_title.png";
  const std::string saved = play("options_save_hidden.txt", 1200, {"--screenshot", title});
  EXPECT_NEAR(MusicAt(saved, 700), 0.5f, 1e-3f) << "the music plays at the knob";
  EXPECT_NEAR(MusicAt(saved, 1200), 0.6f, 1e-3f) << "the title restores the audio defaults";
  const PanelShows onTitle = ReadPanel(TakePlayPicture(title));
  EXPECT_NEAR(onTitle.volume, 0.6f, 0.03f);
  EXPECT_FALSE(onTitle.ticked) << "the HUD was left hidden";

  const std::string game = stem + "_game.png", paused = stem + "_paused.png";
  const std::string loaded =
      play("options_load_hidden.txt", 1000, {"--screenshot-at", "800:" + game, "--screenshot", paused});
  EXPECT_NEAR(MusicAt(loaded, 800), 0.5f, 1e-3f) << "the loaded game's music volume";
  const PanelShows inGame = ReadPanel(TakePlayPicture(paused));
  EXPECT_NEAR(inGame.volume, 0.5f, 0.03f);
  EXPECT_FALSE(inGame.ticked);
  // The HUD's health bar lies top left on its dark panel (x 19 to 224, y 19
  // to 48 from the top): hidden, the bright sky shows there.
  const std::vector<u8> corner = Crop(TakePlayPicture(game), 640, 19, 19, 205, 29);
  u32 dark = 0;
  for (size_t i = 0; i < corner.size(); i += 4) dark += corner[i] + corner[i + 1] + corner[i + 2] < 300 ? 1u : 0u;
  EXPECT_LT(dark, corner.size() / 4 / 20) << "the HUD is back in the loaded game";
  std::remove(sounds.c_str());
  std::filesystem::remove_all(saves);
}

// A recorded play in a save folder of its own, with its mission trace.
std::vector<std::string> PlayArgs(const char* input, const std::string& saves, int frames, const std::string& trace,
                                  const char* language = "en") {
  return {"--disc",     BRISVANE_SAMPLE_DISC, "--headless", "--frames",  std::to_string(frames),
          "--fixed-dt", "0.0166667",          "--no-sound", "--language", language,
          "--save-dir", saves,                "--input",    std::string(BRISVANE_TEST_DATA "/input/") + input,
          "--mission-trace", trace};
}

// The frame of the first trace line at or after `from` whose root state is
// `state`, 0 for none.
unsigned FirstInState(const std::vector<MissionLine>& lines, unsigned state, unsigned from = 0) {
  for (const MissionLine& t : lines) {
    if (t.frame >= from && t.root == state) return t.frame;
  }
  return 0;
}

// "Ada" (new_game_named.txt, saved at the errand's checkpoint) beside a
// globals.dat cut short: whatever the answer to the start's "damaged"
// message (Cancel; Delete then No; Delete then Yes; in English and in
// French), the slots are read after it, and New game over Ada asks first
// (its No lit) instead of starting the errand, whose checkpoint would save
// over her: the recording never answers, and game1.dat stays Ada's.
TEST(SampleDiscSaves, ADamagedGlobalsFileLeavesTheSlotsReadAndNewGameAsksOverTheSavedGame) {
  const NoExitLeakScan noExitLeakScan;
  namespace fs = std::filesystem;
  const std::string stem = testing::TempDir() + "sampledisc_globalsnew_" + std::to_string(getpid());
  const std::string ada = stem + "_ada.save";
  fs::remove_all(ada);
  {
    Program made(PlayArgs("new_game_named.txt", ada, 700, stem + "_ada.txt"));
    ASSERT_EQ(made.Wait(), 0) << made.Err();
  }
  const std::string game = ReadBytes(ada + "/save/game1.dat");
  const std::string globals = ReadBytes(ada + "/save/globals.dat");
  ASSERT_EQ(globals.size(), 1056u);
  // New game, named "Bob", and the walk east past the errand's checkpoint.
  const char kNewGame[] = "- *40\n1\n-\na type=Bob\\n\n- *238\n- stick=0,0.7 *150\n- *30\n";
  const struct {
    const char* what;
    const char* language;
    const char* answers;  // from the first frame; the message shows by the 150th
    bool remade;          // globals.dat made again, blank
  } cases[] = {
      {"cancelled", "en", "- *150\nb\n", false},
      {"cancelled", "fr", "- *150\nb\n", false},
      {"deleted, then no", "en", "- *150\na\n- *58\nb\n", false},
      {"deleted, then yes", "en", "- *150\na\n- *58\nleft\n-\na\n- *60\na\n", true},
  };
  std::vector<std::unique_ptr<Program>> runs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string run = stem + "_" + std::to_string(i);
    fs::remove_all(run + ".save");
    fs::copy(ada, run + ".save", fs::copy_options::recursive);
    std::ofstream(run + ".save/save/globals.dat", std::ios::binary | std::ios::trunc) << globals.substr(0, 100);
    std::ofstream(run + "_input.txt") << cases[i].answers << kNewGame;
    std::vector<std::string> args = PlayArgs("new_game.txt", run + ".save", 900, run + ".txt", cases[i].language);
    *(std::find(args.begin(), args.end(), "--input") + 1) = run + "_input.txt";
    runs.push_back(std::make_unique<Program>(args));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(cases[i].what) + " " + cases[i].language);
    const std::string run = stem + "_" + std::to_string(i);
    ASSERT_EQ(runs[i]->Wait(), 0) << runs[i]->Err();
    const std::string log = runs[i]->Err();
    const size_t damaged = log.find("SaveGame: the saved data is damaged (A3DA554D");
    ASSERT_NE(damaged, std::string::npos) << log;
    EXPECT_NE(log.find("SaveGame: done (CB54EF52 CBD4FDE3 576038B4 907F6D01)", damaged), std::string::npos)
        << "the slots were not read\n" << log;
    EXPECT_EQ(Count(log, "script error"), 0) << log;
    bool errandRuns = false;
    for (const MissionLine& t : ReadMissionTrace(ReadFile(run + ".txt")))
      errandRuns = errandRuns || (t.root == kRun && t.mission == kErrand);
    EXPECT_FALSE(errandRuns) << "New game started over the saved game unasked";
    EXPECT_TRUE(ReadBytes(run + ".save/save/game1.dat") == game) << "Ada's game was written over";
    EXPECT_EQ(ReadBytes(run + ".save/save/globals.dat").size(), cases[i].remade ? 1056u : 100u);
    fs::remove_all(run + ".save");
    fs::remove(run + ".txt");
    fs::remove(run + "_input.txt");
  }
  fs::remove_all(ada);
  fs::remove(stem + "_ada.txt");
}

// Flash memory with no free file entry left (32 files in the save folder):
// the save data cannot be made. The first New game's own save meets "There
// is no save data." and is cancelled, at once (in French) or after a making
// that says there is not enough room (in English): the game starts unsaved,
// the slot being free, and the errand runs. Then the pause menu's Save game
// meets the same, cancelled the same ways. Cancel ends the save: no "Save
// the game?" follows, the pause menu is back, and B closes it.
TEST(SampleDiscSaves, CancelOnAFailedMakingOfTheSaveDataEndsTheSave) {
  const NoExitLeakScan noExitLeakScan;
  namespace fs = std::filesystem;
  const struct {
    const char* input;
    const char* language;
    const char* message;  // the pause menu's save meets it, and it is cancelled
    const char* atNewGame;  // the new game's save meets it, and it is cancelled
  } cases[] = {
      {"save_nodata_cancel.txt", "fr", "SaveGame: a save file is not there (CB54EF52 CBD4FDE3 4E4B0CE9 CD7164B8)",
       "SaveGame: a save file is not there (5CCB86E9 CBD4FDE3 00000000 CD7164B8)"},
      {"save_noroom_cancel.txt", "en", "SaveGame: no room in flash memory (CB54EF52 1FD9000A CBD4FDE3 5A1AC9A2)",
       "SaveGame: no room in flash memory (5CCB86E9 1FD9000A CBD4FDE3 5A1AC9A2)"},
  };
  std::vector<std::unique_ptr<Program>> runs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string run = testing::TempDir() + "sampledisc_makecancel_" + std::to_string(getpid()) + "_" +
                            std::to_string(i);
    fs::remove_all(run + ".save");
    fs::create_directories(run + ".save/save");
    for (int file = 0; file < 32; ++file) std::ofstream(run + ".save/save/filler" + std::to_string(file));
    runs.push_back(
        std::make_unique<Program>(PlayArgs(cases[i].input, run + ".save", 1400, run + ".txt", cases[i].language)));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].input);
    const std::string run = testing::TempDir() + "sampledisc_makecancel_" + std::to_string(getpid()) + "_" +
                            std::to_string(i);
    ASSERT_EQ(runs[i]->Wait(), 0) << runs[i]->Err();
    const std::string log = runs[i]->Err();
    EXPECT_EQ(Count(log, cases[i].message), 1) << log;
    // The new game's own save, quiet (no "save?" to answer), met the failure
    // before the checkpoint's.
    const size_t checkpoint = log.find("SaveGame: save? (5CCB86E9 B9DC3D0C 3A61BE6B");
    ASSERT_NE(checkpoint, std::string::npos) << "the checkpoint's save\n" << log;
    EXPECT_EQ(Count(log.substr(0, checkpoint), cases[i].atNewGame), 1) << log;
    EXPECT_EQ(Count(log.substr(0, checkpoint), "SaveGame: save? (5CCB86E9 B9DC3D0C B9DC3D0C"), 1) << log;
    EXPECT_EQ(Count(log, "SaveGame: save? (5CCB86E9 B9DC3D0C 3A61BE6B"), 1) << "the checkpoint's\n" << log;
    EXPECT_EQ(Count(log.substr(checkpoint), "SaveGame: save? (5CCB86E9 B9DC3D0C B9DC3D0C"), 0)
        << "asked after Cancel\n" << log;
    EXPECT_EQ(Count(log, "SaveGame: save? (5CCB86E9 B9DC3D0C DB89562E"), 0) << log;
    EXPECT_EQ(Count(log, "script error"), 0) << log;
    const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(run + ".txt"));
    const unsigned paused = FirstInState(lines, kPause);
    ASSERT_NE(paused, 0u);
    EXPECT_NE(FirstInState(lines, kRun, paused), 0u) << "B closes the pause menu after Cancel";
    fs::remove_all(run + ".save");
    fs::remove(run + ".txt");
  }
}

// The pause (1) pressed just after the errand's checkpoint, while its
// automatic save runs (mission_errand.txt's way in, the pause menu opened and
// closed on the way): a first play finds the checkpoint's frame and the
// frames the save holds the run still in; then 1 is pressed at the
// checkpoint, two frames after it (the save running, the run not yet
// still), and at the first and the last frame the run stands still. Each
// press opens the pause menu, at once or in the frame the save ends, and
// the countdown the checkpoint started stands meanwhile: the menu opens with
// its four seconds all but whole, never "Too late".
TEST(SampleDiscSaves, APausePressedDuringTheCheckpointsSaveOpensTheMenuWhenTheSaveEnds) {
  const NoExitLeakScan noExitLeakScan;
  namespace fs = std::filesystem;
  const std::string stem = testing::TempDir() + "sampledisc_savepause_" + std::to_string(getpid());
  const std::string wayIn = "- *200\n1\n-\na type=Hero\\n\n- *238\n1\n- *40\n1\n- *20\n";
  constexpr unsigned kTitle1 = 201, kWalkFrom = 504, kWalkFrames = 200;  // frames of the recording, from 1
  // The recording with 1 pressed at its frame `press` (0: none), in the walk.
  const auto recording = [&](unsigned press) {
    if (press == 0) return wayIn + "- stick=0,0.7 *" + std::to_string(kWalkFrames) + "\n- *100\n";
    return wayIn + "- stick=0,0.7 *" + std::to_string(press - kWalkFrom) + "\n1 stick=0,0.7\n- stick=0,0.7 *" +
           std::to_string(kWalkFrom + kWalkFrames - 1 - press) + "\n- *100\n";
  };
  const auto play = [&](const std::string& name, unsigned press) {
    const std::string input = stem + "_" + name + "_input.txt";
    std::ofstream(input) << recording(press);
    fs::remove_all(stem + "_" + name + ".save");
    std::vector<std::string> args =
        PlayArgs("new_game.txt", stem + "_" + name + ".save", 780, stem + "_" + name + ".txt");
    *(std::find(args.begin(), args.end(), "--input") + 1) = input;
    args.insert(args.end(), {"--player-trace", stem + "_" + name + "_player.txt"});
    return std::make_unique<Program>(args);
  };
  unsigned checkpoint = 0, stillFrom = 0, stillTo = 0, offset = 0;
  {
    std::unique_ptr<Program> first = play("first", 0);
    ASSERT_EQ(first->Wait(), 0) << first->Err();
    for (const brisvane_test::TraceLine& t : brisvane_test::ReadTrace(ReadFile(stem + "_first_player.txt"))) {
      if (offset == 0 && (t.pressed & 0x08000000u) != 0) offset = t.frame - kTitle1;  // the title menu's 1
    }
    // The countdown runs from the checkpoint: each frame that runs it has its
    // line; the frames the save holds the run still in have none.
    unsigned last = 0;
    for (const MissionLine& t : ReadMissionTrace(ReadFile(stem + "_first.txt"))) {
      if (checkpoint == 0 && t.mission == kErrand && t.checkpoint == 1) checkpoint = t.frame;
      if (checkpoint != 0 && t.counting && last != 0 && stillFrom == 0 && t.frame > last + 1) {
        stillFrom = last + 1;
        stillTo = t.frame - 1;
      }
      if (checkpoint != 0 && t.counting) last = t.frame;
    }
  }
  ASSERT_NE(offset, 0u);
  ASSERT_NE(checkpoint, 0u);
  ASSERT_NE(stillFrom, 0u) << "the checkpoint's save holds the run still for some frames";
  ASSERT_GT(stillFrom, checkpoint + 2);
  const unsigned presses[] = {checkpoint, checkpoint + 2, stillFrom, stillTo};
  std::vector<std::unique_ptr<Program>> runs;
  for (unsigned at : presses) {
    ASSERT_GT(at - offset, kWalkFrom);
    ASSERT_LT(at - offset, kWalkFrom + kWalkFrames);
    runs.push_back(play(std::to_string(at), at - offset));
  }
  for (size_t i = 0; i < std::size(presses); ++i) {
    const unsigned at = presses[i];
    SCOPED_TRACE("1 at frame " + std::to_string(at) + ", the checkpoint at " + std::to_string(checkpoint) +
                 ", still from " + std::to_string(stillFrom) + " to " + std::to_string(stillTo));
    ASSERT_EQ(runs[i]->Wait(), 0) << runs[i]->Err();
    const std::string name = std::to_string(at);
    unsigned paused = 0;
    float left = 0.0f;
    for (const MissionLine& t : ReadMissionTrace(ReadFile(stem + "_" + name + ".txt"))) {
      if (paused == 0 && t.frame >= at && t.root == kPause) paused = t.frame, left = t.countdown;
    }
    EXPECT_NE(paused, 0u) << "the pause was dropped";
    if (paused != 0) {
      EXPECT_LE(paused, std::max(at, stillTo + 1)) << "opened at once, or as the save ends";
      EXPECT_GT(left, 3.85f) << "the countdown ran on";
    }
    for (const char* file : {".txt", "_player.txt", "_input.txt"}) fs::remove(stem + "_" + name + file);
    fs::remove_all(stem + "_" + name + ".save");
  }
  for (const char* file : {"_first.txt", "_first_player.txt", "_first_input.txt"}) fs::remove(stem + file);
  fs::remove_all(stem + "_first.save");
}

// Pictures N frames after the pause menu opens, for N in [from, to]: the
// arguments that take them and the files they are written to.
std::vector<std::string> PicturesAfterPause(const std::string& stem, int from, int to,
                                            std::vector<std::string>* args) {
  std::vector<std::string> files;
  for (int n = from; n <= to; ++n) {
    files.push_back(stem + "_paused" + std::to_string(n) + ".png");
    args->insert(args->end(), {"--screenshot-after", "state=11:" + std::to_string(n) + ":" + files.back()});
  }
  return files;
}

// Whether a save dialog's panel (the menus' dark blue one) lies in the
// middle of the picture, under its text and above its buttons, where the pause
// menu shows the music volume's light box.
bool DialogShown(const std::vector<u8>& rgba) {
  u32 r = 0, b = 0;
  for (u32 y = 246; y < 254; ++y)
    for (u32 x = 300; x < 340; ++x) r += rgba[(y * 640u + x) * 4u], b += rgba[(y * 640u + x) * 4u + 2u];
  return r < 320u * 60u && b > r + 320u * 20u;
}

// A first New game is saved under its name at once, as a New game over a
// saved game is: a newcomer who names "Ada", plays a few seconds, quits to
// the title before the errand's checkpoint and chooses Load game (in English
// and in German) finds the game, which begins the errand again from its
// start, not "There is no save data.". And home pressed on each loading
// screen of that play (the errand's card, the title's load after Quit to
// title, Load game's card) is refused there, the not-available icon being on
// no file of the disc, and refuses nothing after it: home in the loaded
// errand opens the Home Button Menu, and home again closes it.
TEST(SampleDiscSaves, AFirstNewGameIsSavedAtOnceAndLoadsAfterQuitToTitle) {
  const NoExitLeakScan noExitLeakScan;
  namespace fs = std::filesystem;
  const std::string stem = testing::TempDir() + "sampledisc_firstnew_" + std::to_string(getpid());
  const char* const languages[] = {"en", "de"};
  std::vector<std::unique_ptr<Program>> runs;
  for (const char* language : languages) {
    fs::remove_all(stem + language + ".save");
    runs.push_back(std::make_unique<Program>(
        PlayArgs("new_game_quit_load.txt", stem + language + ".save", 1400, stem + language + ".txt", language)));
  }
  for (size_t i = 0; i < std::size(languages); ++i) {
    SCOPED_TRACE(languages[i]);
    const std::string run = stem + languages[i];
    ASSERT_EQ(runs[i]->Wait(), 0) << runs[i]->Err();
    const std::string log = runs[i]->Err();
    EXPECT_EQ(Count(log, "SaveGame: save? (5CCB86E9 B9DC3D0C B9DC3D0C"), 1) << "New game's own save\n" << log;
    EXPECT_EQ(Count(log, "SaveGame: save? (5CCB86E9 B9DC3D0C 3A61BE6B"), 0) << "no checkpoint was reached\n" << log;
    EXPECT_EQ(Count(log, "SaveGame: the game is loaded"), 1) << log;
    EXPECT_EQ(Count(log, "script error"), 0) << log;
    EXPECT_EQ(std::string(ReadBytes(run + ".save/save/game1.dat").c_str() + 44), "Ada");
    std::vector<unsigned> errandRuns;  // each frame the errand begins to run
    bool running = false;
    const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(run + ".txt"));
    for (const MissionLine& t : lines) {
      const bool now = t.root == kRun && t.mission == kErrand;
      if (now && !running) errandRuns.push_back(t.frame);
      if (t.root != kRun && t.root != kPause) running = false;
      if (now) running = true;
    }
    EXPECT_EQ(errandRuns.size(), 2u) << "the new game, then the loaded one";
    // Each home press, in order: the trace's first line that counts it (the
    // frame after the press) and the loading screen it fell on.
    constexpr unsigned kLoadMission = 4, kStartMission = 5, kPreRun = 6, kTitleLoad = 23, kTitleStart = 24;
    const std::vector<std::vector<unsigned>> screens = {
        {kLoadMission, kStartMission},  // the errand's card
        {kPreRun},                      // ...as it fades
        {kTitleLoad, kTitleStart},      // the title's load after Quit to title
        {kLoadMission, kStartMission},  // Load game's card
        {kPreRun},                      // ...as it fades
    };
    int refusals = 0, opens = 0;
    for (const MissionLine& t : lines) {
      if (t.homeRefused > refusals) {
        ++refusals;
        ASSERT_EQ(t.homeRefused, refusals) << "frame " << t.frame;
        ASSERT_LE(static_cast<size_t>(refusals), screens.size()) << "frame " << t.frame << ": home refused in state "
                                                                 << t.root;
        const std::vector<unsigned>& screen = screens[refusals - 1];
        EXPECT_NE(std::find(screen.begin(), screen.end(), t.root), screen.end())
            << "frame " << t.frame << ": home " << refusals << " refused in state " << t.root;
        EXPECT_EQ(t.homeMenu, 0) << "frame " << t.frame;
      }
      if (t.homeOpens > opens) {
        opens = t.homeOpens;
        EXPECT_EQ(refusals, static_cast<int>(screens.size())) << "frame " << t.frame << ": opened before the last card";
        EXPECT_EQ(t.root, kRun) << "frame " << t.frame;
        EXPECT_EQ(t.mission, kErrand);
      }
    }
    EXPECT_EQ(refusals, static_cast<int>(screens.size()));
    EXPECT_EQ(opens, 1) << "home in the loaded errand opened nothing";
    EXPECT_EQ(Count(log, "Home Button Menu: open"), 1) << log;
    EXPECT_EQ(Count(log, "Home Button Menu: back to the game"), 1) << "home closes it\n" << log;
    fs::remove_all(run + ".save");
    fs::remove(run + ".txt");
  }
}

// The save dialogs answered with the mouse: a click takes the button under
// the pointer, not the one the keys lit. No on "Save over the saved game?"
// saves nothing; over a damaged save, No on "Load the saved game?" and
// Cancel on "The saved game is damaged." keep the file. The same damaged save
// answered on the keys with Delete leaves no game: nothing is loaded, the
// title stays whole and New game starts the errand.
TEST(SampleDiscSaves, TheDialogsTakeTheClickedButtonAndADeletedSaveLeavesTheTitleWhole) {
  const NoExitLeakScan noExitLeakScan;
  namespace fs = std::filesystem;
  const std::string stem = testing::TempDir() + "sampledisc_dialogs_" + std::to_string(getpid());
  const std::string saves = stem + ".save";
  fs::remove_all(saves);
  std::string game;
  {
    Program run(PlayArgs("save_click_no.txt", saves, 900, stem + "_no.txt"));
    ASSERT_EQ(run.Wait(), 0) << run.Err();
    const std::string log = run.Err();
    EXPECT_EQ(Count(log, "SaveGame: save? (5CCB86E9 B9DC3D0C DB89562E B9DC3D0C)"), 1) << log;
    EXPECT_EQ(Count(log, kSavedByHand), kNewGame) << "No was clicked\n" << log;
    EXPECT_EQ(Count(log, "script error"), 0) << log;
    const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(stem + "_no.txt"));
    const unsigned paused = FirstInState(lines, kPause);
    ASSERT_NE(paused, 0u);
    EXPECT_NE(FirstInState(lines, kRun, paused), 0u) << "B closes the menu after the dialog";
    game = ReadBytes(saves + "/save/game1.dat");
    ASSERT_GT(game.size(), 70000u);
  }
  game[70000] ^= 0x01;  // the checkpoint's save, damaged
  const std::string clicked = stem + "_click.save", deleted = stem + "_delete.save", plainSaves = stem + "_plain.save";
  for (const std::string& folder : {clicked, deleted, plainSaves}) {
    fs::remove_all(folder);
    fs::copy(saves, folder, fs::copy_options::recursive);
    std::ofstream(folder + "/save/game1.dat", std::ios::binary) << game;
  }
  Program click(PlayArgs("load_damaged_click.txt", clicked, 900, stem + "_click.txt"));
  Program keys(PlayArgs("load_damaged_delete.txt", deleted, 1300, stem + "_delete.txt"));
  // The same load in a plain run, whose terminal is the player's: the save's
  // refused checksum, a developer's line, is not said there.
  Program plain(PlayArgs("load_damaged_click.txt", plainSaves, 900, stem + "_plain.txt"), true, brisvane_test::Drawing::kReadFrames,
                brisvane_test::Saves::kOwnFolder, brisvane_test::Terminal::kAsThePlayerSeesIt);
  ASSERT_EQ(click.Wait(), 0) << click.Err();
  ASSERT_EQ(keys.Wait(), 0) << keys.Err();
  ASSERT_EQ(plain.Wait(), 0) << plain.Err();

  EXPECT_EQ(Count(click.Err(), "SaveGame: load?"), 2) << click.Err();
  EXPECT_EQ(Count(click.Err(), "SaveGame: the saved data is damaged"), 1) << click.Err();
  EXPECT_EQ(Count(click.Err(), "SaveGame: delete?"), 0) << "Cancel was clicked\n" << click.Err();
  EXPECT_EQ(Count(click.Err(), "GameState::SetSaveData - the game save's checksum does not match"), 1) << click.Err();
  EXPECT_EQ(Count(plain.Err(), "GameState::"), 0) << "a developer's line on the player's terminal\n" << plain.Err();
  EXPECT_TRUE(ReadBytes(clicked + "/save/game1.dat") == game) << "the damaged file was changed";

  const std::string log = keys.Err();
  EXPECT_EQ(Count(log, "SaveGame: delete?"), 1) << log;
  EXPECT_EQ(Count(log, "script error"), 0) << log;
  EXPECT_EQ(Count(log, "cannot be played"), 0) << log;
  const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(stem + "_delete.txt"));
  bool errandRuns = false;
  for (const MissionLine& t : lines) errandRuns = errandRuns || (t.root == kRun && t.mission == kErrand);
  EXPECT_TRUE(errandRuns) << "New game after the delete";
  for (const std::string& path : {saves, clicked, deleted, plainSaves}) fs::remove_all(path);
  for (const char* trace : {"_no.txt", "_click.txt", "_plain.txt", "_delete.txt"}) fs::remove(stem + trace);
}

// A full disk: the first New game's own save, the errand's automatic save
// (a pause pressed under its message refused) and the pause menu's Save
// game each say that no space was left and the
// save could not be written; the new game's save and the player's offer Try
// again and Cancel (never Delete: nothing is damaged). The new game's, tried
// again and cancelled, starts the game unsaved (its slot was free); the
// player's, tried again and cancelled, leaves the slot byte for byte what it
// was, and B closes the pause menu.
TEST(SampleDiscSaves, AFullDiskSaysSoAndChangesNoSavedGame) {
  const NoExitLeakScan noExitLeakScan;
  namespace fs = std::filesystem;
  const std::string stem = testing::TempDir() + "sampledisc_fulldisk_" + std::to_string(getpid());
  const std::string saves = stem + ".save", trace = stem + ".txt";
  fs::remove_all(saves);
  {
    Program made(Args(saves));  // the save data, its slots empty
    ASSERT_EQ(made.Wait(), 0) << made.Err();
  }
  const std::string before = ReadBytes(saves + "/save/game1.dat");
  ASSERT_EQ(before.size(), 128160u);
  std::string log;
  {
    const FullSaveDisk full(saves);
    if (!full.IsFull()) GTEST_SKIP() << "this file system lets the user write any folder";
    // Try again comes 161 frames after the pause menu opens, its result a
    // few frames later: the failure's panel stays in between.
    std::vector<std::string> args = PlayArgs("full_disk_save.txt", saves, 1350, trace);
    const std::vector<std::string> pictures = PicturesAfterPause(stem, 160, 169, &args);
    Program play(args);
    ASSERT_EQ(play.Wait(), 0) << play.Err();
    log = play.Err();
    for (const std::string& picture : pictures) {
      EXPECT_TRUE(DialogShown(TakePlayPicture(picture))) << picture;
      fs::remove(picture);
    }
  }
  EXPECT_TRUE(ReadBytes(saves + "/save/game1.dat") == before) << "game1.dat was changed";
  const char* const kNoSpace = "SaveGame: no space left; the save could not be written (5CCB86E9 CBD4FDE3";
  EXPECT_EQ(Count(log, "SaveGame: save? (5CCB86E9 B9DC3D0C 3A61BE6B"), 1) << "the checkpoint's\n" << log;
  EXPECT_EQ(Count(log, "SaveGame: save? (5CCB86E9 B9DC3D0C B9DC3D0C"), 2) << "the new game's and the player's\n" << log;
  EXPECT_EQ(Count(log, kNoSpace), 5) << "the new game's save and its second try, the automatic save, the save and its "
                                        "second try\n"
                                     << log;
  EXPECT_EQ(Count(log, "damaged"), 0) << log;
  EXPECT_EQ(Count(log, "SaveGame: delete?"), 0) << log;
  EXPECT_EQ(Count(log, "script error"), 0) << log;
  const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(trace));
  const unsigned paused = FirstInState(lines, kPause);
  ASSERT_NE(paused, 0u);
  // The 1 pressed under the automatic save's failure (frame 819) opened
  // nothing, not even as the message went: the menu is the later 1's.
  EXPECT_GE(paused, 1052u) << "a pause pressed under the failure's message opened the menu late";
  EXPECT_NE(FirstInState(lines, kRun, paused), 0u) << "B closes the menu after Cancel";
  fs::remove_all(saves);
  fs::remove(trace);
}

// Save game tapped through fast: the A two frames after the one that takes
// "The game is saved." takes Save game again while the first save still
// ends; the second waits for it and asks its question, B answers no, and B
// then closes the pause menu: nothing is refused and the menu never locks.
TEST(SampleDiscSaves, ASaveAskedForAsTheLastOneEndsWaitsForItAndTheMenuGoesOn) {
  const NoExitLeakScan noExitLeakScan;
  const std::string stem = testing::TempDir() + "sampledisc_tapfast_" + std::to_string(getpid());
  const std::string saves = stem + ".save", trace = stem + ".txt";
  std::filesystem::remove_all(saves);
  // Yes to saving over the game comes 100 frames after the pause menu opens,
  // "The game is saved." a few frames later: the question's panel stays in
  // between, the menu under it never shows.
  std::vector<std::string> args = PlayArgs("save_tap_fast.txt", saves, 930, trace);
  const std::vector<std::string> pictures = PicturesAfterPause(stem, 99, 108, &args);
  Program play(args);
  ASSERT_EQ(play.Wait(), 0) << play.Err();
  for (const std::string& picture : pictures) {
    EXPECT_TRUE(DialogShown(TakePlayPicture(picture))) << picture;
    std::filesystem::remove(picture);
  }
  const std::string log = play.Err();
  EXPECT_EQ(Count(log, "SaveGame: save? (5CCB86E9 B9DC3D0C DB89562E B9DC3D0C)"), 2) << log;
  EXPECT_EQ(Count(log, kSavedByHand), kNewGame + 1) << "the second was answered no\n" << log;
  EXPECT_EQ(Count(log, "still running"), 0) << log;
  EXPECT_EQ(Count(log, "script error"), 0) << log;
  const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(trace));
  const unsigned paused = FirstInState(lines, kPause);
  ASSERT_NE(paused, 0u);
  EXPECT_NE(FirstInState(lines, kRun, paused), 0u) << "B closes the menu";
  std::filesystem::remove_all(saves);
  std::filesystem::remove(trace);
}

// The remote pulled during the pause menu's Save game, in English and in
// German: while "Save over the saved game?" waits, the A that answers the
// controller's screen does not answer the question, which is still up after
// it and saves nothing when answered No; just after Yes, the save ends as
// any save does: "The game is saved." shows once the remote is back, and is
// answered. Either way the pause menu then closes on B, and the slot holds
// what the player chose.
TEST(SampleDiscSaves, APulledRemoteNeitherAnswersNorLocksASave) {
  const NoExitLeakScan noExitLeakScan;
  namespace fs = std::filesystem;
  struct Play {
    const char* input;
    const char* language;
    bool saved;
    std::string stem;
  };
  std::vector<Play> plays;
  for (const char* language : {"en", "de"}) {
    plays.push_back({"save_pull_at_question.txt", language, false, {}});
    plays.push_back({"save_pull_after_yes.txt", language, true, {}});
  }
  std::vector<std::unique_ptr<Program>> runs;
  for (Play& p : plays) {
    p.stem = testing::TempDir() + "sampledisc_pull_" + std::to_string(getpid()) + "_" + p.language + "_" +
             (p.saved ? "yes" : "question");
    fs::remove_all(p.stem + ".save");
    runs.push_back(std::make_unique<Program>(PlayArgs(p.input, p.stem + ".save", 1150, p.stem + ".txt", p.language)));
  }
  std::string files[2][2];  // by language, then saved
  for (size_t i = 0; i < plays.size(); ++i) {
    const Play& p = plays[i];
    SCOPED_TRACE(std::string(p.input) + " " + p.language);
    ASSERT_EQ(runs[i]->Wait(), 0) << runs[i]->Err();
    const std::string log = runs[i]->Err();
    EXPECT_EQ(Count(log, "script error"), 0) << log;
    EXPECT_EQ(Count(log, "SaveGame: save? (5CCB86E9 B9DC3D0C DB89562E B9DC3D0C)"), 1) << log;
    EXPECT_EQ(Count(log, kSavedByHand), kNewGame + (p.saved ? 1 : 0)) << log;
    const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(p.stem + ".txt"));
    const unsigned lost = FirstInState(lines, kControllerLost);
    ASSERT_NE(lost, 0u) << "the remote was pulled";
    const unsigned back = FirstInState(lines, kPause, lost);
    ASSERT_NE(back, 0u) << "the pause menu is back after the controller's screen";
    EXPECT_NE(FirstInState(lines, kRun, back), 0u) << "B closes the pause menu";
    files[i / 2][p.saved ? 1 : 0] = ReadBytes(p.stem + ".save/save/game1.dat");
    fs::remove_all(p.stem + ".save");
    fs::remove(p.stem + ".txt");
  }
  for (const auto& language : files) {
    ASSERT_FALSE(language[0].empty());
    EXPECT_FALSE(language[0] == language[1]) << "the slot holds the checkpoint's save unless Yes was said";
  }
}

// A save dialog that waits for the player outside the menus holds the hero as
// a menu does: the stick, A and B are the dialog's. The start's check of the
// save data, over the title's world a quick boot lets run (globals.dat cut
// short; A on Delete, then A on the careful No), in English and German, the
// stick held from the first frame: he stands from his first frame to the
// last answer, and walks within 30 frames of it. And the question over a
// saved game the game did not know of (a disc whose start leaves the slots
// unread after a Cancel): New game's own save asks it over the title's menu,
// which does not read the stick while the question is up; the stick held
// under it does not walk the title's hero, nor does the answer's A (No: the
// title's menu again) jump him.
TEST(SampleDiscSaves, ASaveDialogOutsideTheMenusHoldsTheHeroUntilItIsAnswered) {
  const NoExitLeakScan noExitLeakScan;
  namespace fs = std::filesystem;
  using brisvane_test::ReadTrace;
  using brisvane_test::TraceLine;
  constexpr unsigned kButtonA = 0x00080000u;
  constexpr int kJumping = 4, kWalking = 2;
  const std::string stem = testing::TempDir() + "sampledisc_dialoghold_" + std::to_string(getpid());
  const std::string ada = stem + "_ada.save";
  fs::remove_all(ada);
  {
    std::vector<std::string> args = PlayArgs("new_game_named.txt", ada, 900, stem + "_ada.txt");
    args.push_back("--quick-boot");
    Program made(args);
    ASSERT_EQ(made.Wait(), 0) << made.Err();
  }
  fs::remove(stem + "_ada.txt");
  const std::string game = ReadBytes(ada + "/save/game1.dat");
  ASSERT_FALSE(game == ReadBytes(ada + "/save/game2.dat")) << "Ada's game was not saved";
  // A disc whose start reads no slots after Cancel on the damaged globals.dat.
  const fs::path disc = stem + "_disc";
  fs::remove_all(disc);
  fs::copy(BRISVANE_SAMPLE_DISC, disc, fs::copy_options::recursive);
  {
    const fs::path script = disc / "global/scripts/sgiistat.ds";
    std::string text = ReadBytes(script.string());
    const std::string read = "      sg_bootlast = false\n      overlay:reloadprofiles(0x576038B4)\n";
    const size_t at = text.find(read);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, read.size(), "      sg_bootlast = false\n");
    std::ofstream(script, std::ios::trunc) << text;
  }
  const struct {
    const char* what;
    const char* language;
    bool overMenu;      // the question over the title's menu (else the start's check)
    const char* input;  // the stick held from the first frame
  } cases[] = {
      {"the start's check", "en", false,
       "- stick=0.7,0 *300\na stick=0.7,0\n- stick=0.7,0 *58\na stick=0.7,0\n- stick=0.7,0 *80\n"},
      {"the start's check", "de", false,
       "- stick=0.7,0 *300\na stick=0.7,0\n- stick=0.7,0 *58\na stick=0.7,0\n- stick=0.7,0 *80\n"},
      {"the question over the title's menu", "en", true,
       "- *150\nb\n- *40\n1\n-\na type=Bob\\n\n- *238\n- stick=0,0.7 *300\na stick=0,0.7\n- stick=0,0.7 *100\n"},
  };
  std::vector<std::unique_ptr<Program>> runs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string run = stem + "_" + std::to_string(i);
    fs::remove_all(run + ".save");
    fs::copy(ada, run + ".save", fs::copy_options::recursive);
    std::ofstream(run + ".save/save/globals.dat", std::ios::binary | std::ios::trunc)
        << ReadBytes(ada + "/save/globals.dat").substr(0, 100);
    std::ofstream(run + "_input.txt") << cases[i].input;
    runs.push_back(std::make_unique<Program>(std::vector<std::string>{
        "--disc", cases[i].overMenu ? disc.string() : std::string(BRISVANE_SAMPLE_DISC), "--headless", "--quick-boot",
        "--frames", cases[i].overMenu ? "800" : "460", "--fixed-dt", "0.0166667", "--no-sound", "--language",
        cases[i].language, "--save-dir", run + ".save", "--input", run + "_input.txt", "--player-trace",
        run + ".txt"}));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(cases[i].what) + " " + cases[i].language);
    const std::string run = stem + "_" + std::to_string(i);
    ASSERT_EQ(runs[i]->Wait(), 0) << runs[i]->Err();
    const std::string log = runs[i]->Err();
    const std::vector<TraceLine> lines = ReadTrace(ReadFile(run + ".txt"));
    EXPECT_TRUE(ReadBytes(run + ".save/save/game1.dat") == game) << "Ada's game was written over";
    fs::remove_all(run + ".save");
    fs::remove(run + ".txt");
    fs::remove(run + "_input.txt");
    ASSERT_FALSE(lines.empty());
    // The last A answers the last question.
    const auto answered = std::find_if(lines.rbegin(), lines.rend(), [&](const TraceLine& t) {
      return (t.pressed & kButtonA) != 0u;
    });
    ASSERT_NE(answered, lines.rend());
    const unsigned answer = answered->frame;
    if (!cases[i].overMenu) {
      ASSERT_NE(log.find("SaveGame: the saved data is damaged (A3DA554D"), std::string::npos) << log;
      // The dialog is up before the title's hero is: he stands from his first
      // frame through the frame of the last answer.
      const TraceLine& first = lines.front();
      for (const TraceLine& t : lines) {
        if (t.frame > answer) break;
        if (t.state != first.state || std::fabs(t.x - first.x) > 0.01f || std::fabs(t.z - first.z) > 0.01f ||
            std::fabs(t.y - first.y) > 0.05f) {
          ADD_FAILURE() << "frame " << t.frame << " (answered at " << answer << "): state " << t.state << " at "
                        << t.x << " " << t.y << " " << t.z << ", was state " << first.state << " at " << first.x
                        << " " << first.y << " " << first.z;
          break;
        }
      }
    } else {
      ASSERT_NE(log.find("SaveGame: save? (5CCB86E9 B9DC3D0C DB89562E"), std::string::npos) << log;
      // From the question's first frame (New game's save, a frame after the
      // name) through 30 frames after No brought the title's menu back, the
      // stick held all the while: he stands where he stood.
      const auto asked = std::find_if(lines.begin(), lines.end(), [](const TraceLine& t) { return t.frame == 200; });
      ASSERT_NE(asked, lines.end());
      for (auto t = asked; t != lines.end() && t->frame <= answer + 30; ++t) {
        if (t->state != asked->state || std::fabs(t->x - asked->x) > 0.01f || std::fabs(t->z - asked->z) > 0.01f ||
            std::fabs(t->y - asked->y) > 0.05f) {
          ADD_FAILURE() << "frame " << t->frame << " (answered at " << answer << "): state " << t->state << " at "
                        << t->x << " " << t->y << " " << t->z << ", was state " << asked->state << " at " << asked->x
                        << " " << asked->y << " " << asked->z;
          break;
        }
      }
      continue;
    }
    bool jumped = false, walks = false;
    for (const TraceLine& t : lines) {
      if (t.frame < answer || t.frame > answer + 30) continue;
      jumped = jumped || t.state == kJumping;
      walks = walks || t.state == kWalking;
    }
    EXPECT_FALSE(jumped) << "the answer's A jumped him";
    EXPECT_TRUE(walks) << "the stick does not walk him once the dialog has gone";
  }
  fs::remove_all(disc);
  fs::remove_all(ada);
}

}  // namespace
