// A second player joins the sample city on the second remote, played by the
// real program from a recording (player2_join.txt): the remote connects, its
// A press starts the player manager's join, player 2 comes in beside player 1
// and, once in, walks on its own stick while player 1 stands, in the hero's
// second skin; once the sticks let go, both stand straight. The title's name
// stands over the two at the title's spot, and goes once they walk off.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/gx/pngfile.h"
#include "tests/game/citygolden.h"
#include "tests/game/missiontracelines.h"
#include "tests/game/playertracelines.h"
#include "tests/game/program.h"

namespace {

using brisvane_test::MissionLine;
using brisvane_test::NoExitLeakScan;
using brisvane_test::Program;
using brisvane_test::ReadFile;
using brisvane_test::ReadMissionTrace;
using brisvane_test::ReadSecondPlayerTrace;
using brisvane_test::ReadTrace;
using brisvane_test::SecondPlayerLine;
using brisvane_test::TraceLine;

constexpr unsigned kJoined = 6;
// The game world root's states in the mission trace.
using namespace brisvane_test::root_state;

TEST(SampleDiscPlayer2, ASecondRemoteJoinsAndPlayer2WalksOnItsOwnStick) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  const std::string tag = testing::TempDir() + "player2_" + std::to_string(getpid());
  const std::string trace = tag + ".txt", shot = tag + ".png", standing = tag + "_standing.png";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "420", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", std::string(BRISVANE_TEST_DATA) + "/input/player2_join.txt", "--player-trace",
               trace, "--screenshot-at", "250:" + standing, "--screenshot-at", "400:" + shot});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::string text = ReadFile(trace);
  std::remove(trace.c_str());
  const std::vector<TraceLine> first = ReadTrace(text);
  const std::vector<SecondPlayerLine> second = ReadSecondPlayerTrace(text);
  ASSERT_FALSE(first.empty()) << "no player";
  ASSERT_FALSE(second.empty()) << "no join";

  // The join machine's states in the order they came: the press, the place
  // (tried again while something stands there), the load, the preload, the
  // interface, joined; player 2 is hidden until it has joined (and shown
  // by the join machine's next pass).
  std::vector<unsigned> states;
  for (const SecondPlayerLine& s : second) {
    if (states.empty() || states.back() != s.join) states.push_back(s.join);
    if (s.join != kJoined) {
      EXPECT_EQ(s.shown, 0) << s.frame;
    }
  }
  EXPECT_EQ(states, (std::vector<unsigned>{1, 3, 4, 5, kJoined}));
  EXPECT_EQ(second.back().join, kJoined);
  EXPECT_EQ(second.back().shown, 1);
  // Player 2 wears the hero's second skin (player 1 the first): the two are
  // told apart by their clothes.
  EXPECT_EQ(second.back().skin, 1);

  // The press was the second remote's: player 1's controller saw none.
  const unsigned pressedAt = second.front().frame;
  for (const TraceLine& t : first) {
    if (t.frame + 5 > pressedAt && t.frame <= pressedAt) {
      EXPECT_EQ(t.pressed, 0u) << t.frame;
    }
  }

  // Player 2 comes in beside player 1 (its offset in the player manager's
  // descriptor), on the street: only player 1 stands near that spot, and he
  // leaves it free.
  const auto made = std::find_if(second.begin(), second.end(), [](const SecondPlayerLine& s) { return s.mode >= 0; });
  ASSERT_NE(made, second.end());
  const auto p1AtJoin =
      std::find_if(first.begin(), first.end(), [&](const TraceLine& t) { return t.frame == made->frame; });
  ASSERT_NE(p1AtJoin, first.end());
  EXPECT_NEAR(made->x, p1AtJoin->x, 0.01f);
  EXPECT_NEAR(made->z, p1AtJoin->z - 1.1f, 0.01f);
  EXPECT_NEAR(made->y, p1AtJoin->y, 0.05f) << "lifted over a spot only player 1 stood beside";
  const SecondPlayerLine& joined = second.back();
  EXPECT_NEAR(joined.y, p1AtJoin->y, 0.05f) << "on the street";

  // Player 2 walks ahead alone (player 1 stands), then both walk on.
  const auto startsWalking =
      std::find_if(second.begin(), second.end(), [&](const SecondPlayerLine& s) { return s.x > made->x + 0.2f; });
  ASSERT_NE(startsWalking, second.end()) << "player 2 never walked";
  const auto p1Then =
      std::find_if(first.begin(), first.end(), [&](const TraceLine& t) { return t.frame == startsWalking->frame; });
  ASSERT_NE(p1Then, first.end());
  EXPECT_NEAR(p1Then->x, p1AtJoin->x, 0.01f) << "player 1's stick was still";
  EXPECT_GT(first.back().x, p1AtJoin->x + 3.0f);
  EXPECT_GT(joined.x, made->x + 3.0f);

  // Both players in the follow camera's frame, stopped since the recording's
  // sticks let go: each stands straight in its idle, not on in the last
  // stride of its walk.
  std::vector<u8> rgba;
  u32 width = 0, height = 0;
  ASSERT_TRUE(gx::ReadPng(shot.c_str(), &rgba, &width, &height)) << shot;
  std::remove(shot.c_str());
  ASSERT_EQ(width, 640u);
  // Both stand on their blob shadows, soft and dark: nothing near white
  // lies on the street under their feet (a shadow drawn without its
  // picture is a white square). (The title plays no subtitle: the greeting
  // is the game's, in its first mission.)
  EXPECT_LT(CountBright(rgba, width, 150, 380, 520, 440), 200u) << "under the players' feet";
  EXPECT_TRUE(NearGolden("player2_join", rgba, width, height));

  // The game's name, gold letters over the sky, stands over the two players
  // at the title's spot after the join, and is gone once they walk off.
  const auto goldInNameBand = [](const std::vector<u8>& picture) {
    u32 n = 0;
    for (u32 y = 50; y < 110; ++y) {
      for (u32 x = 130; x < 510; ++x) {
        const u8* p = &picture[(y * 640 + x) * 4];
        if (p[0] > 200 && p[1] > 150 && p[2] < 100) ++n;
      }
    }
    return n;
  };
  const std::vector<u8> bothStand = TakePlayPicture(standing);
  ASSERT_EQ(bothStand.size(), 640u * 480u * 4u);
  EXPECT_GT(goldInNameBand(bothStand), 1500u) << "the name is back over the two at the spot";
  EXPECT_LT(goldInNameBand(rgba), 50u) << "the name over the two walking off";
}

// Player 2 joins in a mission as on the title, and player 1 can pause
// after it: pressing A in the errand, with its remote pulled halfway through
// the join (player 2 comes in all the same and the game asks for the remote
// until it is back), or joined on the title before a new game, which it
// comes into with the hero. The pause menu player 2 opens is worked by
// player 2 and by player 1: either closes it. The screen that asks for
// player 2's pulled remote says it is player 2's.
TEST(SampleDiscPlayer2, PlayerTwoJoinsInTheErrandAndPlayerOneCanStillPause) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  struct Case {
    const char* recording;
    const char* frames;
    bool joinedOnTitle;
    bool pulled;
    bool menuOfBoth;  // player 1 closes its menu, player 2 its own, player 1 player 2's
  } const cases[] = {
      {"player2_join_errand.txt", "1230", false, false, true},
      {"player2_join_errand_pulled.txt", "900", false, true, false},
      {"player2_title_new_game.txt", "780", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recording);
    const std::string tag = testing::TempDir() + "player2_errand_" + std::to_string(getpid());
    const std::string playerTrace = tag + "_p.txt", missionTrace = tag + "_m.txt", asking = tag + "_asking.png";
    std::vector<std::string> args = {"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--quick-boot", "--frames",
                                     c.frames, "--no-sound", "--input",
                                     std::string(BRISVANE_TEST_DATA) + "/input/" + c.recording, "--player-trace",
                                     playerTrace, "--mission-trace", missionTrace};
    // (The remote is out from frame 665 to player 2's A at 787.)
    if (c.pulled) args.insert(args.end(), {"--screenshot-at", "750:" + asking});
    // Player 1's pause menu (open from 854) and player 2's (from 976).
    const std::string heroOf1 = tag + "_hero1.png", heroOf2 = tag + "_hero2.png";
    if (c.menuOfBoth) args.insert(args.end(), {"--screenshot-at", "870:" + heroOf1, "--screenshot-at", "1015:" + heroOf2});
    Program run(args);
    ASSERT_EQ(run.Wait(), 0) << run.Err();
    if (c.menuOfBoth) {
      // The hero in the menu's panel wears the skin of the player whose menu
      // it is: player 1's green top, player 2's red one (its body, x 500 to
      // 610, y 200 to 280).
      const auto tops = [](const std::string& file) {
        const std::vector<u8> screen = TakePlayPicture(file);
        u32 green = 0, red = 0;
        for (u32 y = 200; y < 280 && screen.size() == 640u * 480u * 4u; ++y) {
          for (u32 x = 500; x < 610; ++x) {
            const u8* p = &screen[(y * 640 + x) * 4];
            if (p[1] > p[0] + 40 && p[1] > p[2] + 20) ++green;
            if (p[0] > p[1] + 60 && p[0] > p[2] + 60) ++red;
          }
        }
        return std::pair<u32, u32>{green, red};
      };
      const auto [green1, red1] = tops(heroOf1);
      const auto [green2, red2] = tops(heroOf2);
      EXPECT_GT(green1, 500u) << "player 1's hero not in the first skin";
      EXPECT_LT(red1, 200u);
      EXPECT_GT(red2, 500u) << "player 2's hero not in the second skin";
      EXPECT_LT(green2, 200u);
    }
    if (c.pulled) {
      const std::vector<u8> screen = TakePlayPicture(asking);
      ASSERT_EQ(screen.size(), 640u * 480u * 4u);
      EXPECT_TRUE(NearGolden("controller2_lost_words", Crop(screen, 640, 120, 200, 400, 50), 400, 50));
    }
    const std::string players = ReadFile(playerTrace), missions = ReadFile(missionTrace);
    std::remove(playerTrace.c_str());
    std::remove(missionTrace.c_str());
    const std::vector<TraceLine> first = ReadTrace(players);
    const std::vector<SecondPlayerLine> second = ReadSecondPlayerTrace(players);
    const std::vector<MissionLine> states = ReadMissionTrace(missions);

    // The errand runs from the first line of the running state with a mission.
    const auto running = std::find_if(states.begin(), states.end(),
                                      [](const MissionLine& m) { return m.root == kRun && m.mission != 0; });
    ASSERT_NE(running, states.end()) << "the errand never ran";
    const bool titleJoin = std::any_of(second.begin(), second.end(), [&](const SecondPlayerLine& s) {
      return s.frame < running->frame && s.join == kJoined;
    });
    EXPECT_EQ(titleJoin, c.joinedOnTitle);

    // In the errand the join goes through to the end, and player 2 is shown.
    std::vector<unsigned> joins;
    unsigned joinedAt = 0;
    for (const SecondPlayerLine& s : second) {
      if (s.frame < running->frame) continue;
      if (joins.empty() || joins.back() != s.join) joins.push_back(s.join);
      if (s.join == kJoined && joinedAt == 0) joinedAt = s.frame;
    }
    // A join that starts with the errand places player 2 in the frame it
    // starts, no frame ending in state 1.
    if (!joins.empty() && joins.front() == 1u) joins.erase(joins.begin());
    EXPECT_EQ(joins, (std::vector<unsigned>{3, 4, 5, kJoined}));
    ASSERT_NE(joinedAt, 0u) << "player 2 never came into the errand";
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.back().shown, 1);

    // The remote pulled: the game waits for it, then goes on.
    const bool askedForRemote = std::any_of(states.begin(), states.end(), [&](const MissionLine& m) {
      return m.frame >= joinedAt && m.root == kController2Lost;
    });
    EXPECT_EQ(askedForRemote, c.pulled);

    // Player 1's 1 opens the pause menu after the join.
    const bool paused = std::any_of(states.begin(), states.end(),
                                    [&](const MissionLine& m) { return m.frame > joinedAt && m.root == kPause; });
    EXPECT_TRUE(paused) << "player 1 cannot pause after player 2's join";
    if (c.menuOfBoth) {
      std::vector<unsigned> pauses;
      for (const MissionLine& m : states) {
        if (m.frame <= joinedAt || (m.root != kPause && m.root != kRun)) continue;
        if (pauses.empty() || pauses.back() != m.root) pauses.push_back(m.root);
      }
      EXPECT_EQ(pauses, (std::vector<unsigned>{kRun, kPause, kRun, kPause, kRun, kPause, kRun}))
          << "a B of either player closes the menu player 2 opened";
    }

    // Player 2 stands beside the hero.
    const SecondPlayerLine& last = second.back();
    const auto hero =
        std::find_if(first.begin(), first.end(), [&](const TraceLine& t) { return t.frame == last.frame; });
    ASSERT_NE(hero, first.end());
    EXPECT_LT(std::hypot(last.x - hero->x, last.z - hero->z), 3.0f) << "beside the hero";
    EXPECT_NEAR(last.y, hero->y, 0.1f) << "on the same ground";
  }
}

// Player 2 walks away from player 1, who carries the lifted box after him: the
// box steps a metre at a time, far slower than the run the stick asks for,
// and player 2 must not get away faster than it (the two no farther apart
// than the 20 m they may be), yet walks on at the box's pace.
TEST(SampleDiscPlayer2, PlayerTwoDoesNotRunAwayFromPlayerOneCarryingTheBox) {
  const NoExitLeakScan noExitLeakScan;
  const std::string tag = testing::TempDir() + "player2_box_" + std::to_string(getpid());
  const std::string trace = tag + ".txt";
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--quick-boot", "--draw-read-frames", "--frames", "1760",
               "--fixed-dt", "0.0166667", "--no-sound", "--input",
               std::string(BRISVANE_TEST_DATA) + "/input/box_lift_player2.txt", "--player-trace", trace});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  const std::string text = ReadFile(trace);
  std::remove(trace.c_str());
  const std::vector<TraceLine> first = ReadTrace(text);
  const std::vector<SecondPlayerLine> second = ReadSecondPlayerTrace(text);
  constexpr int kModePushBox = 4;
  constexpr unsigned kCarried = 1460;  // player 1 walks with the box from here on
  const TraceLine* startOne = nullptr;
  const TraceLine* endOne = nullptr;
  const SecondPlayerLine* startTwo = nullptr;
  const SecondPlayerLine* endTwo = nullptr;
  float farthest = 0;
  for (const SecondPlayerLine& two : second) {
    if (two.frame < kCarried || two.join != kJoined) continue;
    const auto one = std::find_if(first.begin(), first.end(), [&](const TraceLine& t) { return t.frame == two.frame; });
    if (one == first.end()) continue;
    EXPECT_EQ(one->mode, kModePushBox) << two.frame << ": player 1 put the box down";
    const float apart = std::hypot(two.x - one->x, two.z - one->z);
    EXPECT_LT(apart, 20.3f) << two.frame << ": player 2 got away";
    farthest = std::max(farthest, apart);
    if (startTwo == nullptr) {
      startOne = &*one;
      startTwo = &two;
    }
    endOne = &*one;
    endTwo = &two;
  }
  ASSERT_NE(startTwo, nullptr) << "no two players with the box";
  EXPECT_GT(farthest, 19.0f) << "the two never came as far apart as they may be";
  EXPECT_LT(endOne->z, startOne->z - 3.0f) << "player 1 did not carry the box south";
  EXPECT_LT(endTwo->z, startTwo->z - 3.0f) << "player 2 held where he stood, not walking on at the box's pace";
}

}  // namespace
