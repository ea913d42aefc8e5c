// When the render thread's heaps are trimmed: at a shown frame, once 30 have
// been shown since the last trim or a second has passed since it. The clock
// is stepped by the test.
#include "host/gx/heaptrim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using std::chrono::milliseconds;

// The frames (from 1) at which the heaps are trimmed, for frames shown the
// given times apart.
std::vector<int> TrimmedFrames(const std::vector<milliseconds>& gaps) {
  gx::HeapTrimSchedule trims;
  gx::HeapTrimSchedule::Clock::time_point now{std::chrono::hours(5)};
  std::vector<int> trimmed;
  for (size_t i = 0; i < gaps.size(); ++i) {
    now += gaps[i];
    if (trims.FrameShown(now)) trimmed.push_back(static_cast<int>(i) + 1);
  }
  return trimmed;
}

std::vector<milliseconds> Every(milliseconds gap, int frames) { return std::vector<milliseconds>(frames, gap); }

std::vector<milliseconds> Then(std::vector<milliseconds> first, const std::vector<milliseconds>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

TEST(HeapTrimScheduleTest, TheHeapsAreTrimmedEveryThirtyFramesOrEverySecondWhicheverComesFirst) {
  struct Case {
    const char* what;
    std::vector<milliseconds> gaps;
    std::vector<int> trimmed;
  };
  const Case cases[] = {
      {"60 frames a second: by the frames", Every(milliseconds(16), 90), {30, 60, 90}},
      {"one frame in 1,000 of a headless run, 2.5 s apart: every shown frame after the first",
       Every(milliseconds(2500), 4), {2, 3, 4}},
      {"a frame just under a second after the first is not yet due; one a second after it is",
       {milliseconds(0), milliseconds(999), milliseconds(1)}, {3}},
      {"10 frames a second: by the time", Every(milliseconds(100), 25), {11, 21}},
      {"a trim by the time starts the frames' count again",
       Then({milliseconds(0), milliseconds(1000)}, Every(milliseconds(1), 30)), {2, 32}},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimmedFrames(c.gaps), c.trimmed) << c.what;
}

}  // namespace
