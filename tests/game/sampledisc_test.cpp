// The sample disc the build makes, played by the real program: the city
// behind the title as the game's camera shows it, and a recorded flight of
// the debug camera over it, which plays the same every time.
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host/gx/pngfile.h"
#include "tests/game/program.h"
#include "tests/render/golden.h"

namespace {

using brisvane_test::Program;

// Lines of the log that report something gone wrong.
std::string TroubleIn(const std::string& log) {
  std::istringstream lines(log);
  std::string trouble;
  for (std::string line; std::getline(lines, line);) {
    for (const char* word : {"rror", "refuse", "cannot", "not read", "no memory", "NO MEMORY", "missing"}) {
      if (line.find(word) != std::string::npos) {
        trouble += line + "\n";
        break;
      }
    }
  }
  return trouble;
}

TEST(SampleDisc, PlaysHeadlessForTenSecondsWithoutTrouble) {
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "600", "--fixed-dt", "0.0166667"});
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(run.Out(), "brisvane: 600 frames\n");
  EXPECT_EQ(TroubleIn(run.Err()), "") << run.Err();
  // The sample city streams in behind the title.
  EXPECT_NE(run.Err().find("UTGame: the title world cities/sample/sample runs"), std::string::npos) << run.Err();
}

// A headless run of the sample disc for a number of frames, with the flight
// when asked, its last picture in a file.
class SampleDiscRun {
 public:
  SampleDiscRun(int frames, bool flight, const std::string& tag)
      : mShot(testing::TempDir() + "sampledisc_" + std::to_string(getpid()) + "_" + tag + ".png") {
    // The software rasteriser gives the same pixels everywhere at this width.
    setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
    std::vector<std::string> args = {"--disc",       BRISVANE_SAMPLE_DISC, "--headless", "--frames",
                                     std::to_string(frames), "--fixed-dt", "0.0166667", "--screenshot", mShot};
    if (flight) {
      args.push_back("--input");
      args.push_back(std::string(BRISVANE_TEST_DATA) + "/input/city_flight.txt");
    }
    Program run(args);
    mStatus = run.Wait();
    mLog = run.Err();
    gx::ReadPng(mShot.c_str(), &mRgba, &mWidth, &mHeight);
  }
  ~SampleDiscRun() { std::remove(mShot.c_str()); }

  int mStatus = -1;
  std::string mLog;
  std::vector<u8> mRgba;
  u32 mWidth = 0;
  u32 mHeight = 0;

 private:
  std::string mShot;
};

// The city from the game's camera over the start, and at the end of the
// flight of the debug camera across it: no trouble, and the goldens.
TEST(SampleDisc, TheCityIsShownFromTheGameCameraAndAtTheEndOfTheFlight) {
  const struct {
    int frames;
    bool flight;
    const char* golden;
  } runs[] = {{300, false, "sample_city"}, {600, true, "sample_city_flight"}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.golden);
    const SampleDiscRun run(r.frames, r.flight, r.golden);
    ASSERT_EQ(run.mStatus, 0) << run.mLog;
    EXPECT_EQ(TroubleIn(run.mLog), "") << run.mLog;
    ASSERT_FALSE(run.mRgba.empty());
    EXPECT_TRUE(MatchesGolden(r.golden, run.mRgba, run.mWidth, run.mHeight));
  }
}

// With a fixed frame time and the same input, two plays of the flight give
// the same pictures, to the byte, early, half way and at the end.
TEST(SampleDisc, TheFlightPlaysTheSameTwice) {
  for (int frames : {200, 400, 600}) {
    const SampleDiscRun first(frames, true, "first");
    const SampleDiscRun second(frames, true, "second");
    ASSERT_EQ(first.mStatus, 0) << first.mLog;
    ASSERT_EQ(second.mStatus, 0) << second.mLog;
    ASSERT_FALSE(first.mRgba.empty());
    EXPECT_TRUE(first.mRgba == second.mRgba) << "the frames differ after " << frames << " frames";
  }
}

}  // namespace
