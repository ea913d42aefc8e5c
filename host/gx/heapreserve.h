// Memory made ready, in the drawing thread's heap, for the software
// rasteriser's scenes of the frames to come.
//
// The software rasteriser (Mesa's llvmpipe) bins each frame's triangles into
// scenes of 64 KB blocks that the drawing thread allocates, and a scene keeps
// its blocks until the driver takes that scene up again. It makes a scene
// more each time all it has are still being rasterised (a frame split at a
// change of target, or one whose textures pass the driver's limit for a
// scene), and never gives one up. So as a walk comes on denser views, a
// frame now and then needs a scene more, whose blocks (tens of megabytes)
// the C library takes from fresh pages: thousands of page faults in that
// one frame, 30 to 50 ms of the drawing thread on a machine whose faults
// cost ten microseconds (docs/benchmarks.md, "The rasteriser's scenes and the
// trims in play").
//
// A reserve taken while a loading screen shows faults those pages in then:
// blocks of the scenes' size are allocated and touched on the drawing thread
// and freed again behind one block that stays (the heap's top), so the C
// library keeps them resident and free for the blocks the driver asks for
// next. Each reserve tops the heap's free memory up by its size; the block
// that held the last one is given back with it.
#pragma once

#include <cstddef>

namespace gx {

class HeapReserve {
 public:
  // The size of the driver's scene blocks (theirs carry a few bytes more):
  // blocks of this size come from the heap, not from mappings of their own,
  // and the holes they leave fit the scenes' blocks once merged.
  static constexpr size_t kBlockBytes = 64 * 1024;

  HeapReserve() = default;
  ~HeapReserve();
  HeapReserve(const HeapReserve&) = delete;
  HeapReserve& operator=(const HeapReserve&) = delete;

  // Faults `bytes` of the calling thread's heap in and leaves them free for
  // its next allocations; returns the bytes made ready (0 where the C
  // library is not glibc's, or under a sanitizer's allocator, whose heaps
  // work otherwise).
  size_t Refill(size_t bytes);

 private:
  void* mTop = nullptr;  // the block that keeps the freed ones below the heap's top
};

}  // namespace gx
