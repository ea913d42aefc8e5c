/*
 * Notify changes the count under the mutex that Wait holds while testing it, so no wake-up falls
 * between a waiter's test and its sleep.
 */
#include "host/eventcount.h"

#include <chrono>

namespace host {

void EventCount::Notify() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mCount.fetch_add(1);
  }
  mChanged.notify_all();
}

void EventCount::Wait(u32 seen, u32 microseconds) {
  std::unique_lock<std::mutex> lock(mMutex);
  const auto changed = [&] { return mCount.load() != seen; };
  if (microseconds == 0) {
    mChanged.wait(lock, changed);
  } else {
    mChanged.wait_for(lock, std::chrono::microseconds(microseconds), changed);
  }
}

}  // namespace host
