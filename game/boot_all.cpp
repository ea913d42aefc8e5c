#include "game/boot_all.h"

#include <cstdlib>
#include <string>

#include "core/debugclient.h"
#include "core/dvdcontentmgr.h"
#include "core/job.h"
#include "core/memdelay.h"
#include "core/singleton.h"
#include "core/snipspad.h"
#include "core/snipsys_wii.h"
#include "core/sniptime.h"
#include "core/wii_hbm.h"
#include "game/gameroot.h"
#include "game/gamestate.h"
#include "game/layerhooks.h"
#include "game/mcmgr_wii.h"
#include "game/tracefile.h"
#include "host/ax.h"
#include "host/os.h"
#include "host/osreset.h"
#include "host/thp.h"
#include "host/vi.h"
#include "player/playerinputmgr.h"
#include "render/effectbuffer.h"
#include "render/core/nimbra.h"
#include "render/wiigl.h"
#include "stream/iopstreamer.h"
#include "stream/streammgr.h"

float Brontavel_vFPS = 0.0f;
float Brontavel_vDelta = 0.0f;
float Brontavel_vScreenW = 0.0f;
float Brontavel_vScreenH = 0.0f;
u32 Brontavel_uStartTick = 0;

std::atomic<int> gbWiiResetButtonPressed{0};
std::atomic<int> gbWiiPowerButtonPressed{0};
std::atomic<int> gbWiiDiscResetChecked{0};
std::atomic<int> gCheckDiscResult{0};
int gbWiiShutdown = 0;
int gbWiiReturnToMenuRequest = 0;
int gbIsNotInResetPreProcess = 1;
DVDCommandBlock gDiscCheckCommandBlock = {};

static_assert(std::atomic<int>::is_always_lock_free, "the button callbacks run in signal handlers");

namespace {

using DebugLink = Halvoran::Singleton<Halvoran::Debug::DebugClient, 3>;

// Set in the environment of the program a reset runs again: the frames the
// run has left (Brontavel_FrameLimitAfterReset).
constexpr const char* kFramesLeftVariable = "BRISVANE_FRAMES_LEFT";

int sStartUpDVDErrorHandling = 0;
u32 sFrameLimit = 0;
u32 sFramesRun = 0;
void (*spPassObserver)(u32) = nullptr;
void (*spPictureObserver)(u32) = nullptr;
void (*spPassStartObserver)(u32) = nullptr;
void (*spKeptPictureObserver)(u32) = nullptr;
double sFixedStep = 0.0;

// Every exit ends the program in order: the jobs are cleaned up first (the
// game root's clean-up releases the script and kit objects), and only then do
// the exit handlers destroy the longevity singletons. A restart runs the
// program again without the exit handlers, so it destroys them itself.
void CleanUpForExit(host::ExitKind kind) {
  JobLib_Flush();
  // The traces are closed whatever the exit: a reset's run goes on writing
  // them, and a trace that lost a write fails the run.
  if (!Traces_CloseAll() || Traces_LostBeforeReset()) host::SetExitFailed();
  if (kind == host::ExitKind::Restart) {
    // A run of a given number of frames counts the frames before a reset:
    // the program run again gets the frames left (the pass the reset came
    // in not counted), so a recording that resets again and again still
    // ends with its run.
    if (sFrameLimit != 0) {
      const u32 left = sFrameLimit > sFramesRun ? sFrameLimit - sFramesRun : 1;
      setenv(kFramesLeftVariable, std::to_string(left).c_str(), 1);
    }
    Brontavel_DestroySingletons();
  }
}

// One pass of the run loop.
void RunPass(void (*frame)()) {
  if (gbWiiReturnToMenuRequest && !GameState::isSaving()) {
    gbWiiReturnToMenuRequest = 0;
    wiiResetPreProcess();
    OSReturnToMenu();
  }

  if (!HBMmgr::IsHomeMenuStart() && gbIsNotInResetPreProcess) {
    frame();
  } else {
    // Controller state stays current while the menu is open or the program leaves.
    PlayerInputMgr::Update(Brontavel_MeasureDelta());
  }

  int result = 0;
  if (HBMmgr::IsStartUpReady()) {
    result = HBMmgr::WiiHomeMenuUpdate();
    if (result == 2) gbWiiReturnToMenuRequest = 1;
  }

  wiiglSwapBuffers(HBMmgr::IsHomeMenuStart() != 0);
  glEffectResetFrameBufferEXT();

  // A reset waits for the save to end; the request stays until then (the
  // menu's answer is given once: it is kept as a press of the reset button).
  if (result == 1) gbWiiResetButtonPressed = 1;
  if (gbWiiResetButtonPressed && !GameState::isSaving()) {
    gbWiiResetButtonPressed = 0;
    wiiResetPreProcess();
    gDiscCheckCommandBlock.userData = &gCheckDiscResult;
    DVDCheckDiskAsync(&gDiscCheckCommandBlock, CheckResetDVDCheckCB);
  }

  if (gbWiiPowerButtonPressed) gbWiiShutdown = 1;

  if (gbWiiDiscResetChecked && !GameState::isSaving()) {
    gbWiiDiscResetChecked = 0;
    DVDContentMgr::mReadsInProgress = 0;
    const int check = gCheckDiscResult.exchange(0);
    if (check == 1) OSRestart(0);
    OSReturnToMenu();
  }

  if (gbWiiShutdown && !GameState::isSaving()) {
    gbWiiShutdown = 0;
    wiiResetPreProcess();
    // The game root's clean-up comes before the stream manager goes, as at the
    // end of a given number of frames: the world's objects (the city's lights
    // among them) live in streamed records and let go of them as they go.
    JobLib_Flush();
    StreamMgr::Destroy();
    System_ShutDown();
    OSShutdownSystem();
  }
}

}  // namespace

float Brontavel_MeasureDelta() {
  float dt;
  if (Brontavel_vFPS > 0.0f) {
    dt = 1.0f / Brontavel_vFPS;
  } else {
    const u32 now = getPerformanceCounter();
    const u32 elapsed = now - Brontavel_uStartTick;
    Brontavel_uStartTick = now;
    dt = static_cast<float>(elapsed) / static_cast<float>(getPerformanceFrequency());
    if (dt > 0.1f) dt = 0.1f;
  }
  Brontavel_vDelta = dt;
  return dt;
}

void Brontavel_Init() {
  // The count of passes starts here, as it does in a restarted program.
  sFramesRun = 0;
  Brontavel_vFPS = 0.0f;
  Brontavel_vScreenW = 640.0f;
  Brontavel_vScreenH = 480.0f;
  Game_InstallLayerHooks();
  // Two remotes may stay connected: the second player's is the second.
  System_Init(1, 1, 0, nullptr, 1, 2);
  wiiglInit();
  HBMmgr::Create();
  OSSetPowerCallback(PowerCallback);
  OSSetResetCallback(ResetCallback);
  McMgr_Wii::mpfReturnToMenu = ReturnToMenuCallback;
  host::SetExitCleanup(CleanUpForExit);
  Spad_Alloc(0);
  // Equal priorities run newest first: the deferred-free job, then the game root.
  Job__New(Game_New, 0);
  Job__New(MemDelay_New, 0);
}

int Brontavel_Main() {
  Brontavel_Init();
  Brontavel_Run(Brontavel_Mainloop);
  // Only a loop given a number of passes returns.
  if (sFrameLimit == 0) OSPanic(__FILE__, __LINE__, "Game Over");
  JobLib_Flush();
  return 0;
}

void Brontavel_Run(void (*frame)()) {
  for (u32 passes = 0; sFrameLimit == 0 || passes < sFrameLimit; ++passes) {
    if (sFixedStep > 0.0) host::AdvanceManualClock(sFixedStep);
    if (spPassStartObserver != nullptr) spPassStartObserver(sFramesRun + 1);
    RunPass(frame);
    // A repeatable run: the reads asked for in this pass land before the next.
    if (sFixedStep > 0.0) StreamMgr::WaitForReads();
    ++sFramesRun;
    if (spPassObserver != nullptr) spPassObserver(sFramesRun);
    if (spPictureObserver != nullptr) spPictureObserver(sFramesRun);
  }
}

void Brontavel_Mainloop() {
  const float dt = Brontavel_MeasureDelta();
  if (Halvoran::Debug::DebugClient* link = DebugLink::Instance()) link->Update(dt);
  PlayerInputMgr::Update(dt);
  if (HBMmgr::MayOpenThisPass()) Brontavel_PictureKept();
  Nimbra_Update(dt);
  JobLib_ExecuteUpdateJobs(dt);
  JobLib_ExecuteRenderJobs(0.0f);
}

void Brontavel_DestroySingletons() {
  namespace L = Halvoran::Private::SingletonLongevity;
  while (L::g_trackerArray.count > 0) L::AtExitFn();
}

void ResetCallback() { gbWiiResetButtonPressed = 1; }

void PowerCallback() { gbWiiPowerButtonPressed = 1; }

void ReturnToMenuCallback() {
  wiiResetPreProcess();
  OSReturnToMenu();
}

int wiiResetPreProcess() {
  gbIsNotInResetPreProcess = 0;
  DVDCancelAll();
  if (THPIsInitialized()) {
    THPSimpleAudioStop();
    THPSimpleLoadStop();
    THPSimpleClose();
    THPSimpleQuit();
  }
  VISetBlack(1);
  VIFlush();
  VIWaitForRetrace();
  MIXQuit();
  AXQuit();
  AIReset();
  System_StopRumbling();
  return 1;
}

void CheckResetDVDCheckCB(long result, DVDCommandBlock* block) {
  if (block != nullptr && block->userData != nullptr)
    static_cast<std::atomic<int>*>(block->userData)->store(result == 1 ? 1 : 2);
  gbWiiDiscResetChecked = 1;
}

void Brontavel_SetStartUpDVDErrorHandling(int on) { sStartUpDVDErrorHandling = on; }

int Brontavel_GetStartUpDVDErrorHandling() { return sStartUpDVDErrorHandling; }

void Brontavel_SetFrameLimit(u32 passes) { sFrameLimit = passes; }

u32 Brontavel_FrameLimitAfterReset(u32 given) {
  const char* text = std::getenv(kFramesLeftVariable);
  if (given == 0 || !host::IsRerun() || text == nullptr) return given;
  char* end = nullptr;
  const unsigned long left = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || left == 0 || left > given) return given;
  return static_cast<u32>(left);
}

u32 Brontavel_FramesRun() { return sFramesRun; }

void Brontavel_SetPassObserver(void (*observer)(u32 passesRun)) { spPassObserver = observer; }

void Brontavel_SetPictureObserver(void (*observer)(u32 passesRun)) { spPictureObserver = observer; }

void Brontavel_SetPassStartObserver(void (*observer)(u32 frame)) { spPassStartObserver = observer; }

void Brontavel_SetKeptPictureObserver(void (*observer)(u32 frame)) { spKeptPictureObserver = observer; }

void Brontavel_PictureKept() {
  if (spKeptPictureObserver != nullptr) spKeptPictureObserver(sFramesRun + 1);
}

void Brontavel_SetFixedStep(double seconds) {
  sFixedStep = seconds > 0.0 ? seconds : 0.0;
  if (sFixedStep > 0.0) host::SetManualClock(true);
  // The reads a pass asks for are made at its end, while the run waits.
  IopStreamer::SetReadsOnlyWhenWaited(sFixedStep > 0.0);
}
