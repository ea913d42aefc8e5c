// NPCs of the sample city that use the world's objects, played by the real
// program from boot with the player standing at the start: the guard told
// of the player reaches the guards' post and calls out through the post's
// voice (its "vosound" component), heard from where the post stands; the
// pumper south of the plaza steps to the pump's handle and works it (the
// pump's interaction point), and the pump hears its use begin and end; the
// passers of the north street step round the bin in their way (its avoid
// component); the fainter by the bridge, once its body has gone, is made
// again only when its spawner is told to. Traced with --npc-trace,
// --voice-trace and --message-trace.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/nameid.h"
#include "tests/game/messagetrace.h"
#include "tests/game/npctracelines.h"
#include "tests/game/program.h"

namespace {

using testnames::Id;

using brisvane_test::NoExitLeakScan;
using brisvane_test::NpcLine;
using brisvane_test::Program;
using brisvane_test::ReadFile;

// A line of --voice-trace: who said what, from where.
struct VoiceLine {
  unsigned frame = 0;
  float x = 0, y = 0, z = 0;
  unsigned sound = 0, subtitle = 0;
};

std::vector<VoiceLine> ReadVoiceTrace(const std::string& text) {
  std::vector<VoiceLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    VoiceLine v;
    if (std::sscanf(line.c_str(), "%u %f %f %f %x %x", &v.frame, &v.x, &v.y, &v.z, &v.sound, &v.subtitle) == 6)
      lines.push_back(v);
  }
  return lines;
}

struct TracedRun {
  std::vector<VoiceLine> voices;
  std::vector<brisvane_test::SentMessage> sent;
  std::map<unsigned, std::vector<NpcLine>> npcs;
};

// The first twenty-five seconds from boot, traced once for every case.
const TracedRun& FirstSeconds() {
  static const TracedRun run = [] {
    const NoExitLeakScan noExitLeakScan;
    const std::string stem = testing::TempDir() + "sampledisc_ainpc_" + std::to_string(getpid());
    Program program({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1500", "--fixed-dt", "0.0166667",
                     "--npc-trace", stem + "_npc.txt", "--voice-trace", stem + "_voice.txt", "--message-trace",
                     stem + "_messages.txt"});
    EXPECT_EQ(program.Wait(), 0) << program.Err();
    EXPECT_EQ(program.Err().find("script error"), std::string::npos) << program.Err();
    TracedRun r;
    r.voices = ReadVoiceTrace(ReadFile(stem + "_voice.txt"));
    r.sent = brisvane_test::ReadMessageTrace(ReadFile(stem + "_messages.txt"));
    r.npcs = brisvane_test::ReadNpcTrace(ReadFile(stem + "_npc.txt"));
    for (const char* suffix : {"_npc.txt", "_voice.txt", "_messages.txt"}) std::remove((stem + suffix).c_str());
    return r;
  }();
  return run;
}

// The told guard stands at the post (198, 168) and, once the watcher has
// called out, answers once through the post: the guards' call, with its
// subtitle, heard from the post's place, after the watcher's own call.
TEST(SampleDiscAiNpcs, TheGuardAtThePostCallsOutFromWhereThePostStands) {
  const TracedRun& run = FirstSeconds();
  const std::vector<unsigned> manned =
      brisvane_test::FramesSent(run.sent, Id("sample_post"), Id("post_manned"));
  ASSERT_EQ(manned.size(), 1u) << "the post is called once";
  std::vector<VoiceLine> fromPost;
  for (const VoiceLine& v : run.voices) {
    if (std::hypot(v.x - 198.0f, v.z - 168.0f) < 0.01f) fromPost.push_back(v);
  }
  ASSERT_EQ(fromPost.size(), 1u) << "one line heard from the post";
  EXPECT_EQ(fromPost[0].frame, manned[0]) << "said as the post is told";
  const std::vector<NpcLine>& watcher = run.npcs.at(Id("sample_guard_1"));
  const auto called = std::find_if(watcher.begin(), watcher.end(), [](const NpcLine& t) { return t.lines > 0; });
  ASSERT_NE(called, watcher.end()) << "the watcher never called";
  EXPECT_GT(manned[0], called->frame) << "the post answers the watcher";
  EXPECT_EQ(fromPost[0].sound, Id("guardcall"));
  EXPECT_NE(fromPost[0].subtitle, 0u) << "its subtitle shows";
  const std::vector<NpcLine>& told = run.npcs.at(Id("sample_guard_2"));
  const auto there = std::find_if(told.begin(), told.end(), [&](const NpcLine& t) { return t.frame == manned[0]; });
  ASSERT_NE(there, told.end());
  EXPECT_LT(std::hypot(there->x - 198.0f, there->z - 166.5f), 0.5f) << "the guard stands at the post's spot";
}

// The pumper comes to life at its spawner (156, 114), walks to the pump's
// spot a metre south of it (158, 117), works the handle (the body in its
// interact state there) and the pump hears the use begin and end.
TEST(SampleDiscAiNpcs, ThePumperWorksThePumpsHandleByItsScript) {
  const TracedRun& run = FirstSeconds();
  const auto pumper = run.npcs.find(Id("sample_pumper"));
  ASSERT_NE(pumper, run.npcs.end()) << "the pumper never came to life";
  const std::vector<NpcLine>& lines = pumper->second;
  EXPECT_NEAR(lines.front().x, 156.0f, 0.2f);
  EXPECT_NEAR(lines.front().z, 114.0f, 0.2f);
  constexpr int kInteract = 6;
  const auto working =
      std::find_if(lines.begin(), lines.end(), [](const NpcLine& t) { return t.state == kInteract; });
  ASSERT_NE(working, lines.end()) << "the pumper never used the pump";
  EXPECT_LT(std::hypot(working->x - 158.0f, working->z - 117.0f), 0.5f) << "at the pump's spot";
  const std::vector<unsigned> worked = brisvane_test::FramesSent(run.sent, Id("sample_pump"), Id("sample_pump_worked"));
  const std::vector<unsigned> rested = brisvane_test::FramesSent(run.sent, Id("sample_pump"), Id("sample_pump_rested"));
  ASSERT_FALSE(worked.empty());
  ASSERT_FALSE(rested.empty());
  EXPECT_GE(worked.front(), working->frame - 1) << "the use begins as the body takes the handle";
  EXPECT_GT(rested.front(), worked.front());
}

// The passers of the north street walk toward each other's spawner past a
// bin (its avoid component, a circle of 0.6 m at (166.5, 196.1)): each steps
// round it, never inside its circle, and gets past it.
TEST(SampleDiscAiNpcs, ThePassersStepRoundTheBinInTheirWay) {
  const TracedRun& run = FirstSeconds();
  for (const char* name : {"sample_passer_w", "sample_passer_e"}) {
    const auto passer = run.npcs.find(Id(name));
    ASSERT_NE(passer, run.npcs.end()) << name;
    const std::vector<NpcLine>& lines = passer->second;
    // Its first walk: until it leaves (the frames stop running on).
    size_t walk = 1;
    while (walk < lines.size() && lines[walk].frame == lines[walk - 1].frame + 1) ++walk;
    float nearest = 1e9f;
    bool west = false, east = false;
    for (size_t i = 0; i < walk; ++i) {
      nearest = std::min(nearest, std::hypot(lines[i].x - 166.5f, lines[i].z - 196.1f));
      west = west || lines[i].x < 165.5f;
      east = east || lines[i].x > 167.5f;
    }
    EXPECT_GT(nearest, 0.6f) << name << " kept out of the bin's circle";
    EXPECT_TRUE(west && east) << name << " got past the bin";
  }
}

// The fainter (111, 116) dies four seconds after it came to life and its
// body fades for eight more; then it goes. Its spawner makes a new NPC when
// the last one goes, but not after one that died: none comes until the
// bridge's create message five seconds later, and then one at once.
TEST(SampleDiscAiNpcs, TheFaintersSpawnerWaitsForItsCreateMessageAfterADeath) {
  const TracedRun& run = FirstSeconds();
  const auto fainter = run.npcs.find(Id("sample_fainter"));
  ASSERT_NE(fainter, run.npcs.end()) << "the fainter never came to life";
  const std::vector<NpcLine>& lines = fainter->second;
  size_t gone = 1;
  while (gone < lines.size() && lines[gone].frame == lines[gone - 1].frame + 1) ++gone;
  ASSERT_LT(gone, lines.size()) << "no second fainter";
  constexpr int kDead = 10;
  const NpcLine& last = lines[gone - 1];
  const NpcLine& next = lines[gone];
  EXPECT_EQ(last.state, kDead) << "the first went dead";
  EXPECT_GE(last.frame - lines.front().frame, 12u * 60u - 10u) << "four seconds alive, eight fading";
  const std::vector<unsigned> woken = brisvane_test::FramesSent(run.sent, Id("sample_fainter"), Id("fainter_wakes"));
  ASSERT_EQ(woken.size(), 1u) << "told once";
  EXPECT_NEAR(static_cast<float>(woken[0] - last.frame), 300.0f, 5.0f) << "five seconds after the body went";
  EXPECT_GE(next.frame, woken[0]) << "no NPC before it is told";
  EXPECT_LE(next.frame, woken[0] + 10) << "one as soon as it is";
  EXPECT_NEAR(next.x, 111.0f, 0.1f);
  EXPECT_NEAR(next.z, 116.0f, 0.1f);
  EXPECT_NE(next.state, kDead) << "standing anew";
}

}  // namespace
