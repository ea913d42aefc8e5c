#include "core/freeblockindex.h"

#include <bit>
#include <cstring>
#include <memory>
#include <unordered_map>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr u32 kExactBinLimit = 4096;  // payloads below this get a bin per 8 bytes
constexpr u32 kSubBinsPerPowerOfTwo = 8;
constexpr u32 kBinCount = kExactBinLimit / 8 + (32 - 12) * kSubBinsPerPowerOfTwo;
static_assert(kExactBinLimit == 1u << 12);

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
  std::erase_if(TheRegistry(), [&](const auto& entry) { return entry.first - begin < size; });
  sLastHeap = nullptr;
  sLastIndex = nullptr;
}

FreeBlockIndex* FreeBlockIndex::Lookup(const Heap* heap) {
  const Registry& registry = TheRegistry();
  auto found = registry.find(Addr(heap));
  sLastHeap = heap;
  sLastIndex = found == registry.end() ? nullptr : found->second.get();
  return sLastIndex;
}

FreeBlockIndex::FreeBlockIndex(Heap* heap)
    : mBase(Addr(heap)),
      mSteps(heap->size / 8 + 1),
      mNonEmptyBins(kBinCount),
      mBins(kBinCount) {}

u32 FreeBlockIndex::BinOf(u32 payload) {
  if (payload < kExactBinLimit) return payload / 8;
  const u32 power = static_cast<u32>(std::bit_width(payload)) - 1;  // 12 to 31
  const u32 sub = (payload >> (power - 3)) & (kSubBinsPerPowerOfTwo - 1);
  return kExactBinLimit / 8 + (power - 12) * kSubBinsPerPowerOfTwo + sub;
}

// The slot lies in free payload, which AddressSanitizer keeps poisoned so that
// a stray access through a freed pointer is caught; only these copies may
// touch it.
u32 FreeBlockIndex::LoadSlot(const FreeBlock* block) {
  u32 slot;
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(block + 1, sizeof slot);
  std::memcpy(&slot, block + 1, sizeof slot);
  ASAN_POISON_MEMORY_REGION(block + 1, sizeof slot);
#else
  std::memcpy(&slot, block + 1, sizeof slot);
#endif
  return slot;
}

void FreeBlockIndex::StoreSlot(FreeBlock* block, u32 slot) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(block + 1, sizeof slot);
  std::memcpy(static_cast<void*>(block + 1), &slot, sizeof slot);
  ASAN_POISON_MEMORY_REGION(block + 1, sizeof slot);
#else
  std::memcpy(static_cast<void*>(block + 1), &slot, sizeof slot);
#endif
}

FreeBlock* FreeBlockIndex::BestFit(u32 size, Align_t align, const FreeBlock* rover) const {
  // Every request needs its header, so no payload below size + 8 can fit.
  const u64 least = u64{size} + 8;
  if (least > UINT32_MAX) return nullptr;
  const uintptr_t alignMask = (uintptr_t{1} << align) - 1;
  const uintptr_t roverAt = Addr(rover);

  // Bins rise with payload, so the first bin holding a fitting block holds
  // the smallest fitting payload. Within it the walk would take, of the
  // blocks with that payload, the first above the rover, else the lowest.
  for (u32 bin = mNonEmptyBins.AtOrAbove(BinOf(static_cast<u32>(least))); bin != SummaryBitmap::kNone;
       bin = mNonEmptyBins.AtOrAbove(bin + 1)) {
    u32 bestPayload = UINT32_MAX;
    uintptr_t firstAboveRover = UINTPTR_MAX;
    uintptr_t lowest = UINTPTR_MAX;
    for (const BinEntry& entry : mBins[bin]) {
      const u32 payload = entry.payload;
      if (payload < least || payload > bestPayload) continue;
      // Whether a block fits can depend on where its end lies against the
      // alignment, not only on its payload.
      const uintptr_t at = mBase + entry.offset;
      const uintptr_t end = at + 8 + payload;
      if (payload < end - (((end - size) & ~alignMask) - 8)) continue;
      if (payload < bestPayload) {
        bestPayload = payload;
        firstAboveRover = lowest = UINTPTR_MAX;
      }
      if (at > roverAt && at < firstAboveRover) firstAboveRover = at;
      if (at < lowest) lowest = at;
    }
    if (lowest != UINTPTR_MAX) {
      return reinterpret_cast<FreeBlock*>(firstAboveRover != UINTPTR_MAX ? firstAboveRover : lowest);
    }
  }
  return nullptr;
}

FreeBlock* FreeBlockIndex::Before(uintptr_t at) const {
  // The steps whose address lies below `at`. Either way outside the heap the
  // answer is the highest block: the last in address order.
  const uintptr_t distance = at - mBase;
  const u32 limit = distance >= uintptr_t{mSteps} * 8 ? mSteps : static_cast<u32>((distance + 7) >> 3);
  u32 step = mHeaders->Below(limit);
  if (step == SummaryBitmap::kNone) step = mHeaders->Below(mSteps);  // the ring wraps to its highest block
  return BlockAtStep(step);
}

void FreeBlockIndex::Resize(FreeBlock* block, u32 size) {
  const bool binned = block->size >= kMinBinnedSize;
  // Bins hold blocks in no order: a block staying in its bin keeps its slot.
  if (binned && size >= kMinBinnedSize && BinOf(size) == BinOf(block->size)) {
    mBins[BinOf(size)][LoadSlot(block)].payload = size;
    block->size = size;
    return;
  }
  if (binned) Unbin(block);
  block->size = size;
  if (size >= kMinBinnedSize) Bin(block);
}

void FreeBlockIndex::Start() {
  if (mHeaders == nullptr) mHeaders = std::make_unique<SummaryBitmap>(mSteps);
  FreeBlock* first = &reinterpret_cast<Heap*>(mBase)->firstFree;
  FreeBlock* block = first;
  mBlocks = 0;
  do {
    Index(block);
    ++mBlocks;
    block = block->next.get();
  } while (block != first);
  mServing = true;
}

void FreeBlockIndex::Stop() {
  FreeBlock* first = &reinterpret_cast<Heap*>(mBase)->firstFree;
  FreeBlock* block = first;
  do {
    Unindex(block);
    block = block->next.get();
  } while (block != first);
  mServing = false;
}

void FreeBlockIndex::Index(FreeBlock* block) {
  mHeaders->Set(StepOf(Addr(block)));
  if (block->size >= kMinBinnedSize) Bin(block);
}

void FreeBlockIndex::Unindex(FreeBlock* block) {
  mHeaders->Clear(StepOf(Addr(block)));
  if (block->size >= kMinBinnedSize) Unbin(block);
}

void FreeBlockIndex::Bin(FreeBlock* block) {
  const u32 bin = BinOf(block->size);
  std::vector<BinEntry>& entries = mBins[bin];
  mNonEmptyBins.Set(bin);
  StoreSlot(block, static_cast<u32>(entries.size()));
  entries.push_back({OffsetOf(block), block->size});
}

// The bin's last entry moves into the leaving block's slot.
void FreeBlockIndex::Unbin(FreeBlock* block) {
  const u32 bin = BinOf(block->size);
  std::vector<BinEntry>& entries = mBins[bin];
  const u32 slot = LoadSlot(block);
  const BinEntry last = entries.back();
  entries[slot] = last;
  StoreSlot(BlockAt(last.offset), slot);
  entries.pop_back();
  mNonEmptyBins.ClearIf(bin, entries.empty());
}
