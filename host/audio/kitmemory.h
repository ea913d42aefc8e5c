// The audio kit's memory: one pool given by FMOD_Memory_Initialize, cut by a
// first-fit allocator with boundary sizes, safe from the kit's two threads.
// Without a pool the C library serves. Kit objects are made with KitNew and
// returned with KitDelete; a null result means the pool is full.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "host/types.h"

namespace audiokit {

// Blocks are 16-byte aligned.
constexpr u32 kKitAlign = 16;

// Takes the pool (null: the C library from now on). Blocks handed out before
// must all have been returned.
void Kit_SetPool(void* pool, u32 size);

void* KitAlloc(std::size_t size);
void KitFree(void* p);

struct KitMemoryStats {
  u32 poolSize;   // 0 without a pool
  u32 used;       // bytes in use, block headers included
  u32 peak;
  u32 failures;   // allocations refused for want of room
};
KitMemoryStats Kit_MemoryStats();

template <class T, class... Args>
T* KitNew(Args&&... args) {
  void* p = KitAlloc(sizeof(T));
  return p != nullptr ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

template <class T>
void KitDelete(T* object) {
  if (object == nullptr) return;
  object->~T();
  KitFree(object);
}

// A zeroed array of n plain values, or null.
template <class T>
T* KitNewArray(std::size_t n) {
  if (n > 0x7FFFFFFF / sizeof(T)) return nullptr;
  void* p = KitAlloc(sizeof(T) * (n > 0 ? n : 1));
  if (p == nullptr) return nullptr;
  T* array = static_cast<T*>(p);
  for (std::size_t i = 0; i < n; ++i) new (&array[i]) T();
  return array;
}

}  // namespace audiokit
