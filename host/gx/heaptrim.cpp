#include "host/gx/heaptrim.h"

namespace gx {

bool HeapTrimSchedule::FrameShown(Clock::time_point now) {
  if (!mStarted) {
    mStarted = true;
    mLastTrim = now;
  }
  if (++mFramesSinceTrim < kFramesBetweenTrims && now - mLastTrim < kTimeBetweenTrims) return false;
  mFramesSinceTrim = 0;
  mLastTrim = now;
  return true;
}

}  // namespace gx
