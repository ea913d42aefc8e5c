// A count of events that threads wait on, for handing work between threads.
//
// A thread that waits reads the count, looks for its work, and when there is
// none waits until the count moves on from what it read (so an event between
// the look and the wait is never missed). Notify moves the count on and wakes
// every waiter. Unlike a condition variable's broadcast, Notify never waits
// for the woken threads to be scheduled, so a thread that hands work on (the
// drive between two reads, say) goes on at once; and it makes no system call
// while nobody waits.
//
// The count is an atomic word: what a thread wrote before Notify is seen by a
// waiter that saw the count move on.
#pragma once

#include <atomic>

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
  std::atomic<u32> mCount{0};
  std::atomic<u32> mWaiters{0};
};

}  // namespace host
