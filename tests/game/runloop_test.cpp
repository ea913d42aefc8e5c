#include "game/boot_all.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <new>
#include <string>

#include "core/debugclient.h"
#include "core/job.h"
#include "core/jobmgr.h"
#include "core/cdvd.h"
#include "core/memdelay.h"
#include "core/sifstreamer_ee_stream.h"
#include "core/singleton.h"
#include "core/wii_hbm.h"
#include "tests/core/hbm_fake.h"
#include "game/gameroot.h"
#include "game/gamestate.h"
#include "game/mcmgr_wii.h"
#include "game/savegame_wii.h"
#include "host/os.h"
#include "player/playerinputmgr.h"
#include "stream/streammgr.h"

namespace {

struct ExitTaken {
  host::ExitKind kind;
  int status;
};
[[noreturn]] void ThrowExit(host::ExitKind kind, int status) { throw ExitTaken{kind, status}; }

// A job that keeps the dt of its last update and says when it is cleaned up.
struct Watch {
  int updates;
  float dt;
};
void WatchUpdate(Job*, void* data) {
  auto* watch = static_cast<Watch*>(data);
  ++watch->updates;
  watch->dt = Brontavel_vDelta;
}
void WatchClean(Job*, void*) {
  // The world's objects let go of streamed records as they are cleaned up.
  OSReport("jobs cleaned up%s\n", StreamMgr::mpMgr != nullptr ? ", the streamed data still there" : "");
}

Watch* NewWatch() {
  Job* job = Job__New(WatchUpdate, sizeof(Watch));
  job->clean = WatchClean;
  return new (job->data) Watch{};  // a job's data comes uncleared from the heap
}

// A save being written, as the save-game machine reports it to the run loop.
void HoldSave(bool held) {
  if (GameState::pGS == nullptr) GameState::Create(nullptr, 96, "Brisvane", 15);
  ASSERT_NE(SaveGame::mpInstance, nullptr);
  SaveGame::mpInstance->mbSaving = held ? 1 : 0;
}

constexpr u32 TicksOf(double seconds) { return static_cast<u32>(seconds * OS_TIMER_CLOCK); }

// The boot as the program runs it, on the manual clock, with the exits caught.
class RunLoop : public testing::Test {
 protected:
  void SetUp() override {
    host::SetManualClock(true);
    host::SetExitInterceptor(ThrowExit);
    Brontavel_Init();
  }

  // Every test boots afresh: what a test left running ends as the program
  // ends at power-off, and the requests and settings tests change go back to
  // how a new process has them.
  void TearDown() override {
    if (SaveGame::mpInstance != nullptr) SaveGame::mpInstance->mbSaving = 0;
    if (JobLib_pUpdateMgr != nullptr) {
      try {
        OSShutdownSystem();
      } catch (const ExitTaken&) {
      }
    }
    // The power-off ends the jobs but leaves the stream threads to the end of
    // the process, their batches in the heaps the next test sets up again:
    // they stop here, and the next boot starts them anew.
    streamShutdown();
    CDVD_nOpen = -1;
    host::SetDiscCheckResult(1);
    gbWiiResetButtonPressed = 0;
    gbWiiPowerButtonPressed = 0;
    gbWiiDiscResetChecked = 0;
    gCheckDiscResult = 0;
    gbWiiShutdown = 0;
    gbWiiReturnToMenuRequest = 0;
    gbIsNotInResetPreProcess = 1;
    host::SetExitInterceptor(nullptr);
    host::SetManualClock(false);
  }

  // One pass of the run loop, the clock having moved on by `seconds`.
  static void Pass(double seconds = 1.0 / 60) {
    host::AdvanceManualClock(seconds);
    Brontavel_SetFrameLimit(1);
    Brontavel_Run(Brontavel_Mainloop);
  }

  // Runs passes until one takes an exit; fails when none does within `passes`.
  static ExitTaken PassUntilExit(int passes = 3) {
    for (int i = 0; i < passes; ++i) {
      try {
        Pass();
      } catch (const ExitTaken& exit) {
        return exit;
      }
    }
    ADD_FAILURE() << "no exit taken";
    return {host::ExitKind::Shutdown, -1};
  }
};

TEST_F(RunLoop, BootRunsTheDeferredFreeJobFirstThenTheGameRoot) {
  EXPECT_EQ(Brontavel_vScreenW, 640.0f);
  EXPECT_EQ(Brontavel_vScreenH, 480.0f);
  EXPECT_EQ(Brontavel_vFPS, 0.0f);
  Pass();
  Node_t* first = List_Head(JobMgr_Jobs(JobLib_pUpdateMgr));
  ASSERT_NE(first->next, nullptr);
  Node_t* second = first->next;
  ASSERT_NE(second->next, nullptr);
  EXPECT_EQ(second->next->next, nullptr);  // two jobs, nothing more
  EXPECT_EQ(Job_FromNode(first)->update, MemDelay_Run);
  EXPECT_EQ(Job_FromNode(second)->update, Game_Load);
  EXPECT_EQ(Job_FromNode(second)->clean, Game_Clean);
  EXPECT_NE(spMemDelay, nullptr);
  EXPECT_TRUE(List_IsEmpty(JobMgr_Jobs(JobLib_pRenderMgr)));
  EXPECT_EQ(Brontavel_FramesRun(), 1u);
}

TEST_F(RunLoop, FrameTimeIsMeasuredFromTheTickCounter) {
  struct Case {
    u32 startTick;
    u32 nowTick;
    float fps;
    float dt;
  };
  const Case cases[] = {
      {1000, 1000 + TicksOf(0.02), 0.0f, 0.02f},
      {0xFFFFFFFFu - TicksOf(0.01), TicksOf(0.02), 0.0f, 0.03f},  // across the 32-bit wrap
      {0, TicksOf(0.25), 0.0f, 0.1f},                             // capped
      {0, OS_TIMER_CLOCK / 10, 0.0f, 0.1f},                       // exactly 0.1 s stays
      {0, TicksOf(3.0), 50.0f, 0.02f},                            // a fixed frame rate ignores the clock
  };
  for (const Case& c : cases) {
    Brontavel_uStartTick = c.startTick;
    Brontavel_vFPS = c.fps;
    host::SetManualTick(c.nowTick);
    const float dt = Brontavel_MeasureDelta();
    EXPECT_NEAR(dt, c.dt, 1e-6f) << c.startTick << " to " << c.nowTick;
    EXPECT_EQ(Brontavel_vDelta, dt);
    if (c.fps == 0.0f) {
      EXPECT_EQ(Brontavel_uStartTick, c.nowTick);
    }
  }
}

TEST_F(RunLoop, UpdateJobsGetTheFrameTimeAndTheRenderTreeAlwaysGetsZero) {
  Watch* update = NewWatch();
  JobLib_ExecuteRenderJobs(0.0f);
  Job* render = Job__New(WatchUpdate, sizeof(Watch));  // made after a render pass: a render job
  new (render->data) Watch{};
  Pass(0.5);  // a long frame
  EXPECT_EQ(update->updates, 1);
  EXPECT_FLOAT_EQ(update->dt, 0.1f);
  EXPECT_EQ(static_cast<Watch*>(render->data)->updates, 1);
  EXPECT_EQ(render->lastDt, 0.0f);
  Pass(0.02);
  EXPECT_NEAR(update->dt, 0.02f, 1e-6f);
  EXPECT_EQ(render->lastDt, 0.0f);
}

TEST_F(RunLoop, WhileTheHomeButtonMenuIsOpenOnlyInputIsUpdated) {
  Watch* watch = NewWatch();
  Pass();
  const u32 inputUpdates = PlayerInputMgr::snUpdateCalls;
  HBMmgr::mpMgr->open = 1;
  Pass(0.05);
  Pass(0.05);
  EXPECT_EQ(watch->updates, 1);  // no job ran
  EXPECT_EQ(PlayerInputMgr::snUpdateCalls, inputUpdates + 2);
  EXPECT_NEAR(PlayerInputMgr::svLastUpdateDt, 0.05f, 1e-6f);  // measured as always

  // The player goes back to the game.
  FakeMenu& fake = FakeMenu::Install();
  HBMmgr::mpMgr->startUpReady = 1;
  fake.calcResult = 0;
  fake.choice = 0;
  Pass();
  Pass();
  EXPECT_EQ(watch->updates, 2);
}

TEST_F(RunLoop, AResetPressedDuringASaveWaitsForTheSaveThenRestarts) {
  Watch* watch = NewWatch();
  HoldSave(true);
  host::PressResetButton();
  Pass();
  Pass();
  EXPECT_EQ(watch->updates, 2);  // the game goes on while it saves
  EXPECT_EQ(gbIsNotInResetPreProcess, 1);
  EXPECT_EQ(gbWiiResetButtonPressed, 1);
  HoldSave(false);
  const ExitTaken exit = PassUntilExit();
  EXPECT_EQ(exit.kind, host::ExitKind::Restart);
  EXPECT_EQ(gbIsNotInResetPreProcess, 0);
  EXPECT_EQ(JobLib_pUpdateMgr, nullptr);  // the job trees were cleaned up first
  // Running the program again skips the exit handlers: the singletons went already.
  EXPECT_TRUE((Halvoran::Singleton<Halvoran::Debug::DebugClient, 3>::IsDestroyed()));
}

TEST_F(RunLoop, AResetWhoseDiscCheckFailsReturnsToTheSystemMenu) {
  host::SetDiscCheckResult(0);
  host::PressResetButton();
  const ExitTaken exit = PassUntilExit();
  EXPECT_EQ(exit.kind, host::ExitKind::ReturnToMenu);
  EXPECT_EQ(exit.status, host::kExitStatusReturnToMenu);
}

TEST_F(RunLoop, HomeButtonMenuChoicesTakeTheirExits) {
  HBMmgr* menu = HBMmgr::mpMgr;
  FakeMenu& fake = FakeMenu::Install();
  menu->startUpReady = 1;
  menu->open = 1;
  fake.calcResult = 0;
  fake.choice = HBM_SELECT_RESET;  // exactly as the reset button
  EXPECT_EQ(PassUntilExit(1).kind, host::ExitKind::Restart);
}

TEST_F(RunLoop, ReturningToTheSystemMenuWaitsForTheSave) {
  HBMmgr* menu = HBMmgr::mpMgr;
  FakeMenu& fake = FakeMenu::Install();
  menu->startUpReady = 1;
  menu->open = 1;
  fake.calcResult = 0;
  fake.choice = HBM_SELECT_SYSTEM_MENU;
  HoldSave(true);
  Pass();
  Pass();
  EXPECT_EQ(gbWiiReturnToMenuRequest, 1);
  HoldSave(false);
  const ExitTaken exit = PassUntilExit(1);
  EXPECT_EQ(exit.kind, host::ExitKind::ReturnToMenu);
  EXPECT_EQ(gbWiiReturnToMenuRequest, 0);
}

TEST_F(RunLoop, TheSaveLayerReturnsToTheSystemMenuFromInsideAJob) {
  ASSERT_NE(McMgr_Wii::mpfReturnToMenu, nullptr);
  // The save layer quits from inside the game root's update: the exit cleans up
  // the very trees it is running in.
  Job__New([](Job*, void*) { McMgr_Wii::mpfReturnToMenu(); }, 0);
  const ExitTaken exit = PassUntilExit(1);
  EXPECT_EQ(exit.kind, host::ExitKind::ReturnToMenu);
  EXPECT_EQ(gbIsNotInResetPreProcess, 0);
  EXPECT_EQ(JobLib_pUpdateMgr, nullptr);
}

TEST_F(RunLoop, PowerOffWaitsForTheSaveThenShutsDownCleanly) {
  HoldSave(true);
  host::PressPowerButton();
  Pass();
  EXPECT_EQ(gbWiiShutdown, 1);
  HoldSave(false);
  const ExitTaken exit = PassUntilExit(1);
  EXPECT_EQ(exit.kind, host::ExitKind::Shutdown);
  EXPECT_EQ(exit.status, host::kExitStatusShutdown);
  EXPECT_EQ(gbIsNotInResetPreProcess, 0);
  EXPECT_EQ(JobLib_pUpdateMgr, nullptr);
}

// ---- The end of the program, in a process of its own ----

class Farewell : public HeapAllocated {
 public:
  ~Farewell() { OSReport("singletons destroyed\n"); }
};
using FarewellSingleton = Halvoran::Singleton<Farewell, 20>;

// The cases before these leave the render thread and the GL driver's threads
// running: a child forked from such a process can hang on a lock one of them
// held (a repeated run of the program did). The threadsafe style starts the
// child as a new process of the program, which runs only the one case.
class RunLoopDeathTest : public testing::Test {
 protected:
  void SetUp() override {
    mStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  void TearDown() override { GTEST_FLAG_SET(death_test_style, mStyle); }

 private:
  std::string mStyle;
};

TEST_F(RunLoopDeathTest, PowerOffCleansUpTheJobsBeforeTheStreamedDataGoesThenDestroysTheSingletons) {
  EXPECT_EXIT(
      {
        host::SetManualClock(true);
        Brontavel_Init();
        NewWatch();
        FarewellSingleton::Instance();
        StreamMgr::Create(64, 0, nullptr);
        raise(SIGTERM);
        Brontavel_Run(Brontavel_Mainloop);
      },
      testing::ExitedWithCode(host::kExitStatusShutdown),
      "jobs cleaned up, the streamed data still there\nOS: powering off\nsingletons destroyed\n");
}

TEST_F(RunLoopDeathTest, AGivenNumberOfFramesEndsTheProgramInOrder) {
  EXPECT_EXIT(
      {
        Brontavel_SetFixedStep(1.0 / 60);
        Brontavel_SetFrameLimit(120);
        Mem_InitCoreHeaps();
        FarewellSingleton::Instance();
        NewWatch();
        const int status = Brontavel_Main();
        std::fprintf(stderr, "%u frames\n", Brontavel_FramesRun());
        std::exit(status);
      },
      testing::ExitedWithCode(0), "jobs cleaned up\n120 frames\nsingletons destroyed\n");
}

}  // namespace
