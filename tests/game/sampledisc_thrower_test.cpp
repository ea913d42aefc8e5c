// The stick thrower south of the plaza, played by the real program: the
// player runs toward the pump's corner, its spawner's trigger wakes the
// thrower, who sees the player, throws the stick its spawner names overarm
// and stands. Traced with --npc-trace, --player-trace, --message-trace and
// --object-trace.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/nameid.h"
#include "tests/game/messagetrace.h"
#include "tests/game/npctracelines.h"
#include "tests/game/playertracelines.h"
#include "tests/game/program.h"

namespace {

using brisvane_test::NoExitLeakScan;
using brisvane_test::NpcLine;
using brisvane_test::Program;
using brisvane_test::ReadFile;
using brisvane_test::SentMessage;
using brisvane_test::TraceLine;
using testnames::Id;

constexpr int kNpcIdle = 0, kNpcThrowing = 15;
constexpr float kThrowerX = 176.0f, kThrowerZ = 108.0f;

// The frames at which an object of the id came into the world, from an
// --object-trace file.
std::vector<unsigned> ArrivalFrames(const std::string& text, unsigned id) {
  std::vector<unsigned> frames;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    unsigned frame = 0, traced = 0;
    char sign = 0;
    if (std::sscanf(line.c_str(), "%u %c %x", &frame, &sign, &traced) == 3 && sign == '+' && traced == id) {
      frames.push_back(frame);
    }
  }
  return frames;
}

const TraceLine* PlayerAt(const std::vector<TraceLine>& player, unsigned frame) {
  for (const TraceLine& t : player) {
    if (t.frame == frame) return &t;
  }
  return nullptr;
}

TEST(SampleDiscThrower, TheThrowerWakesAsThePlayerComesNearAndThrowsOneStickThatReachesIt) {
  const NoExitLeakScan noExitLeakScan;
  const std::string stem = testing::TempDir() + "sampledisc_thrower_" + std::to_string(getpid());
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1000", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", BRISVANE_TEST_DATA "/input/stick_throw.txt", "--npc-trace", stem + "_npc.txt",
               "--player-trace", stem + "_player.txt", "--message-trace", stem + "_messages.txt", "--object-trace",
               stem + "_objects.txt"});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(run.Err().find("script error"), std::string::npos) << run.Err();
  const std::vector<NpcLine> thrower = brisvane_test::ReadNpcTrace(ReadFile(stem + "_npc.txt"))[Id("sample_thrower")];
  const std::vector<TraceLine> player = brisvane_test::ReadTrace(ReadFile(stem + "_player.txt"));
  const std::vector<SentMessage> sent = brisvane_test::ReadMessageTrace(ReadFile(stem + "_messages.txt"));
  const std::vector<unsigned> stickMade = ArrivalFrames(ReadFile(stem + "_objects.txt"), Id("sample_thrown_stick"));
  for (const char* suffix : {"_npc.txt", "_player.txt", "_messages.txt", "_objects.txt"}) {
    std::remove((stem + suffix).c_str());
  }

  // The spawner's trigger wakes it once, and it comes to life at its spawner.
  const std::vector<unsigned> woken =
      brisvane_test::FramesSent(sent, Id("sample_thrower"), Id("sample_thrower_wakes"));
  ASSERT_EQ(woken.size(), 1u);
  ASSERT_FALSE(thrower.empty()) << "the thrower never came to life";
  EXPECT_GE(thrower.front().frame, woken[0]);
  EXPECT_NEAR(thrower.front().x, kThrowerX, 0.2f);
  EXPECT_NEAR(thrower.front().z, kThrowerZ, 0.2f);

  // One throw, from where it stands, at a player it sees within twelve metres
  // (its world database's view of the player is a few frames old, so the
  // player's trace may put it a little farther off as the throw starts).
  const auto throwing =
      std::find_if(thrower.begin(), thrower.end(), [](const NpcLine& t) { return t.state == kNpcThrowing; });
  ASSERT_NE(throwing, thrower.end()) << "the thrower never threw";
  const auto done = std::find_if(throwing, thrower.end(), [](const NpcLine& t) { return t.state != kNpcThrowing; });
  ASSERT_NE(done, thrower.end()) << "the throw never ended";
  EXPECT_EQ(done->state, kNpcIdle);
  EXPECT_TRUE(std::none_of(done, thrower.end(), [](const NpcLine& t) { return t.state == kNpcThrowing; }))
      << "it threw a second time";
  EXPECT_NEAR(throwing->x, kThrowerX, 0.2f);
  EXPECT_NEAR(throwing->z, kThrowerZ, 0.2f);
  const TraceLine* seen = PlayerAt(player, throwing->frame);
  ASSERT_NE(seen, nullptr);
  EXPECT_LT(std::hypot(seen->x - kThrowerX, seen->z - kThrowerZ), 13.0f);

  // The stick appears in its hand at the throw's release note, while the
  // arm swings, and flies on to the player, whom it comes by within the
  // second (the stick's own trigger tells it so).
  ASSERT_EQ(stickMade.size(), 1u) << "one stick a throw";
  EXPECT_GT(stickMade[0], throwing->frame);
  EXPECT_LT(stickMade[0], done->frame);
  const std::vector<unsigned> reached =
      brisvane_test::FramesSent(sent, Id("sample_thrown_stick"), Id("sample_stick_reaches"));
  ASSERT_EQ(reached.size(), 1u) << "the stick never came by the player";
  EXPECT_GT(reached[0], stickMade[0]);
  EXPECT_LE(reached[0], stickMade[0] + 60);
  // The player stood out of the stick's reach until it flew.
  const TraceLine* atRelease = PlayerAt(player, stickMade[0]);
  ASSERT_NE(atRelease, nullptr);
  EXPECT_GT(std::hypot(atRelease->x - kThrowerX, atRelease->z - kThrowerZ), 8.0f);
}

}  // namespace
