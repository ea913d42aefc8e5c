// The memory of one compile: a bump allocator over chunks taken from the
// current heap, released whole. Symbols, syntax tree nodes and intermediate
// operations of a compile live in arenas, so a compile that stops half-way
// (a syntax error, a refused limit, memory running out) leaks nothing, and a
// compile takes a handful of heap blocks however long the file is.
//
// Objects placed in an arena never have their destructors run: they must own
// nothing outside it.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "host/types.h"

class CompileArena {
 public:
  CompileArena() = default;
  ~CompileArena() { Release(); }
  CompileArena(const CompileArena&) = delete;
  CompileArena& operator=(const CompileArena&) = delete;

  // size bytes aligned to 16, or null once the heap has no room (the arena
  // then remembers that it ran out).
  void* Alloc(size_t size) {
    const size_t rounded = (size + kAlign - 1) & ~(kAlign - 1);
    // 0 (a request of 0 bytes, or one so large that rounding wrapped) goes on
    // to the slow path too.
    if (rounded - 1 >= static_cast<size_t>(mpEnd - mpNext)) return AllocInNewChunk(size);
    void* at = mpNext;
    mpNext += rounded;
    mvUsed += rounded;
    return at;
  }

  template <class T, class... Args>
  T* New(Args&&... args) {
    void* at = Alloc(sizeof(T));
    return at ? new (at) T(std::forward<Args>(args)...) : nullptr;
  }

  // A NUL-terminated copy of length bytes of text, or null.
  char* CopyText(const char* text, size_t length);

  // Gives every chunk back to its heap.
  void Release();
  // Forgets everything allocated but keeps one chunk for what comes next.
  void Reset();

  bool RanOut() const { return mbRanOut; }
  // Bytes handed out since the last release.
  size_t BytesUsed() const { return mvUsed; }

 private:
  static constexpr size_t kAlign = 16;

  // Alloc when the newest chunk has no room, or for a request of 0 bytes.
  void* AllocInNewChunk(size_t size);

  struct Chunk;
  Chunk* mpChunks = nullptr;  // newest first
  u8* mpNext = nullptr;       // free space of the newest chunk
  u8* mpEnd = nullptr;
  size_t mvUsed = 0;
  bool mbRanOut = false;
};
