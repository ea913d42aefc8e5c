// The traversal objects west of the sample city's plaza, played by the real
// program with a recorded remote: the player grabs the rock's ledge.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/program.h"

namespace {

using brisvane_test::NoExitLeakScan;
using brisvane_test::Program;
using brisvane_test::ReadFile;

// The first columns of --player-trace: frame, mode, body state, position,
// buttons pressed this frame.
struct TraceLine {
  unsigned frame = 0;
  int mode = 0;
  int state = 0;
  float x = 0, y = 0, z = 0;
  unsigned pressed = 0;
};

std::vector<TraceLine> ReadTrace(const std::string& text) {
  std::vector<TraceLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    TraceLine t;
    if (std::sscanf(line.c_str(), "%u %d %d %f %f %f %x", &t.frame, &t.mode, &t.state, &t.x, &t.y, &t.z,
                    &t.pressed) == 7) {
      lines.push_back(t);
    }
  }
  return lines;
}

// Each value once per stay, in the order they came.
template <typename F>
std::vector<int> Runs(const std::vector<TraceLine>& lines, F field) {
  std::vector<int> runs;
  for (const TraceLine& t : lines) {
    if (runs.empty() || runs.back() != field(t)) runs.push_back(field(t));
  }
  return runs;
}

// Lines of the log that report something gone wrong.
std::string TroubleIn(const std::string& log) {
  std::istringstream lines(log);
  std::string trouble;
  for (std::string line; std::getline(lines, line);) {
    for (const char* word : {"rror", "refuse", "cannot", "not read", "no memory", "missing"}) {
      if (line.find(word) != std::string::npos) {
        trouble += line + "\n";
        break;
      }
    }
  }
  return trouble;
}

struct TracedRun {
  std::vector<TraceLine> lines;
  std::string log;
  int status = -1;
};

TracedRun PlayRecording(const char* input, int frames) {
  const std::string trace = testing::TempDir() + "traversal_trace_" + std::to_string(getpid()) + ".txt";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", std::to_string(frames), "--fixed-dt",
               "0.0166667", "--no-sound", "--input", std::string(BRISVANE_TEST_DATA) + "/input/" + input,
               "--player-trace", trace});
  TracedRun out;
  out.status = run.Wait();
  out.log = run.Err();
  out.lines = ReadTrace(ReadFile(trace));
  std::remove(trace.c_str());
  return out;
}

constexpr int kModeNormal = 0, kModeLedge = 5;
constexpr int kStateIdle = 0, kStateJump = 4, kStateLedge = 14;
constexpr unsigned kButtonA = 0x00080000;

// The rock west of the plaza (120, 0, 112) has a ledge along the top of its
// north face, 2 m up at z = 114, from x = 117.5 to 122.5. The player runs
// at the face and jumps: the hands find the ledge, the feet hang
// (animupoffset 1.7 below it, animinfwdoffset 0.4 out from it) for the
// hero's hang time of a second, then the pull-up sets the player on the rock
// (animoutfwdoffset 0.8 in from the hang), where it stands in the normal mode.
TEST(SampleDiscTraversal, ThePlayerJumpsAtTheRockGrabsItsLedgeHangsAndPullsItselfUp) {
  const NoExitLeakScan noExitLeakScan;
  const TracedRun run = PlayRecording("ledge_grab.txt", 1250);
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(TroubleIn(run.log), "") << run.log;
  const std::vector<TraceLine>& lines = run.lines;
  ASSERT_FALSE(lines.empty()) << "no player";

  EXPECT_EQ(Runs(lines, [](const TraceLine& t) { return t.mode; }),
            (std::vector<int>{kModeNormal, kModeLedge, kModeNormal}));
  size_t press = 0;
  while (press < lines.size() && (lines[press].pressed & kButtonA) == 0) ++press;
  ASSERT_LT(press, lines.size()) << "no jump pressed";
  EXPECT_EQ(lines[press].state, kStateJump);
  EXPECT_LT(lines[press].z, 115.0f) << "at the north face";
  size_t grab = press;
  while (grab < lines.size() && lines[grab].mode != kModeLedge) ++grab;
  ASSERT_LT(grab, lines.size()) << "no ledge grabbed";
  EXPECT_LE(grab - press, 30u) << "grabbed during the jump";

  // Hanging: every frame of the ledge mode in the ledge state, the feet
  // settled under the ledge for about the hang time.
  int hanging = 0;
  for (size_t i = grab; i < lines.size() && lines[i].mode == kModeLedge; ++i) {
    const TraceLine& t = lines[i];
    EXPECT_EQ(t.state, kStateLedge) << t.frame;
    EXPECT_GT(t.x, 117.5f) << t.frame;
    EXPECT_LT(t.x, 122.5f) << t.frame;
    if (std::abs(t.y - 0.3f) < 0.01f && std::abs(t.z - 114.4f) < 0.01f) ++hanging;
  }
  // The hang time of a second, and the end of the grab's move.
  EXPECT_GT(hanging, 55);
  EXPECT_LT(hanging, 90);

  // On top of the rock at the end, standing.
  const TraceLine& last = lines.back();
  EXPECT_EQ(last.state, kStateIdle);
  EXPECT_NEAR(last.y, 2.03f, 0.05f);
  EXPECT_NEAR(last.z, 113.6f, 0.05f);
  EXPECT_NEAR(last.x, lines[grab].x, 0.05f) << "straight up from where it hung";
}

}  // namespace
