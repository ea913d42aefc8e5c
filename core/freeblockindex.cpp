/*
 * Keeps the table that maps a heap's address to its index, and fills or empties an index by
 * walking the heap's ring. Lookup leaves its answer in a one-entry cache of raw pointers, so
 * DetachWithin, which Attach also runs first, has to clear that cache whenever entries go.
 */
#include "core/freeblockindex.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace {

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The indexes of all heaps, by heap address. The table is never destroyed, so
// blocks freed by exit handlers still find it.
using Registry = std::unordered_map<uintptr_t, std::unique_ptr<FreeBlockIndex>>;

Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

}  // namespace

void FreeBlockIndex::Attach(Heap* heap) {
  DetachWithin(heap, heap->size);
  if ((Addr(heap) & 7) != 0 || heap->size < sizeof(Heap)) return;
  TheRegistry()[Addr(heap)] = std::make_unique<FreeBlockIndex>(heap);
}

void FreeBlockIndex::DetachWithin(const void* from, u32 size) {
  const uintptr_t begin = Addr(from);
  // The unsigned difference wraps for heaps below begin, so one comparison checks both ends; with
  // size 1 only the heap at begin matches.
  std::erase_if(TheRegistry(), [&](const auto& entry) { return entry.first - begin < size; });
  sLastHeap = nullptr;
  sLastIndex = nullptr;
}

FreeBlockIndex* FreeBlockIndex::Lookup(const Heap* heap) {
  const Registry& registry = TheRegistry();
  auto found = registry.find(Addr(heap));
  sLastHeap = heap;
  // A miss is cached as null too, so repeated queries for an unindexed heap skip the table.
  sLastIndex = found == registry.end() ? nullptr : found->second.get();
  return sLastIndex;
}

FreeBlockIndex::FreeBlockIndex(Heap* heap)
    : mBase(Addr(heap)),
      mSteps(heap->size / 8 + 1),
      mLastHeader(heap->size - 8),
      mWholeSteps(heap->size % 8 == 0),
      mBins(std::make_unique<BinList[]>(kBinCount)) {}

void FreeBlockIndex::Grow(BinList& list) {
  const u32 capacity = list.capacity == 0 ? 4 : list.capacity * 2;
  auto entries = std::make_unique<BinEntry[]>(capacity);
  std::copy_n(list.entries.get(), list.count, entries.get());
  list.entries = std::move(entries);
  list.capacity = capacity;
}

void FreeBlockIndex::Start() {
  if (!mHeaders) mHeaders.emplace(mSteps);
  FreeBlock* first = &reinterpret_cast<Heap*>(mBase)->firstFree;
  FreeBlock* block = first;
  mBlocks = 0;
  do {
    Index(block);
    Ends(block);
    ++mBlocks;
    FreeBlock* next = block->next.get();
    // On the last pass next is the first block, which thereby learns its predecessor as well.
    Follows(next, block);
    block = next;
  } while (block != first);
  mServing = true;
}

void FreeBlockIndex::Stop() {
  FreeBlock* first = &reinterpret_cast<Heap*>(mBase)->firstFree;
  FreeBlock* block = first;
  do {
    // Clears just the bits and bin entries of ring blocks, leaving mHeaders empty for the next
    // Start.
    Unindex(block);
    block = block->next.get();
  } while (block != first);
  mServing = false;
}
