#include "host/gx/heapreserve.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "host/sanitizerheaps.h"

namespace gx {

namespace {

constexpr bool kGlibcHeaps = BRISVANE_GLIBC_HEAPS;

// Writes a byte to every page of the block, so that the kernel maps them now.
void Touch(void* block, size_t bytes, size_t pageBytes) {
  auto* bytesOf = static_cast<volatile unsigned char*>(block);
  for (size_t at = 0; at < bytes; at += pageBytes) bytesOf[at] = 0;
  bytesOf[bytes - 1] = 0;
}

}  // namespace

HeapReserve::~HeapReserve() { std::free(mTop); }

size_t HeapReserve::Refill(size_t bytes) {
  if (!kGlibcHeaps || bytes == 0) return 0;
  const long page = sysconf(_SC_PAGESIZE);
  const size_t pageBytes = page > 0 ? static_cast<size_t>(page) : 4096;
  std::vector<void*> blocks;
  blocks.reserve(bytes / kBlockBytes + 1);
  for (size_t made = 0; made < bytes; made += kBlockBytes) {
    void* block = std::malloc(kBlockBytes);
    if (block == nullptr) break;
    Touch(block, kBlockBytes, pageBytes);
    blocks.push_back(block);
  }
  // Allocated last, this block lies above the others, at the heap's top: the
  // ones below are freed into the heap's free lists instead of being given
  // back to the system as the top of the heap would be.
  void* top = std::malloc(kBlockBytes);
  for (void* block : blocks) std::free(block);
  std::free(mTop);
  mTop = top;
  return blocks.size() * kBlockBytes;
}

}  // namespace gx
