// The hero's life in the sample city, played by the real program: the stone
// wall round the city holds him on its ground whichever way he runs, on the
// title and in the missions; burnt down in the park's fire he stands up
// again, on the title at its start, in the hunt at its checkpoint with a
// line saying why; and the HUD's bar shows his health as it falls. Traced
// with --player-trace (its thirteenth column the body's health) and
// --mission-trace, and pictured.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "tests/core/nameid.h"
#include "tests/game/citygolden.h"
#include "tests/game/missiontracelines.h"
#include "tests/game/playertracelines.h"
#include "tests/game/program.h"

namespace herotest {
namespace {

using brisvane_test::MissionLine;
using brisvane_test::NoExitLeakScan;
using brisvane_test::Program;
using brisvane_test::ReadFile;
using brisvane_test::ReadMissionTrace;
using testnames::Id;

constexpr int kDead = 10;           // the body's state once dead
constexpr int kJumping = 4;
constexpr unsigned kFailFade = 14;  // the root's state while a failed mission fades out
constexpr unsigned kPlaying = 7;

// Player 1's lines of the player trace with the body's health (column 13).
struct HeroLine {
  brisvane_test::TraceLine at;
  float health = -1.0f;
};

std::vector<HeroLine> ReadHeroTrace(const std::string& text) {
  std::vector<HeroLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::vector<brisvane_test::TraceLine> at = brisvane_test::ReadTrace(line);
    if (at.empty()) continue;
    HeroLine h{at.front()};
    if (std::sscanf(line.c_str(), "%*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %f", &h.health) != 1) continue;
    lines.push_back(h);
  }
  return lines;
}

const HeroLine* LineAt(const std::vector<HeroLine>& lines, unsigned frame) {
  const auto it = std::find_if(lines.begin(), lines.end(), [&](const HeroLine& t) { return t.at.frame >= frame; });
  return it != lines.end() ? &*it : nullptr;
}

// The mission whose run a frame belongs to: the last mission trace line at or
// before it.
const MissionLine* MissionAt(const std::vector<MissionLine>& lines, unsigned frame) {
  const MissionLine* last = nullptr;
  for (const MissionLine& t : lines) {
    if (t.frame > frame) break;
    last = &t;
  }
  return last;
}

// The HUD's health bar across a picture's row through it: the pixels of its
// orange-red fill, which reaches 192 pixels from x 26 when full.
int BarFill(const std::vector<u8>& rgba) {
  int n = 0;
  for (u32 x = 0; x < 260; ++x) {
    const u8* p = &rgba[(33 * 640 + x) * 4];
    if (p[0] > 180 && p[1] < 140 && p[2] < 120) ++n;
  }
  return n;
}
constexpr int kFullBar = 192;

// ---- The city's wall ----

// A long run toward one side of the city, or a corner: where it starts (the
// title, the errand or the hunt), where the stick is held and how long to
// turn the player toward that side, and the side it runs to. The stick is
// then let go while the view settles behind the player's new facing, and
// held forward for the run; a jumping run double-jumps all the way, at the
// wall into it.
enum class Side { kEast, kWest, kSouth, kNorth, kSouthEast };
struct WallRun {
  const char* name;
  const char* where;       // "title", "errand" or "hunt"
  float turnX, turnY;      // the stick while turning
  int turnFrames;
  int runFrames;
  Side side;
  bool doubleJumps = false;
};

// A double jump every second of a jumping run: A, and A again near the top
// of the first jump.
constexpr int kJumpEvery = 60;
constexpr int kSecondJumpAfter = 16;

// The way into each start: the title's world settles; New game from the
// title menu, the name typed, the errand's start; the errand walked to its
// end and the hunt's opening cutscene waited out. And its frames.
std::string WayIn(const std::string& where) {
  if (where == "title") return "- *120\n";
  const std::string newGame = "- *200\n1\n-\na type=Hero\\n\n- *238\n";
  if (where == "errand") return newGame;
  return newGame + "- stick=0,0.7 *400\n- *990\n";
}

int WayInFrames(const std::string& where) {
  if (where == "title") return 120;
  if (where == "errand") return 441;
  return 1831;
}

// A case's name for googletest's messages.
void PrintTo(const WallRun& run, std::ostream* out) { *out << run.name; }

// Frames with the stick let go after the turn: enough for the view to come
// round behind the player, even after a half turn.
constexpr int kSettleFrames = 120;

constexpr float kCityEnd = 300.0f;
constexpr float kWallThickness = 1.0f;

class SampleDiscWall : public testing::TestWithParam<WallRun> {};

TEST_P(SampleDiscWall, ALongRunTowardTheCitysSideEndsAtItsWallWithTheFeetOnTheGround) {
  const NoExitLeakScan noExitLeakScan;
  const WallRun& run = GetParam();
  const std::string stem = testing::TempDir() + "sampledisc_wall_" + run.name + "_" + std::to_string(getpid());
  {
    std::ofstream input(stem + "_input.txt");
    input << WayIn(run.where) << "- stick=" << run.turnX << "," << run.turnY << " *" << run.turnFrames << "\n- *"
          << kSettleFrames << "\n";
    if (!run.doubleJumps) {
      input << "- stick=0,1 *" << run.runFrames << "\n";
    } else {
      for (int done = 0; done < run.runFrames; done += kJumpEvery) {
        input << "a stick=0,1 *2\n- stick=0,1 *" << kSecondJumpAfter - 2 << "\na stick=0,1 *2\n- stick=0,1 *"
              << kJumpEvery - kSecondJumpAfter - 2 << "\n";
      }
    }
  }
  const int runFrames = run.doubleJumps ? (run.runFrames + kJumpEvery - 1) / kJumpEvery * kJumpEvery : run.runFrames;
  const int frames = WayInFrames(run.where) + run.turnFrames + kSettleFrames + runFrames;
  Program program({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", std::to_string(frames), "--fixed-dt",
                   "0.0166667", "--input", stem + "_input.txt", "--player-trace", stem + "_player.txt",
                   "--mission-trace", stem + "_mission.txt"});
  ASSERT_EQ(program.Wait(), 0) << program.Err();
  const std::vector<HeroLine> hero = ReadHeroTrace(ReadFile(stem + "_player.txt"));
  const std::vector<MissionLine> mission = ReadMissionTrace(ReadFile(stem + "_mission.txt"));
  for (const char* suffix : {"_input.txt", "_player.txt", "_mission.txt"}) std::remove((stem + suffix).c_str());
  ASSERT_FALSE(hero.empty());

  // How far toward its side the player is at a line: metres from the
  // city's edge on that side (from the nearer of a corner's two).
  const auto toEdge = [&](const HeroLine& t) {
    switch (run.side) {
      case Side::kEast:
        return kCityEnd - t.at.x;
      case Side::kWest:
        return t.at.x;
      case Side::kSouth:
        return t.at.z;
      case Side::kSouthEast:
        return std::min(kCityEnd - t.at.x, t.at.z);
      default:
        return kCityEnd - t.at.z;
    }
  };
  const auto nearest = std::min_element(hero.begin(), hero.end(), [&](const HeroLine& a, const HeroLine& b) {
    return toEdge(a) < toEdge(b);
  });
  // The wall stands on the edge of the city's ground, a metre thick: the
  // player comes up against it and no further.
  EXPECT_LT(toEdge(*nearest), kWallThickness + 0.6f) << "the run did not reach the city's side";
  EXPECT_GT(toEdge(*nearest), kWallThickness) << "the player went into or over the wall";
  for (const HeroLine& t : hero) {
    ASSERT_GT(t.at.y, -0.05f) << "the feet went below the ground, frame " << t.at.frame;
  }
  if (run.doubleJumps) {
    // The double jumps rose well off the ground up against the wall (its 4
    // metres are more than a double jump reaches), and none went into it or
    // over it.
    bool jumpedAtTheWall = false;
    for (const HeroLine& t : hero) {
      jumpedAtTheWall = jumpedAtTheWall || (toEdge(t) < kWallThickness + 1.0f && t.at.y > 1.5f);
      ASSERT_GT(toEdge(t), kWallThickness) << "into the wall, frame " << t.at.frame << " at " << t.at.x << " "
                                           << t.at.y << " " << t.at.z;
    }
    EXPECT_TRUE(jumpedAtTheWall) << "no double jump up against the wall";
    if (run.side == Side::kSouthEast) {
      EXPECT_TRUE(std::any_of(hero.begin(), hero.end(), [](const HeroLine& t) {
        return kCityEnd - t.at.x < kWallThickness + 0.6f && t.at.z < kWallThickness + 0.6f;
      })) << "the run did not reach the corner";
    }
  }
  // Where it ran: on the title no mission runs; in a mission the run is
  // still that mission's, not ended nor restarted by the run.
  const MissionLine* then = MissionAt(mission, nearest->at.frame);
  ASSERT_NE(then, nullptr);
  if (std::string(run.where) == "title") {
    EXPECT_EQ(then->mission, 0u);
  } else {
    EXPECT_EQ(then->mission, Id((std::string("sample_") + run.where).c_str()));
    EXPECT_EQ(then->root, kPlaying);
  }
}

// The player starts facing east, on the title and in the errand at (190,
// 150), in the hunt at (180, 150) facing west; the stick held to one side
// turns him a quarter round toward it, held back a half round, held mostly
// forward a little. Each run keeps clear of what stands in the city (the rock east
// of the start, the shooting stand, the ferry, the music spot) and runs on
// along the wall once there.
INSTANTIATE_TEST_SUITE_P(
    SampleDisc, SampleDiscWall,
    testing::Values(WallRun{"title_east", "title", -0.3f, 1, 12, 2000, Side::kEast},
                    WallRun{"title_west", "title", 0, -1, 20, 2700, Side::kWest},
                    WallRun{"title_south", "title", -1, 0, 27, 2200, Side::kSouth},
                    WallRun{"title_north", "title", 1, 0, 27, 2200, Side::kNorth},
                    WallRun{"errand_west", "errand", 0, -1, 20, 2700, Side::kWest},
                    WallRun{"errand_south", "errand", -1, 0, 27, 2300, Side::kSouth},
                    WallRun{"errand_north", "errand", 1, 0, 27, 2300, Side::kNorth},
                    // East from the errand's start ends the errand at the
                    // plaza's edge: the hunt runs east. Held straight back,
                    // the view would swing round by the south and come to
                    // rest a little short of behind him, and the run would
                    // bear north onto the shooting stand; the stick leant a
                    // little to the side turns him so that the view comes
                    // round by the north and the run bears south of the stand.
                    WallRun{"hunt_east", "hunt", 0.1f, -1, 20, 1800, Side::kEast},
                    // Double jumps all the way south; and south-east, up
                    // against the east wall north of the south-east house
                    // and along it into the corner (the run passes under
                    // a tree's crown on the way, which draws the view in
                    // and turns it, and so the run, a little).
                    WallRun{"title_south_jumping", "title", -1, 0, 27, 2200, Side::kSouth, true},
                    WallRun{"title_southeast_jumping", "title", -1, 0, 4, 2600, Side::kSouthEast, true}),
    [](const testing::TestParamInfo<WallRun>& info) { return std::string(info.param.name); });

// ---- Death ----

TEST(SampleDiscHero, BurntDownInTheHuntTheHuntRestartsAtItsCheckpointWithFullHealthSayingWhy) {
  const NoExitLeakScan noExitLeakScan;
  const std::string stem = testing::TempDir() + "sampledisc_herodeath_" + std::to_string(getpid());
  // Pictures of the HUD at the hunt's start and twice in the fire, and of
  // the fade to black.
  const unsigned shots[] = {1900, 2700, 3150};
  std::vector<std::string> args = {"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "4300", "--fixed-dt",
                                   "0.0166667", "--input", BRISVANE_TEST_DATA "/input/hunt_fire.txt",
                                   "--player-trace", stem + "_player.txt", "--mission-trace", stem + "_mission.txt",
                                   "--screenshot-after", "state=14:30:" + stem + "_black.png"};
  for (unsigned frame : shots) {
    args.insert(args.end(), {"--screenshot-at", std::to_string(frame) + ":" + stem + "_" + std::to_string(frame) + ".png"});
  }
  Program run(args);
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(run.Err().find("script error"), std::string::npos) << run.Err();
  const std::vector<HeroLine> hero = ReadHeroTrace(ReadFile(stem + "_player.txt"));
  const std::vector<MissionLine> mission = ReadMissionTrace(ReadFile(stem + "_mission.txt"));
  std::remove((stem + "_player.txt").c_str());
  std::remove((stem + "_mission.txt").c_str());
  ASSERT_FALSE(hero.empty());

  // The HUD's bar is as long as the health in the trace at each picture:
  // full at the start, shorter and shorter in the fire.
  int between = 0;
  for (unsigned frame : shots) {
    const std::vector<u8> picture = TakePlayPicture(stem + "_" + std::to_string(frame) + ".png");
    const HeroLine* t = LineAt(hero, frame);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(picture.size(), 640u * 480u * 4u);
    EXPECT_NEAR(BarFill(picture), kFullBar * t->health, 4.0) << "frame " << frame << ", health " << t->health;
    if (t->health > 0.05f && t->health < 0.9f) ++between;
  }
  EXPECT_GE(between, 2) << "the pictures were not taken while the fire burnt the hero";

  // The fire takes his health to 0; the hunt fails within a few seconds
  // (not before), saying why over the fade to black.
  const auto dead = std::find_if(hero.begin(), hero.end(), [](const HeroLine& t) { return t.health <= 0.0f; });
  ASSERT_NE(dead, hero.end()) << "the fire never burnt the hero down";
  const unsigned hunt = Id("sample_hunt");
  const auto fail = std::find_if(mission.begin(), mission.end(), [&](const MissionLine& t) {
    return t.mission == hunt && t.root == kFailFade;
  });
  ASSERT_NE(fail, mission.end()) << "the hero's death did not end the run";
  EXPECT_GE(fail->frame + 1, dead->at.frame);
  EXPECT_LE(fail->frame, dead->at.frame + 180);
  const unsigned downLine = Halvoran::Crc32("Down! Out of health; back to the last checkpoint.").Value();
  for (auto t = fail; t != mission.end() && t->root == kFailFade; ++t) {
    EXPECT_EQ(t->subtitleText, downLine) << "frame " << t->frame;
  }
  EXPECT_TRUE(SubtitleOverBlack(stem + "_black.png"));

  // The hunt plays again at its checkpoint (0: the start), the hero there
  // on his feet with his health full.
  const auto again = std::find_if(fail, mission.end(), [](const MissionLine& t) { return t.root == kPlaying; });
  ASSERT_NE(again, mission.end()) << "the hunt did not start again";
  EXPECT_EQ(again->mission, hunt);
  EXPECT_EQ(again->checkpoint, 0);
  const HeroLine* back = LineAt(hero, again->frame);
  ASSERT_NE(back, nullptr);
  EXPECT_NEAR(back->at.x, 180.0f, 0.5f);
  EXPECT_NEAR(back->at.z, 150.0f, 0.5f);
  EXPECT_FLOAT_EQ(back->health, 1.0f);
  EXPECT_NE(back->at.state, kDead);
}

TEST(SampleDiscHero, BurntDownOnTheTitleTheHeroStandsUpAgainAtItsStart) {
  const NoExitLeakScan noExitLeakScan;
  const std::string stem = testing::TempDir() + "sampledisc_titledeath_" + std::to_string(getpid());
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "2050", "--fixed-dt", "0.0166667",
               "--input", BRISVANE_TEST_DATA "/input/title_fire.txt", "--player-trace", stem + "_player.txt"});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(run.Err().find("script error"), std::string::npos) << run.Err();
  const std::vector<HeroLine> hero = ReadHeroTrace(ReadFile(stem + "_player.txt"));
  std::remove((stem + "_player.txt").c_str());

  const auto dead = std::find_if(hero.begin(), hero.end(), [](const HeroLine& t) { return t.at.state == kDead; });
  ASSERT_NE(dead, hero.end()) << "the fire never burnt the hero down";
  EXPECT_LE(dead->health, 0.0f);
  // He lies limp a moment, then, behind a fade, stands at the title's start
  // (190, 150) with his health full: within a few seconds.
  const auto up = std::find_if(dead, hero.end(), [](const HeroLine& t) { return t.at.state != kDead; });
  ASSERT_NE(up, hero.end()) << "the hero never stood up again";
  EXPECT_GT(up->at.frame, dead->at.frame + 60);
  EXPECT_LT(up->at.frame, dead->at.frame + 300);
  EXPECT_NEAR(up->at.x, 190.0f, 0.5f);
  EXPECT_NEAR(up->at.z, 150.0f, 0.5f);
  EXPECT_FLOAT_EQ(up->health, 1.0f);
  // He is the title's hero as before: A makes him jump.
  EXPECT_TRUE(std::any_of(up, hero.end(), [](const HeroLine& t) { return t.at.state == kJumping; }))
      << "the hero made again cannot jump";
}

}  // namespace
}  // namespace herotest
