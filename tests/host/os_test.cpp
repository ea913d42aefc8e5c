/*
 * Drives the tick counter, the reset and power buttons, the ways of ending the program, panics and
 * the log. The state behind these calls is global, so the fixtures and the ends of tests take back
 * the manual clock, the callbacks, the exit hooks and the log file. Cases that end the process run
 * in a child through the death test macros, which match its status or signal and its standard
 * error. One exit test installs an interceptor that throws instead, so that control comes back to
 * the test.
 */
#include "host/os.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// ---- The tick counter ----

class OSTick : public testing::Test {
 protected:
  // Sets the manual count to 0 without turning the manual clock on; a test that wants it does that
  // itself, and the last one runs on the real clock.
  void SetUp() override { host::SetManualTick(0); }
  void TearDown() override { host::SetManualClock(false); }
};

TEST_F(OSTick, ManualClockHoldsStillUntilMoved) {
  host::SetManualClock(true);
  EXPECT_EQ(OSGetTick(), 0u);
  host::AdvanceManualClock(1.0);
  EXPECT_EQ(OSGetTick(), OS_TIMER_CLOCK);
  EXPECT_EQ(OSGetTick(), OS_TIMER_CLOCK);
  host::SetManualTick(12345);
  EXPECT_EQ(OSGetTick(), 12345u);
}

TEST_F(OSTick, ManualClockWrapsAt32Bits) {
  host::SetManualClock(true);
  host::SetManualTick(0xFFFFFFF0u);
  host::AdvanceManualClock(1.0);
  // 0xFFFFFFF0 is 16 ticks short of the wrap, so those 16 are used up before the count starts
  // again from 0.
  EXPECT_EQ(OSGetTick(), OS_TIMER_CLOCK - 16);
  EXPECT_EQ(OSGetTick() - 0xFFFFFFF0u, OS_TIMER_CLOCK);  // differences taken unsigned
}

TEST_F(OSTick, FixedStepDoesNotDriftOverManySteps) {
  host::SetManualClock(true);
  // 0.0166667 s is 1012502.025 ticks: dropping the fraction at each step would
  // lose 100 ticks over 4000 steps.
  for (int i = 0; i < 4000; ++i) host::AdvanceManualClock(0.0166667);
  // The total is about 4,050,008,100 ticks, just under 2^32. Some 240 steps more would wrap the
  // counter and break this comparison.
  EXPECT_NEAR(static_cast<double>(OSGetTick()), 4000 * 0.0166667 * OS_TIMER_CLOCK, 1.0);
}

TEST_F(OSTick, MonotonicClockRunsAtTheConsoleRate) {
  const u32 t0 = OSGetTick();
  usleep(20000);
  const u32 elapsed = OSGetTick() - t0;
  EXPECT_GE(elapsed, OS_TIMER_CLOCK / 50);  // at least the 20 ms slept
  EXPECT_LT(elapsed, OS_TIMER_CLOCK * 5);   // and not seconds of them
}

// ---- Buttons ----

std::atomic<int> gResets{0};
// Atomic, as raised signals lead to these callbacks too.
std::atomic<int> gPowers{0};
void CountReset() { ++gResets; }
void CountPower() { ++gPowers; }
// Uses write because a signal can lead here, where stdio isn't allowed. It also leaves nothing in
// a buffer when the next signal ends the process.
void SayPower() {
  const char text[] = "power pressed\n";
  ssize_t ignored = write(2, text, sizeof text - 1);
  (void)ignored;
}

class OSButtons : public testing::Test {
 protected:
  void SetUp() override { gResets = gPowers = 0; }
  // Removing the callbacks also gives the signals their default effect back, so an interrupt can
  // end the test program again.
  void TearDown() override {
    OSSetResetCallback(nullptr);
    OSSetPowerCallback(nullptr);
  }
};

TEST_F(OSButtons, PressesReachTheInstalledCallbacks) {
  host::PressResetButton();  // no callback yet: nothing happens
  // Installing a callback returns the one it replaces, null the first time.
  EXPECT_EQ(OSSetResetCallback(CountReset), nullptr);
  EXPECT_EQ(OSSetPowerCallback(CountPower), nullptr);
  host::PressResetButton();
  host::PressPowerButton();
  EXPECT_EQ(gResets, 1);
  EXPECT_EQ(gPowers, 1);
  EXPECT_EQ(OSSetResetCallback(nullptr), CountReset);
}

TEST_F(OSButtons, SignalsPressTheButtons) {
  OSSetResetCallback(CountReset);
  OSSetPowerCallback(CountPower);
  // raise returns after the handler has run, so the counts can be checked at once without waiting.
  raise(SIGHUP);
  raise(SIGHUP);
  raise(SIGTERM);
  EXPECT_EQ(gResets, 2);
  EXPECT_EQ(gPowers, 1);
}

TEST(OSButtonsDeathTest, ASecondInterruptEndsAProgramThatDoesNotAnswer) {
  EXPECT_EXIT(
      {
        OSSetPowerCallback(SayPower);
        raise(SIGINT);
        raise(SIGINT);
      },
      testing::KilledBySignal(SIGINT), "power pressed");
}

TEST(OSButtonsDeathTest, RemovingTheCallbackGivesTheSignalsBack) {
  EXPECT_EXIT(
      {
        OSSetPowerCallback(CountPower);
        OSSetPowerCallback(nullptr);
        raise(SIGTERM);
      },
      testing::KilledBySignal(SIGTERM), "");
}

// ---- Exits ----

void ReportCleanUp(host::ExitKind) { OSReport("cleaned up\n"); }

TEST(OSExitDeathTest, ExitsCleanUpAndEndWithTheirOwnStatus) {
  struct Case {
    void (*exit)();
    int status;
    const char* says;
  };
  // Lambdas without captures turn into the plain function pointers of Case.
  const Case cases[] = {
      {[] { OSShutdownSystem(); }, host::kExitStatusShutdown, "powering off"},
      {[] { OSReturnToMenu(); }, host::kExitStatusReturnToMenu, "returning to the system menu"},
  };
  for (const Case& c : cases) {
    // The clean-up is installed inside the statement, so in the child alone. The pattern also
    // fixes the order: the message first, then the clean-up.
    EXPECT_EXIT(
        {
          host::SetExitCleanup(ReportCleanUp);
          c.exit();
        },
        testing::ExitedWithCode(c.status), std::string(c.says) + "\ncleaned up");
  }
  // Whoever starts the program tells the endings apart by status, so no two of the three may be
  // equal.
  EXPECT_NE(host::kExitStatusShutdown, host::kExitStatusReturnToMenu);
  EXPECT_NE(host::kExitStatusReturnToMenu, host::kExitStatusRestartFailed);
  EXPECT_NE(host::kExitStatusShutdown, host::kExitStatusRestartFailed);
}

struct Intercepted {
  host::ExitKind kind;
  int status;
};

int gCleanUps = 0;
void CountCleanUp(host::ExitKind) {
  ++gCleanUps;
  OSShutdownSystem();  // an exit started by the clean-up itself does not clean up again
}
// An interceptor must not return; throwing unwinds out of the exit call and leaves the process
// running.
[[noreturn]] void Intercept(host::ExitKind kind, int status) { throw Intercepted{kind, status}; }

TEST(OSExit, AnInterceptorTakesOverAfterTheCleanUp) {
  gCleanUps = 0;
  host::SetExitCleanup(CountCleanUp);
  host::SetExitInterceptor(Intercept);
  try {
    // OSRestart runs CountCleanUp, which calls OSShutdownSystem; that one skips the clean-up and
    // reaches Intercept, whose exception passes through both calls.
    OSRestart(0);
    FAIL() << "OSRestart returned";
  } catch (const Intercepted& e) {
    // The clean-up's own exit was the one intercepted; the restart never got further.
    EXPECT_EQ(e.kind, host::ExitKind::Shutdown);
    EXPECT_EQ(e.status, host::kExitStatusShutdown);
  }
  EXPECT_EQ(gCleanUps, 1);
  try {
    OSReturnToMenu();
  } catch (const Intercepted& e) {
    EXPECT_EQ(e.kind, host::ExitKind::Shutdown);  // the next exit cleans up again
  }
  EXPECT_EQ(gCleanUps, 2);
  host::SetExitCleanup(nullptr);
  host::SetExitInterceptor(nullptr);
}

// ---- Panic and the log ----

TEST(OSPanicDeathTest, StopsAtOnceNamingTheSpot) {
  EXPECT_DEATH(OSPanic("boot_all.cpp", 12, "Game %s", "Over"), "OSPanic in boot_all.cpp at line 12:\nGame Over");
}

TEST(OSLog, ReportsGoToTheLogFile) {
  // The process id keeps test programs that run side by side from sharing a file.
  const std::string path = testing::TempDir() + "os_test_" + std::to_string(getpid()) + ".log";
  EXPECT_FALSE(host::SetLogFile("/nonexistent-dir/brisvane.log"));
  ASSERT_TRUE(host::SetLogFile(path.c_str()));
  OSReport("frame %d\n", 7);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // The log is still open here, so a report has to reach the file at once, not when the log is
  // closed.
  EXPECT_EQ(text.str(), "frame 7\n");
  EXPECT_TRUE(host::SetLogFile(nullptr));
}

TEST(OSLog, ARerunAppendsAndAFailedWriteIsReported) {
  const std::string path = testing::TempDir() + "os_test_append_" + std::to_string(getpid()) + ".log";
  ASSERT_TRUE(host::SetLogFile(path.c_str()));
  OSReport("first run\n");
  // Passing true keeps what the file holds.
  ASSERT_TRUE(host::SetLogFile(path.c_str(), true));
  OSReport("second run\n");
  EXPECT_TRUE(host::CloseLogFile());
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "first run\nsecond run\n");

  // /dev/full opens like a normal file but fails writes for lack of space, so the loss shows in
  // the result of closing.
  ASSERT_TRUE(host::SetLogFile("/dev/full"));
  OSReport("lost line\n");
  EXPECT_FALSE(host::CloseLogFile());
  EXPECT_TRUE(host::CloseLogFile());  // back on standard error, nothing to close
}

}  // namespace
