// The memory arena: one contiguous mapping that holds the console's two memory
// areas (MEM1, 24 MB, and MEM2, 64 MB) behind an unused first page.
//
// Loaded data, heap headers, script values and parameter blocks keep addresses in
// 32-bit fields. Every block the engine allocates lies in the arena, so such a
// field holds the block's offset from the arena base; offset 0 is null, and the
// unused first page makes a stray null offset fault instead of reading data.
#pragma once

#include <cstdint>

#include "host/types.h"

namespace host {

constexpr u32 kArenaGuardSize = 0x1000;          // the unused first page
constexpr u32 kMem1Size = 24u * 1024 * 1024;     // the console's first memory area
constexpr u32 kMem2Size = 64u * 1024 * 1024;     // the console's second memory area
constexpr u32 kMem1Offset = kArenaGuardSize;
constexpr u32 kMem2Offset = kMem1Offset + kMem1Size;
constexpr u32 kArenaSize = kMem2Offset + kMem2Size;

// Reserves the arena on first call; later calls do nothing.
void Arena_Init();

// The arena base; Arena_Init runs first when needed.
u8* Arena_Base();

namespace detail {
extern u8* gArenaBase;  // null until Arena_Init
[[noreturn]] void Arena_BadPointer(const void* p);
[[noreturn]] void Arena_BadOffset(u32 offset);
}  // namespace detail

// True when [p, p + size) lies inside the arena (past the guard page).
inline bool Arena_Contains(const void* p, u32 size = 1) {
  const u8* base = detail::gArenaBase;
  const u8* q = static_cast<const u8*>(p);
  return base != nullptr && q >= base + kArenaGuardSize && q <= base + kArenaSize &&
         static_cast<u64>(base + kArenaSize - q) >= size;
}

// The 32-bit offset of an arena address; null gives 0. A pointer outside the
// arena is a programming error and aborts with a message.
inline u32 Arena_ToOffset(const void* p) {
  // One unsigned compare takes both ends of the range (the arena's end
  // itself included); null falls outside it.
  const u8* const base = detail::gArenaBase;
  const uintptr_t rel = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(base);
  if (rel - kArenaGuardSize <= kArenaSize - kArenaGuardSize && base != nullptr) [[likely]]
    return static_cast<u32>(rel);
  if (p == nullptr) return 0;
  detail::Arena_BadPointer(p);
}

// The address of an arena offset; 0 gives null. An offset past the arena aborts.
inline void* Arena_FromOffset(u32 offset) {
  // One unsigned compare takes both ends of the range; 0 falls outside it.
  u8* const base = detail::gArenaBase;
  if (offset - kArenaGuardSize < kArenaSize - kArenaGuardSize && base != nullptr) [[likely]]
    return base + offset;
  if (offset == 0) return nullptr;
  detail::Arena_BadOffset(offset);
}

// A native-endian 32-bit reference to an arena object: the field type of every
// in-memory record that keeps an address in 32 bits.
template <class T>
class ArenaRef {
 public:
  ArenaRef() = default;
  ArenaRef(T* p) : mOffset(Arena_ToOffset(p)) {}  // NOLINT: converts like a pointer

  T* get() const { return static_cast<T*>(Arena_FromOffset(mOffset)); }
  void set(T* p) { mOffset = Arena_ToOffset(p); }
  u32 offset() const { return mOffset; }
  void setOffset(u32 offset) { mOffset = offset; }

  T* operator->() const { return get(); }
  explicit operator bool() const { return mOffset != 0; }
  bool operator==(const ArenaRef&) const = default;

 private:
  u32 mOffset = 0;
};

static_assert(sizeof(ArenaRef<int>) == 4);

}  // namespace host

// The console's arena calls: cut blocks from the low end of each memory area.
// `align` is a byte count (a power of two). Returns null when the area is full.
void* OSAllocFromMEM1ArenaLo(u32 size, u32 align);
void* OSAllocFromMEM2ArenaLo(u32 size, u32 align);
void* OSGetMEM1ArenaLo();
void* OSGetMEM1ArenaHi();
void* OSGetMEM2ArenaLo();
void* OSGetMEM2ArenaHi();
