// The eye gate south-east of the start, seen through the program's traces:
// the player walks there (eyegate_walk.txt) and on south through the
// electric eye's beam. The eye's dot lies where its beam first meets
// something: the west post, more than four metres from the player's way, or
// the player's body as it crosses the beam, and only there does the dot's
// trigger hear the player. Its relay pushes the gate's leaf, which swings
// open about its hinge by the west post, a quarter turn and no more, its
// edge kept at the post, and the player walks on through the gateway. Above
// it the lantern hangs from the lintel on its chain of five links, each held
// by its top to the middle of the one above, all through the play.
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/nameid.h"
#include "tests/game/messagetrace.h"
#include "tests/game/program.h"

namespace {

using brisvane_test::FramesSent;
using brisvane_test::NoExitLeakScan;
using brisvane_test::Program;
using brisvane_test::ReadFile;
using brisvane_test::ReadMessageTrace;
using testnames::Id;

constexpr unsigned kEyeGateFrames = 840;

// A line of --joint-trace.
struct JointLine {
  unsigned frame = 0, id = 0;
  char kind = 0;
  int held = 0;
  float x = 0, y = 0, z = 0, ax = 0, ay = 0, az = 0;
};

std::vector<JointLine> ReadJointLines(const std::string& text) {
  std::vector<JointLine> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    JointLine j;
    if (std::sscanf(line.c_str(), "%u %x %c %d %f %f %f %f %f %f", &j.frame, &j.id, &j.kind, &j.held, &j.x, &j.y,
                    &j.z, &j.ax, &j.ay, &j.az) == 10)
      out.push_back(j);
  }
  return out;
}

// The player's feet, frame by frame, from --player-trace.
std::map<unsigned, std::array<float, 3>> ReadPlayerFeet(const std::string& text) {
  std::map<unsigned, std::array<float, 3>> feet;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    unsigned frame = 0;
    int mode = 0, state = 0;
    std::array<float, 3> at{};
    if (std::sscanf(line.c_str(), "%u %d %d %f %f %f", &frame, &mode, &state, &at[0], &at[1], &at[2]) == 6)
      feet[frame] = at;
  }
  return feet;
}

float Apart(float ax, float ay, float az, float bx, float by, float bz) {
  return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by) + (az - bz) * (az - bz));
}

TEST(SampleDiscEyeGate, CrossingTheBeamSwingsTheGateOpenUnderTheHangingChain) {
  const NoExitLeakScan noExitLeakScan;
  const std::string tag = testing::TempDir() + "eyegate_" + std::to_string(getpid());
  const std::string messages = tag + "_messages.txt", joints = tag + "_joints.txt", player = tag + "_player.txt";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", std::to_string(kEyeGateFrames), "--fixed-dt",
               "0.0166667", "--no-sound", "--input", std::string(BRISVANE_TEST_DATA) + "/input/eyegate_walk.txt",
               "--message-trace", messages, "--joint-trace", joints, "--player-trace", player});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::vector<brisvane_test::SentMessage> sent = ReadMessageTrace(ReadFile(messages));
  const std::vector<JointLine> trace = ReadJointLines(ReadFile(joints));
  const auto feet = ReadPlayerFeet(ReadFile(player));
  std::remove(messages.c_str());
  std::remove(joints.c_str());
  std::remove(player.c_str());

  // The eye hears the player once, as its body is in the beam (at z = 137,
  // shin high; the body's sphere reaches 0.4 out), and its relay pushes the
  // leaf in the same frame.
  const std::vector<unsigned> crossed = FramesSent(sent, Id("sample_eye_dot"), Id("sample_eye_crossed"));
  ASSERT_EQ(crossed.size(), 1u);
  ASSERT_EQ(feet.count(crossed[0]), 1u);
  const std::array<float, 3> at = feet.at(crossed[0]);
  EXPECT_NEAR(at[2], 137.0f, 0.45f) << "the player is in the beam";
  EXPECT_GT(at[0], 222.5f) << "and more than four metres from the west post, where the dot lies otherwise";
  const unsigned push = crossed[0];
  EXPECT_EQ(FramesSent(sent, Id("sample_eyegate_leaf"), Id("sample_gate_push")), crossed);

  // The leaf: held by its hinge from its first frame, closed across the
  // gateway until the push, then swung south at least 70 degrees but never
  // past its quarter turn; its west edge stays on the hinge by the post.
  const unsigned leaf = Id("sample_eyegate_leaf");
  unsigned leafLines = 0;
  float widest = 0.0f, worstEdge = 0.0f;
  for (const JointLine& j : trace) {
    if (j.id != leaf) continue;
    ++leafLines;
    EXPECT_EQ(j.kind, 'h');
    EXPECT_EQ(j.held, 1) << "frame " << j.frame;
    if (j.frame <= push) {
      EXPECT_NEAR(j.ax, 1.0f, 1e-3f) << "frame " << j.frame;
      EXPECT_NEAR(j.az, 0.0f, 1e-3f) << "frame " << j.frame;
    } else {
      EXPECT_LE(j.az, 1e-3f) << "it opens away from the player, frame " << j.frame;
      EXPECT_GT(j.ax, -0.09f) << "no more than a quarter turn, frame " << j.frame;
    }
    widest = std::fmax(widest, std::acos(std::fmin(1.0f, std::fmax(-1.0f, j.ax))) * 57.29578f);
    worstEdge = std::fmax(worstEdge, Apart(j.x - 1.35f * j.ax, j.y, j.z - 1.35f * j.az, 222.3f, 0.8f, 134.0f));
  }
  EXPECT_GT(leafLines, kEyeGateFrames / 2);
  EXPECT_GT(widest, 70.0f);
  EXPECT_LT(worstEdge, 0.05f);
  // The player walks on through the open gateway.
  ASSERT_FALSE(feet.empty());
  EXPECT_LT(feet.rbegin()->second[2], 133.0f);

  // The chain: every link held from its first frame, each 0.25 from its
  // parent's middle (its top held there), the lantern's link hanging where
  // it was placed, under the lintel's middle.
  const unsigned links[] = {Id("sample_eyegate_link_1"), Id("sample_eyegate_link_2"), Id("sample_eyegate_link_3"),
                            Id("sample_eyegate_link_4"), Id("sample_eyegate_link_5")};
  std::map<unsigned, std::map<unsigned, JointLine>> byFrame;  // frame -> link id -> line
  for (const JointLine& j : trace)
    if (j.kind == 'c') byFrame[j.frame][j.id] = j;
  ASSERT_GT(byFrame.size(), kEyeGateFrames / 2);
  float worstGap = 0.0f, worstDrift = 0.0f;
  for (const auto& [frame, line] : byFrame) {
    ASSERT_EQ(line.size(), 5u) << "frame " << frame;
    float px = 223.65f, py = 3.7f, pz = 134.0f;  // the lintel's middle
    for (unsigned link : links) {
      ASSERT_EQ(line.count(link), 1u) << "frame " << frame;
      const JointLine& j = line.at(link);
      EXPECT_EQ(j.held, 1) << "frame " << frame;
      worstGap = std::fmax(worstGap, std::fabs(Apart(j.x, j.y, j.z, px, py, pz) - 0.25f));
      px = j.x, py = j.y, pz = j.z;
    }
    worstDrift = std::fmax(worstDrift, Apart(px, py, pz, 223.65f, 2.45f, 134.0f));
  }
  EXPECT_LT(worstGap, 0.02f);
  EXPECT_LT(worstDrift, 0.05f);
}

}  // namespace
