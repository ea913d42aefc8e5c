// Small helpers shared by the heap's tests.
#pragma once

#include <cstdint>

namespace heaptest {

// A block's address as a number, to compare blocks by their place in the heap.
inline uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace heaptest
