/*
 * Prints the program's messages to standard error or to one log file, and holds the headless and
 * verbose switches. The file sits in an atomic pointer, null for standard error; each printing
 * call reads it once, so a message stays on one stream even if the log changes midway.
 */
#include "host/os.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "host/arena.h"

namespace {
std::atomic<std::FILE*> sLog{nullptr};  // null: standard error
bool sHeadless = false;
std::atomic<bool> sVerbose{false};

std::FILE* Log() {
  std::FILE* log = sLog.load(std::memory_order_acquire);
  return log != nullptr ? log : stderr;
}
}  // namespace

void OSInit() { host::Arena_Init(); }

void OSReport(const char* format, ...) {
  va_list args;
  va_start(args, format);
  OSVReport(format, args);
  va_end(args);
}

void OSVReport(const char* format, va_list args) { std::vfprintf(Log(), format, args); }

void OSReportDetail(const char* format, ...) {
  // Reads the pointer itself, since Log() would hide whether a file was chosen.
  std::FILE* log = sLog.load(std::memory_order_acquire);
  if (log == nullptr && !sVerbose.load(std::memory_order_relaxed)) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(log != nullptr ? log : stderr, format, args);
  va_end(args);
}

void OSPanic(const char* file, int line, const char* format, ...) {
  std::FILE* log = Log();
  std::fprintf(log, "OSPanic in %s at line %d:\n", file, line);
  va_list args;
  va_start(args, format);
  std::vfprintf(log, format, args);
  va_end(args);
  std::fputc('\n', log);
  // Null flushes every open output stream, because abort need not do so.
  std::fflush(nullptr);
  std::abort();
}

namespace host {

bool SetLogFile(const char* path, bool append) {
  std::FILE* file = nullptr;
  if (path != nullptr) {
    // "e": closed across the re-execution of a restart.
    file = std::fopen(path, append ? "ae" : "we");
    if (file == nullptr) return false;
    std::setvbuf(file, nullptr, _IOLBF, 0);  // a crash keeps every finished line
  }
  std::FILE* old = sLog.exchange(file, std::memory_order_acq_rel);
  if (old != nullptr) std::fclose(old);
  return true;
}

bool CloseLogFile() {
  std::FILE* old = sLog.exchange(nullptr, std::memory_order_acq_rel);
  if (old == nullptr) return true;
  // The error flag also catches a write that failed before this flush.
  const bool written = std::fflush(old) == 0 && !std::ferror(old);
  // Closing comes first in the expression, so the file is closed even when the flush failed.
  return std::fclose(old) == 0 && written;
}

void SetVerboseReports(bool verbose) { sVerbose.store(verbose, std::memory_order_relaxed); }

void SetHeadless(bool headless) { sHeadless = headless; }

bool IsHeadless() { return sHeadless; }

}  // namespace host
