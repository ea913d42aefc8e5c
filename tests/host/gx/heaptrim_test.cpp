// When the render thread's heaps are trimmed: they are looked at on a shown
// frame, once 30 have been shown since the last look or a second has passed
// since it, and trimmed when what they hold free and resident has grown by
// the margin since the last trim. The clock is stepped by the test.
#include "host/gx/heaptrim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

// The sanitizers' allocators keep their own heaps: the C library's figures
// do not see their blocks.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SANITIZER_ALLOCATES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SANITIZER_ALLOCATES 1
#endif
#endif
#ifndef SANITIZER_ALLOCATES
#define SANITIZER_ALLOCATES 0
#endif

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

TEST(HeapTrimScheduleTest, TheHeapsAreLookedAtEveryThirtyFramesOrEverySecondWhicheverComesFirst) {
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

TEST(HeapTrimScheduleTest, TheHeapsAreTrimmedWhenWhatTheyHoldFreeAndResidentHasGrownByTheMargin) {
  // Figures at a look: resident and in use, whether it trims, and what the
  // trim leaves when it does.
  struct Look {
    gx::HeapFigures figures;
    bool trims;
    gx::HeapFigures left;
  };
  struct Case {
    const char* what;
    std::vector<Look> looks;
  };
  const gx::HeapFigures none{};
  const Case cases[] = {
      {"the first look trims, and a frame's steady churn under the margin is never trimmed after",
       {{{300 * kMB, 150 * kMB}, true, {200 * kMB, 150 * kMB}},
        {{200 * kMB + kMargin - 1, 150 * kMB}, false, none},
        {{230 * kMB, 160 * kMB}, false, none}}},
      {"memory in use is not what a trim gives back: growth in use never trims",
       {{{200 * kMB, 100 * kMB}, true, {200 * kMB, 100 * kMB}},
        {{400 * kMB, 300 * kMB}, false, none},
        {{600 * kMB, 500 * kMB}, false, none}}},
      {"a peak trimmed while it lives gives nothing back; freed later, its pages are trimmed",
       {{{200 * kMB, 100 * kMB}, true, {200 * kMB, 100 * kMB}},
        {{300 * kMB, 200 * kMB}, false, none},
        {{300 * kMB, 200 * kMB - kMargin}, true, {268 * kMB, 200 * kMB - kMargin}},
        {{268 * kMB, 200 * kMB - kMargin}, false, none}}},
      {"a resident size that cannot be read trims at every look",
       {{none, true, none}, {none, true, none}}},
  };
  for (const Case& c : cases) {
    gx::HeapTrimSchedule trims;
    for (size_t i = 0; i < c.looks.size(); ++i) {
      const Look& look = c.looks[i];
      EXPECT_EQ(trims.ShouldTrim(look.figures), look.trims) << c.what << ", look " << i;
      if (look.trims) trims.Trimmed(look.left);
    }
  }
}

TEST(HeapTrimScheduleTest, TheFiguresCountTouchedPagesAndTheBlocksInUse) {
  const gx::HeapFigures before = gx::ReadHeapFigures();
  ASSERT_GT(before.resident, 0u);
  std::vector<char> touched(16 * kMB, 1);
  const gx::HeapFigures after = gx::ReadHeapFigures();
  EXPECT_GE(after.resident, before.resident + 12 * kMB);
#if defined(__GLIBC__) && !SANITIZER_ALLOCATES
  EXPECT_GE(after.inUse, before.inUse + 16 * kMB);
#endif
}

}  // namespace
