// A growable array of plain values in the engine heaps, for the objects'
// own lists (birds, rope points, fume contacts): what std::vector would keep
// in the C library's heap, so that tiny heaps and failing allocations reach
// it. Storage comes from the heap current when it grows and goes back to its
// own heap. A growth that finds no memory leaves the array as it was and
// says so (false); the engine has no exceptions to throw.
#pragma once

#include <cstring>
#include <type_traits>

#include "core/snipheap.h"
#include "host/types.h"

template <class T>
class HeapVector {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T> && alignof(T) <= 16,
                "a heap vector holds plain values");

 public:
  HeapVector() = default;
  ~HeapVector() { Mem_Free(mpData); }
  HeapVector(const HeapVector&) = delete;
  HeapVector& operator=(const HeapVector&) = delete;

  u32 size() const { return mnSize; }
  u32 capacity() const { return mnCapacity; }
  bool empty() const { return mnSize == 0; }
  T* data() { return mpData; }
  const T* data() const { return mpData; }
  T& operator[](u32 i) { return mpData[i]; }
  const T& operator[](u32 i) const { return mpData[i]; }
  T* begin() { return mpData; }
  T* end() { return mpData + mnSize; }
  const T* begin() const { return mpData; }
  const T* end() const { return mpData + mnSize; }
  T& front() { return mpData[0]; }
  const T& front() const { return mpData[0]; }
  T& back() { return mpData[mnSize - 1]; }
  const T& back() const { return mpData[mnSize - 1]; }

  // Room for n elements in all.
  bool reserve(u32 n) {
    if (n <= mnCapacity) return true;
    if (n > kMaxElements) return false;
    auto* grown = static_cast<T*>(_Mem_AllocAlign(static_cast<u32>(n * sizeof(T)), ALIGN_16));
    if (grown == nullptr) return false;
    if (mnSize > 0) std::memcpy(static_cast<void*>(grown), mpData, mnSize * sizeof(T));
    Mem_Free(mpData);
    mpData = grown;
    mnCapacity = n;
    return true;
  }
  bool push_back(const T& value) {
    if (mnSize == mnCapacity && !reserve(mnCapacity < 4 ? 4 : mnCapacity * 2)) return false;
    mpData[mnSize++] = value;
    return true;
  }
  void pop_back() {
    if (mnSize > 0) --mnSize;
  }
  // n elements, those added value-initialised.
  bool resize(u32 n) {
    if (!reserve(n)) return false;
    for (u32 i = mnSize; i < n; ++i) mpData[i] = T{};
    mnSize = n;
    return true;
  }
  // n copies of the value; on failure the array is left empty.
  bool assign(u32 n, const T& value) {
    mnSize = 0;
    if (!reserve(n)) return false;
    for (u32 i = 0; i < n; ++i) mpData[i] = value;
    mnSize = n;
    return true;
  }
  // Removes the element, keeping the others' order.
  T* erase(T* at) {
    const u32 i = static_cast<u32>(at - mpData);
    if (i >= mnSize) return end();
    std::memmove(static_cast<void*>(mpData + i), mpData + i + 1, (mnSize - i - 1) * sizeof(T));
    --mnSize;
    return mpData + i;
  }
  void clear() { mnSize = 0; }
  // Gives the storage back.
  void release() {
    Mem_Free(mpData);
    mpData = nullptr;
    mnSize = mnCapacity = 0;
  }

 private:
  static constexpr u32 kMaxElements = 0x7FFFFFFFu / sizeof(T);

  T* mpData = nullptr;
  u32 mnSize = 0;
  u32 mnCapacity = 0;
};
