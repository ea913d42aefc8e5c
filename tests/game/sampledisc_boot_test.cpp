// The sample disc's boot, title and error screens played by the real program
// and traced with --mission-trace: the whole boot through its warnings,
// logos and title movie to the title (in the console's language), the title menu's credits rolled to their end and back, a
// controller pulled and put back, and the disc taken out and put back, each
// screen against its golden; and a remote lost in the frame the disc's error
// strikes.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/gx/pngfile.h"
#include "tests/game/playertracelines.h"
#include "tests/game/program.h"
#include "tests/render/golden.h"

namespace {

using brisvane_test::Count;
using brisvane_test::Drawing;
using brisvane_test::NoExitLeakScan;
using brisvane_test::Program;
using brisvane_test::ReadFile;

// A state of the root, the frame it began in, and the loudest the music was
// and how loud it was at the end of the stay.
struct Stay {
  unsigned state = 0, frame = 0;
  float loudestMusic = 0.0f, lastMusic = 0.0f;
};

// The root's states in the order they came, from the mission trace
// ("FRAME ROOTSTATE STEP MISSION MSTATE MGRSTATE CHECKPOINT SAVE HOMEMENU
// CHECKS MUSIC").
std::vector<Stay> RootStates(const std::string& trace) {
  std::vector<Stay> stays;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    unsigned frame = 0, state = 0;
    float music = 0.0f;
    if (std::sscanf(line.c_str(), "%u %u %*u %*x %*d %*d %*d %*x %*d %*s %f", &frame, &state, &music) != 3) continue;
    if (stays.empty() || stays.back().state != state) stays.push_back({state, frame, music, music});
    stays.back().loudestMusic = std::max(stays.back().loudestMusic, music);
    stays.back().lastMusic = music;
  }
  return stays;
}

std::vector<unsigned> States(const std::vector<Stay>& stays) {
  std::vector<unsigned> states;
  for (const Stay& s : stays) states.push_back(s.state);
  return states;
}

// A picture of a run: after a frame, or at a moment the run finds
// (--screenshot-after's EVENT:N, such as "state=2:88"). Either stands for a
// shot in a list of them.
struct Shot {
  Shot(int frame) : when(std::to_string(frame)), option("--screenshot-at") {}
  Shot(const char* moment) : when(moment), option("--screenshot-after") {}
  std::string when;
  const char* option;
};

// A run of the sample disc with its trace and pictures: one at each frame or
// moment asked for.
struct BootRun {
  BootRun(const std::string& tag, int frames, const char* input, std::vector<Shot> shots, bool quickBoot,
          std::vector<std::string> more = {}, Drawing drawing = Drawing::kEveryFrame) {
    setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
    const std::string stem = testing::TempDir() + "sampledisc_" + tag + "_" + std::to_string(getpid());
    const std::string trace = stem + ".txt";
    const std::string players = stem + "_player.txt";
    std::vector<std::string> args = {"--disc",        BRISVANE_SAMPLE_DISC, "--headless", "--frames",
                                     std::to_string(frames), "--fixed-dt", "0.0166667", "--mission-trace", trace,
                                     "--player-trace", players};
    // A recording of tests/data/input, or one the case wrote (a path).
    if (input != nullptr) {
      const std::string path = input[0] == '/' ? input : std::string(BRISVANE_TEST_DATA) + "/input/" + input;
      args.insert(args.end(), {"--input", path});
    }
    args.insert(args.end(), more.begin(), more.end());
    std::vector<std::string> files;
    for (const Shot& shot : shots) {
      files.push_back(stem + "_" + std::to_string(files.size()) + ".png");
      args.insert(args.end(), {shot.option, shot.when + ":" + files.back()});
    }
    // The boot movie draws its picture only when its next frame is due, which
    // can be longer before a picture is read than the few frames a run that
    // draws only the read ones draws: a run through the boot draws them all.
    Program run(args, quickBoot, quickBoot ? Drawing::kReadFrames : drawing);
    status = run.Wait();
    log = run.Err();
    missionTrace = ReadFile(trace);
    stays = RootStates(missionTrace);
    std::remove(trace.c_str());
    playerTrace = ReadFile(players);
    std::remove(players.c_str());
    for (const std::string& file : files) {
      Picture p;
      gx::ReadPng(file.c_str(), &p.rgba, &p.width, &p.height);
      pictures.push_back(p);
      std::remove(file.c_str());
    }
  }
  struct Picture {
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
  };
  int status = -1;
  std::string log;
  std::vector<Stay> stays;
  std::vector<Picture> pictures;
  std::string missionTrace, playerTrace;
};

// The frames of the mission trace on which a subtitle line is on screen (its
// last column is the line, -1 for none).
std::vector<unsigned> SubtitledFrames(const std::string& trace) {
  std::vector<unsigned> frames;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    unsigned frame = 0;
    int subtitle = -1;
    if (std::sscanf(line.c_str(), "%u %*u %*u %*x %*d %*d %*d %*x %*d %*s %*f %d", &frame, &subtitle) == 2 &&
        subtitle >= 0)
      frames.push_back(frame);
  }
  return frames;
}

// The view of each frame of the player trace: the active camera (1 the rail
// camera, 2 the fixed camera) and how far its eye is from the player's feet.
struct View {
  unsigned frame = 0;
  int camera = 0;
  float eyeDistance = 0.0f;
};

std::vector<View> Views(const std::string& trace) {
  std::vector<View> views;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    View v;
    float x = 0, y = 0, z = 0, ex = 0, ey = 0, ez = 0;
    // Columns 8 to 14 (fog, sound, health, rumble) are skipped.
    if (std::sscanf(line.c_str(), "%u %*d %*d %f %f %f %*x %*s %*s %*s %*s %*s %*s %*s %d %f %f %f", &v.frame, &x, &y,
                    &z, &v.camera, &ex, &ey, &ez) != 8)
      continue;
    v.eyeDistance = std::sqrt((ex - x) * (ex - x) + (ey - y) * (ey - y) + (ez - z) * (ez - z));
    views.push_back(v);
  }
  return views;
}

testing::AssertionResult ScreenMatches(const char* golden, const BootRun::Picture& p) {
  if (p.rgba.empty()) return testing::AssertionFailure() << "no picture for " << golden;
  return MatchesGolden(golden, p.rgba, p.width, p.height);
}

// How bright a picture is: the mean of its red, green and blue.
double Brightness(const BootRun::Picture& p) {
  double sum = 0.0;
  for (size_t i = 0; i < p.rgba.size(); i += 4) sum += p.rgba[i] + p.rgba[i + 1] + p.rgba[i + 2];
  return p.rgba.empty() ? 0.0 : sum / (3.0 * static_cast<double>(p.rgba.size() / 4));
}

// The whole boot as a player meets it: the safety warning, whose first page
// turns to its second after five seconds and which A ends on the second page
// after more than a second of it; the picture of the stick controller, which
// A ends; the loading icon while the save data is made; the logos for five
// seconds; the title movie's three seconds; and the title world fading in
// behind the title. No screen of it is black.
TEST(SampleDiscBoot, BootsThroughItsWarningsLogosAndMovieToTheTitle) {
  const NoExitLeakScan noExitLeakScan;
  // The save data's icon turns and the movie runs on from the start of their
  // states (1 and 2): their pictures are taken from then; so is the logos'.
  const BootRun run("boot", 1600, "boot_screens.txt", {200, 420, 580, "state=1:29", "state=20:159", "state=2:88"},
                    false);
  ASSERT_EQ(run.status, 0) << run.log;
  const std::vector<unsigned> expected = {40, 41, 0, 1, 20, 2, 22, 23, 24, 25, 26};
  EXPECT_EQ(States(run.stays), expected);
  ASSERT_EQ(run.stays.size(), expected.size());
  // A on the warning's second page (frame 460) ends it with half a second's
  // fade; A on the stick controller's picture (frame 620) the same.
  EXPECT_NEAR(static_cast<int>(run.stays[1].frame), 460 + 30, 20);
  EXPECT_NEAR(static_cast<int>(run.stays[2].frame), 620 + 30, 20);
  // The logos stay five seconds; the movie is the only thing state 2 waits
  // for: 3 s at 60 frames a second.
  EXPECT_GE(run.stays[5].frame - run.stays[4].frame, 300u);
  const unsigned movieFrames = run.stays[6].frame - run.stays[5].frame;
  EXPECT_GE(movieFrames, 180u);
  EXPECT_LE(movieFrames, 185u);
  // The movie's music at full volume; the player's volume (the options'
  // 0.6) before and after it.
  EXPECT_FLOAT_EQ(run.stays[4].lastMusic, 0.6f);
  EXPECT_FLOAT_EQ(run.stays[5].loudestMusic, 1.0f);
  EXPECT_FLOAT_EQ(run.stays.back().lastMusic, 0.6f);
  EXPECT_EQ(Count(run.log, "passed over"), 0) << run.log;
  EXPECT_NE(run.log.find("UTGame: the title world cities/sample/sample runs"), std::string::npos) << run.log;
  ASSERT_EQ(run.pictures.size(), 6u);
  // All but the save data's check, which is the icon alone on black.
  for (const size_t i : {0u, 1u, 2u, 4u, 5u}) EXPECT_GT(Brightness(run.pictures[i]), 8.0) << "picture " << i;
  EXPECT_TRUE(ScreenMatches("boot_warning", run.pictures[0]));
  EXPECT_NE(run.pictures[1].rgba, run.pictures[0].rgba) << "the warning's second page";
  EXPECT_TRUE(ScreenMatches("boot_stick", run.pictures[2]));
  EXPECT_TRUE(ScreenMatches("boot_saving", run.pictures[3]));
  EXPECT_TRUE(ScreenMatches("boot_logos", run.pictures[4]));
  EXPECT_TRUE(ScreenMatches("boot_movie", run.pictures[5]));
}

// The logo is skipped as the warnings are: A every third of a second from
// frame 640 to 980 (when the logo shows depends on how long the save data's
// check takes): the presses in its first second are ignored, the
// first after it ends it, and the title movie begins.
TEST(SampleDiscBoot, APressAfterTheLogosFirstSecondEndsIt) {
  const NoExitLeakScan noExitLeakScan;
  const BootRun run("logo_skip", 1000, "boot_logo_skip.txt", {}, false, {}, Drawing::kReadFrames);
  ASSERT_EQ(run.status, 0) << run.log;
  const std::vector<unsigned> states = States(run.stays);
  ASSERT_GE(states.size(), 6u);
  ASSERT_EQ(std::vector<unsigned>(states.begin(), states.begin() + 6), (std::vector<unsigned>{40, 41, 0, 1, 20, 2}));
  const unsigned logoFrom = run.stays[4].frame, logoTo = run.stays[5].frame;
  ASSERT_GE(logoFrom, 640u);
  ASSERT_LT(logoFrom, 880u) << "the logo shows while the presses go on";
  EXPECT_GT(logoTo - logoFrom, 60u) << "a press in its first second is ignored";
  EXPECT_LT(logoTo - logoFrom, 60u + 20u + 4u) << "ended by the first press after it, not after five seconds";
}

// The warning is in the console's language where the disc has it (German,
// French, Spanish and Italian), and in English where it has not (Dutch),
// rather than passed over. The German page shows its whole heading, clear of
// the remote; the Spanish page its accents and its inverted marks.
TEST(SampleDiscBoot, TheWarningIsInTheConsolesLanguageOrInEnglish) {
  const NoExitLeakScan noExitLeakScan;
  const auto warning = [](const char* language) {
    return BootRun(std::string("warning_") + language, 200, nullptr, {200}, false, {"--language", language},
                   Drawing::kReadFrames);
  };
  const BootRun english = warning("en");
  ASSERT_EQ(english.pictures.size(), 1u);
  const struct {
    const char* language;
    bool ownPictures;
    const char* golden;
  } cases[] = {{"de", true, "boot_warning_de"}, {"fr", true, nullptr}, {"es", true, "boot_warning_es"},
               {"it", true, nullptr},           {"nl", false, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const BootRun run = warning(c.language);
    ASSERT_EQ(run.status, 0) << run.log;
    ASSERT_EQ(run.pictures.size(), 1u);
    EXPECT_GT(Brightness(run.pictures[0]), 8.0);
    EXPECT_EQ(run.pictures[0].rgba != english.pictures[0].rgba, c.ownPictures);
    EXPECT_EQ(Count(run.log, "the other languages' is shown"), c.ownPictures ? 0 : 1) << run.log;
    if (c.golden != nullptr) {
      EXPECT_TRUE(ScreenMatches(c.golden, run.pictures[0]));
    }
  }
}

// The title is the game's name and its prompt over the title's world: the
// overlay's title pictures are on the disc, and neither the HUD nor the
// game's subtitles are drawn over it (play begins with New game).
TEST(SampleDiscBoot, TheTitleShowsTheGamesNameAndItsPromptWithoutTheHud) {
  const NoExitLeakScan noExitLeakScan;
  // The flag and the player move from the title's start (state 26).
  const BootRun run("title", 300, nullptr, {"state=26:141"}, true);
  ASSERT_EQ(run.status, 0) << run.log;
  ASSERT_FALSE(run.stays.empty());
  EXPECT_EQ(run.stays.back().state, 26u);
  EXPECT_EQ(Count(run.log, "names no title textures"), 0) << run.log;
  const std::vector<unsigned> subtitled = SubtitledFrames(run.missionTrace);
  EXPECT_TRUE(subtitled.empty()) << "a subtitle from frame " << subtitled.front();
  ASSERT_EQ(run.pictures.size(), 1u);
  EXPECT_TRUE(ScreenMatches("title_screen", run.pictures[0]));
}

}  // namespace

namespace {

// The title menu's Credits: the title world goes, the credits world comes
// with the roll over it, the roll runs to its end, and the title is back.
// The menu's presses (down three times, A) go to the menu only: the hero
// behind it neither walks nor jumps.
TEST(SampleDiscBoot, TheTitleMenuRollsTheCreditsAndComesBack) {
  const NoExitLeakScan noExitLeakScan;
  const BootRun run("credits", 720, "title_credits.txt", {224, 450}, true);
  ASSERT_EQ(run.status, 0) << run.log;
  // (The boot's states and 22 go by within a frame: the trace shows a frame's last.)
  const std::vector<unsigned> expected = {23, 24, 25, 26, 32, 23, 24, 25, 34, 31, 23, 24, 25, 26};
  EXPECT_EQ(States(run.stays), expected);
  EXPECT_EQ(Count(run.log, "UTGame: the credits world cities/sample/sample runs"), 1) << run.log;
  EXPECT_EQ(Count(run.log, "UTGame: the credits rolled to their end"), 1) << run.log;
  EXPECT_EQ(Count(run.log, "UTGame: the title world cities/sample/sample runs"), 2) << run.log;
  // The credits world's camera is its own: it cuts behind the player at the
  // errand's checkpoint, whatever the title's camera was doing, and does not
  // sit on the player's head.
  ASSERT_EQ(run.stays.size(), expected.size());
  const unsigned creditsFrom = run.stays[8].frame, creditsTo = run.stays[9].frame;
  int creditFrames = 0, closeUps = 0;
  for (const View& v : Views(run.playerTrace)) {
    if (v.frame < creditsFrom + 30 || v.frame >= creditsTo) continue;
    ++creditFrames;
    if (v.camera == 2 && v.eyeDistance > 5.0f) continue;
    if (closeUps++ == 0)
      ADD_FAILURE() << "frame " << v.frame << ": camera " << v.camera << ", eye " << v.eyeDistance << " m away";
  }
  EXPECT_GT(creditFrames, 100);
  EXPECT_EQ(closeUps, 0);
  const std::vector<brisvane_test::TraceLine> hero = brisvane_test::ReadTrace(run.playerTrace);
  const auto opened =
      std::find_if(hero.begin(), hero.end(), [](const brisvane_test::TraceLine& t) { return t.pressed != 0; });
  ASSERT_NE(opened, hero.end()) << "no press";
  int presses = 0;
  for (auto t = opened; t != hero.end() && t->frame <= run.stays[4].frame; ++t) {
    presses += t->pressed != 0 ? 1 : 0;
    EXPECT_NE(t->state, 4) << "frame " << t->frame << ": the hero jumps behind the menu";
    EXPECT_NEAR(t->x, opened->x, 1e-3f) << "frame " << t->frame << ": the hero walks behind the menu";
    EXPECT_NEAR(t->z, opened->z, 1e-3f) << "frame " << t->frame;
  }
  EXPECT_EQ(presses, 5) << "1, down three times and A reached the player's record";
  ASSERT_EQ(run.pictures.size(), 2u);
  EXPECT_TRUE(ScreenMatches("title_menu", run.pictures[0]));
  EXPECT_TRUE(ScreenMatches("title_credits", run.pictures[1]));
}

// A play that ends in the title menu's Credits: the menu's states, then the
// credits rolling (which a closed menu, or another row taken, would not reach).
void ExpectTheCreditsRollFromTheTitleMenu(const BootRun& run) {
  ASSERT_EQ(run.status, 0) << run.log;
  const std::vector<unsigned> expected = {23, 24, 25, 26, 32};
  std::vector<unsigned> states = States(run.stays);
  ASSERT_GE(states.size(), expected.size()) << "the credits never started";
  states.resize(expected.size());
  EXPECT_EQ(states, expected);
}

// The title menu's Options go back to the title menu, by B and by their
// Back: once back, the menu's Credits (down from Options, A) roll the
// credits, which a closed menu would not.
TEST(SampleDiscBoot, TheTitleMenusOptionsGoBackToTheTitleMenu) {
  const NoExitLeakScan noExitLeakScan;
  const BootRun run("title_options", 360, "title_options_back.txt", {}, true);
  ExpectTheCreditsRollFromTheTitleMenu(run);
}

// The title menu's A with the pointer on the screen is a click: beside the
// rows it takes nothing (not New game, lit), and on a row it takes the lit
// row: Credits, which the d-pad lit after the pointer lit Options, not
// Options under the pointer. (New game would have opened the keyboard,
// Options their panel, and the credits would not roll.)
TEST(SampleDiscBoot, TheTitleMenuTakesAClickOnARowForTheLitRowAndNothingBesideThem) {
  const NoExitLeakScan noExitLeakScan;
  const BootRun run("title_click", 380, "title_click_credits.txt", {}, true);
  ExpectTheCreditsRollFromTheTitleMenu(run);
}

// The player's remote pulled on the title: the game waits on the
// controller's screen, and goes on where it was once the remote is back and
// A is pressed on it.
TEST(SampleDiscBoot, APulledControllerShowsItsScreenUntilItIsBack) {
  const NoExitLeakScan noExitLeakScan;
  const BootRun run("controller", 330, "controller_pull.txt", {260}, true);
  ASSERT_EQ(run.status, 0) << run.log;
  const std::vector<unsigned> expected = {23, 24, 25, 26, 9, 26};
  EXPECT_EQ(States(run.stays), expected);
  EXPECT_EQ(Count(run.log, "UTGame: a player's controller is gone; the game waits in state 9"), 1) << run.log;
  EXPECT_EQ(Count(run.log, "UTGame: the controller is back; the game goes on"), 1) << run.log;
  ASSERT_EQ(run.pictures.size(), 1u);
  EXPECT_TRUE(ScreenMatches("controller_lost", run.pictures[0]));
}

// The remote lost in the frame the disc's error strikes: the disc's screen
// is not replaced by the controller's while the disc is out; the
// controller's screen follows once the disc is back, and the title goes on
// after it. (A frame earlier, the controller's screen would come first and
// the disc's error interrupt it; later, the controller checks rest behind the
// disc's screen.) That frame moves with whatever the title loads and plays
// before the title's music runs dry, so a first play finds it: the disc
// taken out as in the case, and once it is back and the title goes on, the
// remote pulled, which shows how many frames after its line of the
// recording the game hears a remote gone.
TEST(SampleDiscBoot, ARemoteLostAsTheDiscGoesOutWaitsBehindTheDiscsScreen) {
  const NoExitLeakScan noExitLeakScan;
  const std::string stem = testing::TempDir() + "sampledisc_disc_remote_" + std::to_string(getpid());
  const auto recording = [&](const char* name, const std::string& lines) {
    const std::string path = stem + "_" + name + ".txt";
    std::ofstream(path) << lines;
    return path;
  };
  // The disc out from line 121 (the title's music runs dry and the disc's
  // error strikes some frames later), back from line 281; the remote pulled
  // on line 400.
  constexpr unsigned kDiscOut = 121, kProbePull = 400;
  const std::string probeInput = recording("probe", "- *120\ndrive=4 *160\ndrive=0 *119\ndisconnect=0 *40\n");
  const BootRun probe("disc_remote_probe", 460, probeInput.c_str(), {}, true);
  std::remove(probeInput.c_str());
  ASSERT_EQ(probe.status, 0) << probe.log;
  ASSERT_EQ(States(probe.stays), (std::vector<unsigned>{23, 24, 25, 26, 35, 26, 9})) << probe.missionTrace;
  const unsigned strikes = probe.stays[4].frame;
  ASSERT_GT(probe.stays[6].frame, kProbePull);
  const unsigned heardAfter = probe.stays[6].frame - kProbePull;
  ASSERT_GT(strikes, kDiscOut + heardAfter) << "the disc's error strikes before a remote pulled with the disc could be heard";
  const unsigned pull = strikes - heardAfter;

  // The case: the remote pulled on the line the game hears it gone in the
  // frame the disc's error strikes, put back with the disc back, and A
  // pressed on it.
  const unsigned discBack = pull + 120;
  const std::string input = recording("case", "- *120\ndrive=4 *" + std::to_string(pull - kDiscOut) +
                                                  "\ndisconnect=0 *120\ndrive=0 *60\nconnect=0\n- *10\na\n- *40\n");
  const BootRun run("disc_remote", static_cast<int>(pull) + 220, input.c_str(), {}, true);
  std::remove(input.c_str());
  ASSERT_EQ(run.status, 0) << run.log;
  const std::vector<unsigned> expected = {23, 24, 25, 26, 35, 26, 9, 26};
  EXPECT_EQ(States(run.stays), expected);
  ASSERT_EQ(run.stays.size(), expected.size());
  EXPECT_EQ(run.stays[4].frame, strikes) << "the disc's error strikes as in the first play";
  EXPECT_GT(run.stays[5].frame, discBack) << "the disc's screen stays until the disc is back";
  EXPECT_EQ(Count(run.log, "UTGame: the disc cannot be read (drive status 4)"), 1) << run.log;
  EXPECT_EQ(Count(run.log, "UTGame: a player's controller is gone; the game waits in state 9"), 1) << run.log;
  EXPECT_EQ(Count(run.log, "UTGame: the controller is back; the game goes on"), 1) << run.log;
}

// The disc taken out on the title: the title's music runs dry, and the game
// waits on the disc's status screen, which asks for the disc; when the drive
// asks to retry the screen is opened again with that cause; with the disc
// back the title goes on.
TEST(SampleDiscBoot, ADiscTakenOutShowsEachCauseOnItsScreenUntilItIsBack) {
  const NoExitLeakScan noExitLeakScan;
  // The disc's screen some frames after the error strikes (state 35); the
  // retry's once the drive has asked to retry (the recording's line 281).
  const BootRun run("disc_out", 420, "disc_out_title.txt", {"state=35:43", 330}, true);
  ASSERT_EQ(run.status, 0) << run.log;
  const std::vector<unsigned> expected = {23, 24, 25, 26, 35, 26};
  EXPECT_EQ(States(run.stays), expected);
  ASSERT_EQ(run.stays.size(), expected.size());
  EXPECT_GT(run.stays[5].frame, 340u) << "the drive is ready again from frame 341";
  EXPECT_EQ(Count(run.log, "UTGame: the disc cannot be read (drive status 4)"), 1) << run.log;
  EXPECT_EQ(Count(run.log, "UTGame: the disc reads again; the game goes on"), 1) << run.log;
  ASSERT_EQ(run.pictures.size(), 2u);
  EXPECT_TRUE(ScreenMatches("disc_out_screen", run.pictures[0]));
  EXPECT_TRUE(ScreenMatches("disc_retry_screen", run.pictures[1]));
}

}  // namespace
