/*
 * Hands out runs of vertices from one fixed buffer by moving a pointer forward, and goes back to
 * the start when the rest is too short. VtxHeap_Init has to supply the buffer first: with a null
 * base, requests are refused.
 */
#include "render/core/vtxheap.h"

#include <cstdint>
#include <cstring>

#include "host/os.h"

TmpHeap Nimbra_VtxHeap = {};

namespace {

constexpr u32 kVertexBytes = sizeof(GXVec3);

u8* AlignUp(u8* p, u64 alignment) {
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<u8*>((at + alignment - 1) & ~static_cast<std::uintptr_t>(alignment - 1));
}

}  // namespace

void VtxHeap_Init(void* base, u32 size) {
  Nimbra_VtxHeap.base = static_cast<u8*>(base);
  Nimbra_VtxHeap.size = base != nullptr ? size : 0;
  Nimbra_VtxHeap.current = Nimbra_VtxHeap.base;
  Nimbra_VtxHeap.peak = Nimbra_VtxHeap.base;
}

void VtxHeap_AllocV(int n, Align_t align, GXVec3** out) {
  TmpHeap& heap = Nimbra_VtxHeap;
  *out = nullptr;
  const u64 alignment = u64{1} << (align < 0 ? 0 : align > 12 ? 12 : align);
  // Unsigned 64-bit sums keep a large count from wrapping round. For n = 5 this gives 8 vertices,
  // or 96 bytes, the last 36 of them zeroed below.
  const u64 rounded = n < 0 ? 0 : (static_cast<u64>(n) + 3) & ~u64{3};
  const u64 bytes = rounded * kVertexBytes;
  u8* const end = heap.base + heap.size;
  // After a wrap the block starts at the aligned base: it must fit from there.
  if (n < 0 || heap.base == nullptr || static_cast<u64>(AlignUp(heap.base, alignment) - heap.base) + bytes > heap.size) {
    OSReport("VtxHeap_AllocV: %d vertices do not fit in the vertex heap of %u bytes; refused\n", n, heap.size);
    return;
  }
  u8* at = AlignUp(heap.current, alignment);
  // Aligning can carry the pointer past the end, where the unsigned difference would turn huge, so
  // that case is tested first.
  if (at >= end || static_cast<u64>(end - at) <= bytes) {
    heap.peak = heap.current;
    at = AlignUp(heap.base, alignment);
  }
  heap.current = at + bytes;
  const u64 extra = rounded - static_cast<u64>(n);
  std::memset(at + static_cast<u64>(n) * kVertexBytes, 0, extra * kVertexBytes);
  *out = reinterpret_cast<GXVec3*>(at);
}

void VtxHeap_Flush() {}
