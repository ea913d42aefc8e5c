// An index of one heap's free blocks, kept beside the heap's free ring so that
// allocation and release do not walk the ring.
//
// The ring stays what the heap is: every link, size and rover is kept exactly
// as before, and the index only answers the two questions the ring walks used
// to answer, with the same blocks:
// - which block a best-fit walk from the rover would choose: the smallest
//   payload that fits, and among equal payloads the first block in ring order
//   after the rover (the rover itself last);
// - which free block comes before an address in the ring's address order.
//
// By address: one bit per 8-byte step of the heap marks where a free block's
// header lies. So that a step names one address, the index serves only heaps
// whose free-block headers all lie on 8-byte steps from the heap's base, which
// every alignment of 8 bytes or more keeps; a heap laid at another address, or
// handed a block header off those steps by a smaller alignment, is dropped from
// the index and its allocator walks the ring again.
//
// By size: a block whose payload could serve some request (8 bytes or more;
// every request needs its 8-byte header) is kept in a bin for its payload
// size: one bin per 8 bytes below 4096, then eight bins per power of two. A bin
// is an array, in no order, of the blocks' offsets and payloads, so that a
// search reads no heap memory; each block keeps its place in the array in the
// first 4 bytes of its free payload. A bitmap of non-empty bins finds the first
// bin that may hold a fitting block, and that bin is searched whole.
//
// A ring of a few blocks is cheaper to walk than to index: the index is built
// when the ring grows past a few blocks and dropped when it shrinks again.
//
// The index lives outside the arena (it is the allocator's own bookkeeping,
// never referenced by data or scripts) and is found by its heap's address.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/snipheap.h"
#include "core/summarybitmap.h"

class FreeBlockIndex {
 public:
  // Indexes a heap just laid out with its one free block, replacing the index
  // of any earlier heap inside the same memory. A heap whose base is not on an
  // 8-byte step is left without an index.
  static void Attach(Heap* heap);
  // Forgets the heap's index: its allocator walks the ring from now on.
  static void Detach(const Heap* heap) { DetachWithin(heap, 1); }
  // Forgets the indexes of heaps inside [from, from + size), whose memory is
  // being given back or laid out again.
  static void DetachWithin(const void* from, u32 size);
  // The heap's index, or null when the heap is not indexed. Nearly every call
  // asks for the heap of the call before, so that answer is kept at hand.
  static FreeBlockIndex* Of(const Heap* heap) { return heap == sLastHeap ? sLastIndex : Lookup(heap); }

  explicit FreeBlockIndex(Heap* heap);

  // True while the index answers the searches below and is kept up to date.
  // A short ring is walked instead, which costs less than keeping the index.
  bool Serves() const { return mServing; }
  // A ring that a walk found longer than this is worth indexing: Start builds
  // the index from the ring.
  static constexpr u32 kIndexAbove = 8;
  void Start();
  // Called after a release, when the ring is whole again: a ring that has
  // shrunk below kWalkBelow blocks is walked again (the two limits lie apart,
  // so that a ring near one length does not switch back and forth).
  void Settle() {
    if (mBlocks < kWalkBelow) Stop();
  }

  // The block a best-fit walk of the ring from the rover would choose for size
  // bytes at the alignment exponent, or null when no block fits.
  FreeBlock* BestFit(u32 size, Align_t align, const FreeBlock* rover) const;
  // The free block before `at` in the ring: the one at the highest address
  // below it, or the highest of all when none lies below.
  FreeBlock* Before(uintptr_t at) const;

  // A block joins the ring (its size is already set) or leaves it.
  void Add(FreeBlock* block) {
    ++mBlocks;
    Index(block);
  }
  void Remove(FreeBlock* block) {
    --mBlocks;
    Unindex(block);
  }
  // Changes a free block's payload size, moving it to its new bin.
  void Resize(FreeBlock* block, u32 size);

  // Can a block header at this address be indexed (is it on an 8-byte step)?
  bool Covers(uintptr_t at) const { return ((at - mBase) & 7) == 0; }

 private:
  static constexpr u32 kWalkBelow = 4;
  static constexpr u32 kMinBinnedSize = 8;

  struct BinEntry {
    u32 offset;   // the block's offset from the heap's base
    u32 payload;  // the block's size
  };

  static FreeBlockIndex* Lookup(const Heap* heap);
  static u32 BinOf(u32 payload);
  // A binned block's place in its bin's array.
  static u32 LoadSlot(const FreeBlock* block);
  static void StoreSlot(FreeBlock* block, u32 slot);

  u32 OffsetOf(const FreeBlock* block) const { return static_cast<u32>(reinterpret_cast<uintptr_t>(block) - mBase); }
  FreeBlock* BlockAt(u32 offset) const { return reinterpret_cast<FreeBlock*>(mBase + offset); }
  u32 StepOf(uintptr_t at) const { return static_cast<u32>((at - mBase) >> 3); }
  FreeBlock* BlockAtStep(u32 step) const { return reinterpret_cast<FreeBlock*>(mBase + (uintptr_t{step} << 3)); }

  void Stop();
  void Index(FreeBlock* block);
  void Unindex(FreeBlock* block);
  void Bin(FreeBlock* block);
  void Unbin(FreeBlock* block);

  uintptr_t mBase;  // the heap's address
  u32 mSteps;       // 8-byte steps the heap spans
  u32 mBlocks = 0;  // blocks in the ring, while serving
  bool mServing = false;
  std::unique_ptr<SummaryBitmap> mHeaders;  // steps holding a free block's header; made when first needed
  SummaryBitmap mNonEmptyBins;
  std::vector<std::vector<BinEntry>> mBins;

  static inline const Heap* sLastHeap = nullptr;
  static inline FreeBlockIndex* sLastIndex = nullptr;
};
