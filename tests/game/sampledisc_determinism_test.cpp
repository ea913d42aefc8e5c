// The sample disc played twice from the same recording with a fixed frame
// time goes the same way: the digests of the player, the NPCs and the objects
// every second, and the last picture to the byte, whatever the drive's speed
// and however busy the machine. Only the frames whose pictures are read are
// drawn (--draw-read-frames): the game runs every frame the same either way.
//
// The cases play the optimised program (the release-werror preset builds
// them): a play of the whole recording takes minutes under the sanitizers.
// Each play is a case of its own that leaves its output in BRISVANE_PLAY_DIR
// and a third compares them: ctest runs the plays first (a fixture), and a
// run of the whole program takes the cases in order.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/gx/pngfile.h"
#include "tests/game/program.h"

namespace {

using brisvane_test::NoExitLeakScan;
using brisvane_test::Program;

// The whole game recorded: the title, the errand, the hunt to the credits and
// the stroll after them.
constexpr const char* kRecording = "playthrough.txt";
constexpr int kFrames = 6497;

struct Play {
  std::string hashes;  // standard output: the digest lines and the frame count
  std::vector<u8> lastPicture;
};

std::string PlayStem(const std::string& tag) { return std::string(BRISVANE_PLAY_DIR) + "/game_" + tag; }

// Plays the recording and leaves the digest lines and the last picture for
// the comparison; what an earlier play left goes first, so that a play that
// fails leaves nothing to compare.
void PlayAndKeep(const std::string& tag, const std::vector<std::string>& more) {
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  const std::string stem = PlayStem(tag);
  std::filesystem::create_directories(BRISVANE_PLAY_DIR);
  std::remove((stem + ".out").c_str());
  std::remove((stem + ".png").c_str());
  std::vector<std::string> args = {"--disc",       BRISVANE_SAMPLE_DISC,
                                   "--headless",   "--frames",
                                   std::to_string(kFrames), "--fixed-dt",
                                   "0.0166667",    "--input",
                                   std::string(BRISVANE_TEST_DATA) + "/input/" + kRecording,
                                   "--state-hash", "60",
                                   "--draw-read-frames", "--screenshot",
                                   stem + ".png"};
  args.insert(args.end(), more.begin(), more.end());
  Program run(args);
  const int status = run.Wait();
  ASSERT_EQ(status, 0) << run.Err();
  std::ofstream(stem + ".out") << run.Out();
}

// What a play left; empty when it did not end well.
Play Kept(const std::string& tag) {
  Play play;
  play.hashes = brisvane_test::ReadFile(PlayStem(tag) + ".out");
  u32 width = 0, height = 0;
  gx::ReadPng((PlayStem(tag) + ".png").c_str(), &play.lastPicture, &width, &height);
  return play;
}

// The digests of one part ("player", "npcs", "objects", "picture") line by line.
std::vector<std::string> Digests(const std::string& out, const std::string& part) {
  std::vector<std::string> digests;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(" " + part + " ");
    if (at != std::string::npos) digests.push_back(line.substr(at + part.size() + 2, 8));
  }
  return digests;
}

TEST(SampleDiscDeterminism, TheRecordedGamePlays) {
  const NoExitLeakScan noExitLeakScan;
  PlayAndKeep("first", {});
}

// The second play reads its disc at 1 MB/s, so that its cells, scripts and
// sounds arrive later in real time than the first's.
TEST(SampleDiscDeterminism, TheRecordedGamePlaysFromASlowDrive) {
  const NoExitLeakScan noExitLeakScan;
  PlayAndKeep("slow", {"--drive-speed", "1000"});
}

TEST(SampleDiscDeterminism, TheRecordedGamePlaysTheSameTwice) {
  const Play plays[] = {Kept("first"), Kept("slow")};
  for (const Play& play : plays) ASSERT_FALSE(play.hashes.empty()) << "a play did not end well: its case says why";
  EXPECT_EQ(plays[0].hashes, plays[1].hashes);
  // A digest a second, and each part moves: the digests are of the game, not
  // of something that stands still.
  EXPECT_EQ(Digests(plays[0].hashes, "player").size(), static_cast<size_t>(kFrames / 60)) << plays[0].hashes;
  for (const char* part : {"player", "npcs", "objects", "picture"}) {
    const std::vector<std::string> digests = Digests(plays[0].hashes, part);
    EXPECT_GT(std::set<std::string>(digests.begin(), digests.end()).size(), 5u) << part;
  }
  ASSERT_FALSE(plays[0].lastPicture.empty());
  EXPECT_TRUE(plays[0].lastPicture == plays[1].lastPicture) << "the last pictures differ";
}

}  // namespace
