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
  void* Alloc(size_t size);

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
  struct Chunk;
  Chunk* mpChunks = nullptr;  // newest first
  u8* mpNext = nullptr;       // free space of the newest chunk
  u8* mpEnd = nullptr;
  size_t mvUsed = 0;
  bool mbRanOut = false;
};
