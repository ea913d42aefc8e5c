// The sample city at night: the stroll after the errand turns the sun off,
// brings up the night sky and a dark fog, switches the street lamps on and
// lets it rain. Played by the real program from the title, pictured at the
// same place by day (the errand) and by night (the stroll).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/gx/pngfile.h"
#include "tests/game/program.h"
#include "tests/render/golden.h"

namespace {

using brisvane_test::NoExitLeakScan;
using brisvane_test::Program;

// The mean of each colour channel over a box of the picture (rows from the top).
std::vector<double> Mean(const std::vector<u8>& rgba, u32 width, u32 x0, u32 y0, u32 x1, u32 y1) {
  std::vector<double> sum(3, 0.0);
  for (u32 y = y0; y < y1; ++y)
    for (u32 x = x0; x < x1; ++x)
      for (u32 c = 0; c < 3; ++c) sum[c] += rgba[(y * width + x) * 4 + c];
  for (double& s : sum) s /= static_cast<double>((x1 - x0) * (y1 - y0));
  return sum;
}

TEST(SampleDiscNight, TheStrollIsAtNightWithTheLampsOnAndRain) {
  const NoExitLeakScan noExitLeakScan;
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  const std::string stem = testing::TempDir() + "sampledisc_night_" + std::to_string(getpid());
  const std::string day = stem + "_day.png", night = stem + "_night.png";
  // The game's end play: by frame 700 the player stands at the errand's
  // checkpoint; by frame 1240 the stroll has started there.
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "1241", "--fixed-dt", "0.0166667",
               "--input", BRISVANE_TEST_DATA "/input/game_end.txt", "--screenshot-at", "700:" + day,
               "--screenshot-at", "1240:" + night});
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  std::vector<u8> dayRgba, nightRgba;
  u32 w = 0, h = 0;
  ASSERT_TRUE(gx::ReadPng(day.c_str(), &dayRgba, &w, &h));
  ASSERT_TRUE(gx::ReadPng(night.c_str(), &nightRgba, &w, &h));
  std::remove(day.c_str());
  std::remove(night.c_str());
  ASSERT_EQ(w, 640u);

  // The sky over the city: a bright blue by day, dark by night.
  const std::vector<double> daySky = Mean(dayRgba, w, 240, 0, 520, 120);
  const std::vector<double> nightSky = Mean(nightRgba, w, 240, 0, 520, 120);
  EXPECT_GT(daySky[2], 180.0);
  for (int c = 0; c < 3; ++c) EXPECT_LT(nightSky[c], daySky[c] / 2.5) << "channel " << c;
  // The path under the far street lamp is lit warm (more red than blue),
  // the unlit path beside the player is the night's cold blue.
  const std::vector<double> lamplit = Mean(nightRgba, w, 255, 160, 275, 172);
  const std::vector<double> unlit = Mean(nightRgba, w, 320, 172, 360, 190);
  EXPECT_GT(lamplit[0], lamplit[2]);
  EXPECT_GT(lamplit[0], 2.0 * unlit[0]);
  EXPECT_LT(unlit[0], unlit[2]);
  // Where the strollers and the rain's streaks stand moves by a pixel or so
  // between runs (as behind the end screen): the picture is held to its
  // golden within a few shades more than the others.
  EXPECT_TRUE(MatchesGolden("city_night", nightRgba, w, h, 32));
}

}  // namespace
