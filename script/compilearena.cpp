/*
 * Serves memory by moving a pointer through the newest of a list of chunks. The inline Alloc
 * handles what fits, and AllocInNewChunk handles the rest, linking a new chunk in front when
 * needed; room left in an older chunk stays unused until the chunks are released.
 */
#include "script/compilearena.h"

#include <cstring>

#include "core/snipheap.h"

struct CompileArena::Chunk {
  Chunk* next;
  u32 size;  // bytes of the whole block
};

namespace {

constexpr size_t kChunkBytes = 64 * 1024;
constexpr size_t kHeader = 16;  // the chunk record, rounded up to the alignment
static_assert(kHeader >= sizeof(void*) + sizeof(u32));

}  // namespace

void* CompileArena::AllocInNewChunk(size_t size) {
  // Tested before rounding, since with a 32-bit size_t the rounding and the added header could
  // wrap to a small number.
  if (size > 0xFFFFFFFFu - kHeader - kAlign) {
    mbRanOut = true;
    return nullptr;
  }
  // Every request, even of 0 bytes, gets its own address.
  size = size == 0 ? kAlign : (size + kAlign - 1) & ~(kAlign - 1);
  // A request of 0 bytes comes here even when the chunk has room, so a new chunk is not always
  // needed.
  if (static_cast<size_t>(mpEnd - mpNext) < size) {
    // A request larger than a chunk gets a block of its own.
    const size_t bytes = kHeader + (size > kChunkBytes - kHeader ? size : kChunkBytes - kHeader);
    if (bytes > 0xFFFFFFFFu) {
      mbRanOut = true;
      return nullptr;
    }
    void* block = _Mem_AllocAlign(static_cast<u32>(bytes), ALIGN_16);
    if (block == nullptr) {
      mbRanOut = true;
      return nullptr;
    }
    auto* chunk = static_cast<Chunk*>(block);
    chunk->next = mpChunks;
    chunk->size = static_cast<u32>(bytes);
    mpChunks = chunk;
    mpNext = static_cast<u8*>(block) + kHeader;
    mpEnd = static_cast<u8*>(block) + bytes;
  }
  void* at = mpNext;
  mpNext += size;
  mvUsed += size;
  return at;
}

char* CompileArena::CopyText(const char* text, size_t length) {
  auto* copy = static_cast<char*>(Alloc(length + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

void CompileArena::Reset() {
  if (mpChunks == nullptr) return;
  Chunk* keep = mpChunks;
  // The newest chunk is unlinked first, so that Release frees the others and clears the counters
  // without touching it. It then returns as the sole chunk, all of it free again, at its own size
  // even if it was made for one large request.
  mpChunks = keep->next;
  Release();
  keep->next = nullptr;
  mpChunks = keep;
  mpNext = reinterpret_cast<u8*>(keep) + kHeader;
  mpEnd = reinterpret_cast<u8*>(keep) + keep->size;
}

void CompileArena::Release() {
  while (mpChunks != nullptr) {
    Chunk* next = mpChunks->next;
    Mem_Free(mpChunks);
    mpChunks = next;
  }
  mpNext = nullptr;
  mpEnd = nullptr;
  mvUsed = 0;
  mbRanOut = false;
}
