// The console's reset and power buttons and its three ways out of a program,
// over Linux: the buttons are signals (later also the window and a key), and
// the exits end the process or run it again.
#pragma once

#include "host/types.h"

// Called when a button is pressed, possibly inside a signal handler: a
// callback may only store lock-free atomic words.
using OSResetCallback = void (*)();
using OSPowerCallback = void (*)();

// Each returns the callback it replaces. Installing a power callback makes
// SIGINT and SIGTERM press the power button (a second one of either ends the
// process at once, for a program that no longer answers); installing a reset
// callback makes SIGHUP press reset. Null gives the signals back their default.
OSResetCallback OSSetResetCallback(OSResetCallback callback);
OSPowerCallback OSSetPowerCallback(OSPowerCallback callback);

// The exits. Each runs the exit clean-up, then ends the process with its exit
// status; OSRestart runs the program again with its original arguments.
[[noreturn]] void OSReturnToMenu();
[[noreturn]] void OSRestart(u32 resetCode);
[[noreturn]] void OSShutdownSystem();

namespace host {

enum class ExitKind { ReturnToMenu, Restart, Shutdown };

// Exit statuses of the program (documented in the README).
constexpr int kExitStatusShutdown = 0;      // power off: SIGINT, SIGTERM, the window closed
constexpr int kExitStatusReturnToMenu = 3;  // the player chose the system menu
constexpr int kExitStatusRestartFailed = 4; // a reset could not run the program again
constexpr int kExitStatusLogFailed = 1;     // the log file could not be written in full
int ExitStatus(ExitKind kind);
// A file the run was asked to write lost a write (a trace): every exit after
// this but a reset ends with status 1, whatever its kind.
void SetExitFailed();
// True in a program that a reset ran again (its log goes on, not anew).
bool IsRerun();

// The buttons as the host presses them; tests press them directly. Nothing
// happens while no callback is installed.
void PressResetButton();
void PressPowerButton();

// What a restart runs again: main hands over its argument vector (null
// terminated, as main receives it) before anything can press reset.
void SetProgramArguments(char** argv);

// Runs once at the start of every exit, before the process ends or restarts:
// the boot cleans up its job trees here.
using ExitCleanup = void (*)(ExitKind kind);
void SetExitCleanup(ExitCleanup cleanup);

// Tests take over the end of the process: after the clean-up the interceptor
// is called instead of ending or restarting the process. It must not return
// (a test throws to unwind back into itself); one that does aborts the program.
using ExitInterceptor = void (*)(ExitKind kind, int status);
void SetExitInterceptor(ExitInterceptor interceptor);

}  // namespace host
