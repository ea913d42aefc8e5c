// The view two players share, played by the real program on the sample
// disc: player 2 joins on the title (the second remote's A), then the city's
// camera script, given a few lines more for this play (a copy of the disc
// whose camera script also puts the two players at the places below in
// turn, by its playermgr:beam with two places), holds each for some seconds:
// - either side of the ledge rock, 6.8 m apart;
// - either side of the south-west house, 18.8 m apart;
// - beyond the leash's distance, 22 m apart on open ground, where player 2
//   then walks away (his stick held), as a running jump or the stand's beam
//   can leave them.
// (The title's world makes no transition: the ferry's crossing, which takes
// both players, is played in the hunt, sampledisc_ferry_test.cpp.)
// At each the picture shows player 1 (his chest in the view of the camera
// the player trace gives), the eye is in no solid, and the program's own
// check of the view's rules says nothing; beyond the leash the two never get
// farther apart. Played in English and in French, a picture at each place.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/failurelines.h"
#include "tests/game/playertracelines.h"
#include "tests/game/program.h"

namespace {

using brisvane_test::Program;
using brisvane_test::ReadFile;
using brisvane_test::ReadSecondPlayerTrace;
using brisvane_test::ReadTrace;
using brisvane_test::SecondPlayerLine;
using brisvane_test::TraceLine;

// The script's frames (counted from the title's start) at which it places
// the players, and how long each place is held.
constexpr int kHeld = 300;  // five seconds
struct Place {
  const char* what;
  int at;                    // the script's frame
  float x1, z1, x2, z2;      // the players' feet
  float angle;               // their facing, in degrees
  float solid[4];            // the solid between them: min x, min z, max x, max z (none: zeros)
  float solidTop;
};
constexpr Place kPlaces[] = {
    {"either side of the ledge rock", 300, 120, 108.6f, 120, 115.4f, 90, {117, 110, 123, 114}, 2},
    {"either side of the south-west house", 300 + kHeld, 40, 30.6f, 40, 49.4f, 90, {32, 32, 48, 48}, 17},
    {"beyond the leash", 300 + 2 * kHeld, 150, 120, 172, 120, 0, {0, 0, 0, 0}, 0},
};
constexpr int kFrames = 99 + 300 + 3 * kHeld + 60;

// The lines added to the camera script: the title's start also starts a
// frame counter that places the players.
std::string PlacingScript() {
  std::string s =
      "\n-- (added for the view's two-player play)\n"
      "function citycam_titlestart()\n"
      "  citycam_start()\n"
      "  viewplay_frames = 0\n"
      "  createtimer(viewplay_frame, 0, 0)\n"
      "end\n"
      "function viewplay_frame()\n"
      "  viewplay_frames = viewplay_frames + 1\n";
  char line[300];
  for (const Place& p : kPlaces) {
    std::snprintf(line, sizeof line,
                  "  if viewplay_frames == %d then\n"
                  "    playermgr:beam({x = %g, y = 0, z = %g, angle = %g}, {x = %g, y = 0, z = %g, angle = %g})\n"
                  "  end\n",
                  p.at, p.x1, p.z1, p.angle, p.x2, p.z2, p.angle);
    s += line;
  }
  return s + "end\n";
}

// A copy of the sample disc whose camera script has the placing lines (the
// disc reads files, not links).
std::string DiscWithPlaces(const std::string& dir) {
  namespace fs = std::filesystem;
  fs::remove_all(dir);
  fs::copy(BRISVANE_SAMPLE_DISC, dir, fs::copy_options::recursive);
  const std::string script = dir + "/global/scripts/gld_wii.ds";
  const std::string text = ReadFile(script) + PlacingScript();
  std::ofstream(script, std::ios::binary | std::ios::trunc) << text;
  return dir;
}

// Whether a point is in the picture of a camera at eye looking at look (the
// follow view's 45 degrees high, 4:3), with a margin.
bool InPicture(const TraceLine& t, float x, float y, float z) {
  const float lx = t.lookX - t.eyeX, ly = t.lookY - t.eyeY, lz = t.lookZ - t.eyeZ;
  const float px = x - t.eyeX, py = y - t.eyeY, pz = z - t.eyeZ;
  const float ll = std::sqrt(lx * lx + ly * ly + lz * lz), pl = std::sqrt(px * px + py * py + pz * pz);
  if (!(ll > 0) || !(pl > 0)) return false;
  return (lx * px + ly * py + lz * pz) / (ll * pl) > std::cos(22.5f * 3.14159265f / 180.0f);
}

class SampleDiscView : public testing::TestWithParam<const char*> {};

TEST_P(SampleDiscView, TwoPlayersEitherSideOfARockOrAHouseOrBeyondTheLeashThePictureShowsPlayer1) {
  const std::string language = GetParam();
  const std::string tag = testing::TempDir() + "view_" + language + "_" + std::to_string(getpid());
  const std::string disc = DiscWithPlaces(tag + "_disc");
  const std::string players = tag + "_players.txt";
  const std::string input = tag + "_input.txt";
  // Player 2's remote connects and joins on the title; beyond the leash he
  // then holds his stick forward (away from the view behind player 1, and
  // from player 1).
  const int leash = 99 + kPlaces[2].at + 60;
  std::ofstream(input) << "- *120\n- connect=1 *30\n- p2=a *2\n- *" << (leash - 152) << "\n- p2stick=0,1 *180\n- *600\n";
  std::vector<std::string> args = {"--disc", disc, "--headless", "--quick-boot", "--draw-read-frames", "--frames",
                                   std::to_string(kFrames), "--fixed-dt", "0.0166667", "--no-sound", "--language",
                                   language, "--input", input, "--player-trace", players};
  std::vector<std::string> shots;
  for (const Place& p : kPlaces) {
    shots.push_back(tag + "_" + std::to_string(&p - kPlaces) + ".png");
    args.push_back("--screenshot-at");
    args.push_back(std::to_string(99 + p.at + 240) + ":" + shots.back());
  }
  Program run(args);
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(brisvane_test::FailureLinesIn(run.Err()), "") << "the program's checks";
  const std::string text = ReadFile(players);
  const std::vector<TraceLine> first = ReadTrace(text);
  const std::vector<SecondPlayerLine> second = ReadSecondPlayerTrace(text);
  std::filesystem::remove_all(disc);
  std::remove(players.c_str());
  std::remove(input.c_str());
  ASSERT_FALSE(second.empty()) << "player 2 never joined";

  const auto p2At = [&](unsigned frame) -> const SecondPlayerLine* {
    for (const SecondPlayerLine& s : second) {
      if (s.frame == frame) return &s;
    }
    return nullptr;
  };
  // The frame the script placed them: the first in which player 1 stands
  // at the place.
  for (const Place& p : kPlaces) {
    const bool beyondTheLeash = &p == &kPlaces[2];
    SCOPED_TRACE(p.what);
    const TraceLine* placed = nullptr;
    for (const TraceLine& t : first) {
      if (std::hypot(t.x - p.x1, t.z - p.z1) < 0.3f) {
        placed = &t;
        break;
      }
    }
    ASSERT_NE(placed, nullptr) << "never placed";
    // Four seconds on from the place's first second.
    int checked = 0;
    float gap = 0;
    for (const TraceLine& t : first) {
      if (t.frame < placed->frame + 30 || t.frame > placed->frame + 30 + 240) continue;
      ++checked;
      EXPECT_EQ(t.camera, 2) << t.frame << ": the follow view";
      EXPECT_TRUE(InPicture(t, t.x, t.y + 1.2f, t.z)) << t.frame << ": player 1's chest out of the picture";
      const bool eyeInSolid = t.eyeX > p.solid[0] && t.eyeX < p.solid[2] && t.eyeZ > p.solid[1] &&
                              t.eyeZ < p.solid[3] && t.eyeY < p.solidTop;
      EXPECT_FALSE(eyeInSolid) << t.frame << ": the eye in the solid between them";
      const SecondPlayerLine* two = p2At(t.frame);
      ASSERT_NE(two, nullptr) << t.frame;
      const float apart = std::hypot(two->x - t.x, two->z - t.z);
      if (beyondTheLeash) {
        // Beyond the leash they never get farther apart, player 2's stick
        // held away.
        EXPECT_GT(apart, 20.0f) << t.frame;
        if (gap > 0) {
          EXPECT_LE(apart, gap + 1e-3f) << t.frame << ": farther apart";
        }
        gap = apart;
      }
    }
    EXPECT_GT(checked, 200);
  }

  for (const std::string& shot : shots) {
    EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
    if (std::getenv("BRISVANE_KEEP_PICTURES") == nullptr) std::remove(shot.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(InTwoLanguages, SampleDiscView, testing::Values("en", "fr"));

}  // namespace
