// The drawing thread's reserve: blocks of the driver's scene size allocated
// after a reserve come from pages it already faulted in, and those beyond it
// from fresh ones.
#include "host/gx/heapreserve.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstddef>
#include <cstdlib>
#include <thread>
#include <vector>

#include "host/sanitizerheaps.h"

constexpr bool kGlibcHeaps = BRISVANE_GLIBC_HEAPS;

namespace {

constexpr size_t kReserveBytes = size_t{64} << 20;
constexpr size_t kScenesBytes = size_t{48} << 20;

long ThreadMinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Allocates `bytes` in scene-sized blocks and writes every page of them, as
// the driver fills its scenes; the page faults that took.
long FillScenes(size_t bytes, std::vector<void*>* blocks) {
  const long before = ThreadMinorFaults();
  for (size_t made = 0; made < bytes; made += gx::HeapReserve::kBlockBytes) {
    auto* block = static_cast<volatile unsigned char*>(std::malloc(gx::HeapReserve::kBlockBytes));
    for (size_t at = 0; at < gx::HeapReserve::kBlockBytes; at += 4096) block[at] = 1;
    blocks->push_back(const_cast<unsigned char*>(block));
  }
  return ThreadMinorFaults() - before;
}

TEST(HeapReserveTest, ScenesWithinTheReserveFaultNoPagesInAndThoseBeyondItDo) {
  size_t reserved = 0;
  long withinReserve = 0, beyondIt = 0;
  // A thread of its own has a heap of its own, as the drawing thread has.
  std::thread drawing([&] {
#if defined(__GLIBC__)
    // Whatever a heap this thread takes over still holds free is given back
    // first, so only the reserve can have pages in.
    malloc_trim(0);
#endif
    gx::HeapReserve reserve;
    reserved = reserve.Refill(kReserveBytes);
    std::vector<void*> blocks;
    withinReserve = FillScenes(kScenesBytes, &blocks);
    beyondIt = FillScenes(kScenesBytes, &blocks);
    for (void* block : blocks) std::free(block);
  });
  drawing.join();
  if (!kGlibcHeaps) {
    EXPECT_EQ(reserved, 0u);
    GTEST_SKIP() << "no reserve where the C library's heaps are not glibc's";
  }
  ASSERT_EQ(reserved, kReserveBytes);
  // 48 MB is 12,288 pages: beyond the reserve each faults (fewer faults only
  // where the kernel maps huge pages).
  EXPECT_GE(beyondIt, 16);
  EXPECT_LT(withinReserve * 4, beyondIt) << "within the reserve " << withinReserve << " faults, beyond it " << beyondIt;
}

}  // namespace
