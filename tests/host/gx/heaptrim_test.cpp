// When the render thread's heaps are trimmed: the resident size is looked at
// on a shown frame, once 30 have been shown since the last look or a second
// has passed since it, and the heaps are trimmed when it has grown by the
// margin above its lowest since the last trim. The clock is stepped by the
// test.
#include "host/gx/heaptrim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using std::chrono::milliseconds;

// The frames (from 1) at which the resident size is looked at, for frames
// shown the given times apart.
std::vector<int> LookedAtFrames(const std::vector<milliseconds>& gaps) {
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

TEST(HeapTrimScheduleTest, TheResidentSizeIsLookedAtEveryThirtyFramesOrEverySecondWhicheverComesFirst) {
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
      {"a look by the time starts the frames' count again",
       Then({milliseconds(0), milliseconds(1000)}, Every(milliseconds(1), 30)), {2, 32}},
  };
  for (const Case& c : cases) EXPECT_EQ(LookedAtFrames(c.gaps), c.trimmed) << c.what;
}

constexpr size_t kMB = size_t{1} << 20;
constexpr size_t kMargin = gx::HeapTrimSchedule::kGrowthBeforeTrim;

TEST(HeapTrimScheduleTest, OnlyGrowthByTheMarginAboveTheLowestSinceTheLastTrimIsTrimmed) {
  struct Look {
    size_t resident;
    bool trims;
    size_t leftByTrim;  // when it trims
  };
  struct Case {
    const char* what;
    std::vector<Look> looks;
  };
  const Case cases[] = {
      {"a frame's steady churn, under the margin, is never trimmed",
       {{200 * kMB, false, 0}, {200 * kMB + kMargin - 1, false, 0}, {210 * kMB, false, 0}, {205 * kMB, false, 0}}},
      {"a peak of the margin is trimmed, and growth counts from what the trim left",
       {{200 * kMB, false, 0},
        {200 * kMB + kMargin, true, 190 * kMB},
        {190 * kMB + kMargin - 1, false, 0},
        {190 * kMB + kMargin, true, 195 * kMB}}},
      {"growth counts from the lowest look, not the first",
       {{300 * kMB, false, 0}, {250 * kMB, false, 0}, {250 * kMB + kMargin, true, 240 * kMB}}},
      {"a trim that gives nothing back moves the mark up: the same size is not trimmed again",
       {{100 * kMB, false, 0}, {100 * kMB + 2 * kMargin, true, 100 * kMB + 2 * kMargin},
        {100 * kMB + 2 * kMargin, false, 0}}},
      {"a size that cannot be read trims at every look",
       {{0, true, 0}, {0, true, 0}}},
  };
  for (const Case& c : cases) {
    gx::HeapTrimSchedule trims;
    for (size_t i = 0; i < c.looks.size(); ++i) {
      const Look& look = c.looks[i];
      EXPECT_EQ(trims.ShouldTrim(look.resident), look.trims) << c.what << ", look " << i;
      if (look.trims) trims.Trimmed(look.leftByTrim);
    }
  }
}

TEST(HeapTrimScheduleTest, TheProcessResidentSizeIsReadAndGrowsWithTouchedPages) {
  const size_t before = gx::ProcessResidentBytes();
  ASSERT_GT(before, 0u);
  std::vector<char> touched(16 * kMB, 1);
  EXPECT_GE(gx::ProcessResidentBytes(), before + 12 * kMB);
}

}  // namespace
