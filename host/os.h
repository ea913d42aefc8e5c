// The console operating system's calls as the engine uses them, over Linux:
// start-up, the log, the panic stop, and (through the headers included here)
// the tick counter, the buttons and the exits.
#pragma once

#include <cstdarg>

#include "host/osreset.h"
#include "host/ostime.h"
#include "host/types.h"

// Starts the system layer: reserves the memory arena. Safe to call again.
void OSInit();

// Prints like printf to the program's log (standard error unless
// host::SetLogFile chose a file). Safe from any thread.
void OSReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OSVReport(const char* format, va_list args);
// Prints a developer's detail (what registered, how the heaps were set up,
// statistics at exit) to the log file when there is one; to standard error
// only when host::SetVerboseReports asked for it. A player at a terminal reads
// what concerns the game, not the engine's bookkeeping.
void OSReportDetail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Stops the program at once with a message naming where it stopped: for
// states the program cannot go on from. No clean-up runs.
[[noreturn]] void OSPanic(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

namespace host {

// Sends the log to a file, created or emptied (or, with append, kept and
// added to: a re-run after a reset goes on with the first run's log); false
// (and the log unchanged) when it cannot be opened. Null sends it back to
// standard error.
bool SetLogFile(const char* path, bool append = false);
// Sends the log back to standard error and closes its file; false when some
// of the log could not be written to that file (a full disc, say).
bool CloseLogFile();
// Shows the developer's details (OSReportDetail) on standard error too.
void SetVerboseReports(bool verbose);

// A headless run has no window and no sound device: every platform layer uses
// its headless twin.
void SetHeadless(bool headless);
bool IsHeadless();

}  // namespace host
