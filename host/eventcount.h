// A count of events that threads wait on, for handing work between threads.
//
// A thread that waits reads the count, looks for its work, and when there is
// none waits until the count moves on from what it read, so an event between
// the look and the wait is never missed. Notify moves the count on and wakes
// every waiter; it is called after the notifier has let its own locks go, so
// that a woken thread does not wait for them at once. Reading the count takes
// no lock.
//
// What a thread wrote before Notify is seen by a waiter that saw the count
// move on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "host/types.h"

namespace host {

class EventCount {
 public:
  u32 Count() const { return mCount.load(std::memory_order_acquire); }
  void Notify();
  // Returns once the count differs from `seen` (at once when it already
  // does), or after `microseconds`; 0 waits without a limit. A return does not
  // promise an event: the caller looks again.
  void Wait(u32 seen, u32 microseconds = 0);

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::atomic<u32> mCount{0};  // moved on under the mutex
};

}  // namespace host
