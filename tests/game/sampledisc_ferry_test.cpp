// The ferry on the sample disc, played by the real program: stepping onto
// its landing by the river takes the player through the transition state to
// the landing in the west block, two blocks away, and the city, which held
// nothing of that block's objects, catches up behind the bad-streaming state
// before play goes on; the view cuts to the player on the landing. The
// screen is covered from before he is taken until the view has followed
// him: the city streaming round the view he left (an empty sky) is never
// seen.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host/gx/pngfile.h"
#include "tests/game/citygolden.h"
#include "tests/game/missiontracelines.h"
#include "tests/game/playertracelines.h"
#include "tests/game/program.h"

namespace {

using brisvane_test::NoExitLeakScan;
using brisvane_test::Program;
using brisvane_test::ReadFile;
using brisvane_test::ReadSecondPlayerTrace;
using brisvane_test::ReadTrace;
using brisvane_test::SecondPlayerLine;
using brisvane_test::TraceLine;

using brisvane_test::MissionLine;
using brisvane_test::ReadMissionTrace;

using namespace brisvane_test::root_state;

TEST(SampleDiscFerry, TheFerryTakesThePlayerTwoBlocksWestAndTheCityCatchesUpBehindItsScreen) {
  const NoExitLeakScan noExitLeakScan;
  const std::string tag = testing::TempDir() + "ferry_" + std::to_string(getpid());
  const std::string missions = tag + "_missions.txt", players = tag + "_player.txt", shot = tag + ".png";
  const std::string taken = tag + "_taken.png";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "2400", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", std::string(BRISVANE_TEST_DATA) + "/input/ferry_ride.txt",
               "--mission-trace", missions, "--player-trace", players, "--screenshot-after",
               "state=" + std::to_string(kBadStreaming) + ":1:" + shot, "--screenshot-after",
               "state=" + std::to_string(kTransition) + ".3:2:" + taken});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::vector<MissionLine> roots = ReadMissionTrace(ReadFile(missions));
  const std::vector<TraceLine> player = ReadTrace(ReadFile(players));
  std::remove(missions.c_str());
  std::remove(players.c_str());

  // In the hunt: play, the transition, play, the bad-streaming state, then
  // play again once the west block's objects are made.
  std::vector<MissionLine> stays;
  for (const MissionLine& r : roots) {
    if (stays.empty() || stays.back().root != r.root) stays.push_back(r);
  }
  size_t at = 0;
  while (at < stays.size() && stays[at].root != kTransition) ++at;
  ASSERT_LT(at + 3, stays.size()) << "no transition, or nothing after it";
  EXPECT_EQ(stays[at - 1].root, kRun);
  EXPECT_EQ(stays[at + 1].root, kRun) << "play goes on after the transition";
  EXPECT_EQ(stays[at + 2].root, kBadStreaming) << "the west block's objects are still to make";
  EXPECT_EQ(stays[at + 3].root, kRun) << "play goes on once the city has caught up";
  const unsigned landed = stays[at + 1].frame;
  EXPECT_GT(landed, stays[at].frame + 5) << "the transition waits for the city round the landing";

  // On the landing (60, 150) when the transition hands play back (the
  // player's first line from then on).
  size_t first = 0;
  while (first < player.size() && player[first].frame < landed) ++first;
  ASSERT_LT(first, player.size()) << "no player after frame " << landed;
  EXPECT_NEAR(player[first].x, 60.0f, 0.25f);
  EXPECT_NEAR(player[first].z, 150.0f, 0.25f);
  // The view cuts to him there: from the frame he is put on the landing its
  // eye is behind him, not on its way across the city from the river.
  for (size_t i = 1; i < player.size(); ++i) {
    const TraceLine& t = player[i];
    if (std::fabs(t.x - player[i - 1].x) < 4.0f) continue;
    EXPECT_LT(std::hypot(t.eyeX - t.x, t.eyeZ - t.z), 8.0f)
        << "frame " << t.frame << ": the eye " << t.eyeX << ", " << t.eyeZ << " as he lands at " << t.x << ", " << t.z;
  }

  // Two frames after he is taken, the city round the river already gone
  // and the landing's not yet come: every pixel is the cover's black.
  std::vector<u8> rgba;
  u32 width = 0, height = 0;
  ASSERT_TRUE(gx::ReadPng(taken.c_str(), &rgba, &width, &height)) << taken;
  std::remove(taken.c_str());
  size_t lit = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) lit += rgba[i] + rgba[i + 1] + rgba[i + 2] > 24 ? 1 : 0;
  EXPECT_EQ(lit, 0u) << "pixels not covered while the city streams round the landing";

  // The picture is of that state, a frame after it began (its panel is
  // drawn from the state's second frame), which it has not left by then.
  EXPECT_GT(stays[at + 3].frame, stays[at + 2].frame + 1) << "the state lasts for its picture";
  ASSERT_TRUE(gx::ReadPng(shot.c_str(), &rgba, &width, &height)) << shot;
  std::remove(shot.c_str());
  EXPECT_TRUE(NearGolden("ferry_bad_streaming", rgba, width, height)) << "the bad-streaming state's panel over the cover";
}

// Player 2 walks onto the landing alone, player 1 ten metres behind: the
// crossing takes both, player 2 beside player 1 on the far landing as a
// join places him, and the view is on them there.
TEST(SampleDiscFerry, PlayerTwoSteppingOntoTheFerryTakesBothPlayersAcross) {
  const NoExitLeakScan noExitLeakScan;
  const std::string tag = testing::TempDir() + "ferry_p2_" + std::to_string(getpid());
  const std::string missions = tag + "_missions.txt", players = tag + "_player.txt";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--draw-read-frames", "--frames", "2800", "--fixed-dt",
               "0.0166667", "--no-sound", "--input", std::string(BRISVANE_TEST_DATA) + "/input/ferry_player2.txt",
               "--mission-trace", missions, "--player-trace", players});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::vector<MissionLine> roots = ReadMissionTrace(ReadFile(missions));
  const std::string text = ReadFile(players);
  const std::vector<TraceLine> first = ReadTrace(text);
  const std::vector<SecondPlayerLine> second = ReadSecondPlayerTrace(text);
  std::remove(missions.c_str());
  std::remove(players.c_str());

  unsigned crossing = 0, landed = 0;
  for (const MissionLine& r : roots) {
    if (crossing == 0 && r.root == kTransition) crossing = r.frame;
    if (crossing != 0 && landed == 0 && r.root == kRun) landed = r.frame;
  }
  ASSERT_NE(crossing, 0u) << "no crossing";
  ASSERT_NE(landed, 0u) << "no play after the crossing";
  const auto at = [](const auto& lines, unsigned frame) {
    for (const auto& l : lines) {
      if (l.frame == frame) return &l;
    }
    return static_cast<decltype(&lines.front())>(nullptr);
  };
  // Player 2 set it off: he stood on the landing (242, 150), player 1 well
  // away from it.
  const TraceLine* one = at(first, crossing - 1);
  const SecondPlayerLine* two = at(second, crossing - 1);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_LT(std::hypot(two->x - 242.0f, two->z - 150.0f), 5.0f) << "player 2 off the landing";
  EXPECT_GT(std::hypot(one->x - 242.0f, one->z - 150.0f), 8.0f) << "player 1 on the landing";

  // On the far landing (60, 150) from the frame play goes on: player 1 on
  // it, player 2 beside him, and the eye behind them.
  size_t checked = 0;
  for (unsigned frame = landed; frame <= 2800; ++frame) {
    one = at(first, frame);
    two = at(second, frame);
    if (one == nullptr || two == nullptr) continue;
    ++checked;
    EXPECT_NEAR(one->x, 60.0f, 0.25f) << frame;
    EXPECT_NEAR(one->z, 150.0f, 0.25f) << frame;
    EXPECT_NEAR(std::hypot(two->x - one->x, two->z - one->z), 1.1f, 0.3f) << frame << ": player 2 not beside him";
    EXPECT_LT(std::hypot(one->eyeX - one->x, one->eyeZ - one->z), 8.0f) << frame << ": the eye away from them";
  }
  EXPECT_GT(checked, 20u) << "too few frames after the landing";
}

}  // namespace
