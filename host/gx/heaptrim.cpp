#include "host/gx/heaptrim.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace gx {

bool HeapTrimSchedule::FrameShown(Clock::time_point now) {
  if (!mStarted) {
    mStarted = true;
    mLastLook = now;
  }
  if (++mFramesSinceLook < kFramesBetweenLooks && now - mLastLook < kTimeBetweenLooks) return false;
  mFramesSinceLook = 0;
  mLastLook = now;
  return true;
}

bool HeapTrimSchedule::ShouldTrim(size_t residentBytes) {
  if (residentBytes == 0) return true;
  mLowest = std::min(mLowest, residentBytes);
  return residentBytes - mLowest >= kGrowthBeforeTrim;
}

void HeapTrimSchedule::Trimmed(size_t residentBytes) {
  mLowest = residentBytes != 0 ? residentBytes : std::numeric_limits<size_t>::max();
}

size_t ProcessResidentBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long long pages = 0, resident = 0;
  const bool read = std::fscanf(statm, "%llu %llu", &pages, &resident) == 2;
  std::fclose(statm);
  const long pageBytes = sysconf(_SC_PAGESIZE);
  return read && pageBytes > 0 ? static_cast<size_t>(resident) * static_cast<size_t>(pageBytes) : 0;
}

}  // namespace gx
