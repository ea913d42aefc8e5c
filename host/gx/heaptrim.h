// When the render thread has the C library's heaps give their free pages
// back to the system (malloc_trim).
//
// The driver's drawing frees much of what it allocates (a software
// rasteriser's binned scenes, its shader compiles), most of it on the thread
// that draws. The C library keeps the pages of freed blocks that lie below a
// live one resident for the next allocation, so each drawing peak would hold
// the process's resident size up for good.
//
// The resident size is looked at on a shown frame once this many frames have
// been shown since the last look, or once this long has passed since it: a
// run that shows few frames (a headless run that draws only the frames whose
// pictures it reads) gives its peaks back within a second too. At 30 frames a
// second or more the frames come first.
//
// The heaps are trimmed at a look only when the resident size has grown by
// kGrowthBeforeTrim above the lowest it was at a look since the last trim.
// A trim is not free: it walks every free block of every heap and gives back
// the pages of each (milliseconds of the render thread), and the pages of a
// frame's own scenes, which the driver frees at every frame's end and
// allocates again in the next, come back as page faults in the frames after
// (a frame's scenes hold several megabytes). A trim at every look made one
// frame in 30 late; with the margin the steady churn of the frames stays
// resident and only a peak's growth is given back, so the resident size stays
// within kGrowthBeforeTrim of what the last trim left.
#pragma once

#include <chrono>
#include <cstddef>
#include <limits>

#include "host/types.h"

namespace gx {

class HeapTrimSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr u32 kFramesBetweenLooks = 30;
  static constexpr Clock::duration kTimeBetweenLooks = std::chrono::seconds(1);
  static constexpr size_t kGrowthBeforeTrim = size_t{32} << 20;

  // A frame is shown at `now`; true when the resident size is to be looked
  // at now. The first frame shown starts the count.
  bool FrameShown(Clock::time_point now);

  // The resident size at a look (0: it could not be read); true when the
  // heaps are to be trimmed now. Unknown sizes trim at every look, as the
  // bound cannot be judged then.
  bool ShouldTrim(size_t residentBytes);

  // The heaps were trimmed, leaving this resident size (0: unknown): growth
  // counts from here.
  void Trimmed(size_t residentBytes);

 private:
  u32 mFramesSinceLook = 0;
  Clock::time_point mLastLook{};
  bool mStarted = false;
  size_t mLowest = std::numeric_limits<size_t>::max();
};

// The process's resident bytes (from /proc/self/statm); 0 when unreadable.
size_t ProcessResidentBytes();

}  // namespace gx
