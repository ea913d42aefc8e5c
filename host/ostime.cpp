#include "host/ostime.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
constexpr double kTicksPerWrap = 4294967296.0;

// Read by every thread that times something; set on the main thread.
std::atomic<bool> sManual{false};
// The manual counter in ticks, kept with its fraction and below one wrap.
std::atomic<double> sManualTicks{0.0};

u32 MonotonicTick() {
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point start = Clock::now();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
  // Split to keep the product inside 64 bits for any run length.
  const u64 seconds = static_cast<u64>(ns) / 1000000000u;
  const u64 rest = static_cast<u64>(ns) % 1000000000u;
  return static_cast<u32>(seconds * OS_TIMER_CLOCK + rest * OS_TIMER_CLOCK / 1000000000u);
}
}  // namespace

u32 OSGetTick() {
  if (sManual.load(std::memory_order_relaxed)) return static_cast<u32>(sManualTicks.load(std::memory_order_relaxed));
  return MonotonicTick();
}

void OSSleepTicks(u32 ticks) {
  const double seconds = static_cast<double>(ticks) / OS_TIMER_CLOCK;
  if (sManual.load(std::memory_order_relaxed)) {
    host::AdvanceManualClock(seconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

namespace host {

void SetManualClock(bool on) { sManual.store(on, std::memory_order_relaxed); }

bool IsManualClock() { return sManual.load(std::memory_order_relaxed); }

void SetManualTick(u32 tick) { sManualTicks.store(tick, std::memory_order_relaxed); }

void AdvanceManualClock(double seconds) {
  double ticks = sManualTicks.load(std::memory_order_relaxed) + seconds * OS_TIMER_CLOCK;
  while (ticks >= kTicksPerWrap) ticks -= kTicksPerWrap;
  while (ticks < 0.0) ticks += kTicksPerWrap;
  sManualTicks.store(ticks, std::memory_order_relaxed);
}

}  // namespace host
