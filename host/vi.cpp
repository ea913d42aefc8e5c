#include "host/vi.h"

#include <chrono>
#include <thread>

#include "host/ostime.h"

namespace {
// The display's retrace rate: 60 Hz, as the game's video mode has it.
constexpr auto kRetracePeriod = std::chrono::nanoseconds(1000000000 / 60);
}  // namespace

void VISetBlack(int) {}
void VIFlush() {}

void VIWaitForRetrace() {
  // A run on the manual clock has no real display to keep pace with.
  if (host::IsManualClock()) return;
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point epoch = Clock::now();
  const auto since = Clock::now() - epoch;
  const auto next = (since / kRetracePeriod + 1) * kRetracePeriod;
  std::this_thread::sleep_until(epoch + next);
}
