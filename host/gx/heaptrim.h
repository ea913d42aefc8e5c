// When the render thread has the C library's heaps give their free pages
// back to the system (malloc_trim).
//
// The driver's drawing frees much of what it allocates (a software
// rasteriser's binned scenes, its shader compiles), most of it on the thread
// that draws. The C library keeps the pages of freed blocks that lie below a
// live one resident for the next allocation, so each drawing peak would hold
// the process's resident size up for good.
//
// The heaps are looked at on a shown frame once this many frames have been
// shown since the last look, or once this long has passed since it: a run
// that shows few frames (a headless run that draws only the frames whose
// pictures it reads) gives its peaks back within a second too. At 30 frames a
// second or more the frames come first.
//
// The heaps are trimmed at a look only when what they hold free and resident
// has grown by kGrowthBeforeTrim since the last trim: the resident size less
// what the heaps hold in use, less what that difference was right after the
// last trim (the resident memory that is not the heaps', and what the trim
// could not give back). A trim is not free: it walks every free block of
// every heap and gives back the pages of each (milliseconds of the render
// thread), and the pages of a frame's own scenes, which the driver frees at
// every frame's end and allocates again in the next, come back as page
// faults in the frames after (a frame's scenes hold several megabytes). A
// trim at every look made one frame in 30 late; with the margin the steady
// churn of the frames stays resident and only a peak's frees are given back,
// so the heaps hold at most kGrowthBeforeTrim free and resident beyond what
// the last trim left, however high the peak. The margin is wide because a
// trim in play is itself a late frame: giving back 100 to 250 MB took the
// render thread 25 to 35 ms. What a level's load freed is given back at its
// end instead, while the loading screen still shows (gx::LevelLoaded), which
// also counts as a trim.
#pragma once

#include <chrono>
#include <cstddef>

#include "host/types.h"

namespace gx {

// The process's resident bytes and the bytes the C library's heaps hold in
// use (allocated and not freed, their own mappings of large blocks counted).
struct HeapFigures {
  size_t resident = 0;  // 0: unknown
  size_t inUse = 0;
};

class HeapTrimSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr u32 kFramesBetweenLooks = 30;
  static constexpr Clock::duration kTimeBetweenLooks = std::chrono::seconds(1);
  static constexpr size_t kGrowthBeforeTrim = size_t{128} << 20;

  // A frame is shown at `now`; true when the heaps are to be looked at now.
  // The first frame shown starts the count.
  bool FrameShown(Clock::time_point now);

  // The figures at a look; true when the heaps are to be trimmed now. The
  // first look trims (nothing to count from yet), and so does every look
  // whose resident size is unknown, as the bound cannot be judged then.
  bool ShouldTrim(const HeapFigures& figures) const;

  // The heaps were trimmed, leaving these figures: growth counts from here.
  void Trimmed(const HeapFigures& figures);

 private:
  // The resident bytes that are not the heaps' in use.
  static long long NotInUse(const HeapFigures& figures) {
    return static_cast<long long>(figures.resident) - static_cast<long long>(figures.inUse);
  }

  u32 mFramesSinceLook = 0;
  Clock::time_point mLastLook{};
  bool mStarted = false;
  bool mTrimmed = false;
  long long mNotInUseAfterTrim = 0;
};

// The figures now (a walk of the heaps' free lists: 0.15 ms at the median
// of a play's looks, 1.7 ms at most, on a busy machine); resident 0 when it
// cannot be read.
HeapFigures ReadHeapFigures();

}  // namespace gx
