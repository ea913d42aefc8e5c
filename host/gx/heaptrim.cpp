/*
 * Paces looks at the heaps by frames and time, then judges from a look's figures whether a trim is
 * due. ShouldTrim measures growth against the baseline that Trimmed stores, so Trimmed needs
 * figures read after the trim.
 */
#include "host/gx/heaptrim.h"

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>

namespace gx {

bool HeapTrimSchedule::FrameShown(Clock::time_point now) {
  if (!mStarted) {
    mStarted = true;
    mLastLook = now;
  }
  // Counted before the test: the thirtieth call since a look is itself a look, however little time
  // has passed.
  if (++mFramesSinceLook < kFramesBetweenLooks && now - mLastLook < kTimeBetweenLooks) return false;
  mFramesSinceLook = 0;
  mLastLook = now;
  return true;
}

bool HeapTrimSchedule::ShouldTrim(const HeapFigures& figures) const {
  if (figures.resident == 0 || !mTrimmed) return true;
  return NotInUse(figures) - mNotInUseAfterTrim >= static_cast<long long>(kGrowthBeforeTrim);
}

void HeapTrimSchedule::Trimmed(const HeapFigures& figures) {
  // An unknown resident size leaves no baseline, so the next look trims again.
  mTrimmed = figures.resident != 0;
  mNotInUseAfterTrim = NotInUse(figures);
}

HeapFigures ReadHeapFigures() {
  HeapFigures figures;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return figures;
  unsigned long long pages = 0, resident = 0;
  const bool read = std::fscanf(statm, "%llu %llu", &pages, &resident) == 2;
  std::fclose(statm);
  const long pageBytes = sysconf(_SC_PAGESIZE);
  if (!read || pageBytes <= 0) return figures;
  figures.resident = static_cast<size_t>(resident) * static_cast<size_t>(pageBytes);
#if defined(__GLIBC__)
  const struct mallinfo2 heaps = mallinfo2();
  figures.inUse = heaps.uordblks + heaps.hblkhd;
#endif
  return figures;
}

}  // namespace gx
