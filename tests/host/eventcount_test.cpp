// The event count that threads hand work on with: no event is lost between a
// look and a wait, and a wait with a limit ends without one.
#include "host/eventcount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(EventCount, AWaitEndsAtOnceWhenTheCountMovedAndAtItsLimitOtherwise) {
  host::EventCount events;
  const u32 seen = events.Count();
  events.Notify();
  EXPECT_EQ(events.Count(), seen + 1);
  events.Wait(seen);            // returns: the count moved on since it was read
  events.Wait(seen + 1, 1000);  // returns: nobody notifies, the limit ends it
}

// Two threads hand a token back and forth many times, each waiting without a
// limit: an event lost between a look and a wait would hang the test.
TEST(EventCount, ThreadsHandingWorkBackAndForthNeverMissAnEvent) {
  host::EventCount toB, toA;
  std::atomic<int> token{0};
  constexpr int kRounds = 20000;
  std::thread b([&] {
    for (int round = 0; round < kRounds; ++round) {
      for (;;) {
        const u32 seen = toB.Count();
        if (token.load() == 2 * round + 1) break;
        toB.Wait(seen);
      }
      token.store(2 * round + 2);
      toA.Notify();
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    token.store(2 * round + 1);
    toB.Notify();
    for (;;) {
      const u32 seen = toA.Count();
      if (token.load() == 2 * round + 2) break;
      toA.Wait(seen);
    }
  }
  b.join();
  EXPECT_EQ(token.load(), 2 * kRounds);
}

}  // namespace
