/*
 * Reserves one address range on first use and cuts blocks from two areas in it. Each area has a
 * low mark that only moves up, so blocks are never given back. The marks are offsets, so they are
 * valid before the base is known.
 */
#include "host/arena.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

namespace host {
namespace detail {
u8* gArenaBase = nullptr;

void Arena_BadPointer(const void* p) {
  std::fprintf(stderr, "arena: pointer %p lies outside the arena\n", p);
  std::abort();
}

void Arena_BadOffset(u32 offset) {
  std::fprintf(stderr, "arena: offset 0x%08x lies outside the arena\n", offset);
  std::abort();
}
}  // namespace detail

namespace {
// The low and high marks of the two areas, as arena offsets.
u32 sMem1Lo = kMem1Offset;
u32 sMem2Lo = kMem2Offset;
constexpr u32 kMem1Hi = kMem1Offset + kMem1Size;
constexpr u32 kMem2Hi = kMem2Offset + kMem2Size;

void* AllocLo(u32& lo, u32 hi, u32 size, u32 align) {
  Arena_Init();
  if (align == 0) align = 1;
  // Rounds up to a multiple of align: lo 0x1004 with align 0x20 gives 0x1020. The 64-bit sum keeps
  // a huge size from wrapping past the check against hi.
  const u64 start = (static_cast<u64>(lo) + align - 1) & ~static_cast<u64>(align - 1);
  // A failed request leaves the mark alone, so a smaller one may still fit.
  if (start + size > hi) return nullptr;
  lo = static_cast<u32>(start + size);
  // mmap returns a page-aligned base, so an aligned offset is an aligned address for alignments up
  // to the page size.
  return detail::gArenaBase + start;
}
}  // namespace

void Arena_Init() {
  if (detail::gArenaBase != nullptr) return;
  // Reserved, not committed: pages cost memory only once they are touched.
  void* p = mmap(nullptr, kArenaSize, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    std::perror("arena: cannot reserve the memory arena");
    std::abort();
  }
  mprotect(p, kArenaGuardSize, PROT_NONE);
  detail::gArenaBase = static_cast<u8*>(p);
}

u8* Arena_Base() {
  Arena_Init();
  return detail::gArenaBase;
}

}  // namespace host

void* OSAllocFromMEM1ArenaLo(u32 size, u32 align) {
  return host::AllocLo(host::sMem1Lo, host::kMem1Hi, size, align);
}
void* OSAllocFromMEM2ArenaLo(u32 size, u32 align) {
  return host::AllocLo(host::sMem2Lo, host::kMem2Hi, size, align);
}
void* OSGetMEM1ArenaLo() { return host::Arena_Base() + host::sMem1Lo; }
void* OSGetMEM1ArenaHi() { return host::Arena_Base() + host::kMem1Hi; }
void* OSGetMEM2ArenaLo() { return host::Arena_Base() + host::sMem2Lo; }
void* OSGetMEM2ArenaHi() { return host::Arena_Base() + host::kMem2Hi; }
