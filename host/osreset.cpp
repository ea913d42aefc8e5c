#include "host/osreset.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "host/dvd.h"
#include "host/os.h"

namespace {

std::atomic<OSResetCallback> sResetCallback{nullptr};
std::atomic<OSPowerCallback> sPowerCallback{nullptr};
static_assert(std::atomic<OSResetCallback>::is_always_lock_free, "read inside signal handlers");

// Set in the environment of the program a reset runs again.
constexpr const char* kRerunVariable = "BRISVANE_RERUN";

char** sArgv = nullptr;
host::ExitCleanup sCleanup = nullptr;
bool sExitFailed = false;
host::ExitInterceptor sInterceptor = nullptr;
bool sExiting = false;

void OnPowerSignal(int) { host::PressPowerButton(); }
void OnResetSignal(int) { host::PressResetButton(); }

void SetSignal(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// Keeps an exit that a clean-up function starts from running the clean-up
// again; cleared when an intercepted exit unwinds back into a test.
struct ExitInProgress {
  bool first;
  ExitInProgress() : first(!sExiting) { sExiting = true; }
  ~ExitInProgress() { sExiting = false; }
};

[[noreturn]] void Reexecute() {
  char fallback0[] = "brisvane";
  char* fallback[] = {fallback0, nullptr};
  char** argv = sArgv != nullptr ? sArgv : fallback;
  std::fflush(nullptr);
  setenv(kRerunVariable, "1", 1);
  execv("/proc/self/exe", argv);
  OSReport("OSRestart: cannot run the program again (%s)\n", argv[0]);
  std::fflush(nullptr);
  std::exit(host::kExitStatusRestartFailed);
}

const char* Describe(host::ExitKind kind) {
  switch (kind) {
    case host::ExitKind::ReturnToMenu: return "returning to the system menu";
    case host::ExitKind::Restart: return "restarting";
    case host::ExitKind::Shutdown: return "powering off";
  }
  return "ending";
}

[[noreturn]] void EndProgram(host::ExitKind kind) {
  ExitInProgress guard;
  if (guard.first) OSReport("OS: %s\n", Describe(kind));
  if (guard.first && sCleanup != nullptr) sCleanup(kind);
  const int status = sExitFailed && kind != host::ExitKind::Restart ? 1 : host::ExitStatus(kind);
  if (sInterceptor != nullptr) {
    sInterceptor(kind, status);
    OSReport("exit interceptor returned; ending the program\n");
    std::abort();
  }
  if (kind == host::ExitKind::Restart) Reexecute();
  // A log that could not be written in full is a failed run, whatever the exit.
  if (!host::CloseLogFile()) {
    std::fprintf(stderr, "OS: the log file could not be written in full\n");
    std::exit(host::kExitStatusLogFailed);
  }
  std::exit(status);
}

}  // namespace

OSResetCallback OSSetResetCallback(OSResetCallback callback) {
  OSResetCallback old = sResetCallback.exchange(callback);
  SetSignal(SIGHUP, callback != nullptr ? OnResetSignal : SIG_DFL, SA_RESTART);
  return old;
}

OSPowerCallback OSSetPowerCallback(OSPowerCallback callback) {
  OSPowerCallback old = sPowerCallback.exchange(callback);
  // SA_RESETHAND: the first signal asks for an orderly power-off, a second one
  // meets the default action and ends a program that no longer answers.
  for (int signal : {SIGINT, SIGTERM})
    SetSignal(signal, callback != nullptr ? OnPowerSignal : SIG_DFL, SA_RESTART | SA_RESETHAND);
  return old;
}

void OSReturnToMenu() { EndProgram(host::ExitKind::ReturnToMenu); }
void OSRestart(u32) { EndProgram(host::ExitKind::Restart); }
void OSShutdownSystem() { EndProgram(host::ExitKind::Shutdown); }

namespace host {

bool IsRerun() { return std::getenv(kRerunVariable) != nullptr; }

int ExitStatus(ExitKind kind) {
  switch (kind) {
    case ExitKind::ReturnToMenu: return kExitStatusReturnToMenu;
    case ExitKind::Restart: return kExitStatusRestartFailed;
    case ExitKind::Shutdown: return kExitStatusShutdown;
  }
  return kExitStatusShutdown;
}

void PressResetButton() {
  if (OSResetCallback callback = sResetCallback.load()) callback();
}

void PressPowerButton() {
  // The power button is honoured at once even while a slow drive's read is
  // under way: a read the program waits for ends without the drive's delay.
  DVDLiftThrottle();
  if (OSPowerCallback callback = sPowerCallback.load()) callback();
}

void SetProgramArguments(char** argv) { sArgv = argv; }

void SetExitFailed() { sExitFailed = true; }

void SetExitCleanup(ExitCleanup cleanup) { sCleanup = cleanup; }

void SetExitInterceptor(ExitInterceptor interceptor) { sInterceptor = interceptor; }

}  // namespace host
