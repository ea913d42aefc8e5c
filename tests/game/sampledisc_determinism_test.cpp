// The sample disc played twice from the same recording with a fixed frame
// time goes the same way: the digests of the player, the NPCs and the objects
// every second, and the last picture to the byte, whatever the drive's speed
// and however busy the machine. Only the frames whose pictures are read are
// drawn (--draw-read-frames): the game runs every frame the same either way.
#include <unistd.h>

#include <cstdio>
#include <memory>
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
constexpr int kFrames = 6330;

struct Play {
  int status = -1;
  std::string hashes;  // standard output: the digest lines and the frame count
  std::string log;
  std::vector<u8> lastPicture;
};

// Both plays run at once; the second reads its disc at 1 MB/s, so that its
// cells, scripts and sounds arrive later in real time than the first's.
std::vector<Play> PlayTwice(const std::string& tag) {
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  const std::string stem = testing::TempDir() + "determinism_" + std::to_string(getpid()) + "_" + tag;
  std::vector<Play> plays(2);
  std::vector<std::unique_ptr<Program>> runs;
  for (int i = 0; i < 2; ++i) {
    std::vector<std::string> args = {"--disc",       BRISVANE_SAMPLE_DISC,
                                     "--headless",   "--frames",
                                     std::to_string(kFrames), "--fixed-dt",
                                     "0.0166667",    "--input",
                                     std::string(BRISVANE_TEST_DATA) + "/input/" + kRecording,
                                     "--state-hash", "60",
                                     "--draw-read-frames", "--screenshot",
                                     stem + std::to_string(i) + ".png"};
    if (i == 1) args.insert(args.end(), {"--drive-speed", "1000"});
    runs.push_back(std::make_unique<Program>(args));
  }
  for (int i = 0; i < 2; ++i) {
    Play& play = plays[i];
    play.status = runs[i]->Wait();
    play.hashes = runs[i]->Out();
    play.log = runs[i]->Err();
    const std::string shot = stem + std::to_string(i) + ".png";
    u32 width = 0, height = 0;
    gx::ReadPng(shot.c_str(), &play.lastPicture, &width, &height);
    std::remove(shot.c_str());
  }
  return plays;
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

TEST(SampleDiscDeterminism, TheHuntPlaysTheSameTwiceAlsoFromASlowDrive) {
  const NoExitLeakScan noExitLeakScan;
  const std::vector<Play> plays = PlayTwice("hunt");
  for (const Play& play : plays) ASSERT_EQ(play.status, 0) << play.log;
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
