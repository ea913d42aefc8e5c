#include "host/os.h"

#include <cstdarg>
#include <cstdio>

#include "host/arena.h"

void OSInit() { host::Arena_Init(); }

void OSReport(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

#include <chrono>

u32 OSGetTick() {
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point start = Clock::now();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
  return static_cast<u32>(static_cast<u64>(ns) * OS_TIMER_CLOCK / 1000000000u);
}
