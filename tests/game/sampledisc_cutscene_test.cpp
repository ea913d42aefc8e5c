// The hunt's opening cutscene on the sample disc, played by the real
// program: the hunt starting from its beginning makes its guard, the guard's
// arrival starts the cutscene, whose camera circles the player and the
// guard while the guard walks up to the player and waves, and ends it; the
// guard walks off after it and goes once out of sight.
#include <algorithm>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "host/gx/pngfile.h"
#include "tests/game/citygolden.h"
#include "tests/game/messagetrace.h"
#include "tests/game/missiontracelines.h"
#include "tests/game/npctracelines.h"
#include "tests/game/playertracelines.h"
#include "tests/game/program.h"

namespace {

using brisvane_test::MissionLine;
using brisvane_test::NoExitLeakScan;
using brisvane_test::NpcLine;
using brisvane_test::Program;
using brisvane_test::ReadFile;
using brisvane_test::ReadMessageTrace;
using brisvane_test::ReadMissionTrace;
using brisvane_test::ReadNpcTrace;
using brisvane_test::ReadTrace;
using brisvane_test::SentMessage;
using brisvane_test::TraceLine;

// The frames the container was sent the message, in order.
std::vector<unsigned> FramesOf(const std::vector<SentMessage>& sent, const char* container, const char* message) {
  return FramesSent(sent, Halvoran::Crc32(container).Value(), Halvoran::Crc32(message).Value());
}

// The first line of the NPC's trace at or after frame, null when none.
const NpcLine* LineAt(const std::vector<NpcLine>& lines, unsigned frame) {
  for (const NpcLine& l : lines) {
    if (l.frame >= frame) return &l;
  }
  return nullptr;
}

TEST(SampleDiscCutscene, TheHuntOpensWithTheGuardAtTheFountainAndTheCameraCirclingThem) {
  const NoExitLeakScan noExitLeakScan;
  const std::string tag = testing::TempDir() + "fountain_scene_" + std::to_string(getpid());
  const std::string messages = tag + "_messages.txt", npcs = tag + "_npcs.txt";
  // Three points of the camera's circle, in frames after it rolls: the
  // guard walking up, waving beside the player, and the camera past them.
  struct Shot {
    unsigned afterRoll;
    const char* golden;
    const char* what;
  };
  const Shot shots[] = {{105, "fountain_scene_walkup", "the guard walking up to the player, the bars"},
                        {238, "fountain_scene", "the guard waving to the player"},
                        {378, "fountain_scene_circled", "the camera round the other side of them"}};
  std::vector<std::string> args = {"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--draw-read-frames", "--frames",
                                   "2120", "--fixed-dt", "0.0166667", "--no-sound", "--input",
                                   std::string(BRISVANE_TEST_DATA) + "/input/hunt_reach.txt", "--message-trace",
                                   messages, "--npc-trace", npcs};
  for (const Shot& s : shots) {
    args.insert(args.end(), {"--screenshot-after", "message=fountain_scene_roll:" + std::to_string(s.afterRoll) +
                                                       ":" + tag + "_" + s.golden + ".png"});
  }
  Program run(args);
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::vector<SentMessage> sent = ReadMessageTrace(ReadFile(messages));
  const std::vector<NpcLine> guard = ReadNpcTrace(ReadFile(npcs))[Halvoran::Crc32("sample_scene_guard").Value()];
  std::remove(messages.c_str());
  std::remove(npcs.c_str());
  for (const Shot& s : shots) {
    const std::string shot = tag + "_" + s.golden + ".png";
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
    ASSERT_TRUE(gx::ReadPng(shot.c_str(), &rgba, &width, &height)) << shot;
    std::remove(shot.c_str());
    EXPECT_TRUE(NearGolden(s.golden, rgba, width, height)) << s.what;
  }

  const std::vector<unsigned> come = FramesOf(sent, "sample_scene_guard", "scene_guard_come");
  const std::vector<unsigned> start = FramesOf(sent, "sample_fountain_scene", "fountain_scene_start");
  const std::vector<unsigned> roll = FramesOf(sent, "sample_fountain_scene", "fountain_scene_roll");
  const std::vector<unsigned> done = FramesOf(sent, "sample_fountain_scene", "fountain_scene_done");
  const std::vector<unsigned> gone = FramesOf(sent, "sample_scene_guard", "scene_guard_go");
  ASSERT_EQ(come.size(), 1u) << "the guard made once, at the hunt's start";
  ASSERT_EQ(start.size(), 1u) << "the cutscene started once";
  ASSERT_EQ(roll.size(), 1u) << "its camera switched on and rolled once";
  ASSERT_EQ(done.size(), 1u) << "the cutscene ended once";
  ASSERT_EQ(gone.size(), 1u) << "the guard let go once";
  EXPECT_GE(start[0], come[0]) << "started once the guard was there";
  EXPECT_LE(start[0], come[0] + 2);
  // Its camera rolls once the hunt's loading card has faded out (about two
  // seconds after the start: the frame is checked in the save-and-load case).
  EXPECT_GT(roll[0], start[0] + 60) << "the camera rolled under the loading card";
  EXPECT_LE(roll[0], start[0] + 125);
  // The camera's eye path: five stretches of a second and a half.
  EXPECT_NEAR(static_cast<double>(done[0] - roll[0]), 450.0, 3.0) << "ended with the camera's path";
  EXPECT_EQ(gone[0], done[0]) << "the guard goes as the cutscene ends";

  // The guard is put at his start marker as the cutscene plays; his walk
  // carries him east to the player, and the cutscene leaves him at his end
  // marker, where the walk took him.
  const NpcLine* rolled = LineAt(guard, roll[0] + 1);
  const NpcLine* after = LineAt(guard, done[0] + 1);
  ASSERT_NE(rolled, nullptr);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(rolled->state, 20) << "in cutscene mode";
  EXPECT_NEAR(rolled->x, 172.8f, 0.05f);
  EXPECT_NEAR(rolled->z, 151.0f, 0.05f);
  EXPECT_NE(after->state, 20);
  EXPECT_NEAR(after->x, 177.0f, 0.05f) << "three metres west of the player at (180, 150)";
  EXPECT_NEAR(after->z, 151.0f, 0.05f);

  // Then he walks off north up the plaza, and once out of sight he is gone:
  // his trace ends well before the run does, metres from where he stood.
  ASSERT_FALSE(guard.empty());
  const NpcLine& last = guard.back();
  EXPECT_LT(last.frame, 2100u) << "the guard stays after the cutscene";
  EXPECT_GT(last.z - 151.0f, 3.0f) << "he went without walking off";
}

// 1 during the cutscene pauses it (the root goes to its pause state, no menu
// opens) and 1 again resumes it: play goes on and the cutscene ends as much
// later as it stood still.
TEST(SampleDiscCutscene, ThePauseKeyPausesTheCutsceneAndTheSameKeyResumesIt) {
  const NoExitLeakScan noExitLeakScan;
  constexpr unsigned kRun = 7, kPause = 11;
  const std::string tag = testing::TempDir() + "fountain_pause_" + std::to_string(getpid());
  const std::string messages = tag + "_messages.txt", missions = tag + "_missions.txt";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1820", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", std::string(BRISVANE_TEST_DATA) + "/input/hunt_cutscene_pause.txt",
               "--message-trace", messages, "--mission-trace", missions});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::vector<SentMessage> sent = ReadMessageTrace(ReadFile(messages));
  const std::vector<MissionLine> roots = ReadMissionTrace(ReadFile(missions));
  std::remove(messages.c_str());
  std::remove(missions.c_str());

  const std::vector<unsigned> roll = FramesOf(sent, "sample_fountain_scene", "fountain_scene_roll");
  const std::vector<unsigned> done = FramesOf(sent, "sample_fountain_scene", "fountain_scene_done");
  ASSERT_EQ(roll.size(), 1u);
  ASSERT_EQ(done.size(), 1u) << "the cutscene ends after its pause";
  // The root's states (the trace has a line where something changes): play,
  // paused for the 60 frames between the presses, play to the end.
  std::vector<MissionLine> stays;
  for (const MissionLine& r : roots) {
    if (stays.empty() || stays.back().root != r.root) stays.push_back(r);
  }
  size_t paused = 0;
  while (paused < stays.size() && stays[paused].root != kPause) ++paused;
  ASSERT_LT(paused + 1, stays.size()) << "never paused, or never resumed";
  ASSERT_GT(paused, 0u);
  EXPECT_EQ(stays[paused - 1].root, kRun);
  EXPECT_EQ(stays[paused + 1].root, kRun) << "the second press resumes play";
  EXPECT_EQ(paused + 2, stays.size()) << "play goes on to the end";
  EXPECT_LT(roll[0], stays[paused].frame) << "the first press came while the cutscene played";
  EXPECT_NEAR(static_cast<double>(stays[paused + 1].frame - stays[paused].frame), 60.0, 1.0);
  // The camera's path takes 450 frames of play; the pause adds its 60.
  EXPECT_NEAR(static_cast<double>(done[0] - roll[0]), 510.0, 4.0);
}

// The game saved from the pause menu after the opening cutscene and loaded
// from the title: a loaded game goes on at its last checkpoint's place, and
// the cutscene's end is one (at the hunt's start), so the loaded hunt starts
// again from its beginning, plays the cutscene again, and this time it may
// be skipped: the played flag came back with the load. While it may be
// skipped the top bar says so at its left: "B: skip" on its plate with a
// skip sign (the whole screen a few frames before the pause); the prompt stays
// while 1 pauses the scene, and B skips it from the pause. Then Quit to
// title: the title comes back, though the prompt's picture was drawn (the title's load waits for the hunt's pictures
// to go). Each time the cutscene waits for the hunt's loading card to fade
// out: the player sees it from its first frame.
TEST(SampleDiscCutscene, AfterAPauseMenuSaveAndALoadTheHuntStartsAtItsStartAndBSkipsTheCutscene) {
  const NoExitLeakScan noExitLeakScan;
  const std::string tag = testing::TempDir() + "fountain_reload_" + std::to_string(getpid());
  const std::string messages = tag + "_messages.txt", missions = tag + "_missions.txt", players = tag + "_player.txt";
  const std::string prompt = tag + "_prompt.png";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "3444", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", std::string(BRISVANE_TEST_DATA) + "/input/hunt_save_load_skip.txt",
               "--message-trace", messages, "--mission-trace", missions, "--player-trace", players,
               "--screenshot-at", "3024:" + prompt});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_TRUE(NearGolden("cutscene_skip_prompt", TakePlayPicture(prompt), 640, 480));
  const std::vector<SentMessage> sent = ReadMessageTrace(ReadFile(messages));
  const std::vector<MissionLine> roots = ReadMissionTrace(ReadFile(missions));
  const std::vector<TraceLine> player = ReadTrace(ReadFile(players));
  std::remove(messages.c_str());
  std::remove(missions.c_str());
  std::remove(players.c_str());
  EXPECT_EQ(brisvane_test::Count(run.Err(), "SaveGame: the game is loaded"), 1) << run.Err();
  // The title at the start, after the first Quit to title and after the
  // second, nothing of the hunt held.
  EXPECT_EQ(brisvane_test::Count(run.Err(), "the title world cities/sample/sample runs"), 3) << run.Err();
  EXPECT_EQ(brisvane_test::Count(run.Err(), "held as the title loads"), 0) << run.Err();

  const std::vector<unsigned> roll = FramesOf(sent, "sample_fountain_scene", "fountain_scene_roll");
  const std::vector<unsigned> done = FramesOf(sent, "sample_fountain_scene", "fountain_scene_done");
  ASSERT_EQ(roll.size(), 2u) << "played before the save and again after the load";
  ASSERT_EQ(done.size(), 2u);
  EXPECT_NEAR(static_cast<double>(done[0] - roll[0]), 450.0, 3.0) << "played to its end the first time";
  // Both times (the hunt entered from the errand, and loaded) the cutscene,
  // started as the hunt's world came in, waits behind the loading screen:
  // its camera rolls in the first frame without the screen, the frame its
  // fade ends and the root goes from the fade (6) to play (7).
  const unsigned hunt = Halvoran::Crc32("sample_hunt").Value();
  std::vector<unsigned> cardGone;
  for (size_t i = 1; i < roots.size(); ++i) {
    if (roots[i].mission == hunt && roots[i - 1].root == 6 && roots[i].root == 7) cardGone.push_back(roots[i].frame);
  }
  ASSERT_EQ(cardGone.size(), 2u) << "the hunt's loading screen faded out twice";
  EXPECT_EQ(roll[0], cardGone[0]) << "the first playing's camera rolled under the loading screen, or late";
  EXPECT_EQ(roll[1], cardGone[1]) << "the loaded hunt's camera rolled under the loading screen, or late";
  // 1 pauses it about 120 frames into the second playing, and B half a
  // second later: the cutscene ends within a few frames of it instead of
  // 330 frames later, and play goes on.
  EXPECT_LT(done[1] - roll[1], 180u) << "B skips it after the load";
  const auto pause = std::find_if(roots.begin(), roots.end(),
                                  [&](const MissionLine& r) { return r.frame > roll[1] && r.root == 11; });
  ASSERT_NE(pause, roots.end()) << "1 did not pause the cutscene";
  EXPECT_LT(pause->frame, done[1]);
  const auto resumed = std::find_if(pause, roots.end(), [](const MissionLine& r) { return r.root != 11; });
  ASSERT_NE(resumed, roots.end());
  EXPECT_EQ(resumed->root, 7u) << "B left the pause for play";
  EXPECT_NEAR(static_cast<double>(resumed->frame - pause->frame), 31.0, 2.0) << "B, not a later key, ended the pause";
  EXPECT_LE(done[1], resumed->frame + 3) << "the cutscene went on after the pause";

  // The loaded hunt runs again from its beginning: checkpoint 0, and the
  // player at the hunt's start marker (180, 150) as the cutscene plays.
  const MissionLine* loaded = nullptr;
  for (const MissionLine& r : roots) {
    if (r.frame > done[0] && r.frame < roll[1]) loaded = &r;
  }
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->checkpoint, 0);
  size_t at = 0;
  while (at < player.size() && player[at].frame < roll[1]) ++at;
  ASSERT_LT(at, player.size());
  EXPECT_NEAR(player[at].x, 180.0f, 1.0f);
  EXPECT_NEAR(player[at].z, 150.0f, 1.0f);
}

// The hunt's opening cutscene paused (1 pressed, tests/data/input/
// hunt_cutscene_pause.txt): the scene stands still between its bars and its
// centre says so in gold, with the key that goes on (1), in the player's
// language.
class SampleDiscCutscenePaused : public testing::TestWithParam<const char*> {};

TEST_P(SampleDiscCutscenePaused, ThePausedSceneSaysSoInTheLanguage) {
  const NoExitLeakScan noExitLeakScan;
  const std::string language = GetParam();
  const std::string shot =
      testing::TempDir() + "cutscene_paused_" + language + "_" + std::to_string(getpid()) + ".png";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1357", "--fixed-dt", "0.0166667",
               "--no-sound", "--language", language, "--input",
               std::string(BRISVANE_TEST_DATA) + "/input/hunt_cutscene_pause.txt", "--screenshot-at", "1352:" + shot});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::vector<u8> rgba = TakePlayPicture(shot);
  ASSERT_EQ(rgba.size(), 640u * 480u * 4u);
  // The notice's line at the centre, y from the top of the picture.
  constexpr u32 kX = 160, kY = 220, kW = 320, kH = 40;
  EXPECT_TRUE(NearGolden(("cutscene_paused_" + language).c_str(), Crop(rgba, 640, kX, kY, kW, kH), kW, kH));
}

INSTANTIATE_TEST_SUITE_P(Each, SampleDiscCutscenePaused, testing::Values("en", "de", "fr", "es", "it"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
