// The software rasteriser's fence window held open: the sample game played with
// every frame drawn, a library preloaded that sleeps in every fence signal of
// the rasteriser's threads between the signal and the unlock of the fence's
// mutex (tests/host/gx/fencewidener.c), and aborts the program if the fence
// was freed meanwhile. The program keeps the fence until its signaller has let
// go (host/gx/rasteriserthreads.cpp): the play ends whole. Without that, such a
// play dies within its first few dozen fence signals, in the title's first
// frames (the title world's city drawn).
//
// The whole game played this way is the stress run of docs/testing.md ("The
// rasteriser's fence window held open"); this play is its first 250 frames,
// the title with its world's city drawn.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/game/failurelines.h"
#include "tests/game/program.h"

namespace {

using brisvane_test::NoExitLeakScan;
using brisvane_test::Program;
using brisvane_test::ScopedEnv;

// What the widening library says at the program's exit.
struct FenceWindowReport {
  bool found = false;
  int rasteriserThreads = 0;
  long signals = 0, widened = 0, sleepUs = 0, freed = 0;
};

FenceWindowReport ReadReport(const std::string& log) {
  FenceWindowReport report;
  const std::size_t at = log.rfind("fence window: ");
  if (at == std::string::npos) return report;
  report.found = std::sscanf(log.c_str() + at,
                             "fence window: %d rasteriser threads, %ld fence signals, %ld widened by %ld us, %ld "
                             "freed under their signaller",
                             &report.rasteriserThreads, &report.signals, &report.widened, &report.sleepUs,
                             &report.freed) == 5;
  return report;
}

std::string WithFreedMemoryFilled() {
  // Under AddressSanitizer a freed block waits in its quarantine untouched:
  // filled, a fence freed in the window shows at once, as the C library's own
  // free lists show it.
  const char* options = std::getenv("ASAN_OPTIONS");
  return (options != nullptr && options[0] != '\0' ? std::string(options) + ":" : "") +
         "max_free_fill_size=4096:free_fill_byte=85";
}

// 2 ms in every signal (some 45 signals a frame: two threads, a scene for every
// copy out of the frame buffer): thousands of times the window's usual length
// (a few instructions) and past a scheduler's time slice. The program relies on
// no time at all, only on the signaller's unlock: the stress run sleeps 20 ms.
TEST(SampleDiscFence, AWidenedFenceWindowOfTheSoftwareRasteriserLeavesTheDrawnPlayWhole) {
  const NoExitLeakScan noExitLeakScan;
  const ScopedEnv freedFilled("ASAN_OPTIONS", WithFreedMemoryFilled());
  const ScopedEnv preload("LD_PRELOAD", BRISVANE_FENCE_WIDENER);
  const ScopedEnv sleep("WIDEN_FENCE_US", "2000");
  const ScopedEnv every("WIDEN_FENCE_EVERY", "1");
  // Two rasteriser threads whatever the machine's cores (a machine of one
  // core gets none by the driver's own count).
  const ScopedEnv threads("LP_NUM_THREADS", "2");
  setenv("LP_NATIVE_VECTOR_WIDTH", "128", 0);
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", "250", "--fixed-dt", "0.0166667",
               "--no-sound", "--input", BRISVANE_TEST_DATA "/input/playthrough.txt"},
              true, brisvane_test::Drawing::kEveryFrame);
  const int status = run.Wait();
  const std::string log = run.Err();
  ASSERT_EQ(status, 0) << log;
  EXPECT_EQ(brisvane_test::FailureLinesIn(log), "") << log;
  const FenceWindowReport report = ReadReport(log);
  ASSERT_TRUE(report.found) << "the widening library did not report (not preloaded?)\n" << log;
  EXPECT_EQ(report.freed, 0) << log;
  if (report.rasteriserThreads == 0) GTEST_SKIP() << "no software rasteriser threads ran (another OpenGL driver)";
  // Rasteriser threads ran: their fence signals must have been found, or the
  // driver lays its fence out otherwise and this play proves nothing.
  EXPECT_GT(report.signals, 100) << "the rasteriser's fence signals were not recognised\n" << log;
  // Each signal was widened, but for those still sleeping as the program
  // ended (the report is written at exit): at most one a rasteriser thread.
  EXPECT_LE(report.widened, report.signals) << log;
  EXPECT_GE(report.widened + report.rasteriserThreads, report.signals) << log;
}

}  // namespace
