// The buffers the render thread's commands give up, kept for the next draw
// that needs more than its command holds. A command keeps its buffers from
// one draw to the next, but no more than its present use needs; a buffer that
// no longer fits its command (too small, or more than twice the draw) would
// be freed and another allocated, draw after draw, as draws of other sizes
// come round to the commands. Allocated afresh, such a buffer comes from
// pages the C library may have given back to the system since (the heaps'
// trims), and the game's thread pays for faulting them in as it copies the
// draw. Here the buffers go from command to command instead, still resident.
//
// At most maxBytes are kept: past that the largest kept go first.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <iterator>
#include <map>
#include <vector>

namespace gx {

template <typename T>
class SpareBuffers {
 public:
  explicit SpareBuffers(size_t maxBytes) : mMaxBytes(maxBytes) {}

  // Makes buffer one that holds room for wanted elements and no more than
  // its use keeps (kept elements, or twice what it holds): its own, a spare
  // one, or else a new one of the power of two at or above wanted, so that
  // any spare of that size fits the next draw of about the same size. A
  // buffer that does not fit is kept here when it holds more than kept
  // elements (and freed otherwise).
  void Fit(std::vector<T>& buffer, size_t wanted, size_t kept) {
    const size_t most = std::max(kept, 2 * wanted);
    if (buffer.capacity() >= wanted && buffer.capacity() <= most) return;
    if (buffer.capacity() > kept) {
      Keep(buffer);
    } else {
      std::vector<T>().swap(buffer);
    }
    if (wanted == 0) return;
    const auto fitting = mByCapacity.lower_bound(wanted);
    if (fitting == mByCapacity.end() || fitting->first > most) {
      buffer.reserve(std::bit_ceil(wanted));
      return;
    }
    buffer.swap(fitting->second);
    mBytes -= fitting->first * sizeof(T);
    mByCapacity.erase(fitting);
  }

  // The bytes of the buffers kept.
  size_t Bytes() const { return mBytes; }

 private:
  // Takes buffer's storage (leaving it empty), or frees it when it would not
  // fit beside the others kept.
  void Keep(std::vector<T>& buffer) {
    const size_t capacity = buffer.capacity();
    const size_t bytes = capacity * sizeof(T);
    if (bytes > mMaxBytes) {
      std::vector<T>().swap(buffer);
      return;
    }
    while (mBytes + bytes > mMaxBytes) {
      const auto largest = std::prev(mByCapacity.end());
      mBytes -= largest->first * sizeof(T);
      mByCapacity.erase(largest);
    }
    buffer.clear();
    mByCapacity.emplace(capacity, std::move(buffer));
    buffer = std::vector<T>();
    mBytes += bytes;
  }

  std::multimap<size_t, std::vector<T>> mByCapacity;
  size_t mBytes = 0;
  size_t mMaxBytes;
};

}  // namespace gx
