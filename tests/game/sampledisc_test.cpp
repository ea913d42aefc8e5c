// The sample disc the build makes, played by the real program.
#include <sstream>
#include <string>

#include "tests/game/program.h"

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

}  // namespace
