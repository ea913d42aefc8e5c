// The corner of the south-east block, seen through the program's messages,
// objects and pictures: the player runs there (corner_walk.txt) while the
// traffic light goes round red, green and amber by itself; it pulls the
// garden lamp's switch four times, and the lamp goes warm, cold, out and warm
// again; then it walks on to the tree beyond, whose leaves fall round it:
// three of the six piles, picked once. The fall wakes the corner's sweeper,
// who finds the piles lying there through its world database and sweeps
// them up one by one.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/nameid.h"
#include "tests/game/citygolden.h"
#include "tests/game/messagetrace.h"
#include "tests/game/program.h"

namespace {

using brisvane_test::FramesSent;
using brisvane_test::NoExitLeakScan;
using brisvane_test::Program;
using brisvane_test::ReadFile;
using brisvane_test::ReadMessageTrace;
using brisvane_test::SentMessage;
using testnames::Id;

// The pictures: the player standing at the lamp after its first, second
// and third pull (warm, cold, out), and at the tree once the leaves fell.
constexpr std::array<unsigned, 3> kLampFrames = {1290, 1470, 1650};
constexpr unsigned kLeavesFrame = 2100;
// Then the player stands while the sweeper sweeps.
constexpr unsigned kLastFrame = 3000;

struct Box {
  u32 x0, y0, x1, y1;
};
// In the lamp pictures: the lamp's globe over the player's head, and the
// traffic light's red, amber and green lamps on the right.
constexpr Box kGlobe{306, 164, 334, 194};
constexpr std::array<Box, 3> kTrafficLamps = {Box{463, 107, 473, 117}, Box{463, 126, 473, 136},
                                              Box{463, 145, 473, 155}};

std::array<double, 3> Average(const std::vector<u8>& rgba, const Box& b) {
  std::array<double, 3> sum{};
  for (u32 y = b.y0; y < b.y1; ++y)
    for (u32 x = b.x0; x < b.x1; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += rgba[(y * 640 + x) * 4 + c];
  for (double& s : sum) s /= (b.x1 - b.x0) * (b.y1 - b.y0);
  return sum;
}

double Brightness(const std::vector<u8>& rgba, const Box& b) {
  const std::array<double, 3> a = Average(rgba, b);
  return a[0] + a[1] + a[2];
}

// One play of the corner walk, shared by the cases.
struct CornerPlay {
  int status = -1;
  std::string err;
  std::vector<SentMessage> sent;
  std::string objects;
  std::string npcs;
  std::vector<std::vector<u8>> lampPictures;
  std::vector<u8> leaves;
};

const CornerPlay& Play() {
  static const CornerPlay play = [] {
    CornerPlay p;
    const std::string tag = testing::TempDir() + "corner_" + std::to_string(getpid());
    const std::string messages = tag + "_messages.txt", objects = tag + "_objects.txt", leaves = tag + "_leaves.png",
                      npcs = tag + "_npcs.txt";
    std::vector<std::string> args = {"--disc",          BRISVANE_SAMPLE_DISC, "--headless",  "--frames",
                                     std::to_string(kLastFrame), "--fixed-dt", "0.0166667", "--no-sound",
                                     "--input",         std::string(BRISVANE_TEST_DATA) + "/input/corner_walk.txt",
                                     "--message-trace", messages,             "--object-trace", objects,
                                     "--npc-trace",     npcs,
                                     "--screenshot-at", std::to_string(kLeavesFrame) + ":" + leaves};
    std::vector<std::string> lamps;
    for (unsigned frame : kLampFrames) {
      lamps.push_back(tag + "_lamp" + std::to_string(frame) + ".png");
      args.push_back("--screenshot-at");
      args.push_back(std::to_string(frame) + ":" + lamps.back());
    }
    Program run(args);
    p.status = run.Wait();
    p.err = run.Err();
    p.sent = ReadMessageTrace(ReadFile(messages));
    p.objects = ReadFile(objects);
    p.npcs = ReadFile(npcs);
    std::remove(messages.c_str());
    std::remove(objects.c_str());
    std::remove(npcs.c_str());
    if (p.status != 0) return p;
    for (const std::string& file : lamps) p.lampPictures.push_back(TakePlayPicture(file));
    p.leaves = TakePlayPicture(leaves);
    return p;
  }();
  return play;
}

class SampleDiscCorner : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Play().status, 0) << Play().err;
    EXPECT_EQ(Play().err.find("rror"), std::string::npos) << Play().err;
  }
  const NoExitLeakScan noExitLeakScan_;
};

// The traffic light's rows wait four seconds of red, four of green and one
// and a half of amber (at 60 frames a second), then send the next colour:
// green, amber, red and round again, for as long as the city runs.
TEST_F(SampleDiscCorner, TheTrafficLightGoesRoundByItself) {
  const u32 light = Id("sample_trafficlight");
  std::vector<std::pair<unsigned, u32>> colours;
  for (const SentMessage& s : Play().sent)
    if (s.container == light) colours.emplace_back(s.frame, s.message);
  ASSERT_GE(colours.size(), 9u) << "three rounds in the walk";
  const u32 order[] = {Id("traffic_green"), Id("traffic_amber"), Id("traffic_red")};
  const unsigned waits[] = {240, 240, 90};  // before green (the red's), amber and red
  for (size_t i = 0; i < colours.size(); ++i) {
    EXPECT_EQ(colours[i].second, order[i % 3]) << "message " << i;
    if (i > 0) {
      EXPECT_NEAR(static_cast<double>(colours[i].first - colours[i - 1].first), waits[i % 3], 1.0) << i;
    }
  }

  // In each lamp picture just the lamp of the last colour sent shines (red
  // before the first).
  for (size_t p = 0; p < kLampFrames.size(); ++p) {
    size_t shining = 0;
    for (const auto& [frame, message] : colours) {
      if (frame > kLampFrames[p]) break;
      shining = message == order[2] ? 0 : message == order[1] ? 1 : 2;
    }
    for (size_t lamp = 0; lamp < kTrafficLamps.size(); ++lamp) {
      const double b = Brightness(Play().lampPictures[p], kTrafficLamps[lamp]);
      if (lamp == shining) {
        EXPECT_GT(b, 250.0) << "lamp " << lamp << " at frame " << kLampFrames[p];
      } else {
        EXPECT_LT(b, 160.0) << "lamp " << lamp << " at frame " << kLampFrames[p];
      }
    }
  }
}

// Each pull of the garden lamp's switch (the lever's pull, begun with B)
// steps its state control on: warm, cold, out, and after the last state the
// first again, each state sent to the lamp in the frame of its pull.
TEST_F(SampleDiscCorner, PullingTheGardenLampStepsItThroughItsStates) {
  const u32 lamp = Id("sample_gardenlamp");
  const std::vector<unsigned> pulls = FramesSent(Play().sent, lamp, Id("gardenlamp_switch"));
  ASSERT_EQ(pulls.size(), 4u);
  std::vector<std::pair<unsigned, u32>> states;
  for (const SentMessage& s : Play().sent)
    if (s.container == lamp && s.message != Id("gardenlamp_switch")) states.emplace_back(s.frame, s.message);
  const std::vector<std::pair<unsigned, u32>> expected = {{pulls[0], Id("gardenlamp_warm")},
                                                          {pulls[1], Id("gardenlamp_cold")},
                                                          {pulls[2], Id("gardenlamp_out")},
                                                          {pulls[3], Id("gardenlamp_warm")}};
  EXPECT_EQ(states, expected);
  ASSERT_EQ(kLampFrames.size(), 3u);
  for (size_t i = 0; i < kLampFrames.size(); ++i) {
    ASSERT_GT(kLampFrames[i], pulls[i] + 30) << "each picture after its pull";
    ASSERT_LT(kLampFrames[i] + 10, pulls[i + 1]) << "and before the next";
  }
  // The globe: amber after the first pull, pale blue after the second, dark
  // after the third.
  const std::array<double, 3> warm = Average(Play().lampPictures[0], kGlobe);
  const std::array<double, 3> cold = Average(Play().lampPictures[1], kGlobe);
  EXPECT_GT(warm[0], warm[2] + 100.0) << warm[0] << " " << warm[2];
  EXPECT_GT(cold[2], cold[0] + 20.0) << cold[0] << " " << cold[2];
  EXPECT_LT(Brightness(Play().lampPictures[2], kGlobe), 200.0);
  EXPECT_GT(Brightness(Play().lampPictures[0], kGlobe), 450.0);
  EXPECT_GT(Brightness(Play().lampPictures[1], kGlobe), 450.0);
}

// The first time the player comes near the tree its script makes the fall,
// whose random creation picks three of its six piles of leaves in its first
// frame and tells them to appear; nothing is picked again.
TEST_F(SampleDiscCorner, TheLeavesFallOnceOnThreeOfTheSixPiles) {
  const std::vector<unsigned> near = FramesSent(Play().sent, Id("sample_leaftree"), Id("leaftree_near"));
  ASSERT_EQ(near.size(), 1u);
  EXPECT_GT(near[0], 1700u) << "as the player walks on from the lamp";
  std::set<u32> piles;
  for (int i = 1; i <= 6; ++i) piles.insert(Id(("sample_leafpile_" + std::to_string(i)).c_str()));
  std::set<u32> fell;
  for (const SentMessage& s : Play().sent) {
    if (s.message != Id("leaves_fall")) continue;
    EXPECT_EQ(piles.count(s.container), 1u) << std::hex << s.container;
    EXPECT_TRUE(fell.insert(s.container).second) << "a pile told twice";
    EXPECT_LE(s.frame, near[0] + 2) << "in the fall's first frames";
  }
  EXPECT_EQ(fell.size(), 3u);

  // The fall and all six piles are made once, when the player comes near.
  std::istringstream in(Play().objects);
  std::set<u32> made;
  for (std::string line; std::getline(in, line);) {
    unsigned frame = 0, id = 0;
    char sign = 0;
    if (std::sscanf(line.c_str(), "%u %c %x", &frame, &sign, &id) != 3 || sign != '+') continue;
    if (id != Id("sample_leaffall") && piles.count(id) == 0) continue;
    EXPECT_TRUE(made.insert(id).second) << std::hex << id << " made twice";
    EXPECT_GE(frame, near[0]);
  }
  EXPECT_EQ(made.size(), 7u);

  EXPECT_TRUE(NearGolden("corner_leaves", Play().leaves, 640, 480))
      << "the player by the tree, piles of fallen leaves round it, the sweeper come to sweep them";
}

// The fall wakes the sweeper. Its world database hears the piles' triggers
// (their markers tag them); it finds the nearest pile whose marker is on,
// walks there and sweeps it, and the pile, told "leaves_swept", goes and its
// marker goes off, so the next search finds the next: each fallen pile is
// swept once, and the piles that never fell are left alone.
TEST_F(SampleDiscCorner, TheSweeperFindsTheFallenLeavesAndSweepsThemUp) {
  const std::vector<unsigned> woken = FramesSent(Play().sent, Id("sample_sweeper"), Id("sweeper_wakes"));
  ASSERT_EQ(woken.size(), 1u);
  std::set<u32> fell, swept;
  unsigned lastSweep = 0;
  for (const SentMessage& s : Play().sent) {
    if (s.message == Id("leaves_fall")) fell.insert(s.container);
    if (s.message != Id("leaves_swept")) continue;
    EXPECT_EQ(fell.count(s.container), 1u) << std::hex << s.container << " swept but never fell";
    EXPECT_TRUE(swept.insert(s.container).second) << std::hex << s.container << " swept twice";
    EXPECT_GT(s.frame, lastSweep + 30) << "one pile after the other";
    lastSweep = s.frame;
  }
  EXPECT_EQ(swept, fell);

  // The sweeper comes to life at its spawner and walks among the piles.
  std::istringstream in(Play().npcs);
  unsigned first = 0, frames = 0;
  float farthest = 0;
  for (std::string line; std::getline(in, line);) {
    unsigned frame = 0, name = 0;
    char list = 0;
    int state = 0;
    float x = 0, y = 0, z = 0;
    if (std::sscanf(line.c_str(), "%u %x %c %d %f %f %f", &frame, &name, &list, &state, &x, &y, &z) != 7 ||
        name != Id("sample_sweeper"))
      continue;
    if (frames++ == 0) first = frame;
    farthest = std::max(farthest, std::hypot(x - 244.0f, z - 80.0f));
  }
  EXPECT_GT(first, woken[0]);
  EXPECT_LT(first, woken[0] + 60);
  EXPECT_GT(farthest, 3.0f) << "it walked from its spawner to the piles";
}

}  // namespace
