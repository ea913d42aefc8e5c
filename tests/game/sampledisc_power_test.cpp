// The power button (SIGTERM, SIGINT, the window's close button) pressed while
// the sample disc plays: the program ends with the power-off's status and no
// sanitizer report, whatever runs at the time (the title world, a mission, a
// save being written, a read of a slow drive), and a save it was writing is
// whole.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/crc32.h"
#include "game/gamestate.h"
#include "game/savefile.h"
#include "host/osreset.h"
#include "tests/game/missiontracelines.h"
#include "tests/game/program.h"

namespace {

using brisvane_test::NoExitLeakScan;
using brisvane_test::Program;
using brisvane_test::ReadFile;
using brisvane_test::ReadMissionTrace;

// What the sanitizers say when they find something.
bool SanitizerSpoke(const std::string& log) {
  return log.find("AddressSanitizer") != std::string::npos || log.find("runtime error") != std::string::npos ||
         log.find("LeakSanitizer") != std::string::npos;
}

// Waits until the mission trace shows a mission in play (the root in play,
// the mission running); false when the program ended first.
bool WaitForMissionInPlay(const std::string& trace, Program* run) {
  for (;;) {
    for (const brisvane_test::MissionLine& line : ReadMissionTrace(ReadFile(trace)))
      if (line.root == 7 && line.mission != 0 && line.missionState == 5) return true;
    if (run->Err().find("OS: ") != std::string::npos) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

struct PowerCase {
  const char* name;
  std::vector<std::string> args;
  const char* waitFor;  // the log line after which the button is pressed
  bool missionInPlay;   // and, when set, once the mission trace shows the errand in play
};

TEST(SampleDiscPower, ThePowerButtonEndsThePlayCleanlyWhateverRuns) {
  const NoExitLeakScan noExitLeakScan;
  const std::string errand = BRISVANE_TEST_DATA "/input/mission_errand.txt";
  const PowerCase cases[] = {
      {"the title world", {"--fixed-dt", "0.0166667"}, "the title world cities/sample/sample runs", false},
      {"the errand", {"--fixed-dt", "0.0166667", "--input", errand}, "starting headless", true},
      // At 1 kB a second the boot's reads take hours: the button must not wait for them.
      {"a slow drive's read", {"--drive-speed", "1"}, "starting headless", false},
  };
  for (const PowerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string trace =
        testing::TempDir() + "sampledisc_power_" + std::to_string(getpid()) + "_" + std::to_string(&c - cases) + ".txt";
    std::vector<std::string> args = {"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--mission-trace", trace};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Program run(args);
    ASSERT_TRUE(run.WaitFor(SIGTERM, c.waitFor)) << run.Err();
    if (c.missionInPlay) {
      ASSERT_TRUE(WaitForMissionInPlay(trace, &run)) << run.Err();
    }
    run.Send(SIGTERM);
    const int status = run.Wait();
    std::remove(trace.c_str());
    const std::string log = run.Err();
    EXPECT_EQ(status, host::kExitStatusShutdown) << log;
    EXPECT_FALSE(SanitizerSpoke(log)) << log;
    EXPECT_NE(log.find("OS: powering off"), std::string::npos) << log;
  }
}

// The errand's checkpoint saves the game into slot 1; the button pressed as
// the save begins waits for it. The slot then holds the game saved as it was
// named (a save not yet begun is dropped; blank, had that one not been
// written) or the checkpoint's save, whole.
TEST(SampleDiscPower, ASaveTheButtonInterruptsIsWholeOrNotBegun) {
  const NoExitLeakScan noExitLeakScan;
  const std::string dir = testing::TempDir() + "sampledisc_power_save_" + std::to_string(getpid());
  std::filesystem::remove_all(dir);  // a folder of an earlier process of this id would hold a save
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--fixed-dt", "0.0166667", "--input",
               BRISVANE_TEST_DATA "/input/mission_errand.txt", "--save-dir", dir});
  ASSERT_TRUE(run.WaitFor(SIGTERM, "SaveGame: save? (5CCB86E9 B9DC3D0C 3A61BE6B")) << run.Err();
  run.Send(SIGTERM);
  const int status = run.Wait();
  const std::string log = run.Err();
  EXPECT_EQ(status, host::kExitStatusShutdown) << log;
  EXPECT_FALSE(SanitizerSpoke(log)) << log;

  const std::string file = ReadFile(dir + "/save/game1.dat");
  ASSERT_EQ(file.size(), sizeof(GameSavePayload));
  std::vector<u8> blank(file.size());
  SaveFile_FillBlank(blank.data(), static_cast<u32>(blank.size()), true);
  const bool isBlank = std::memcmp(blank.data(), file.data(), file.size()) == 0;
  std::vector<u8> bytes(file.begin(), file.end());
  ASSERT_TRUE(SaveFile_OpenGameFile(bytes.data(), static_cast<u32>(bytes.size()), 0));
  const auto* header = reinterpret_cast<const SaveGameHdr*>(bytes.data());
  const u32 payloadCrc =
      Halvoran::Crc32(bytes.data() + sizeof(SaveGameHdr), static_cast<u32>(bytes.size() - sizeof(SaveGameHdr)), false)
          .Value();
  EXPECT_TRUE(isBlank || (header->used.get() != 0 && header->checksum.get() == payloadCrc))
      << "slot 1 is neither blank nor a whole save";
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
