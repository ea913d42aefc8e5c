// When the render thread has the C library's heaps give their free pages
// back to the system (malloc_trim).
//
// The driver's drawing frees much of what it allocates (a software
// rasteriser's binned scenes, its shader compiles), most of it on the thread
// that draws. The C library keeps the pages of freed blocks that lie below a
// live one resident for the next allocation, so each drawing peak would hold
// the process's resident size up for good. The heaps are trimmed at a shown
// frame once this many frames have been shown since the last trim, or once
// this long has passed since it: a run that shows few frames (a headless run
// that draws only the frames whose pictures it reads) gives its peaks back
// within a second too. At 30 frames a second or more the frames come first,
// as they did before the time counted.
#pragma once

#include <chrono>

#include "host/types.h"

namespace gx {

class HeapTrimSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr u32 kFramesBetweenTrims = 30;
  static constexpr Clock::duration kTimeBetweenTrims = std::chrono::seconds(1);

  // A frame is shown at `now`; true when the heaps are to be trimmed now.
  // The first frame shown starts the count.
  bool FrameShown(Clock::time_point now);

 private:
  u32 mFramesSinceTrim = 0;
  Clock::time_point mLastTrim{};
  bool mStarted = false;
};

}  // namespace gx
