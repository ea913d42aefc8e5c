// The sample disc's missions played by the real program, traced with
// --mission-trace: a new game from the title, the errand loaded, started,
// paused and resumed, failed and restarted at its checkpoint with the
// checkpoint's saved table, finished, and the stroll that follows; and a
// disc whose mission script does not compile, which goes back to the title.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/program.h"

namespace {

using brisvane_test::Count;
using brisvane_test::NoExitLeakScan;
using brisvane_test::Program;
using brisvane_test::ReadFile;

// "FRAME ROOTSTATE STEP MISSION MSTATE MGRSTATE CHECKPOINT SAVE"
struct TraceLine {
  unsigned frame = 0, root = 0, step = 0, mission = 0;
  int missionState = 0, mgrState = 0, checkpoint = 0;
  unsigned save = 0;
};

std::vector<TraceLine> ReadTrace(const std::string& text) {
  std::vector<TraceLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    TraceLine t;
    if (std::sscanf(line.c_str(), "%u %u %u %x %d %d %d %x", &t.frame, &t.root, &t.step, &t.mission,
                    &t.missionState, &t.mgrState, &t.checkpoint, &t.save) == 8) {
      lines.push_back(t);
    }
  }
  return lines;
}

// The root's states in the order they came, each once per stay.
std::vector<unsigned> RootStates(const std::vector<TraceLine>& trace) {
  std::vector<unsigned> states;
  for (const TraceLine& t : trace) {
    if (states.empty() || states.back() != t.root) states.push_back(t.root);
  }
  return states;
}

std::string ErrorsIn(const std::string& log) {
  std::istringstream lines(log);
  std::string errors;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("rror") != std::string::npos || line.find("refused") != std::string::npos) errors += line + "\n";
  }
  return errors;
}

const unsigned kErrand = 0xC3DC6A17;  // "sample_errand"
const unsigned kStroll = 0xAF60B98B;  // "sample_stroll"

TEST(SampleDiscMission, TheErrandIsPlayedPausedFailedRestartedAtItsCheckpointAndFinished) {
  const NoExitLeakScan noExitLeakScan;
  const std::string trace = testing::TempDir() + "sampledisc_mission_" + std::to_string(getpid()) + ".txt";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "2000", "--fixed-dt", "0.0166667",
               "--input", BRISVANE_TEST_DATA "/input/mission_errand.txt", "--mission-trace", trace});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(ErrorsIn(run.Err()), "") << run.Err();
  const std::vector<TraceLine> lines = ReadTrace(ReadFile(trace));
  std::remove(trace.c_str());
  ASSERT_FALSE(lines.empty());

  // Title, new game, load, start, play, pause and back, the fail's fade and
  // restart, play again, the end, and the next mission's load and play.
  const std::vector<unsigned> expected = {22, 23, 24, 25, 26, 28, 4, 5, 6, 7, 11, 7, 14,
                                          15, 5,  6,  7,  16, 17, 4, 5, 6, 7};
  EXPECT_EQ(RootStates(lines), expected);

  // The checkpoint: the first line of the errand at checkpoint 1, in play.
  const TraceLine* checkpoint = nullptr;
  const TraceLine* restarted = nullptr;
  const TraceLine* finished = nullptr;
  bool failed = false;
  for (const TraceLine& t : lines) {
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
  ASSERT_NE(restarted, nullptr);
  // The restart's state is the checkpoint's: its index and its saved table.
  EXPECT_EQ(restarted->checkpoint, 1);
  EXPECT_EQ(restarted->save, checkpoint->save);
  ASSERT_NE(finished, nullptr);
  EXPECT_EQ(finished->mgrState, 0);  // the finish leaves the manager idle

  // The stroll follows and plays.
  EXPECT_EQ(lines.back().mission, kStroll);
  EXPECT_EQ(lines.back().root, 7u);
  EXPECT_EQ(lines.back().missionState, 5);
  // Two automatic saves: at the checkpoint, and at the start of the next mission.
  EXPECT_EQ(Count(run.Err(), "SaveGame: save?"), 2) << run.Err();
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
  const std::vector<TraceLine> lines = ReadTrace(ReadFile(trace));
  std::remove(trace.c_str());
  fs::remove_all(disc);
  const std::string log = run.Err();
  EXPECT_NE(log.find("the script missions/sample/errand.ds of mission C3DC6A17 does not compile"), std::string::npos)
      << log;
  // The load goes to the end of the mission, and from there back to the
  // title, whose world runs again.
  const std::vector<unsigned> expected = {22, 23, 24, 25, 26, 28, 4, 17, 22, 23, 24, 25, 26};
  EXPECT_EQ(RootStates(lines), expected);
  EXPECT_EQ(Count(log, "the title world cities/sample/sample runs"), 2) << log;
}

}  // namespace
