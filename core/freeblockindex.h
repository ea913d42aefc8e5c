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
// Ring order backwards: the ring links only forwards, so a binned block also
// keeps its predecessor in the ring in the next 4 bytes of its payload. The
// rover's predecessor, which every allocation makes the rover, is then read
// rather than searched for, and so is the place of a released block that
// lies just below a free block. Blocks too small to hold it are found in the
// bitmap instead.
//
// A ring of a few blocks is cheaper to walk than to index: the index is built
// when the ring grows past a few blocks and dropped when it shrinks again.
//
// The index lives outside the arena (it is the allocator's own bookkeeping,
// never referenced by data or scripts) and is found by its heap's address.
//
// Allocation and release call into the index a few times each, so its queries
// and updates are defined here, where the heap's code can inline them.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/snipheap.h"
#include "core/summarybitmap.h"

#include "core/asanpoison.h"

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
    if (mBlocks < kWalkBelow) [[unlikely]]
      Stop();
  }

  // The block a best-fit walk of the ring from the rover would choose for size
  // bytes at the alignment exponent, or null when no block fits.
  FreeBlock* BestFit(u32 size, Align_t align, const FreeBlock* rover) const;
  // The free block before `at` in the ring: the one at the highest address
  // below it, or the highest of all when none lies below.
  FreeBlock* Before(uintptr_t at) const;
  // The same for an allocated block from `at` to `end`, found from its
  // neighbours where they are free: the predecessor of a free block starting
  // at its end, or a free block ending at its header. Only a block between
  // two allocated ones is searched for.
  FreeBlock* BeforeBlock(uintptr_t at, uintptr_t end) const {
    const uintptr_t afterOffset = end - mBase;
    const FreeBlock* after = FreeBlockOrNone(afterOffset);
    if (after->size >= kLinkedSize) return BlockAt(LoadWord(after, kPredecessorWord));
    // A free block ends at the header: its last word names it, or it has an
    // empty payload and its header lies just below. Words below the header
    // are anybody's data, so the block they name is checked against the
    // bitmap and its end.
    const u32 footer = LoadWordBelow(at);
    const uintptr_t below = footer != 0 ? footer : at - 8 - mBase;
    const FreeBlock* block = FreeBlockOrNone(below);
    if ((block != &kNoBlock) & (below + 8 + block->size == at - mBase)) return BlockAt(static_cast<u32>(below));
    return Before(at);
  }
  // After a free block was made or changed size: a block large enough keeps
  // its own offset in its last word, so that a block released just above it
  // finds it.
  void Ends(FreeBlock* block) {
    StorePayloadWordIf(block->size >= kFooterSize, reinterpret_cast<u8*>(block + 1) + block->size - 4, OffsetOf(block));
  }
  // The same for a free block of this heap (the rover's predecessor).
  FreeBlock* BlockBefore(const FreeBlock* block) const {
    if (block->size >= kLinkedSize) [[likely]]
      return BlockAt(LoadWord(block, kPredecessorWord));
    return AtStepBelow(StepOf(reinterpret_cast<uintptr_t>(block)));
  }
  // After the ring changed: `block` now follows `predecessor` in it.
  void Follows(FreeBlock* block, const FreeBlock* predecessor) {
    StorePayloadWordIf(block->size >= kLinkedSize, reinterpret_cast<u32*>(block + 1) + kPredecessorWord, OffsetOf(predecessor));
  }
  // After a free block grew from `oldSize` to its size in place: a block that
  // has just become large enough to keep its predecessor learns it.
  void Grew(FreeBlock* block, u32 oldSize) {
    if (oldSize < kLinkedSize && block->size >= kLinkedSize) [[unlikely]]
      Follows(block, AtStepBelow(StepOf(reinterpret_cast<uintptr_t>(block))));
  }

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
  // Payload words of a binned block: its place in its bin, its predecessor's
  // offset in the ring.
  static constexpr u32 kLinkedSize = kMinBinnedSize;
  static constexpr u32 kSlotWord = 0;
  static constexpr u32 kPredecessorWord = 1;
  // Payloads that also hold the block's own offset in their last word.
  static constexpr u32 kFooterSize = 16;
  static constexpr u32 kExactBinLimit = 4096;  // payloads below this get a bin per 8 bytes
  static constexpr u32 kExactBins = kExactBinLimit / 8;
  static constexpr u32 kSubBinsPerPowerOfTwo = 8;
  static constexpr u32 kBinCount = kExactBins + (32 - 12) * kSubBinsPerPowerOfTwo;
  static constexpr u32 kBinWords = (kBinCount + 63) / 64;
  static constexpr u32 kNoBin = 0xFFFFFFFF;
  static_assert(kExactBinLimit == 1u << 12 && kBinWords <= 64);

  struct BinEntry {
    u32 offset;   // the block's offset from the heap's base
    u32 payload;  // the block's size
  };
  // A bin's blocks in no order: a plain growable array, as every allocation
  // and release moves blocks between bins.
  struct BinList {
    std::unique_ptr<BinEntry[]> entries;
    u32 count = 0;
    u32 capacity = 0;
  };

  static FreeBlockIndex* Lookup(const Heap* heap);
  static u32 BinOf(u32 payload) {
    // Both forms are worked out and one is taken, without a branch: which
    // one a block needs is not predictable.
    const u32 power = static_cast<u32>(std::bit_width(payload | kExactBinLimit)) - 1;  // 12 to 31
    const u32 sub = (payload >> (power - 3)) & (kSubBinsPerPowerOfTwo - 1);
    const u32 logBin = kExactBins + (power - 12) * kSubBinsPerPowerOfTwo + sub;
    return payload < kExactBinLimit ? payload / 8 : logBin;
  }
  static u32 LoadPayloadWord(const void* at);
  static void StorePayloadWord(void* at, u32 value);
  static u32 LoadWordBelow(uintptr_t at);
  void StorePayloadWordIf(bool store, void* at, u32 value);
  static u32 LoadWord(const FreeBlock* block, u32 word) { return LoadPayloadWord(reinterpret_cast<const u32*>(block + 1) + word); }
  static void StoreWord(FreeBlock* block, u32 word, u32 value) { StorePayloadWord(reinterpret_cast<u32*>(block + 1) + word, value); }
  // The free block at this offset from the heap's base, or kNoBlock (empty,
  // in no heap) when there is none; `offset` may be any number. Worked out
  // without a branch: whether a neighbour is free is a coin toss.
  const FreeBlock* FreeBlockOrNone(uintptr_t offset) const {
    const bool inside = (offset <= mLastHeader) & ((offset & 7) == 0);
    // Step 0 holds the heap's own header, never a free block's.
    const u32 step = static_cast<u32>(inside ? offset >> 3 : 0);
    const uintptr_t keep = uintptr_t{0} - static_cast<uintptr_t>(mHeaders->Contains(step));
    return reinterpret_cast<const FreeBlock*>((reinterpret_cast<uintptr_t>(BlockAtStep(step)) & keep) |
                                              (reinterpret_cast<uintptr_t>(&kNoBlock) & ~keep));
  }
  static constexpr FreeBlock kNoBlock{};
  static u32 LoadSlot(const FreeBlock* block) { return LoadWord(block, kSlotWord); }
  static void StoreSlot(FreeBlock* block, u32 slot) { StoreWord(block, kSlotWord, slot); }

  u32 OffsetOf(const FreeBlock* block) const { return static_cast<u32>(reinterpret_cast<uintptr_t>(block) - mBase); }
  FreeBlock* BlockAt(u32 offset) const { return reinterpret_cast<FreeBlock*>(mBase + offset); }
  u32 StepOf(uintptr_t at) const { return static_cast<u32>((at - mBase) >> 3); }
  FreeBlock* BlockAtStep(u32 step) const { return reinterpret_cast<FreeBlock*>(mBase + (uintptr_t{step} << 3)); }

  // The first non-empty bin at or after `bin` (which may be kBinCount), or kNoBin.
  u32 NonEmptyBinFrom(u32 bin) const;
  // Of a bin's blocks that hold size bytes at the alignment, the walk's
  // choice, as (payload << 32 | place in ring order after the rover); all ones
  // when none fits.
  u64 BestInBin(u32 bin, u32 size, uintptr_t alignMask, u32 roverOffset) const;

  void Stop();
  void Index(FreeBlock* block) {
    mHeaders->Set(StepOf(reinterpret_cast<uintptr_t>(block)));
    if (block->size >= kMinBinnedSize) Bin(block);
  }
  void Unindex(FreeBlock* block) {
    mHeaders->Clear(StepOf(reinterpret_cast<uintptr_t>(block)));
    if (block->size >= kMinBinnedSize) Unbin(block);
  }
  FreeBlock* AtStepBelow(u32 limit) const;
  void Bin(FreeBlock* block) { Bin(block, block->size, BinOf(block->size)); }
  void Unbin(FreeBlock* block) { Unbin(block, BinOf(block->size)); }
  void Bin(FreeBlock* block, u32 payload, u32 bin);
  void Unbin(FreeBlock* block, u32 bin);
  static void Grow(BinList& list);

  uintptr_t mBase;  // the heap's address
  u32 mSteps;       // 8-byte steps the heap spans
  u32 mLastHeader;  // the highest offset with room for a block header
  u32 mBlocks = 0;  // blocks in the ring, while serving
  // Every free block but the one at the heap's top end ends where another
  // block's header lies, on an 8-byte step. So when the heap ends on a step
  // too, every block of an exact bin has the bin's payload.
  bool mWholeSteps;
  bool mServing = false;
  [[maybe_unused]] u32 mSpareWord = 0;  // takes the payload words of small blocks (unused under ASan)
  std::optional<SummaryBitmap> mHeaders;  // steps holding a free block's header; made when first needed
  std::array<u64, kBinWords> mNonEmptyBins{};
  u64 mNonEmptyBinWords = 0;  // which words of mNonEmptyBins have a bit set
  std::unique_ptr<BinList[]> mBins;

  static inline const Heap* sLastHeap = nullptr;
  static inline FreeBlockIndex* sLastIndex = nullptr;
};

// The words lie in free payload, which AddressSanitizer keeps poisoned so that
// a stray access through a freed pointer is caught; only these copies may
// touch them. They open and close the whole 8-byte granule around the word
// (blocks of an indexed heap lie on 8-byte steps and the words' granules are
// all free payload), as the sanitizer cannot keep the first half of a
// granule poisoned and the second not.
inline u32 FreeBlockIndex::LoadPayloadWord(const void* at) {
  u32 value;
#if BRISVANE_ASAN
  const void* granule = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(at) & ~uintptr_t{7});
  ASAN_UNPOISON_MEMORY_REGION(granule, 8);
  std::memcpy(&value, at, sizeof value);
  ASAN_POISON_MEMORY_REGION(granule, 8);
#else
  std::memcpy(&value, at, sizeof value);
#endif
  return value;
}

inline void FreeBlockIndex::StorePayloadWord(void* at, u32 value) {
#if BRISVANE_ASAN
  void* granule = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(at) & ~uintptr_t{7});
  ASAN_UNPOISON_MEMORY_REGION(granule, 8);
  std::memcpy(at, &value, sizeof value);
  ASAN_POISON_MEMORY_REGION(granule, 8);
#else
  std::memcpy(at, &value, sizeof value);
#endif
}

// Whether a block is large enough for a word is not predictable, so outside
// the sanitizer's build the word is stored either way, into a spare place
// when the block is too small.
inline void FreeBlockIndex::StorePayloadWordIf(bool store, void* at, u32 value) {
#if BRISVANE_ASAN
  if (store) StorePayloadWord(at, value);
#else
  // A select of the two addresses the compiler cannot turn into a branch.
  const uintptr_t keep = uintptr_t{0} - static_cast<uintptr_t>(store);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(at) & keep) | (reinterpret_cast<uintptr_t>(&mSpareWord) & ~keep);
  std::memcpy(reinterpret_cast<void*>(to), &value, sizeof value);
#endif
}

// The 4 bytes below an allocated block's header: the end of a free block's
// payload (poisoned), of another block's data or of a free-block header.
inline u32 FreeBlockIndex::LoadWordBelow(uintptr_t at) {
  const auto* below = reinterpret_cast<const u32*>(at) - 1;
#if BRISVANE_ASAN
  if (__asan_address_is_poisoned(below)) return LoadPayloadWord(below);
#endif
  u32 value;
  std::memcpy(&value, below, sizeof value);
  return value;
}

inline u32 FreeBlockIndex::NonEmptyBinFrom(u32 bin) const {
  const u32 word = bin / 64;
  const u64 bits = mNonEmptyBins[word] & (~u64{0} << (bin % 64));
  if (bits != 0) return word * 64 + static_cast<u32>(std::countr_zero(bits));
  const u64 laterWords = word + 1 < 64 ? mNonEmptyBinWords & (~u64{0} << (word + 1)) : 0;
  if (laterWords == 0) return kNoBin;
  const u32 next = static_cast<u32>(std::countr_zero(laterWords));
  return next * 64 + static_cast<u32>(std::countr_zero(mNonEmptyBins[next]));
}

inline u64 FreeBlockIndex::BestInBin(u32 bin, u32 size, uintptr_t alignMask, u32 roverOffset) const {
  // Offsets less the rover's, less one, wrap so that they rise in ring order
  // from the block after the rover round to the rover itself; with the payload
  // above them, the smallest key is the walk's choice. No branch depends on a
  // block: which of a few blocks wins is not predictable.
  u64 best = ~u64{0};
  const u64 least = u64{size} + 8;  // every request needs its header
  const BinList& list = mBins[bin];
  for (const BinEntry& entry : std::span(list.entries.get(), list.count)) {
    const u64 payload = entry.payload;
    // Whether a block fits can depend on where its end lies against the
    // alignment, not only on its payload.
    const uintptr_t end = mBase + entry.offset + 8 + payload;
    const u64 need = end - (((end - size) & ~alignMask) - 8);
    const u64 key = payload << 32 | (entry.offset - roverOffset - 1);
    const u64 fits = u64{0} - static_cast<u64>((payload >= least) & (payload >= need));
    best = std::min(best, key | ~fits);
  }
  return best;
}

inline FreeBlock* FreeBlockIndex::BestFit(u32 size, Align_t align, const FreeBlock* rover) const {
  // No payload of a heap in 32 bits comes near these sizes with a header
  // (a heap's payloads end 64 bytes short of 4 GB), and the rounded sizes
  // below would wrap.
  if (size > UINT32_MAX - 16) return nullptr;
  const uintptr_t alignMask = (uintptr_t{1} << align) - 1;
  const u32 roverOffset = OffsetOf(rover);
  // At 8-byte alignment a block whose end lies on a step needs the size
  // rounded up to a step, and its header: while every binned payload is whole
  // steps, the bins below that hold nothing that fits.
  const bool wholeSteps = align == ALIGN_8 && mWholeSteps;
  const u32 least = wholeSteps ? ((size + 7) & ~7u) + 8 : size + 8;
  // Bins rise with payload, so the first bin holding a fitting block holds
  // the smallest fitting payload.
  const u32 first = NonEmptyBinFrom(BinOf(least));
  // Then an exact bin holds the one payload 8 * bin, which is at least
  // `least`: every block of it fits and the first in ring order after the
  // rover is the answer (most such bins hold a single block).
  if (wholeSteps && first < kExactBins) {
    // The first two entries are compared whether or not there is a second
    // (the first stands in for it), so that a bin of one or two blocks takes
    // no branch on its count.
    const BinList& list = mBins[first];
    const BinEntry* entries = list.entries.get();
    const u32 second = list.count > 1 ? 1 : 0;
    u32 place = std::min(entries[0].offset - roverOffset - 1, entries[second].offset - roverOffset - 1);
    for (u32 i = 2; i < list.count; ++i) place = std::min(place, entries[i].offset - roverOffset - 1);
    return BlockAt(place + roverOffset + 1);
  }
  for (u32 bin = first; bin != kNoBin; bin = NonEmptyBinFrom(bin + 1)) {
    const u64 best = BestInBin(bin, size, alignMask, roverOffset);
    if (best != ~u64{0}) return BlockAt(static_cast<u32>(best) + roverOffset + 1);
  }
  return nullptr;
}

inline FreeBlock* FreeBlockIndex::Before(uintptr_t at) const {
  // The steps whose address lies below `at`. Either way outside the heap the
  // answer is the highest block: the last in address order.
  const uintptr_t distance = at - mBase;
  return AtStepBelow(distance >= uintptr_t{mSteps} * 8 ? mSteps : static_cast<u32>((distance + 7) >> 3));
}

inline FreeBlock* FreeBlockIndex::AtStepBelow(u32 limit) const {
  u32 step = mHeaders->Below(limit);
  if (step == SummaryBitmap::kNone) [[unlikely]]
    step = mHeaders->Below(mSteps);  // the ring wraps to its highest block
  return BlockAtStep(step);
}

inline void FreeBlockIndex::Resize(FreeBlock* block, u32 size) {
  const u32 old = block->size;
  const u32 oldBin = BinOf(old);
  const u32 bin = BinOf(size);
  const bool binned = old >= kMinBinnedSize;
  block->size = size;
  // A block staying in its bin leaves it and comes back like any other: a
  // branch on whether it stays would be a coin toss (a cut from the large
  // block at the heap's end, or from a hole).
  if (binned) [[likely]]
    Unbin(block, oldBin);
  if (size >= kMinBinnedSize) [[likely]]
    Bin(block, size, bin);
}

inline void FreeBlockIndex::Bin(FreeBlock* block, u32 payload, u32 bin) {
  BinList& list = mBins[bin];
  if (list.count == list.capacity) [[unlikely]]
    Grow(list);
  mNonEmptyBins[bin / 64] |= u64{1} << (bin % 64);
  mNonEmptyBinWords |= u64{1} << (bin / 64);
  StoreSlot(block, list.count);
  list.entries[list.count++] = {OffsetOf(block), payload};
}

// The bin's last entry moves into the leaving block's slot.
inline void FreeBlockIndex::Unbin(FreeBlock* block, u32 bin) {
  BinList& list = mBins[bin];
  const u32 slot = LoadSlot(block);
  const BinEntry last = list.entries[--list.count];
  list.entries[slot] = last;
  StoreSlot(BlockAt(last.offset), slot);
  // Without a branch: whether the bin empties is a coin toss.
  u64& word = mNonEmptyBins[bin / 64];
  word &= ~(static_cast<u64>(list.count == 0) << (bin % 64));
  mNonEmptyBinWords &= ~(static_cast<u64>(word == 0) << (bin / 64));
}
