/*
 * Keeps freed blocks in a fixed ring and hands them to the caller's release function oldest first,
 * once the count or byte limit would be passed. Every change to the ring must keep sCount and
 * sBytes in step, since Hold decides by both.
 */
#include "core/heapquarantine.h"

#include <array>

#include "core/asanpoison.h"

namespace HeapQuarantine {

namespace {

constexpr u32 kMostBlocks = 256;
constexpr u32 kMostBytes = 1u << 20;
constexpr u32 kBiggestBlock = 64u * 1024;

struct Held {
  BlockHeader* header;
  u32 bytes;
};

// Oldest first, in a ring.
std::array<Held, kMostBlocks> sHeld;
u32 sFirst = 0;
u32 sCount = 0;
u32 sBytes = 0;
u32 sCapacity = BRISVANE_ASAN ? kMostBlocks : 0;

// Wraps round the array: with sFirst 250, entry 10 is slot 4.
Held& At(u32 i) { return sHeld[(sFirst + i) % kMostBlocks]; }

void ReleaseOldest(void (*release)(BlockHeader*)) {
  // Copied and unlinked first, so the ring is already consistent while release runs.
  const Held oldest = At(0);
  sFirst = (sFirst + 1) % kMostBlocks;
  --sCount;
  sBytes -= oldest.bytes;
  release(oldest.header);
}

}  // namespace

bool Enabled() { return sCapacity != 0; }

bool Hold(BlockHeader* header, u32 bytes, void (*release)(BlockHeader*)) {
  if (sCapacity == 0 || bytes > kBiggestBlock) return false;
  while (sCount > 0 && (sCount >= sCapacity || sBytes + bytes > kMostBytes)) ReleaseOldest(release);
  // The loop left sCount below sCapacity, so this slot is free.
  At(sCount) = Held{header, bytes};
  ++sCount;
  sBytes += bytes;
  return true;
}

void Forget(uintptr_t begin, uintptr_t end) {
  u32 kept = 0;
  for (u32 i = 0; i < sCount; ++i) {
    const Held held = At(i);
    const auto at = reinterpret_cast<uintptr_t>(held.header);
    if (at >= begin && at < end) {
      sBytes -= held.bytes;
      continue;
    }
    // kept never passes i, so only entries already read are overwritten.
    At(kept++) = held;
  }
  sCount = kept;
}

bool Drain(void (*release)(BlockHeader*)) {
  if (sCount == 0) return false;
  while (sCount > 0) ReleaseOldest(release);
  return true;
}

u32 SetCapacity(u32 blocks, void (*release)(BlockHeader*)) {
  const u32 previous = sCapacity;
  sCapacity = blocks < kMostBlocks ? blocks : kMostBlocks;
  while (sCount > sCapacity) ReleaseOldest(release);
  return previous;
}

}  // namespace HeapQuarantine
