#include "host/gx/sparebuffers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A buffer one draw gives up (more than twice what it needs) is the buffer
// the next draw that needs it gets: the same storage, not a new allocation.
// One that fits stays; one too small is given up for a fitting spare; past
// the bytes kept the largest spares go first; with no spare that fits, a
// new buffer is the power of two at or above the draw.
TEST(SpareBuffersTest, ABufferGivenUpIsTheNextFittingDrawsBuffer) {
  constexpr size_t kKept = 16;
  gx::SpareBuffers<int> spares(1000 * sizeof(int));
  std::vector<int> a(400), b(8);
  const int* large = a.data();

  spares.Fit(a, 10, kKept);  // 400 is more than 2 x 10: given up for a new 16
  EXPECT_NE(a.data(), large);
  EXPECT_EQ(a.capacity(), 16u);
  EXPECT_EQ(spares.Bytes(), 400 * sizeof(int));

  spares.Fit(b, 300, kKept);  // 8 is too small; 400 is at most 2 x 300
  EXPECT_EQ(b.data(), large);
  EXPECT_EQ(spares.Bytes(), 0u);

  spares.Fit(b, 250, kKept);  // fits: stays
  EXPECT_EQ(b.data(), large);

  std::vector<int> small(12);
  spares.Fit(small, 100, kKept);  // too small, but within what a command keeps: freed; no spare to take
  EXPECT_EQ(small.capacity(), 128u);
  EXPECT_EQ(spares.Bytes(), 0u);

  std::vector<int> c(700), d(500);
  spares.Fit(c, 0, kKept);
  spares.Fit(d, 0, kKept);  // 700 + 500 past 1000: the 700 goes
  EXPECT_EQ(spares.Bytes(), 500 * sizeof(int));
  std::vector<int> e, f;
  spares.Fit(e, 600, kKept);  // none of 600 to 1200 kept: a new one, a power of two
  EXPECT_EQ(e.capacity(), 1024u);
  EXPECT_EQ(spares.Bytes(), 500 * sizeof(int));
  spares.Fit(f, 260, kKept);  // 500 is at most 2 x 260
  EXPECT_EQ(f.capacity(), 500u);
  EXPECT_EQ(spares.Bytes(), 0u);
}

}  // namespace
