#include "host/eventcount.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace host {

namespace {

static_assert(sizeof(std::atomic<u32>) == sizeof(u32), "the futex word is the count itself");

long Futex(std::atomic<u32>* word, int op, u32 value, const timespec* timeout) {
  return syscall(SYS_futex, reinterpret_cast<u32*>(word), op, value, timeout, nullptr, 0);
}

}  // namespace

void EventCount::Notify() {
  // Both sides use sequential consistency: a waiter that registered before
  // this add is seen below, and one that registers after it sees the new count.
  mCount.fetch_add(1);
  if (mWaiters.load() != 0) Futex(&mCount, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr);
}

void EventCount::Wait(u32 seen, u32 microseconds) {
  mWaiters.fetch_add(1);
  if (mCount.load() == seen) {
    timespec limit{static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000};
    // The kernel sleeps only while the word still holds `seen`; a wake, a
    // signal or the limit ends the wait, and the caller looks again.
    Futex(&mCount, FUTEX_WAIT_PRIVATE, seen, microseconds != 0 ? &limit : nullptr);
  }
  mWaiters.fetch_sub(1);
  // Pairs with the add in Notify, for what was written before it.
  (void)mCount.load(std::memory_order_acquire);
}

}  // namespace host
