// The sample disc's missions played by the real program, traced with
// --mission-trace: a new game from the title, the errand loaded, started,
// paused and resumed, failed and restarted at its checkpoint with the
// checkpoint's saved table, finished, and the hunt that follows; and a
// disc whose mission script does not compile, which goes back to the title;
// and a game saved from the pause menu, left for the title and loaded again.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/crc32.h"
#include "game/mission.h"
#include "host/gx/pngfile.h"
#include "tests/game/citygolden.h"
#include "tests/game/failurelines.h"
#include "tests/game/fullsavedisk.h"
#include "tests/game/missiontracelines.h"
#include "tests/game/npctracelines.h"
#include "tests/game/playertracelines.h"
#include "tests/game/program.h"
#include "tests/render/golden.h"

namespace {

using brisvane_test::Count;
using brisvane_test::NoExitLeakScan;
using brisvane_test::Program;
using brisvane_test::ReadFile;

using brisvane_test::MissionLine;
using brisvane_test::ReadMissionTrace;

// The root's states in the order they came, each once per stay.
std::vector<unsigned> RootStates(const std::vector<MissionLine>& trace) {
  std::vector<unsigned> states;
  for (const MissionLine& t : trace) {
    if (states.empty() || states.back() != t.root) states.push_back(t.root);
  }
  return states;
}

// The failures a play's terminal or log says (the shared list).
std::string ErrorsIn(const std::string& log) { return brisvane_test::FailureLinesIn(log); }

// The mean of each colour channel over a box of the picture (rows from the top).
std::vector<double> Mean(const std::vector<u8>& rgba, u32 width, u32 x0, u32 y0, u32 x1, u32 y1) {
  std::vector<double> sum(3, 0.0);
  for (u32 y = y0; y < y1; ++y)
    for (u32 x = x0; x < x1; ++x)
      for (u32 c = 0; c < 3; ++c) sum[c] += rgba[(y * width + x) * 4 + c];
  for (double& s : sum) s /= static_cast<double>((x1 - x0) * (y1 - y0));
  return sum;
}

// The median of each colour channel over a box of the picture (rows from the
// top): its colour, whatever thin lines (the rain's streaks) cross it.
std::vector<double> MedianColour(const std::vector<u8>& rgba, u32 width, u32 x0, u32 y0, u32 x1, u32 y1) {
  std::vector<double> median(3, 0.0);
  for (u32 c = 0; c < 3; ++c) {
    std::vector<u8> values;
    for (u32 y = y0; y < y1; ++y)
      for (u32 x = x0; x < x1; ++x) values.push_back(rgba[(y * width + x) * 4 + c]);
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    median[c] = values[values.size() / 2];
  }
  return median;
}

// The median over a box of the picture of each pixel's red, green and blue
// added together: how bright the box is, whatever thin lines cross it.
u32 MedianBrightness(const std::vector<u8>& rgba, u32 width, u32 x0, u32 y0, u32 x1, u32 y1) {
  std::vector<u32> sums;
  for (u32 y = y0; y < y1; ++y)
    for (u32 x = x0; x < x1; ++x) {
      const u8* p = &rgba[(y * width + x) * 4];
      sums.push_back(u32{p[0]} + p[1] + p[2]);
    }
  std::nth_element(sums.begin(), sums.begin() + sums.size() / 2, sums.end());
  return sums[sums.size() / 2];
}

// The frames at which containers of the id `id` came into the world ('+') or
// left it ('-'), from an --object-trace file.
std::vector<unsigned> ObjectFrames(const std::string& text, char sign, unsigned id) {
  std::vector<unsigned> frames;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    unsigned frame = 0, traced = 0;
    char traceSign = 0;
    if (std::sscanf(line.c_str(), "%u %c %x", &frame, &traceSign, &traced) == 3 && traceSign == sign &&
        traced == id) {
      frames.push_back(frame);
    }
  }
  return frames;
}

const unsigned kErrand = 0xC3DC6A17;  // "sample_errand"
const unsigned kStroll = 0xAF60B98B;  // "sample_stroll"
const unsigned kHunt = 0x9DCC7B0A;    // "sample_hunt"
const unsigned kLedgeItem = 0x813EFD14;    // "sample_hunt_item_ledge"
const unsigned kShutterItem = 0x253A353A;  // "sample_hunt_item_shutter"
const unsigned kCrateItem = 0xA984869A;    // "sample_hunt_item_crate"

// The HUD says what the errand asks: before the checkpoint, to run to the
// mark over the path; after it, to reach the edge, with the seconds left
// counting down (the picture, in the countdown's last second, against its
// golden). A fail says why as the screen fades, and again once the errand has
// started over.
TEST(SampleDiscMission, TheErrandIsPlayedPausedFailedRestartedAtItsCheckpointAndFinished) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  const std::string stem = testing::TempDir() + "sampledisc_mission_" + std::to_string(getpid());
  const std::string trace = stem + ".txt", shot = stem + ".png";
  // The checkpoint starts a countdown of four seconds: the picture is of its
  // last.
  constexpr unsigned kPictured = 235;
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "2000", "--fixed-dt", "0.0166667",
               "--input", BRISVANE_TEST_DATA "/input/mission_errand.txt", "--mission-trace", trace,
               "--screenshot-after", "checkpoint=1:" + std::to_string(kPictured) + ":" + shot, "--screenshot-after",
               "state=14:30:" + stem + "_black.png", "--screenshot-after", "state=14:150:" + stem + "_late.png"});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  {
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
    ASSERT_TRUE(gx::ReadPng(shot.c_str(), &rgba, &width, &height));
    std::remove(shot.c_str());
    EXPECT_TRUE(NearGolden("errand_countdown", rgba, width, height));
  }
  EXPECT_EQ(ErrorsIn(run.Err()), "") << run.Err();
  // The errand's end frees the event groups that are not static: the sample
  // disc lists none, so there is nothing to free and nothing to report.
  EXPECT_EQ(Count(run.Err(), "SoundMgr::HandleEventGroup"), 0) << run.Err();
  const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(trace));
  std::remove(trace.c_str());
  ASSERT_FALSE(lines.empty());

  // Title, new game, load, start, play, pause and back, the fail's fade and
  // restart, play again, the end, and the next mission's load and play.
  // (The quick boot's states and 22 go by within a frame: the trace shows a frame's last.)
  const std::vector<unsigned> expected = {23, 24, 25, 26, 28, 4, 5, 6, 7, 11, 7, 14,
                                          15, 5,  6,  7,  16, 17, 4, 5, 6, 7};
  EXPECT_EQ(RootStates(lines), expected);

  // The checkpoint: the first line of the errand at checkpoint 1, in play.
  const MissionLine* checkpoint = nullptr;
  const MissionLine* restarted = nullptr;
  const MissionLine* finished = nullptr;
  bool failed = false;
  for (const MissionLine& t : lines) {
    if (t.mission != kErrand) continue;
    if (checkpoint == nullptr && t.checkpoint == 1) checkpoint = &t;
    failed = failed || t.root == 14;
    // Back in play after the restart (the mission running, the manager too).
    if (failed && restarted == nullptr && t.root == 7 && t.missionState == 5 && t.mgrState == 1) restarted = &t;
    if (restarted != nullptr && finished == nullptr && t.root == 16) finished = &t;
  }
  ASSERT_NE(checkpoint, nullptr);
  EXPECT_EQ(checkpoint->root, 7u);
  ASSERT_TRUE(failed);
  for (const MissionLine& t : lines) {
    if (t.frame > checkpoint->frame && t.frame <= checkpoint->frame + kPictured) {
      EXPECT_EQ(t.root, 7u) << "frame " << t.frame << ": the countdown ran out before its picture";
    }
  }
  ASSERT_NE(restarted, nullptr);
  // The restart's state is the checkpoint's: its index and its saved table.
  EXPECT_EQ(restarted->checkpoint, 1);
  EXPECT_EQ(restarted->save, checkpoint->save);
  ASSERT_NE(finished, nullptr);
  EXPECT_EQ(finished->mgrState, 0);  // the finish leaves the manager idle
  // Why it failed: on screen as the fail begins, and once it has restarted.
  const unsigned late = Halvoran::Crc32("Too late: the time ran out before the plaza's east edge.").Value();
  const unsigned retry = Halvoran::Crc32("Too late! Back at the checkpoint: seven seconds now.").Value();
  bool lateAsItFails = false, restarting = false, retryAfterRestart = false;
  for (size_t i = 1; i < lines.size(); ++i) {
    lateAsItFails = lateAsItFails || (lines[i].root == 14 && lines[i - 1].root == 7 && lines[i].subtitleText == late);
    restarting = restarting || lines[i].root == 15;
    retryAfterRestart = retryAfterRestart || (restarting && lines[i].subtitleText == retry);
  }
  EXPECT_TRUE(lateAsItFails);
  EXPECT_TRUE(retryAfterRestart);
  // The line stays its three seconds, the fade's time (a guard calling out
  // nearby does not take its place), and is read over the black: half a
  // second into the fade, as the screen has gone black, and two seconds
  // later.
  const auto fail = std::find_if(lines.begin(), lines.end(), [](const MissionLine& t) { return t.root == 14; });
  for (auto t = fail; t != lines.end() && t->frame < fail->frame + 170; ++t) {
    EXPECT_EQ(t->subtitleText, late) << "frame " << t->frame;
  }
  EXPECT_TRUE(SubtitleOverBlack(stem + "_black.png"));
  EXPECT_TRUE(SubtitleOverBlack(stem + "_late.png"));

  // The hunt follows and plays.
  EXPECT_EQ(lines.back().mission, kHunt);
  EXPECT_EQ(lines.back().root, 7u);
  EXPECT_EQ(lines.back().missionState, 5);
  // Three saves: the new game's own as it is named, and the automatic ones at
  // the checkpoint and at the start of the next mission.
  EXPECT_EQ(Count(run.Err(), "SaveGame: save?"), 3) << run.Err();
}

// The errand's clocks stand under the pause menu and go on from where they
// stopped: the greeting's first line, shown from the first frame without the
// loading screen and paused for five seconds, still shows its four seconds
// of play (the frames the checkpoint's save holds the run still in are no
// play); the countdown, paused for seven seconds with
// about two left, does not run out under the menu, and runs out those two
// seconds after Resume. The restart at the checkpoint promises seven seconds:
// they start once the loading screen has faded and the player has control.
TEST(SampleDiscMission, TheErrandsClocksStandUnderThePauseMenuAndARetryGivesItsSevenSeconds) {
  const NoExitLeakScan noExitLeakScan;
  constexpr unsigned kRun = 7, kPause = 11, kRestart = 14;
  constexpr double kFrame = 1.0 / 60.0;
  const std::string trace = testing::TempDir() + "sampledisc_clocks_" + std::to_string(getpid()) + ".txt";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--draw-read-frames", "--frames", "2450",
               "--fixed-dt", "0.0166667", "--no-sound", "--input",
               BRISVANE_TEST_DATA "/input/errand_pause_countdown.txt", "--mission-trace", trace});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(trace));
  std::remove(trace.c_str());
  ASSERT_FALSE(lines.empty());

  // The frames of the root's stays, in order: {state, first frame}.
  std::vector<std::pair<unsigned, unsigned>> stays;
  for (const MissionLine& t : lines) {
    if (stays.empty() || stays.back().first != t.root) stays.emplace_back(t.root, t.frame);
  }
  // The greeting, the countdown, its fail, the restart and the retry's fail.
  const std::vector<unsigned> expected = {kRun, kPause, kRun, kPause, kRun, kRestart, 15, 5, 6, kRun, kRestart};
  std::vector<unsigned> played;
  for (const auto& stay : stays) {
    if (played.empty() && stay.first != kRun) continue;  // the title and the errand's load
    played.push_back(stay.first);
  }
  ASSERT_EQ(played, expected);
  const auto stayAt = [&](size_t i) { return stays[stays.size() - expected.size() + i]; };
  const unsigned greetingPause = stayAt(2).second - stayAt(1).second;
  const unsigned countdownPause = stayAt(4).second - stayAt(3).second;

  // The greeting's first line: on screen its four seconds of play beside the pause.
  const unsigned welcome = Halvoran::Crc32("Welcome to the sample city.").Value();
  unsigned shownFrom = 0, shownTo = 0;
  for (const MissionLine& t : lines) {
    if (t.subtitleText == welcome && shownFrom == 0) shownFrom = t.frame;
    if (shownFrom != 0 && shownTo == 0 && t.subtitleText != welcome) shownTo = t.frame;
  }
  ASSERT_NE(shownTo, 0u);
  EXPECT_LT(shownFrom, stayAt(1).second);
  EXPECT_GT(shownTo, stayAt(2).second) << "the line stays over the pause";
  // The checkpoint's save holds the run still for a few frames, the line's
  // time too: the frames after the checkpoint without a line of the
  // countdown (which has a line each frame it runs).
  unsigned checkpoint = 0, still = 0, last = 0;
  for (const MissionLine& t : lines) {
    if (checkpoint == 0 && t.mission == kErrand && t.checkpoint == 1) checkpoint = last = t.frame;
    if (checkpoint == 0 || !t.counting || still != 0) continue;
    if (t.frame > last + 1) still = std::min(t.frame, shownTo) - std::min(last + 1, shownTo);
    last = t.frame;
  }
  EXPECT_NEAR((shownTo - shownFrom - greetingPause - still) * kFrame, 4.0, 3 * kFrame)
      << "shown from " << shownFrom << " to " << shownTo << ", paused " << greetingPause << ", still " << still;

  // The countdown: the time it had as the menu opened is what it has as the
  // menu closes, and it runs out that long after.
  float atPause = -1.0f;
  for (const MissionLine& t : lines) {
    if (t.frame > stayAt(3).second) break;
    if (t.counting) atPause = t.countdown;
  }
  ASSERT_GT(atPause, 1.0f) << "the countdown runs as the menu opens";
  EXPECT_GT(countdownPause * kFrame, atPause + 2.0) << "paused longer than the time left";
  for (const MissionLine& t : lines) {
    if (t.frame >= stayAt(3).second && t.frame < stayAt(4).second) {
      EXPECT_TRUE(t.counting) << "frame " << t.frame;
      EXPECT_NEAR(t.countdown, atPause, 0.02f) << "frame " << t.frame << ": the clock ran under the menu";
    }
  }
  EXPECT_NEAR((stayAt(5).second - stayAt(4).second) * kFrame, atPause, 3 * kFrame);

  // The retry: seven seconds on the clock as the player is given control,
  // and seven seconds of play until it runs out.
  const unsigned retryRun = stayAt(9).second;
  const auto given = std::find_if(lines.begin(), lines.end(), [&](const MissionLine& t) {
    return t.frame >= retryRun;
  });
  ASSERT_NE(given, lines.end());
  ASSERT_TRUE(given->counting);
  EXPECT_NEAR(given->countdown, 7.0f, 0.01f) << "the clock ran under the loading screen";
  EXPECT_NEAR((stayAt(10).second - retryRun) * kFrame, 7.0, 3 * kFrame);
  // Its line saying why shows from the same first frame without the loading
  // screen, for its three seconds.
  const unsigned retryLine = Halvoran::Crc32("Too late! Back at the checkpoint: seven seconds now.").Value();
  unsigned retryFrom = 0, retryTo = 0;
  for (const MissionLine& t : lines) {
    if (t.subtitleText == retryLine && retryFrom == 0) retryFrom = t.frame;
    if (retryFrom != 0 && retryTo == 0 && t.subtitleText != retryLine) retryTo = t.frame;
  }
  EXPECT_EQ(retryFrom, retryRun) << "the retry's line is shown under the loading screen";
  EXPECT_NEAR((retryTo - retryFrom) * kFrame, 3.0, 3 * kFrame);
}

// The sample game played through from the title (playthrough.txt): New game
// named on the keyboard, the errand, then the hunt: the crate broken for the
// first item, the lever pulled, which lifts the shutter, the rock's ledge
// climbed for the second item, which sets the checkpoint and saves the game,
// the item under the shutter, and the park with all three, which ends the
// game: the credits over the city (34), "The end", and the stroll after them
// (the credits world's end mission, started as a loaded game, 29). And what
// each state lets the player do: the Home Button Menu and the controller
// checks, once the title has run (a quick boot holds the menu allowed
// before). A second run loads the checkpoint's save from the title: the hunt
// goes on at its checkpoint with the saved table it had, two items taken,
// and its guard, out when it was saved, comes out again ten seconds after
// the player has control, his round out of sight of the checkpoint.
TEST(SampleDiscMission, TheGameIsPlayedToItsCreditsAndItsCheckpointIsLoadedFromTheTitle) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  namespace fs = std::filesystem;
  const std::string stem = testing::TempDir() + "sampledisc_playthrough_" + std::to_string(getpid());
  const std::string trace = stem + ".txt", picture = stem + ".png", saves = stem + ".save";
  const std::string objects = stem + "_objects.txt", loadObjects = stem + "_load_objects.txt";
  const std::string day = stem + "_day.png", night = stem + "_night.png", movie = stem + "_movie.png";
  const std::string rockItem = stem + "_rock_item.png", grassItem = stem + "_grass_item.png";
  // "The end" as it shows, and 1 and 3 frames after.
  const std::string endShown[] = {stem + "_end0.png", stem + "_end1.png", stem + "_end3.png"};
  fs::remove_all(saves);
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "6497", "--fixed-dt", "0.0166667",
               "--no-sound", "--draw-read-frames", "--input", BRISVANE_TEST_DATA "/input/playthrough.txt",
               "--mission-trace", trace, "--object-trace", objects, "--save-dir", saves, "--screenshot-after",
               "state=34.1:31:" + picture, "--screenshot-at", "700:" + day, "--screenshot-after",
               "state=29:270:" + night, "--screenshot-after", "state=17.6:27:" + movie, "--screenshot-at",
               "4200:" + rockItem, "--screenshot-at", "4530:" + grassItem, "--screenshot-after",
               "state=34.1:0:" + endShown[0], "--screenshot-after", "state=34.1:1:" + endShown[1],
               "--screenshot-after", "state=34.1:3:" + endShown[2]});
  // The whole game is long under the sanitizers on a busy machine: more
  // time than the other plays before the run counts as hung.
  ASSERT_EQ(run.Wait(std::chrono::seconds(1500)), 0) << run.Err();
  const std::string log = run.Err();
  EXPECT_EQ(ErrorsIn(log), "") << log;
  const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(trace));
  std::remove(trace.c_str());
  ASSERT_FALSE(lines.empty());

  // The errand and its end, the hunt and its end, the credits world, the end
  // mission as a loaded game and its play.
  const std::vector<unsigned> expected = {23, 24, 25, 26, 28, 4,  5,  6,  7,  16, 17, 4, 5,
                                          6,  7,  16, 17, 23, 24, 25, 34, 29, 4,  5, 6, 7};
  EXPECT_EQ(RootStates(lines), expected);
  EXPECT_EQ(lines.back().mission, kStroll);
  EXPECT_EQ(lines.back().missionState, 5);
  EXPECT_EQ(Count(log, "UTGame: the credits world cities/sample/sample runs"), 1) << log;
  // The hunt won, its post-mission movie plays in the mission's end (state
  // 17, step 6: the errand's end has no movie), before the credits; its
  // picture is from 27 frames in.
  EXPECT_EQ(Count(log, "UTGame: the mission's movie fmv/hunt_end plays"), 1) << log;
  {
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
    ASSERT_TRUE(gx::ReadPng(movie.c_str(), &rgba, &width, &height));
    std::remove(movie.c_str());
    EXPECT_TRUE(NearGolden("hunt_end_movie", rgba, width, height)) << "the hunt's movie playing";
  }

  // The hunt's checkpoint, reached in play, and its finish: the mission's end
  // requested from play at that checkpoint, which leaves the manager idle.
  const MissionLine* checkpoint = nullptr;
  const MissionLine* finished = nullptr;
  for (size_t i = 1; i < lines.size(); ++i) {
    const MissionLine& t = lines[i];
    if (t.mission != kHunt) continue;
    if (checkpoint == nullptr && t.checkpoint == 1) checkpoint = &t;
    if (finished == nullptr && t.root == 16 && lines[i - 1].root == 7) finished = &t;
  }
  ASSERT_NE(checkpoint, nullptr);
  EXPECT_EQ(checkpoint->root, 7u);
  ASSERT_NE(finished, nullptr);
  EXPECT_GT(finished->frame, checkpoint->frame);
  EXPECT_EQ(finished->checkpoint, 1);
  EXPECT_EQ(finished->mgrState, 0);
  // The items: the ledge's made as the hunt starts and let go as it is
  // taken, at the checkpoint; the shutter's made once the lever has lifted
  // the shutter, before the checkpoint, and taken after it. (The crate's is
  // made and taken in the frame the crate breaks, the player running into
  // it: the trace, a line a frame, does not show it.)
  {
    const std::string made = ReadFile(objects);
    std::remove(objects.c_str());
    const std::vector<unsigned> ledgeMade = ObjectFrames(made, '+', kLedgeItem);
    const std::vector<unsigned> ledgeTaken = ObjectFrames(made, '-', kLedgeItem);
    const std::vector<unsigned> shutterMade = ObjectFrames(made, '+', kShutterItem);
    const std::vector<unsigned> shutterTaken = ObjectFrames(made, '-', kShutterItem);
    ASSERT_EQ(ledgeMade.size(), 1u);
    ASSERT_EQ(ledgeTaken.size(), 1u);
    ASSERT_EQ(shutterMade.size(), 1u);
    ASSERT_EQ(shutterTaken.size(), 1u);
    EXPECT_LT(ledgeMade[0], checkpoint->frame);
    EXPECT_EQ(ledgeTaken[0], checkpoint->frame);
    EXPECT_LT(shutterMade[0], checkpoint->frame);
    EXPECT_GT(shutterTaken[0], checkpoint->frame);
    // Taking an item puts its line on the HUD as it is taken (the trace
    // writes a line when something changes: the last one by then holds).
    for (const unsigned taken : {ledgeTaken[0], shutterTaken[0]}) {
      const MissionLine* shown = nullptr;
      for (const MissionLine& t : lines) {
        if (t.frame <= taken + 1) shown = &t;
      }
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(shown->subtitle, 0) << "taken at " << taken;
      EXPECT_GE(shown->frame, taken) << "a line from before the item was taken";
    }
  }
  // The items sit on what they lie on, in sight as the player comes to them:
  // the rock's on its flat top, the rock ahead as the player runs up to its
  // north face (frame 4200), and the shutter's on the grass where the
  // shutter stood, ahead as the player walks off the rock with the rock's
  // item taken (frame 4530). Both are moments of the recording's own walk
  // (the walk off the rock starts at a fixed frame, once the player surely
  // stands), so they are taken at its frames. The crops hold the item and
  // what is round it.
  {
    const std::vector<u8> rock = TakePlayPicture(rockItem);
    const std::vector<u8> grass = TakePlayPicture(grassItem);
    EXPECT_TRUE(MatchesGolden("hunt_item_rock", Crop(rock, 640, 275, 100, 50, 40), 50, 40));
    EXPECT_TRUE(MatchesGolden("hunt_item_grass", Crop(grass, 640, 298, 158, 40, 30), 40, 30));
  }
  // The saves: the new game's own as it is named, then the automatic ones at
  // the errand's checkpoint, the hunt's start (the mission after a finished
  // one), the end of its opening cutscene (its start taken again as a
  // checkpoint), the hunt's checkpoint.
  EXPECT_EQ(Count(log, "SaveGame: save?"), 5) << log;

  // Each state's settings, on the last line of each stay (a stay's first
  // line is written in the frame the state before switched to it).
  struct Allowed {
    unsigned state;
    int homeMenu;
    const char* checks;
  };
  const Allowed kAllowed[] = {{4, 0, "1010"},  {5, 0, "1010"},  {6, 0, "0000"},  {7, 1, "1010"},  {16, 1, "0000"},
                              {17, 1, "1010"}, {23, 0, "1010"}, {24, 0, "1010"}, {25, 0, "0000"}, {26, 1, "1010"},
                              {28, 0, "0000"}, {29, 0, "0000"}, {34, 1, "1010"}};
  bool titleRan = false;
  int checked = 0;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    titleRan = titleRan || lines[i].root == 26;
    if (!titleRan || lines[i + 1].root == lines[i].root || i == 0 || lines[i - 1].root != lines[i].root) continue;
    for (const Allowed& a : kAllowed) {
      if (a.state != lines[i].root) continue;
      SCOPED_TRACE("state " + std::to_string(a.state) + " at frame " + std::to_string(lines[i].frame));
      EXPECT_EQ(lines[i].homeMenu, a.homeMenu);
      EXPECT_STREQ(lines[i].checks, a.checks);
      ++checked;
    }
  }
  EXPECT_GE(checked, 20);

  // The greeting is the game's, not a world's: once, as the errand begins;
  // not over the hunt's cutscene, the credits or the stroll.
  {
    const unsigned welcome = Halvoran::Crc32("Welcome to the sample city.").Value();
    std::vector<unsigned> greetedIn;  // the mission each greeting came in
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].subtitleText == welcome && (i == 0 || lines[i - 1].subtitleText != welcome))
        greetedIn.push_back(lines[i].mission);
    }
    EXPECT_EQ(greetedIn, std::vector<unsigned>{kErrand});
  }

  // "The end" over the credits world, half a second after it shows (step 1
  // of the credits' state, 34): its opaque panel is compared (where the
  // strollers behind it stand has tests of its own).
  {
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
    ASSERT_TRUE(gx::ReadPng(picture.c_str(), &rgba, &width, &height));
    std::remove(picture.c_str());
    ASSERT_EQ(width, 640u);
    constexpr u32 kX = 193, kY = 183, kW = 254, kH = 114;  // the panel, from the top of the picture
    EXPECT_TRUE(MatchesGolden("the_end", Crop(rgba, width, kX, kY, kW, kH), kW, kH));
    // The panel shows from the screen's first frame, not the city through it
    // while its picture would stream in: at 0 and 1 frames as 3 frames after
    // (one pixel in 66 may be further off than 48 in a channel).
    std::vector<std::vector<u8>> shown;
    for (const std::string& file : endShown) {
      ASSERT_TRUE(gx::ReadPng(file.c_str(), &rgba, &width, &height)) << file;
      std::remove(file.c_str());
      shown.push_back(Crop(rgba, width, kX, kY, kW, kH));
    }
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_LT(PixelsOffBy(shown[i], shown[2], 48), shown[i].size() / 4 / 66)
          << "\"The end\"'s panel " << i << " frames after it shows";
    }
  }

  // The stroll after the credits is at night: the sun off, the night sky and
  // a dark fog, the street lamps on, rain. Pictured at the errand's
  // checkpoint by day (in the errand, frame 700) and by night (the stroll
  // starts there: 270 frames after A goes on from "The end", state 29).
  {
    std::vector<u8> dayRgba, nightRgba;
    u32 w = 0, h = 0;
    ASSERT_TRUE(gx::ReadPng(day.c_str(), &dayRgba, &w, &h));
    ASSERT_TRUE(gx::ReadPng(night.c_str(), &nightRgba, &w, &h));
    std::remove(day.c_str());
    std::remove(night.c_str());
    ASSERT_EQ(w, 640u);
    // The sky over the city: a bright blue by day, dark by night.
    const std::vector<double> daySky = Mean(dayRgba, w, 240, 0, 520, 120);
    const std::vector<double> nightSky = Mean(nightRgba, w, 240, 0, 520, 120);
    EXPECT_GT(daySky[2], 180.0);
    for (int c = 0; c < 3; ++c) EXPECT_LT(nightSky[c], daySky[c] / 2.5) << "channel " << c;
    // The path under the far street lamp is lit warm (more red than blue),
    // about twice as bright as the unlit path beside the player, which is
    // the night's cold blue (each patch's median colour: a rain streak that
    // crosses it does not move it).
    const std::vector<double> lamplit = MedianColour(nightRgba, w, 252, 164, 284, 174);
    const std::vector<double> unlit = MedianColour(nightRgba, w, 320, 172, 360, 190);
    EXPECT_GT(lamplit[0], lamplit[2]);
    EXPECT_GT(lamplit[0], 1.7 * unlit[0]);
    EXPECT_LT(unlit[0], unlit[2]);
    // The minimap's ground (bottom left, inside its frame) is dark by night
    // as the streets are: the night's blue over its greens, not its daylight
    // colours.
    const std::vector<double> dayMap = Mean(dayRgba, w, 40, 360, 120, 440);
    const std::vector<double> nightMap = Mean(nightRgba, w, 40, 360, 120, 440);
    EXPECT_GT(dayMap[1], 100.0) << "the daylight map's greens";
    EXPECT_LT(nightMap[1], 0.6 * dayMap[1]);
    EXPECT_GT(nightMap[2], nightMap[0]) << "more blue than red";
    // The sun is out, and its lens flare with it: where the flare's lowest
    // disc would lie over the street (right of the player, on the line from
    // the sun through the middle of the picture) the street is as dark as
    // beside it. The disc adds about 60 to red, green and blue together; the
    // median of a patch is not moved by a rain streak crossing it.
    EXPECT_LT(MedianBrightness(nightRgba, w, 367, 310, 383, 326), MedianBrightness(nightRgba, w, 420, 300, 440, 320) + 20)
        << "a lens flare at night";
    // Where the strollers and the rain's streaks stand moves by a pixel or so
    // between runs (as behind the end screen): the picture is held to its
    // golden within a few shades more than the others.
    EXPECT_TRUE(MatchesGolden("city_night", nightRgba, w, h, 32));
    // The stroll's counter shows the three gems the game was won with.
    constexpr u32 kGemsX = 530, kGemsY = 20, kGemsW = 100, kGemsH = 50;  // from the top of the picture
    EXPECT_TRUE(MatchesGolden("stroll_gems", Crop(nightRgba, w, kGemsX, kGemsY, kGemsW, kGemsH), kGemsW, kGemsH, 32));
  }

  // The second run: the title's Load game takes up the hunt at its
  // checkpoint, and the items taken before it are not made again: only the
  // shutter's is. (The trace's CRC of the saved table follows the table's
  // order, which the load rebuilds: it is not compared here.) The player
  // stands on at the checkpoint while the hunt's guard comes out and walks
  // the first side of his round.
  const std::string loadTrace = stem + "_load.txt";
  const std::string loadNpcs = stem + "_load_npc.txt", loadPlayer = stem + "_load_player.txt";
  Program load({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1700", "--fixed-dt", "0.0166667",
                "--no-sound", "--draw-read-frames", "--input", BRISVANE_TEST_DATA "/input/playthrough_load.txt",
                "--mission-trace", loadTrace, "--object-trace", loadObjects, "--npc-trace", loadNpcs,
                "--player-trace", loadPlayer, "--save-dir", saves});
  ASSERT_EQ(load.Wait(), 0) << load.Err();
  EXPECT_EQ(ErrorsIn(load.Err()), "") << load.Err();
  const std::vector<MissionLine> loaded = ReadMissionTrace(ReadFile(loadTrace));
  const std::vector<brisvane_test::NpcLine> guard =
      brisvane_test::ReadNpcTrace(ReadFile(loadNpcs))[Halvoran::Crc32("sample_guard_hunt").Value()];
  const std::vector<brisvane_test::TraceLine> player = brisvane_test::ReadTrace(ReadFile(loadPlayer));
  for (const std::string& file : {loadTrace, loadNpcs, loadPlayer}) std::remove(file.c_str());
  fs::remove_all(saves);
  EXPECT_EQ(RootStates(loaded), (std::vector<unsigned>{23, 24, 25, 26, 29, 4, 5, 6, 7}));
  ASSERT_FALSE(loaded.empty());
  EXPECT_EQ(loaded.back().mission, kHunt);
  EXPECT_EQ(loaded.back().missionState, 5);
  EXPECT_EQ(loaded.back().checkpoint, 1);
  EXPECT_EQ(Count(load.Err(), "SaveGame: the game is loaded"), 1) << load.Err();
  // The guard, out when the checkpoint was saved, comes back only ten
  // seconds after the player has control (the root's playing state), and
  // the checkpoint lies out of his sight: he never comes within twelve
  // metres of the player standing there, and the hunt plays on.
  const auto control = std::find_if(loaded.begin(), loaded.end(), [](const MissionLine& t) { return t.root == 7; });
  ASSERT_NE(control, loaded.end());
  ASSERT_FALSE(guard.empty()) << "the guard never came out";
  EXPECT_GE(guard.front().frame, control->frame + 600) << "out before ten seconds of play";
  EXPECT_LE(guard.front().frame, control->frame + 630);
  for (const brisvane_test::NpcLine& t : guard) {
    const auto at = std::find_if(player.begin(), player.end(),
                                 [&](const brisvane_test::TraceLine& p) { return p.frame >= t.frame; });
    ASSERT_NE(at, player.end());
    ASSERT_GT(std::hypot(at->x - t.x, at->z - t.z), 12.0f) << "the guard comes within sight, frame " << t.frame;
  }
  const std::string madeAfterLoad = ReadFile(loadObjects);
  std::remove(loadObjects.c_str());
  EXPECT_EQ(ObjectFrames(madeAfterLoad, '+', kShutterItem).size(), 1u) << madeAfterLoad;
  EXPECT_TRUE(ObjectFrames(madeAfterLoad, '+', kLedgeItem).empty()) << "taken before the checkpoint";
  EXPECT_TRUE(ObjectFrames(madeAfterLoad, '+', kCrateItem).empty()) << "taken before the checkpoint";
}

// A copy of the sample disc whose missions name the title's movie as their
// pre-mission movie or as their post-mission movie: the text written into
// each record of the missions' file at that field.
std::filesystem::path DiscWithMissionMovie(const char* tag, std::size_t field) {
  namespace fs = std::filesystem;
  const fs::path disc = testing::TempDir() + "brisvane_movie_disc_" + tag + "_" + std::to_string(getpid());
  fs::remove_all(disc);
  fs::copy(BRISVANE_SAMPLE_DISC, disc, fs::copy_options::recursive);
  const fs::path file = disc / "global/scripts/wissions.ddf";
  std::string bytes = ReadFile(file.string());
  // With its end: the field may hold a longer name (the hunt's own movie).
  const std::string movie = std::string("fmv/intro") + '\0';
  int records = 0;
  for (std::size_t city = bytes.find("cities/sample"); city != std::string::npos;
       city = bytes.find("cities/sample", city + 1)) {
    if (city < offsetof(MissionDesc, citypath)) continue;
    bytes.replace(city - offsetof(MissionDesc, citypath) + field, movie.size(), movie);
    ++records;
  }
  EXPECT_EQ(records, 3) << "the errand, the stroll and the hunt";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  return disc;
}

// The loudest the music was while the root stayed in a state, and how long
// (frames) the first stay lasted.
struct StateStay {
  unsigned frames = 0;
  float loudest = 0.0f;
};
StateStay FirstStay(const std::vector<MissionLine>& lines, unsigned state) {
  StateStay stay;
  unsigned from = 0;
  bool in = false;
  for (const MissionLine& t : lines) {
    if (t.root == state && !in && stay.frames == 0) {
      in = true;
      from = t.frame;
    } else if (t.root != state && in) {
      stay.frames = t.frame - from;
      in = false;
    }
    if (in) stay.loudest = std::max(stay.loudest, t.music);
  }
  return stay;
}

// The mission's movies: a new game plays the errand's pre-mission movie (its
// three seconds) in the mission's load before the city loads, and the errand
// finished plays its post-mission movie in the mission's end before the
// hunt loads; each at full music volume, the player's volume back after.
TEST(SampleDiscMission, TheErrandsMoviesPlayBeforeItsCityAndAfterItsEnd) {
  const NoExitLeakScan noExitLeakScan;
  const struct {
    const char* tag;
    std::size_t field;
    const char* input;
    int frames;
    unsigned state;  // where the movie plays
    std::vector<unsigned> states;
  } runs[] = {
      {"pre", offsetof(MissionDesc, premovie), "new_game.txt", 800, 4, {23, 24, 25, 26, 28, 4, 5, 6, 7}},
      // The errand walked straight to its end (its pause, fail and restart
      // are another case's).
      {"post", offsetof(MissionDesc, postmovie), "hunt_reach.txt", 1450, 17,
       {23, 24, 25, 26, 28, 4, 5, 6, 7, 16, 17, 4, 5, 6, 7}},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.tag);
    const std::filesystem::path disc = DiscWithMissionMovie(r.tag, r.field);
    const std::string trace = testing::TempDir() + "sampledisc_movie_" + r.tag + std::to_string(getpid()) + ".txt";
    Program run({"--disc", disc.string(), "--headless", "--frames", std::to_string(r.frames), "--fixed-dt",
                 "0.0166667", "--input", std::string(BRISVANE_TEST_DATA) + "/input/" + r.input, "--mission-trace",
                 trace});
    ASSERT_EQ(run.Wait(), 0) << run.Err();
    const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(trace));
    std::remove(trace.c_str());
    std::filesystem::remove_all(disc);
    const std::string log = run.Err();
    EXPECT_EQ(Count(log, "UTGame: the mission's movie fmv/intro plays"), 1) << log;
    EXPECT_EQ(RootStates(lines), r.states);
    const StateStay stay = FirstStay(lines, r.state);
    EXPECT_GE(stay.frames, 180u) << "the movie's three seconds";
    EXPECT_FLOAT_EQ(stay.loudest, 1.0f);
    ASSERT_FALSE(lines.empty());
    EXPECT_FLOAT_EQ(lines.back().music, 0.6f);
  }
}

// New game asks for the save's name on the on-screen keyboard: typed in
// Latin letters after a cancelled first try (the title menu stays), and in
// kana (a name's bytes are its kana's low bytes: さくら). The errand's
// checkpoint then saves the game under that name in the first slot.
TEST(SampleDiscMission, ANewGameIsNamedOnTheKeyboardAndItsSaveCarriesTheName) {
  const NoExitLeakScan noExitLeakScan;
  struct Case {
    const char* input;
    const char* name;
    unsigned newGameFrom;  // the first frame the title may leave: after the cancelled try
  };
  // (A double click on New game: the second click, on the keyboard that
  // opened under the pointer, types nothing.)
  for (const Case& c : {Case{"new_game_named.txt", "Ada", 225}, Case{"new_game_kana.txt", "\x55\x4F\x89", 203},
                        Case{"new_game_double_click.txt", "Ada", 280}}) {
    SCOPED_TRACE(c.input);
    namespace fs = std::filesystem;
    const std::string stem = testing::TempDir() + "sampledisc_named_" + std::to_string(getpid());
    const std::string trace = stem + ".txt", saves = stem + ".save";
    fs::remove_all(saves);
    Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "800", "--fixed-dt", "0.0166667",
                 "--input", std::string(BRISVANE_TEST_DATA "/input/") + c.input, "--mission-trace", trace,
                 "--save-dir", saves});
    ASSERT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_EQ(ErrorsIn(run.Err()), "") << run.Err();
    const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(trace));
    std::remove(trace.c_str());
    const std::vector<unsigned> expected = {23, 24, 25, 26, 28, 4, 5, 6, 7};
    EXPECT_EQ(RootStates(lines), expected);
    for (const MissionLine& t : lines) {
      if (t.root == 28) {
        EXPECT_GT(t.frame, c.newGameFrom);
        break;
      }
    }
    // The checkpoint's save: the header's name (44 bytes in, 12 long).
    std::ifstream save(saves + "/save/game1.dat", std::ios::binary);
    char header[64] = {};
    ASSERT_TRUE(save.read(header, sizeof header));
    EXPECT_EQ(std::string(header + 44), c.name);
    fs::remove_all(saves);
  }
}

// New game over a saved game (Ada's, saved by new_game_named.txt) asks
// first whether to start over it, with No lit; presses in its first moments
// (a double press of the keyboard's Return and A, left and A in a rush)
// answer nothing. No keeps the saved game as it was, and the title menu, from
// which it loads; yes starts the new game, saved into the slot at once, so
// that the pause menu names it before any checkpoint, with the options the
// title's panel set (the HUD hidden), as a new game in a free slot has them.
// That save, made before the errand began, loads from the title after Quit
// to title: the errand starts again from its start. On a full disk the save
// fails and says so with Try again and Cancel: tried again and cancelled,
// nothing starts, the title menu is as it was and loads Ada's game, whose
// file is as it was.
TEST(SampleDiscMission, NewGameOverASavedGameAsksFirst) {
  const NoExitLeakScan noExitLeakScan;
  namespace fs = std::filesystem;
  const std::string stem = testing::TempDir() + "sampledisc_newover_" + std::to_string(getpid());
  const std::string ada = stem + "_ada", no = stem + "_no", yes = stem + "_yes", full = stem + "_full";
  for (const std::string& dir : {ada, no, yes, full}) fs::remove_all(dir);
  {
    Program save({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "700", "--fixed-dt", "0.0166667",
                  "--no-sound", "--input", BRISVANE_TEST_DATA "/input/new_game_named.txt", "--save-dir", ada});
    ASSERT_EQ(save.Wait(), 0) << save.Err();
  }
  const std::string adasGame = ReadFile(ada + "/save/game1.dat");
  ASSERT_EQ(std::string(adasGame.c_str() + 44), "Ada");
  fs::copy(ada, no, fs::copy_options::recursive);
  fs::copy(ada, yes, fs::copy_options::recursive);
  fs::copy(ada, full, fs::copy_options::recursive);

  // Yes on a full disk, played beside the others.
  const std::string fullTrace = stem + "_full.txt";
  auto fullDisk = std::make_unique<brisvane_test::FullSaveDisk>(full);
  std::unique_ptr<Program> answerYesOnAFullDisk;
  if (fullDisk->IsFull()) {
    answerYesOnAFullDisk = std::make_unique<Program>(std::vector<std::string>{
        "--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "860", "--fixed-dt", "0.0166667", "--no-sound",
        "--input", BRISVANE_TEST_DATA "/input/new_game_over_save_fails.txt", "--save-dir", full, "--mission-trace",
        fullTrace});
  }

  // No (the question from frame 204, the rushed presses from 207 to 213, B
  // at 264), then Load game.
  const std::string question = stem + "_question.png";
  Program answerNo({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "530", "--fixed-dt", "0.0166667",
                    "--no-sound", "--input", BRISVANE_TEST_DATA "/input/new_game_over_save_no.txt", "--save-dir", no,
                    "--screenshot-at", "250:" + question});
  ASSERT_EQ(answerNo.Wait(), 0) << answerNo.Err();
  const std::vector<u8> asked = TakePlayPicture(question);
  ASSERT_EQ(asked.size(), 640u * 480u * 4u);
  EXPECT_TRUE(NearGolden("new_game_over_save_question", Crop(asked, 640, 128, 172, 384, 136), 384, 136));
  EXPECT_EQ(ReadFile(no + "/save/game1.dat"), adasGame) << "the saved game as it was";
  EXPECT_EQ(Count(answerNo.Err(), "SaveGame: save?"), 0) << answerNo.Err();
  EXPECT_EQ(Count(answerNo.Err(), "SaveGame: the game is loaded"), 1) << answerNo.Err();

  // The HUD hidden on the title's Options, yes (left at 298, A at 300), then
  // the pause menu before the checkpoint: the hero's panel names the new
  // game. Then Quit to title and Load game.
  const std::string paused = stem + "_paused.png", playing = stem + "_playing.png", trace = stem + "_yes.txt";
  Program answerYes({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1346", "--fixed-dt", "0.0166667",
                     "--no-sound", "--input", BRISVANE_TEST_DATA "/input/new_game_over_save_yes.txt", "--save-dir",
                     yes, "--screenshot-at", "580:" + playing, "--screenshot-at", "636:" + paused,
                     "--mission-trace", trace});
  ASSERT_EQ(answerYes.Wait(), 0) << answerYes.Err();
  EXPECT_EQ(std::string(ReadFile(yes + "/save/game1.dat").c_str() + 44), "Neu");
  // The HUD's health bar lies top left on its dark panel (x 19 to 224, y 19
  // to 48 from the top): hidden, the bright sky shows there.
  const std::vector<u8> corner = Crop(TakePlayPicture(playing), 640, 19, 19, 205, 29);
  u32 dark = 0;
  for (size_t i = 0; i < corner.size(); i += 4) dark += corner[i] + corner[i + 1] + corner[i + 2] < 300 ? 1u : 0u;
  EXPECT_LT(dark, corner.size() / 4 / 20) << "the HUD the title's Options hid shows in the new game";
  const std::vector<u8> menu = TakePlayPicture(paused);
  ASSERT_EQ(menu.size(), 640u * 480u * 4u);
  EXPECT_TRUE(NearGolden("new_game_over_save_named", Crop(menu, 640, 490, 405, 130, 35), 130, 35));
  const std::string log = answerYes.Err();
  EXPECT_EQ(Count(log, "SaveGame: the game is loaded"), 1) << log;
  EXPECT_EQ(Count(log, "cannot be played"), 0) << log;
  EXPECT_EQ(Count(log, "script error"), 0) << log;
  EXPECT_EQ(Count(log, "descriptor"), 0) << log;
  // The errand runs, the title runs after Quit to title, and the errand runs
  // again after the load.
  const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(trace));
  using namespace brisvane_test::root_state;
  std::vector<unsigned> errandRuns;  // each frame the errand begins to run
  bool running = false;
  for (const MissionLine& t : lines) {
    const bool now = t.root == kRun && t.mission == kErrand;
    if (now && !running) errandRuns.push_back(t.frame);
    if (t.root != kRun && t.root != kPause) running = false;
    if (now) running = true;
  }
  ASSERT_EQ(errandRuns.size(), 2u) << "the new game, then the loaded one";

  if (answerYesOnAFullDisk != nullptr) {
    ASSERT_EQ(answerYesOnAFullDisk->Wait(), 0) << answerYesOnAFullDisk->Err();
    fullDisk.reset();
    const std::string fullLog = answerYesOnAFullDisk->Err();
    EXPECT_EQ(ReadFile(full + "/save/game1.dat"), adasGame) << "the saved game as it was";
    EXPECT_EQ(Count(fullLog, "SaveGame: no space left; the save could not be written"), 2) << fullLog;
    EXPECT_EQ(Count(fullLog, "SaveGame: the game is loaded"), 1) << fullLog;
    EXPECT_EQ(Count(fullLog, "script error"), 0) << fullLog;
    // Nothing started at the cancel: the title leaves once, for the loaded
    // game (state 29; 28 is the way to a new game), and the errand runs.
    unsigned titleLeftFor = 0;
    bool errandRuns = false;
    for (const MissionLine& t : ReadMissionTrace(ReadFile(fullTrace))) {
      if (titleLeftFor == 0 && (t.root == 28 || t.root == 29)) titleLeftFor = t.root;
      errandRuns = errandRuns || (t.root == kRun && t.mission == kErrand);
    }
    EXPECT_EQ(titleLeftFor, 29u) << "the title left only for the loaded game";
    EXPECT_TRUE(errandRuns) << "Ada's game runs";
    std::remove(fullTrace.c_str());
  }
  fullDisk.reset();
  for (const std::string& dir : {ada, no, yes, full}) fs::remove_all(dir);
  std::remove(trace.c_str());
}

// The city's greeting (the string sub_welcome: "Welcome to the sample
// city.{4}Your errand: run east along the path.{5}") as the game's first
// mission starts it: nothing over the title, then in the errand, from the
// first frame its loading screen has gone, the first line for four seconds,
// the second for five, then none.
TEST(SampleDiscMission, TheGreetingsSubtitlesShowAsTheGameBeginsForTheirLinesTimes) {
  const NoExitLeakScan noExitLeakScan;
  const std::string trace = testing::TempDir() + "sampledisc_subtitles_" + std::to_string(getpid()) + ".txt";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1100", "--fixed-dt", "0.0166667",
               "--input", BRISVANE_TEST_DATA "/input/new_game.txt", "--mission-trace", trace});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(trace));
  std::remove(trace.c_str());
  // Each time the greeting's line on screen changes (0: none of its lines;
  // the guards north of the start call out later in the errand).
  const unsigned first = Halvoran::Crc32("Welcome to the sample city.").Value();
  const unsigned second = Halvoran::Crc32("Your errand: run east along the path.").Value();
  std::vector<MissionLine> changes;
  for (MissionLine t : lines) {
    if (t.subtitleText != first && t.subtitleText != second) t.subtitleText = 0;
    if (changes.empty() || changes.back().subtitleText != t.subtitleText) changes.push_back(t);
  }
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[0].subtitleText, 0u);
  EXPECT_EQ(changes[1].subtitleText, first);
  EXPECT_EQ(changes[1].mission, kErrand);
  EXPECT_EQ(changes[1].root, 7u) << "shown under the errand's loading screen";
  EXPECT_EQ(changes[2].subtitleText, second);
  EXPECT_EQ(changes[3].subtitleText, 0u);
  // At 60 frames a second, give or take the frame on which a time runs out.
  EXPECT_NEAR(static_cast<int>(changes[2].frame - changes[1].frame), 240, 1);
  EXPECT_NEAR(static_cast<int>(changes[3].frame - changes[2].frame), 300, 1);
}

// A world change is not a black screen: while New game loads the errand's
// world the errand's loading screen stands, with the loading icon turning in
// its lower right corner (two pictures a sixth of a second apart differ there
// and nowhere else), until the world fades in from behind it.
TEST(SampleDiscMission, TheErrandsWorldLoadsBehindItsLoadingScreen) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  const std::string stem = testing::TempDir() + "sampledisc_loading_" + std::to_string(getpid());
  const std::string trace = stem + ".txt", first = stem + "_1.png", second = stem + "_2.png";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "300", "--fixed-dt", "0.0166667", "--input",
               BRISVANE_TEST_DATA "/input/new_game.txt", "--mission-trace", trace, "--screenshot-at", "280:" + first,
               "--screenshot-at", "290:" + second});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(trace));
  std::remove(trace.c_str());
  // The trace has a line where something changes: the state at a frame is
  // its last line's at or before it.
  for (const unsigned pictured : {280u, 290u}) {
    const MissionLine* then = nullptr;
    for (const MissionLine& t : lines) {
      if (t.frame <= pictured) then = &t;
    }
    ASSERT_NE(then, nullptr);
    EXPECT_TRUE(then->root == 4 || then->root == 5) << "frame " << pictured << ": state " << then->root;
  }
  std::vector<u8> a, b;
  u32 width = 0, height = 0;
  ASSERT_TRUE(gx::ReadPng(first.c_str(), &a, &width, &height));
  ASSERT_TRUE(gx::ReadPng(second.c_str(), &b, &width, &height));
  std::remove(first.c_str());
  std::remove(second.c_str());
  EXPECT_GT(MedianBrightness(a, width, 0, 0, width, height), 150u) << "the screen is not black";
  EXPECT_TRUE(NearGolden("loading_errand", a, width, height));
  // The icon's box: the picture's lower right corner (rows from the top).
  const u32 x0 = width * 83 / 100, y0 = height * 78 / 100;
  bool iconTurned = false, elsewhereSame = true;
  for (u32 y = 0; y < height; ++y)
    for (u32 x = 0; x < width; ++x) {
      const size_t i = (static_cast<size_t>(y) * width + x) * 4;
      const bool same = a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2];
      if (x >= x0 && y >= y0)
        iconTurned = iconTurned || !same;
      else
        elsewhereSame = elsewhereSame && same;
    }
  EXPECT_TRUE(iconTurned);
  EXPECT_TRUE(elsewhereSame);
}

// Once the new game's name is given the title goes: its teardown draws no
// world, and what stands on screen until the loading screen is black, not the
// title menu over black (the menu goes with the title in the frame the name
// is given).
TEST(SampleDiscMission, TheTitleMenuGoesWithTheTitleOnceTheNameIsGiven) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  const std::string stem = testing::TempDir() + "sampledisc_titleend_" + std::to_string(getpid());
  const std::string first = stem + "_1.png", last = stem + "_2.png";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "300", "--fixed-dt", "0.0166667", "--input",
               BRISVANE_TEST_DATA "/input/new_game.txt", "--screenshot-after", "state=28:1:" + first,
               "--screenshot-after", "state=28:6:" + last});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  for (const std::string& shot : {first, last}) {
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
    ASSERT_TRUE(gx::ReadPng(shot.c_str(), &rgba, &width, &height)) << shot;
    std::remove(shot.c_str());
    EXPECT_EQ(CountBright(rgba, width, 0, 0, width, height, 40), 0u) << "something stands over the black";
  }
}

// The loading screen's words are the player's language: in German the errand
// is "Der Botengang" with its task in German over the same picture.
TEST(SampleDiscMission, TheLoadingScreenIsInThePlayersLanguage) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  const std::string shot = testing::TempDir() + "sampledisc_loading_de_" + std::to_string(getpid()) + ".png";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "290", "--fixed-dt", "0.0166667", "--input",
               BRISVANE_TEST_DATA "/input/new_game.txt", "--language", "de", "--screenshot-at", "280:" + shot});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(run.Err().find("is missing from the string table"), std::string::npos) << run.Err();
  std::vector<u8> rgba;
  u32 width = 0, height = 0;
  ASSERT_TRUE(gx::ReadPng(shot.c_str(), &rgba, &width, &height));
  std::remove(shot.c_str());
  EXPECT_TRUE(NearGolden("loading_errand_de", rgba, width, height));
}

// The way into the hunt: the errand finished, the hunt loads (its script
// compiled, nothing made that must wait: the shutter's and the crate's items
// come once those are open) and plays from its start, with no item taken
// and no checkpoint reached.
//
// Once its opening cutscene is over, the HUD says what the hunt asks (the
// three items west of the plaza) and the minimap marks the item lying there
// to be found (the ledge's; the others lie there once the shutter is up and
// the crate broken), while the cutscene's guard walks off north: the
// picture (62 frames after the cutscene's end) against its golden.
TEST(SampleDiscMission, TheErrandsEndStartsTheHunt) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  const std::string stem = testing::TempDir() + "sampledisc_hunt_" + std::to_string(getpid());
  const std::string trace = stem + ".txt", shot = stem + ".png";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1720", "--fixed-dt", "0.0166667",
               "--input", BRISVANE_TEST_DATA "/input/hunt_reach.txt", "--mission-trace", trace, "--screenshot-after",
               "message=fountain_scene_done:62:" + shot});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  {
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
    ASSERT_TRUE(gx::ReadPng(shot.c_str(), &rgba, &width, &height));
    std::remove(shot.c_str());
    EXPECT_TRUE(NearGolden("hunt_objective", rgba, width, height));
  }
  const std::string log = run.Err();
  EXPECT_EQ(ErrorsIn(log), "") << log;
  const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(trace));
  std::remove(trace.c_str());
  ASSERT_FALSE(lines.empty());

  // The errand and the hunt, each loaded, started and played.
  const std::vector<unsigned> expected = {23, 24, 25, 26, 28, 4, 5, 6, 7, 16, 17, 4, 5, 6, 7};
  EXPECT_EQ(RootStates(lines), expected);
  EXPECT_EQ(lines.back().mission, kHunt);
  EXPECT_EQ(lines.back().root, 7u);
  EXPECT_EQ(lines.back().missionState, 5);
  EXPECT_EQ(lines.back().checkpoint, 0);
}

// The sample disc with its mission script broken: the log names the script,
// and the game goes back to the title world instead of hanging.
TEST(SampleDiscMission, AMissionScriptThatDoesNotCompileTakesTheGameBackToTheTitle) {
  const NoExitLeakScan noExitLeakScan;
  namespace fs = std::filesystem;
  const fs::path disc = testing::TempDir() + "brisvane_broken_disc_" + std::to_string(getpid());
  fs::remove_all(disc);
  // A copy of the disc (a few megabytes) with the mission's script broken.
  fs::copy(BRISVANE_SAMPLE_DISC, disc, fs::copy_options::recursive);
  std::ofstream(disc / "missions/sample/errand.ds", std::ios::trunc) << "function errand_startup(m)\n  if then\nend\n";

  const std::string trace = testing::TempDir() + "sampledisc_broken_" + std::to_string(getpid()) + ".txt";
  Program run({"--disc", disc.string(), "--headless", "--frames", "700", "--fixed-dt", "0.0166667", "--input",
               BRISVANE_TEST_DATA "/input/new_game.txt", "--mission-trace", trace});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(trace));
  std::remove(trace.c_str());
  fs::remove_all(disc);
  const std::string log = run.Err();
  EXPECT_NE(log.find("the script missions/sample/errand.ds of mission C3DC6A17 does not compile"), std::string::npos)
      << log;
  // The load goes to the end of the mission, and from there back to the
  // title, whose world runs again.
  const std::vector<unsigned> expected = {23, 24, 25, 26, 28, 4, 17, 23, 24, 25, 26};
  EXPECT_EQ(RootStates(lines), expected);
  EXPECT_EQ(Count(log, "the title world cities/sample/sample runs"), 2) << log;
}

// The menus' and their save dialogs' presses never reach the hero behind
// them (tests/data/input/save_and_load.txt): the title menu's New game, the
// pause menu's Save game with its question and its message, and the title
// menu's Load game, whose A starts the slots' reading (the overlay's profile
// reload, in which the menu itself does not run), with its question and its
// message; in English and German. From the 1 that opens a menu he stands as
// he stood, through every frame of the world that plays behind it (the
// title's; the pause holds its world). A variant holds the stick from the
// load's A on, answers the question with B and closes the menu with B: he
// stands until the menu has closed and walks after.
TEST(SampleDiscMission, TheMenusAndTheirDialogsPressesNeverReachTheHero) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  namespace fs = std::filesystem;
  constexpr unsigned kButton1 = 0x08000000u, kButtonB = 0x00200000u;
  const std::string stem = testing::TempDir() + "sampledisc_menuhold_" + std::to_string(getpid()) + "_";
  std::string recording = ReadFile(BRISVANE_TEST_DATA "/input/save_and_load.txt");
  const std::string load = "down\n- *43\na\n";
  const size_t at = recording.rfind(load);
  ASSERT_NE(at, std::string::npos);
  const std::string variant = stem + "variant_input.txt";
  std::ofstream(variant) << recording.substr(0, at) + "down\n- *43\na stick=0.7,0\n- stick=0.7,0 *60\nb stick=0.7,0\n"
                         << "- stick=0.7,0 *30\nb stick=0.7,0\n- stick=0.7,0 *60\n";
  struct Play {
    const char* name;
    const char* language;
    std::string input;
  };
  const Play plays[] = {{"en", "en", BRISVANE_TEST_DATA "/input/save_and_load.txt"},
                        {"de", "de", BRISVANE_TEST_DATA "/input/save_and_load.txt"},
                        {"variant", "en", variant}};
  std::vector<std::unique_ptr<Program>> runs;
  for (const Play& play : plays) {
    runs.push_back(std::make_unique<Program>(std::vector<std::string>{
        "--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1510", "--fixed-dt", "0.0166667", "--no-sound",
        "--language", play.language, "--input", play.input, "--player-trace", stem + play.name + ".txt"}));
  }
  for (size_t i = 0; i < std::size(plays); ++i) {
    SCOPED_TRACE(plays[i].name);
    ASSERT_EQ(runs[i]->Wait(), 0) << runs[i]->Err();
    const std::vector<brisvane_test::TraceLine> lines = brisvane_test::ReadTrace(ReadFile(stem + plays[i].name + ".txt"));
    fs::remove(stem + plays[i].name + ".txt");
    const bool isVariant = std::string(plays[i].name) == "variant";
    // The variant's menu closes with its second B, 31 frames after the first
    // (the closing menu clears it from the frame's presses).
    unsigned closed = 0;
    if (isVariant) {
      const auto b = std::find_if(lines.begin(), lines.end(),
                                  [&](const brisvane_test::TraceLine& t) { return (t.pressed & kButtonB) != 0u; });
      ASSERT_NE(b, lines.end()) << "the B that answers the question";
      closed = b->frame + 31;
    }
    unsigned menus = 0;
    for (size_t o = 0; o < lines.size(); ++o) {
      if ((lines[o].pressed & kButton1) == 0u) continue;
      ++menus;
      const brisvane_test::TraceLine& opened = lines[o];
      for (size_t k = o; k < lines.size() && lines[k].frame == opened.frame + (k - o); ++k) {
        const brisvane_test::TraceLine& t = lines[k];
        if (closed != 0 && t.frame > closed) break;
        const bool stands = t.state == opened.state && std::fabs(t.x - opened.x) < 0.01f &&
                            std::fabs(t.y - opened.y) < 0.01f && std::fabs(t.z - opened.z) < 0.01f;
        if (!stands) {
          ADD_FAILURE() << "frame " << t.frame << " (the menu opened at " << opened.frame << "): state " << t.state
                        << " at " << t.x << " " << t.y << " " << t.z << ", was state " << opened.state << " at "
                        << opened.x << " " << opened.y << " " << opened.z;
          break;
        }
      }
    }
    EXPECT_EQ(menus, 3u) << "the title menu, the pause menu and the title menu again";
    if (isVariant) {
      const auto walks = std::find_if(lines.begin(), lines.end(), [&](const brisvane_test::TraceLine& t) {
        return t.frame > closed && t.frame < closed + 30 && t.state == 2;
      });
      EXPECT_NE(walks, lines.end()) << "the stick walks him once the menu has closed";
    }
  }
  fs::remove(variant);
}

// A 1 pressed in the frame after the title menu's Load game, while the slots
// are read (the overlay's profile reload, in which the menu does not run),
// opens no second title menu over the first: the load asks its question and
// the game is loaded.
TEST(SampleDiscMission, ATitleMenuPressedWhileTheLoadReadsTheSlotsOpensNoSecondMenu) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  const std::string stem = testing::TempDir() + "sampledisc_loadone_" + std::to_string(getpid());
  std::string recording = ReadFile(BRISVANE_TEST_DATA "/input/save_and_load.txt");
  const std::string load = "down\n- *43\na\n- *60\n";
  const size_t at = recording.rfind(load);
  ASSERT_NE(at, std::string::npos);
  recording.replace(at, load.size(), "down\n- *43\na\n1\n- *58\n");
  std::ofstream(stem + "_input.txt") << recording;
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1600", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", stem + "_input.txt", "--mission-trace", stem + ".txt"});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::string log = run.Err();
  const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(stem + ".txt"));
  std::remove((stem + ".txt").c_str());
  std::remove((stem + "_input.txt").c_str());
  EXPECT_EQ(Count(log, "script error"), 0) << log;
  EXPECT_EQ(Count(log, "SaveGame: load?"), 1) << log;
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const MissionLine& t) { return t.root == 29; }))
      << "the title did not leave for the loaded game";
}

// Played as the player would: a new game, the errand's checkpoint (saved by
// itself), the pause menu's Save game with the overwrite question answered,
// Quit to title, and the title menu's Load game with its question answered:
// the game goes on in the errand at its checkpoint with the saved table it
// had when it was saved.
TEST(SampleDiscMission, AGameSavedFromThePauseMenuIsLoadedFromTheTitle) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  const std::string trace = testing::TempDir() + "sampledisc_saveload_" + std::to_string(getpid()) + ".txt";
  const std::string shot = testing::TempDir() + "sampledisc_saveload_" + std::to_string(getpid()) + ".png";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "2400", "--fixed-dt", "0.0166667",
               "--input", BRISVANE_TEST_DATA "/input/save_and_load.txt", "--mission-trace", trace, "--screenshot-at",
               "2000:" + shot});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  {
    // The loaded game's minimap (the HUD's bottom left): the city's marked
    // houses, the park's note and the player at the checkpoint, as the map
    // components came back with their objects' saved state. (Frame 2000 is
    // in the loaded game's play, its countdown of seven seconds still
    // running: the loaded game plays from 1710 and fails at 2132.)
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
    ASSERT_TRUE(gx::ReadPng(shot.c_str(), &rgba, &width, &height));
    std::remove(shot.c_str());
    ASSERT_EQ(width, 640u);
    constexpr u32 kX = 16, kY = 332, kW = 128, kH = 128;
    EXPECT_TRUE(MatchesGolden("minimap_loaded", Crop(rgba, width, kX, kY, kW, kH), kW, kH));
  }
  const std::string log = run.Err();
  EXPECT_EQ(ErrorsIn(log), "") << log;
  const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(trace));
  std::remove(trace.c_str());

  // Play, pause, the end of the mission for the title, the title (its menu
  // runs within 26), the load's way out of the title and the loaded mission's
  // start.
  std::vector<unsigned> states = RootStates(lines);
  const std::vector<unsigned> expected = {23, 24, 25, 26, 28, 4,  5,  6,  7, 11, 16,
                                          17, 23, 24, 25, 26, 29, 4,  5,  6, 7};
  ASSERT_GE(states.size(), expected.size());
  states.resize(expected.size());
  EXPECT_EQ(states, expected);

  // What the mission was when it was saved (the pause), and what it is once
  // the loaded game plays.
  const MissionLine* saved = nullptr;
  const MissionLine* loaded = nullptr;
  bool title = false;
  for (const MissionLine& t : lines) {
    if (t.root == 11 && t.mission == kErrand && saved == nullptr) saved = &t;
    title = title || t.root == 29;
    if (title && loaded == nullptr && t.root == 7 && t.mission != 0) loaded = &t;
  }
  ASSERT_NE(saved, nullptr);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(saved->checkpoint, 1);
  EXPECT_EQ(loaded->mission, kErrand);
  EXPECT_EQ(loaded->checkpoint, saved->checkpoint);
  EXPECT_EQ(loaded->save, saved->save);

  // The player saw the overwrite question (the checkpoint had saved the
  // slot), the load question and the loaded game's message.
  EXPECT_EQ(Count(log, "SaveGame: save? (5CCB86E9 B9DC3D0C DB89562E B9DC3D0C)"), 1) << log;
  EXPECT_EQ(Count(log, "SaveGame: load?"), 1) << log;
  EXPECT_EQ(Count(log, "SaveGame: the game is loaded"), 1) << log;
}

// The hunt saved from the pause menu once the crate's item is taken (the
// count at 1, before the second item's checkpoint), then loaded from the
// title: the loaded hunt goes on at its start with the saved table (the
// count at 1, the crate's item taken), and the crate stays broken, as it
// was when the table was saved, instead of standing whole and empty.
TEST(SampleDiscMission, AGameSavedAfterTheCratesItemComesBackWithTheCrateBroken) {
  const NoExitLeakScan noExitLeakScan;
  const std::string stem = testing::TempDir() + "sampledisc_itemsave_" + std::to_string(getpid()) + "_";
  const std::string missions = stem + "missions.txt", breakables = stem + "breakables.txt";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "4629", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", BRISVANE_TEST_DATA "/input/hunt_item_save_load.txt", "--mission-trace",
               missions, "--breakable-trace", breakables});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::string log = run.Err();
  EXPECT_EQ(ErrorsIn(log), "") << log;
  EXPECT_EQ(Count(log, "SaveGame: the game is loaded"), 1) << log;
  const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(missions));
  const std::string crateTrace = ReadFile(breakables);
  std::remove(missions.c_str());
  std::remove(breakables.c_str());

  // The hunt as it was saved (paused), and as it runs once loaded.
  const MissionLine* saved = nullptr;
  const MissionLine* loaded = nullptr;
  bool title = false;
  for (const MissionLine& t : lines) {
    if (t.root == 11 && t.mission == kHunt && saved == nullptr) saved = &t;
    title = title || t.root == 29;
    if (title && loaded == nullptr && t.root == 7 && t.mission == kHunt) loaded = &t;
  }
  ASSERT_NE(saved, nullptr) << "never paused in the hunt";
  ASSERT_NE(loaded, nullptr) << "the loaded hunt never ran";
  EXPECT_EQ(saved->checkpoint, 0) << "saved before the second item's checkpoint";
  EXPECT_EQ(loaded->checkpoint, 0);
  EXPECT_EQ(loaded->save, saved->save) << "the hunt's table (its count and the items taken) as saved";

  // The crate's state flags (4: broken) where it is in the world.
  constexpr u32 kBroken = 4;
  const unsigned crate = Halvoran::Crc32("sample_bigcrate").Value();
  std::vector<std::pair<unsigned, unsigned>> crateFlags;  // frame, flags
  {
    std::istringstream in(crateTrace);
    for (std::string line; std::getline(in, line);) {
      unsigned frame = 0, id = 0, flags = 0;
      if (std::sscanf(line.c_str(), "%u %x %x", &frame, &id, &flags) == 3 && id == crate)
        crateFlags.emplace_back(frame, flags);
    }
  }
  const auto at = [&](unsigned frame) {
    return std::find_if(crateFlags.begin(), crateFlags.end(), [&](const auto& f) { return f.first >= frame; });
  };
  ASSERT_NE(at(saved->frame), crateFlags.end());
  EXPECT_NE(at(saved->frame)->second & kBroken, 0u) << "broken when the game was saved";
  ASSERT_NE(at(loaded->frame), crateFlags.end()) << "the crate is not in the loaded hunt's world";
  unsigned whole = 0;
  for (auto f = at(loaded->frame); f != crateFlags.end(); ++f) {
    if ((f->second & kBroken) == 0 && whole++ == 0) ADD_FAILURE() << "the crate stands whole at frame " << f->first;
  }
  EXPECT_EQ(whole, 0u);
}

// The pause menu and the save dialogs of that play as the player sees
// them: in the mission the hero turns in its own panel right of the pause
// menu, under its name, and left of it the count of items found is the one
// the HUD shows (x 1: the errand's checkpoint gem); the question whether to
// save over the slot's game, over the pause menu, and the loaded game's
// message over the title menu. The dialogs' panels are opaque: the menu's
// rows behind do not show through. The menu's panels, its own in the middle
// and the hero's, are whole from the menu's first frame, as is the title
// menu's panel.
TEST(SampleDiscMission, TheSaveDialogsShowTheirQuestions) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  struct Shot {
    const char* when;  // --screenshot-after's EVENT:N, or empty; else at the frame
    int frame;
    const char* golden;
    u32 x, y, w, h;  // the part compared, y from the top of the picture
  };
  // One play: the hero turning ten frames after the pause menu opens, and
  // the items' count under the item, then the question, then the loaded
  // game's message. The dialog: x 160 to 480, y 172 to 308; the hero's
  // panel: x 486 to 628, y 96 to 461; the count: x 44 to 124, y 300 to 344.
  const Shot shots[] = {{"state=11:10", 0, "pause_menu_hero", 486, 96, 142, 365},
                        {"state=11:11", 0, "pause_menu_count_errand", 44, 300, 80, 44},
                        {"", 740, "save_question", 160, 172, 320, 136},
                        {"", 1440, "load_done", 160, 172, 320, 136},
                        {"state=11:0", 0, nullptr, 486, 96, 142, 365},
                        {"state=11:1", 0, nullptr, 486, 96, 142, 365},
                        {"state=11:3", 0, nullptr, 486, 96, 142, 365},
                        // The title menu's panel, x 196 to 444, y 138 to 380,
                        // as the menu opens (the 1 at 201 opens it at 219).
                        {"", 219, nullptr, 196, 138, 248, 242},
                        {"", 220, nullptr, 196, 138, 248, 242},
                        {"", 222, nullptr, 196, 138, 248, 242}};
  const std::string stem = testing::TempDir() + "sampledisc_dialogs_" + std::to_string(getpid()) + "_";
  std::vector<std::string> args = {"--disc",     BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1440",
                                   "--fixed-dt", "0.0166667",          "--input",
                                   BRISVANE_TEST_DATA "/input/save_and_load.txt"};
  // A shot without a golden is a panel in its menu's first frames, named by
  // its moment.
  const auto fileOf = [&](const Shot& shot) {
    std::string name = shot.golden != nullptr ? shot.golden
                       : shot.when[0] != '\0' ? shot.when
                                              : "frame" + std::to_string(shot.frame);
    std::replace(name.begin(), name.end(), ':', '_');
    std::replace(name.begin(), name.end(), '=', '_');
    return stem + name + ".png";
  };
  for (const Shot& shot : shots) {
    const bool atMoment = shot.when[0] != '\0';
    args.push_back(atMoment ? "--screenshot-after" : "--screenshot-at");
    args.push_back((atMoment ? std::string(shot.when) : std::to_string(shot.frame)) + ":" + fileOf(shot));
  }
  Program run(args);
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  // The hero's picture in the menu's first frames is the one it turns on in
  // (a third of a degree a frame): not drawn from a camera that zooms out to
  // it (its head cut off) or before it stands in the frame.
  std::vector<std::vector<u8>> first, panel;
  for (const Shot& shot : shots) {
    if (shot.golden != nullptr) continue;
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
    ASSERT_TRUE(gx::ReadPng(fileOf(shot).c_str(), &rgba, &width, &height)) << shot.when;
    std::remove(fileOf(shot).c_str());
    first.push_back(Crop(rgba, width, shot.x, shot.y, shot.w, shot.h));
    // The menu's own panel, behind its rows: x 160 to 480, y 96 to 461.
    panel.push_back(Crop(rgba, width, 160, 96, 320, 365));
  }
  ASSERT_EQ(first.size(), 6u);
  // One pixel in 66 may be further off than 48 in a channel.
  const auto near = [](const std::vector<u8>& a, const std::vector<u8>& b) {
    return PixelsOffBy(a, b, 48) < a.size() / 4 / 66;
  };
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(near(first[i], first[2])) << "the hero's panel " << i << " frames after the menu opens";
    // The panel shows from the menu's first frame: not the city through it
    // while its picture would stream in.
    EXPECT_TRUE(near(panel[i], panel[2])) << "the menu's panel " << i << " frames after the menu opens";
    EXPECT_TRUE(near(first[3 + i], first[5])) << "the title menu's panel " << i << " frames after the menu opens";
  }
  for (const Shot& shot : shots) {
    if (shot.golden == nullptr) continue;
    SCOPED_TRACE(shot.golden);
    const std::string file = fileOf(shot);
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
    ASSERT_TRUE(gx::ReadPng(file.c_str(), &rgba, &width, &height));
    std::remove(file.c_str());
    ASSERT_EQ(width, 640u);
    EXPECT_TRUE(MatchesGolden(shot.golden, Crop(rgba, width, shot.x, shot.y, shot.w, shot.h), shot.w, shot.h));
  }
}

}  // namespace

namespace {

// The pause menu in the hunt, once the crate's item is taken: left of the
// menu's panel the items found, the item itself (the gem the HUD counts, as
// cyan as its icon, drawn through the interface's own view of an object made
// for the menu) rising into its place as the menu opens, over the count of
// items like the HUD's. The whole screen once it has risen: the item's
// message, live as the menu opened, waits under it instead of printing
// across its rows. Before that, the item's message as it is taken stands out
// over the crate's bright burst: a dark rim round its white letters.
TEST(SampleDiscMission, ThePauseMenuShowsTheItemsFound) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  struct Shot {
    int afterPause;  // frames after the one the pause state begins in (the menu opens in the next)
    const char* golden;
    bool whole;
  };
  // The item rises for half a second. The items' panel: x 13 to 154, y 96 to
  // 461; the second picture is the whole screen, so that nothing of the HUD
  // is drawn over the menu.
  const Shot shots[] = {{10, "pause_menu_item_rising", false}, {70, "pause_menu_items", true}};
  constexpr u32 kX = 13, kY = 96, kW = 141, kH = 365;
  const std::string stem = testing::TempDir() + "sampledisc_items_" + std::to_string(getpid()) + "_";
  const std::string trace = stem + "trace.txt";
  std::vector<std::string> args = {"--disc",     BRISVANE_SAMPLE_DISC, "--headless", "--frames", "3460",
                                   "--fixed-dt", "0.0166667",          "--no-sound", "--mission-trace",
                                   trace,        "--input",            BRISVANE_TEST_DATA "/input/hunt_pause_gems.txt"};
  for (const Shot& shot : shots) {
    args.push_back("--screenshot-after");
    args.push_back("state=11:" + std::to_string(shot.afterPause) + ":" + stem + shot.golden + ".png");
  }
  // "You found an item." shows for two seconds from about half a second
  // after the crate is smashed.
  const std::string found = stem + "found.png";
  args.push_back("--screenshot-after");
  args.push_back("message=sample_crate_smash:60:" + found);
  Program run(args);
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::string log = run.Err();
  EXPECT_EQ(ErrorsIn(log), "") << log;
  const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(trace));
  std::remove(trace.c_str());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().root, 11u) << "paused in the hunt";
  {
    // The subtitle's band (its line about 115 pixels over the picture's
    // bottom), over the grass and the burst's rings: white letters, and
    // about as many dark pixels of their rim beside them (the grass and the
    // rings have none so dark).
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
    ASSERT_TRUE(gx::ReadPng(found.c_str(), &rgba, &width, &height));
    std::remove(found.c_str());
    ASSERT_EQ(width, 640u);
    int white = 0, dark = 0;
    for (u32 y = 352; y < 380; ++y) {
      for (u32 x = 150; x < 490; ++x) {
        const u8* p = &rgba[(y * width + x) * 4];
        white += std::min({p[0], p[1], p[2]}) > 200 ? 1 : 0;
        dark += std::max({p[0], p[1], p[2]}) < 50 ? 1 : 0;
      }
    }
    EXPECT_GT(white, 60) << "no line under the hero: " << white << " white, " << dark << " dark";
    EXPECT_GT(dark, white / 2) << "white letters without their rim: " << white << " white, " << dark << " dark";
  }
  for (const Shot& shot : shots) {
    SCOPED_TRACE(shot.golden);
    const std::string file = stem + shot.golden + ".png";
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
    ASSERT_TRUE(gx::ReadPng(file.c_str(), &rgba, &width, &height));
    std::remove(file.c_str());
    ASSERT_EQ(width, 640u);
    if (shot.whole) {
      EXPECT_TRUE(NearGolden(shot.golden, rgba, width, height));
    } else {
      EXPECT_TRUE(MatchesGolden(shot.golden, Crop(rgba, width, kX, kY, kW, kH), kW, kH));
    }
  }
}

}  // namespace
