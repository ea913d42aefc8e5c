// The hunt's guard played by the real program: ten seconds into the hunt
// (its opening cutscene over) the guard comes to life at its post by the
// carry box, picks up its baton and walks its round through the items'
// corner west of the plaza; the player runs into the corner and stands
// there, the guard sees it and runs at it, and the catch fails the hunt back
// to its checkpoint, saying so over the fade to black, where the guard
// starts again at its post and the hunt's opening cutscene, played once
// before, is skipped with B. Traced with --npc-trace, --player-trace,
// --mission-trace and --message-trace, and pictured as it fades.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "tests/core/nameid.h"
#include "tests/game/citygolden.h"
#include "tests/game/messagetrace.h"
#include "tests/game/npctracelines.h"
#include "tests/game/playertracelines.h"
#include "tests/game/missiontracelines.h"
#include "tests/game/program.h"

namespace {

using testnames::Id;

using brisvane_test::NoExitLeakScan;
using brisvane_test::NpcLine;
using brisvane_test::Program;
using brisvane_test::ReadFile;

const unsigned kHuntId = Id("sample_hunt");
constexpr unsigned kFailFade = 14;  // the root's state while a failed mission fades out
constexpr unsigned kPlaying = 7;

using brisvane_test::MissionLine;
using brisvane_test::ReadMissionTrace;

float Distance(float x0, float z0, float x1, float z1) { return std::hypot(x1 - x0, z1 - z0); }

TEST(SampleDiscGuard, TheHuntsGuardWalksItsRoundChasesThePlayerOnSightAndCatchesIt) {
  const NoExitLeakScan noExitLeakScan;
  const std::string stem = testing::TempDir() + "sampledisc_guard_" + std::to_string(getpid());
  // The run ends soon after the last thing checked: the guard's next life,
  // which starts about frame 4226, ten seconds into the restarted hunt (the
  // catch about frame 3255, the restart 3435, its cutscene from 3615, once
  // the loading card has faded out, skipped about 3670).
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "4260", "--fixed-dt", "0.0166667",
               "--input", BRISVANE_TEST_DATA "/input/hunt_guard.txt", "--npc-trace", stem + "_npc.txt",
               "--player-trace", stem + "_player.txt", "--mission-trace", stem + "_mission.txt",
               "--message-trace", stem + "_messages.txt", "--screenshot-after",
               "state=14:30:" + stem + "_black.png", "--screenshot-after", "state=14:150:" + stem + "_late.png",
               "--screenshot-after", "state=15:132:" + stem + "_fading.png"});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(run.Err().find("script error"), std::string::npos) << run.Err();
  const std::vector<NpcLine> guard = brisvane_test::ReadNpcTrace(ReadFile(stem + "_npc.txt"))[Id("sample_guard_hunt")];
  const std::vector<brisvane_test::TraceLine> player = brisvane_test::ReadTrace(ReadFile(stem + "_player.txt"));
  const std::vector<MissionLine> mission = ReadMissionTrace(ReadFile(stem + "_mission.txt"));
  const std::vector<brisvane_test::SentMessage> sent = brisvane_test::ReadMessageTrace(ReadFile(stem + "_messages.txt"));
  for (const char* suffix : {"_npc.txt", "_player.txt", "_mission.txt", "_messages.txt"}) {
    std::remove((stem + suffix).c_str());
  }
  ASSERT_FALSE(guard.empty()) << "the hunt's guard never came to life";
  ASSERT_FALSE(player.empty());
  // Its run crosses the beam's middle from the side: the beam does not take it.
  constexpr int kModeBalance = 10;
  EXPECT_TRUE(std::none_of(player.begin(), player.end(),
                           [](const brisvane_test::TraceLine& t) { return t.mode == kModeBalance; }));

  // It comes to life at its post, bends there for its baton (an animation
  // its script plays through the body's person class) with empty hands, and
  // carries the baton in its right hand from then on.
  EXPECT_NEAR(guard.front().x, 132.0f, 0.2f);
  EXPECT_NEAR(guard.front().z, 117.0f, 0.2f);
  constexpr int kUserAnim = 9;
  const auto lifting = std::find_if(guard.begin(), guard.end(), [](const NpcLine& t) { return t.state == kUserAnim; });
  ASSERT_NE(lifting, guard.end()) << "the guard did not bend for its baton";
  EXPECT_FALSE(lifting->holds);
  const auto carrying = std::find_if(lifting, guard.end(), [](const NpcLine& t) { return t.holds; });
  ASSERT_NE(carrying, guard.end()) << "the guard never took its baton";
  EXPECT_LT(Distance(carrying->x, carrying->z, 132.0f, 117.0f), 0.3f) << "it takes the baton at its post";

  // Its round: the first corner (124, 133) reached, then on east along the
  // square's north side, before it runs at the player.
  const unsigned round = Id("huntguard_round");
  const unsigned chase = Id("huntguard_chase");
  const auto chaseStart = std::find_if(guard.begin(), guard.end(), [&](const NpcLine& t) { return t.goal == chase; });
  ASSERT_NE(chaseStart, guard.end()) << "the guard never chased the player";
  const auto corner = std::find_if(guard.begin(), chaseStart, [](const NpcLine& t) {
    return Distance(t.x, t.z, 124.0f, 133.0f) < 1.0f;
  });
  ASSERT_NE(corner, chaseStart) << "the guard did not reach its round's first corner";
  const auto onRound = std::find_if(guard.begin(), chaseStart, [&](const NpcLine& t) { return t.goal == round; });
  EXPECT_TRUE(std::all_of(onRound, chaseStart, [&](const NpcLine& t) { return t.goal == round; }));
  EXPECT_TRUE(std::any_of(corner, chaseStart, [](const NpcLine& t) { return t.x > 128.0f && t.z > 132.0f; }));
  // (Its height is not checked: out of view, as the guard is from the
  // start, the hand's place is not worked out again, only its place across.)
  for (auto t = carrying; t != chaseStart; ++t) {
    ASSERT_TRUE(t->holds) << "frame " << t->frame;
    EXPECT_LT(Distance(t->x, t->z, t->hx, t->hz), 0.7f) << "the baton goes with the guard, frame " << t->frame;
  }

  // The player's line of a frame.
  const auto playerAt = [&](unsigned frame) {
    return std::find_if(player.begin(), player.end(), [&](const brisvane_test::TraceLine& t) { return t.frame >= frame; });
  };

  // The chase: it runs (a walk on its round is slower than two metres a
  // second) at the player, who stands in the corner, until within reach.
  const auto seen = playerAt(chaseStart->frame);
  ASSERT_NE(seen, player.end());
  EXPECT_LT(Distance(seen->x, seen->z, chaseStart->x, chaseStart->z), 14.0f) << "it chases a player it cannot see";
  float fastest = 0.0f;
  const NpcLine* caught = nullptr;
  for (auto t = chaseStart + 1; t != guard.end() && t->goal == chase; ++t) {
    const NpcLine& before = *(t - 1);
    fastest = std::max(fastest, Distance(before.x, before.z, t->x, t->z) / ((t->frame - before.frame) / 60.0f));
    const auto p = playerAt(t->frame);
    if (p != player.end() && Distance(p->x, p->z, t->x, t->z) < 1.5f) {
      caught = &*t;
      break;
    }
  }
  EXPECT_GT(fastest, 2.5f) << "the guard does not run at the player";
  ASSERT_NE(caught, nullptr) << "the guard never reached the player";
  EXPECT_GT(Distance(chaseStart->x, chaseStart->z, caught->x, caught->z), 4.0f) << "seen from afar, not bumped into";

  // The catch fails the hunt (not before): its fade, then the hunt again at
  // its checkpoint, the player back at the start and a new guard at its post.
  const auto fail = std::find_if(mission.begin(), mission.end(), [&](const MissionLine& t) {
    return t.mission == kHuntId && t.root == kFailFade;
  });
  ASSERT_NE(fail, mission.end()) << "the catch did not fail the hunt";
  EXPECT_GE(fail->frame + 3, caught->frame);
  EXPECT_LE(fail->frame, caught->frame + 5);
  // Why it failed: on screen as the fade begins, and until it ends.
  const unsigned caughtLine = Halvoran::Crc32("Caught! The guard saw you; the hunt starts again.").Value();
  for (auto t = fail; t != mission.end() && t->root == kFailFade; ++t) {
    EXPECT_EQ(t->subtitleText, caughtLine) << "frame " << t->frame;
  }
  // ... and read over the black: half a second into the fade, as the screen
  // has gone black, and two seconds later.
  EXPECT_TRUE(SubtitleOverBlack(stem + "_black.png"));
  EXPECT_TRUE(SubtitleOverBlack(stem + "_late.png"));
  // After the restart (state 15) the hunt's loading screen fades out (from
  // about 63 frames on, for 120) before its opening cutscene, which waits
  // for it: no skip prompt's white words (top left, on the letterbox's edge)
  // over the loading screen.
  const std::vector<u8> fading = TakePlayPicture(stem + "_fading.png");
  ASSERT_EQ(fading.size(), 640u * 480u * 4u);
  EXPECT_LT(CountBright(fading, 640, 70, 55, 260, 90, 230), 10u) << "the skip prompt over the loading screen";
  const auto again = std::find_if(fail, mission.end(), [](const MissionLine& t) { return t.root == kPlaying; });
  ASSERT_NE(again, mission.end()) << "the hunt did not start again";
  EXPECT_EQ(again->mission, kHuntId);
  EXPECT_EQ(again->checkpoint, 0);
  const auto restarted = playerAt(again->frame);
  ASSERT_NE(restarted, player.end());
  EXPECT_NEAR(restarted->x, 180.0f, 0.5f);
  EXPECT_NEAR(restarted->z, 150.0f, 0.5f);
  // The caught guard's lines end with the failed run; the next life starts
  // after a gap.
  const auto reborn = std::adjacent_find(guard.begin(), guard.end(), [&](const NpcLine& a, const NpcLine& b) {
    return b.frame > fail->frame && b.frame > a.frame + 1;
  });
  ASSERT_NE(reborn, guard.end()) << "the guard did not come back for the restarted hunt";
  EXPECT_NEAR((reborn + 1)->x, 132.0f, 0.2f);
  EXPECT_NEAR((reborn + 1)->z, 117.0f, 0.2f);

  // The opening cutscene plays at both starts from checkpoint 0. B, pressed
  // about 75 frames into the first play and 55 into the second, does nothing
  // the first time (never played before: it runs to its camera's end, 7.5 s);
  // its played flag outlives the restart, so the second time B skips it.
  const unsigned scene = Id("sample_fountain_scene");
  const std::vector<unsigned> rolls = brisvane_test::FramesSent(sent, scene, Id("fountain_scene_roll"));
  const std::vector<unsigned> ends = brisvane_test::FramesSent(sent, scene, Id("fountain_scene_done"));
  ASSERT_EQ(rolls.size(), 2u) << "the cutscene played at both starts";
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_LT(rolls[0], fail->frame);
  EXPECT_GT(rolls[1], fail->frame);
  EXPECT_NEAR(static_cast<double>(ends[0] - rolls[0]), 450.0, 3.0) << "the first play is not skipped";
  EXPECT_GT(ends[1], rolls[1] + 30);
  EXPECT_LT(ends[1], rolls[1] + 120) << "the second play is skipped";
}

}  // namespace
