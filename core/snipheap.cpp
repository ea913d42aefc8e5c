#include "core/snipheap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/freeblockindex.h"
#include "core/heapquarantine.h"
#include "core/snipdbg.h"
#include "host/os.h"

#include "core/asanpoison.h"

using host::ArenaRef;

Heap* Mem_apPushedHeap[20];
s32 Mem_iPushed = 0;
s32 __OMBRIL_InitSetup = 0;

namespace {

Heap* sCurrentHeap = nullptr;
Heap* sCore2Heap = nullptr;
u32 sFailCountdown = 0;

constexpr u32 kCore1HeapSize = 0x1080000;  // 17,301,504 bytes of MEM1
constexpr u32 kCore2HeapSize = 52428800;   // 50 MB of MEM2

constexpr u32 kPushStackSlots = sizeof(Mem_apPushedHeap) / sizeof(Mem_apPushedHeap[0]);
constexpr u32 kHeapOverhead = sizeof(Heap);  // header plus the first free block's header

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

void ReportNoMemory(const Heap* heap, u32 size, Align_t align) {
  OSReport("Error NO MEMORY: Heap %s size=%d, align=%d\n", heap ? heap->name : "(none)",
           static_cast<int>(size), static_cast<int>(align));
}

// True when the injected failure is due now.
bool InjectedFailure() {
  if (sFailCountdown == 0) return false;
  return --sFailCountdown == 0;
}

// The quick test before searching a heap: is there plausibly room for size
// bytes at this alignment? Compared unsigned, as the allocator always has.
bool MayHold(const Heap* heap, u32 size, Align_t align) {
  return heap->size - heap->used - ((2u << align) + 8) > size;
}

// Tries the heap and the heaps linked behind it; reports when none has room.
void* AllocFromChain(Heap* first, u32 size, Align_t align) {
  for (Heap* heap = first;;) {
    if (MayHold(heap, size, align)) {
      if (void* p = Heap_AllocAlign(heap, size, align)) return p;
    }
    if (!heap->nextHeap) break;  // the usual end of the chain, told without a conversion
    heap = heap->nextHeap.get();
  }
  ReportNoMemory(first, size, align);
  return nullptr;
}

// The arena offset of an address inside a heap, from the heap's own offset:
// the heap lies in the arena, so an address proven to lie in the heap (a
// block of its ring or index) needs no range check of its own.
u32 OffsetIn(const Heap* heap, const void* p) { return heap->base.offset() + static_cast<u32>(Addr(p) - Addr(heap)); }

// Under AddressSanitizer the payload of every free block is poisoned, so a
// read or write through a freed engine pointer is reported where it happens.
// Free-block headers stay readable: the allocator walks them.
void MarkFree(const void* p, uintptr_t size) {
#if BRISVANE_ASAN
  ASAN_POISON_MEMORY_REGION(p, size);
#else
  (void)p, (void)size;
#endif
}

void MarkUsable(const void* p, uintptr_t size) {
#if BRISVANE_ASAN
  ASAN_UNPOISON_MEMORY_REGION(p, size);
#else
  (void)p, (void)size;
#endif
}

bool IsMarkedFree(const void* p, uintptr_t size) {
#if BRISVANE_ASAN
  return __asan_region_is_poisoned(const_cast<void*>(p), size) != nullptr;
#else
  (void)p, (void)size;
  return false;
#endif
}

BlockHeader* HeaderOf(void* p) { return reinterpret_cast<BlockHeader*>(static_cast<u8*>(p) - 8); }

// The bytes a request takes from the top of a free block: the user address is
// the block's end less the size, rounded down to the alignment, with the
// header below it.
u32 NeedFor(const FreeBlock* block, u32 size, uintptr_t alignMask) {
  const uintptr_t end = Addr(block) + 8 + block->size;
  const uintptr_t user = (end - size) & ~alignMask;
  return static_cast<u32>(end - (user - 8));
}

// Best fit by one walk of the ring, for a heap without a free-block index:
// every block once, from the one after the rover round to the rover; the
// smallest payload that fits wins, the first visited on a tie. Also gives the
// rover's predecessor in the ring and the ring's length.
struct RingWalk {
  FreeBlock* best = nullptr;
  u32 need = 0;
  FreeBlock* roverPredecessor = nullptr;
  u32 blocks = 0;
};

RingWalk RingBestFit(FreeBlock* rover, u32 size, uintptr_t alignMask) {
  RingWalk walk;
  FreeBlock* block = rover;
  do {
    FreeBlock* prev = block;
    block = block->next.get();
    ++walk.blocks;
    if (block == rover) walk.roverPredecessor = prev;
    const u32 payload = block->size;
    if (size > payload) continue;
    const u32 need = NeedFor(block, size, alignMask);
    if (payload >= need && (walk.best == nullptr || payload < walk.best->size)) {
      walk.best = block;
      walk.need = need;
    }
  } while (block != rover);
  return walk;
}

// The free block after which a block at `at` belongs in address order, by
// walking the ring from the rover: the one just below it, or the last block
// when it lies above them all or below the first.
FreeBlock* RingPlaceOf(FreeBlock* rover, uintptr_t at) {
  FreeBlock* f = rover;
  for (;;) {
    FreeBlock* next = f->next.get();
    const uintptr_t fAt = Addr(f);
    const uintptr_t nextAt = Addr(next);
    if (fAt < at && at < nextAt) return f;
    if (nextAt <= fAt && (at > fAt || at < nextAt)) return f;
    f = next;
    if (f == rover) return f;
  }
}

}  // namespace

Heap* Heap_NewInPlace(void* mem, u32 size, const char* name) {
  // Blocks held from a heap that lay here before are forgotten: this memory
  // has a new owner.
  HeapQuarantine::Forget(Addr(mem), Addr(mem) + size);
  Heap* heap = new (mem) Heap();
  const char* label = name ? name : "-unknown-";
  std::strncpy(heap->name, label, sizeof(heap->name) - 1);
  heap->flags = HEAP_FLAG_TRACKING;
  heap->base.set(static_cast<u8*>(mem));
  heap->size = size;
  heap->used = 0;
  heap->lowestFree = size - kHeapOverhead;
  heap->defaultAlign = ALIGN_8;
  heap->firstFree.size = size - kHeapOverhead;
  heap->firstFree.next.set(&heap->firstFree);
  heap->rover.set(&heap->firstFree);
  MarkFree(heap + 1, heap->firstFree.size);
  FreeBlockIndex::Attach(heap);
  return heap;
}

// A sub-heap whose block cannot be had is refused with null (the caller's heap
// never gets laid over a null block).
Heap* Heap_NewInMem1(u32 size, const char* name, Align_t align) {
  void* mem = _Mem_AllocAlign(size, align);
  if (mem == nullptr) {
    OSReport("Heap_NewInMem1: no block of %u bytes for heap %s\n", size, name ? name : "-unknown-");
    return nullptr;
  }
  Heap* heap = Heap_NewInPlace(mem, size, name);
  heap->flags |= HEAP_FLAG_QUARANTINE;  // its memory stays a block of its parent while it lives
  return heap;
}

Heap* Heap_NewInMem2(u32 size, const char* name, Align_t align) {
  if (sCore2Heap == nullptr) {
    ReportNoMemory(nullptr, size, align);
    return nullptr;
  }
  Mem_SetHeap(sCore2Heap);
  Heap* heap = Heap_NewInMem1(size, name, align);
  Mem_SetHeap(nullptr);
  return heap;
}

void Heap_Delete(Heap* heap) {
  if (heap == nullptr) return;
  FreeBlockIndex::DetachWithin(heap, heap->size);
  Heap_Free(heap->base.get());
}

void* Heap_Base(Heap* heap) { return heap->base.get(); }

void Heap_DisableTracking(Heap* heap) { heap->flags &= ~HEAP_FLAG_TRACKING; }

void* Heap_Alloc(Heap* heap, u32 size) { return Heap_AllocAlign(heap, size, heap->defaultAlign); }

namespace {

// Best fit from the heap's free blocks; null when none fits.
void* AllocFromRing(Heap* heap, u32 size, Align_t align) {
  const uintptr_t alignMask = (uintptr_t{1} << align) - 1;
  FreeBlockIndex* index = FreeBlockIndex::Of(heap);
  FreeBlock* rover = heap->rover.get();
  FreeBlock* best;
  u32 need;
  FreeBlock* roverPredecessor;
  if (index != nullptr && index->Serves()) {
    best = index->BestFit(size, align, rover);
    if (best == nullptr) return nullptr;
    need = NeedFor(best, size, alignMask);
    roverPredecessor = index->BlockBefore(rover);
    index->Resize(best, best->size - need);
    index->Ends(best);
  } else {
    const RingWalk walk = RingBestFit(rover, size, alignMask);
    if (walk.best == nullptr) return nullptr;
    best = walk.best;
    need = walk.need;
    roverPredecessor = walk.roverPredecessor;
    best->size -= need;
    // A ring grown long is indexed from now on (the cut above leaves it whole).
    if (index != nullptr && walk.blocks > FreeBlockIndex::kIndexAbove) index->Start();
  }
  auto* header = reinterpret_cast<BlockHeader*>(reinterpret_cast<u8*>(best) + 8 + best->size);
  // Only alignments below 8 bytes put a header off the index's 8-byte steps.
  if (index != nullptr && !index->Covers(Addr(header))) FreeBlockIndex::Detach(heap);
  MarkUsable(header, need);
  // The owner is the heap's own offset, which its base field holds (release
  // checks exactly that).
  header->owner.setOffset(heap->base.offset());
  header->size = need - 8;
  heap->used += need;
  heap->rover.setOffset(OffsetIn(heap, roverPredecessor));
  const u32 freeNow = heap->size - heap->used - kHeapOverhead;
  if (freeNow < heap->lowestFree) heap->lowestFree = freeNow;
  return header + 1;
}

void ReleaseHeld(BlockHeader* header);

}  // namespace

void* Heap_AllocAlign(Heap* heap, u32 size, Align_t align) {
  if (InjectedFailure()) {
    ReportNoMemory(heap, size, align);
    return nullptr;
  }
  void* p = AllocFromRing(heap, size, align);
  // Blocks held in the quarantine are free memory too: a heap out of room
  // gets them back before it fails.
  if (p == nullptr && HeapQuarantine::Drain(ReleaseHeld)) p = AllocFromRing(heap, size, align);
  if (p == nullptr) ReportNoMemory(heap, size, align);
  return p;
}

namespace {

// Returns a checked block to the free ring of its heap (its bytes already
// taken off the heap's count of used bytes).
void ReleaseBlock(Heap* heap, BlockHeader* header, FreeBlockIndex* index, void* p) {
  const uintptr_t at = Addr(header);
  if (index != nullptr && !index->Serves()) index = nullptr;  // the ring is walked

  // The free block F after which the block belongs in address order.
  const u32 blockSize = header->size;
  FreeBlock* f = index != nullptr ? index->BeforeBlock(at, at + 8 + blockSize) : RingPlaceOf(heap->rover.get(), at);
  FreeBlock* successor = f->next.get();
  // A block that overlaps a free neighbour was freed already or never came from
  // this heap: report it and leave the ring intact.
  const bool overlapsF = at < Addr(f) + 8 + f->size;
  const bool successorAbove = Addr(successor) > at;
  const bool reachesSuccessor = at + 8 + blockSize > Addr(successor);
  const bool overlapsSuccessor = successorAbove & reachesSuccessor;
  if (overlapsF | overlapsSuccessor) [[unlikely]] {
    OSReport("Heap_Free: block %p overlaps free memory of heap %s\n", p, heap->name);
    heap->used += blockSize + 8;
    return;
  }

  auto* block = reinterpret_cast<FreeBlock*>(header);
  block->size = blockSize;
  if (at + 8 + blockSize == Addr(successor)) {
    if (index != nullptr) index->Remove(successor);
    block->size += successor->size + 8;
    block->next = successor->next;
  } else {
    block->next = f->next;
  }
  if (Addr(f) + 8 + f->size == at) {
    // F takes the block in. Its grown payload starts at most at the block's
    // header, where the index may keep its bin slot: read the block first.
    const u32 absorbed = 8 + block->size;
    f->next = block->next;
    MarkFree(block, absorbed);
    if (index != nullptr) {
      const u32 oldSize = f->size;
      index->Resize(f, oldSize + absorbed);
      index->Grew(f, oldSize);
      index->Ends(f);
      index->Follows(f->next.get(), f);
    } else {
      f->size += absorbed;
    }
  } else {
    f->next.setOffset(OffsetIn(heap, block));
    MarkFree(block + 1, block->size);
    if (index != nullptr) {
      index->Add(block);
      index->Ends(block);
      index->Follows(block, f);
      index->Follows(block->next.get(), block);
    }
  }
  heap->rover.setOffset(OffsetIn(heap, f));
  if (index != nullptr) index->Settle();
}

// A block leaving the quarantine: it was checked when it was freed, and its
// heap still lives (a heap's held blocks are forgotten when its memory goes).
void ReleaseHeld(BlockHeader* header) {
  MarkUsable(header, sizeof *header);
  Heap* heap = header->owner.get();
  ReleaseBlock(heap, header, FreeBlockIndex::Of(heap), header + 1);
}

}  // namespace

void Heap_Free(void* p) {
  if (p == nullptr) return;  // freeing nothing is harmless, as with free()
  BlockHeader* header = HeaderOf(p);
  // A heap's base field holds its own address; anything else in the owner slot
  // means the block was freed already (its header became a free-list link or
  // part of a free payload, or the block waits in the quarantine, poisoned).
  Heap* heap = IsMarkedFree(header, sizeof *header) ? nullptr : header->owner.get();
  if (heap == nullptr || IsMarkedFree(heap, sizeof *heap) || heap->base.offset() != header->owner.offset()) {
    OSReport("Heap_Free: block %p is not an allocated heap block\n", p);
    return;
  }
  const uintptr_t at = Addr(header);
  FreeBlockIndex* index = FreeBlockIndex::Of(heap);
  // Every block an indexed heap hands out has its header on an 8-byte step.
  if (index != nullptr && !index->Covers(at)) {
    OSReport("Heap_Free: block %p is not an allocated heap block\n", p);
    return;
  }
  const u32 bytes = header->size + 8;
  // A heap laid in this block goes with it, and so do its held blocks.
  HeapQuarantine::Forget(at, at + bytes);
  heap->used -= bytes;
  if ((heap->flags & HEAP_FLAG_QUARANTINE) != 0 && HeapQuarantine::Hold(header, bytes, ReleaseHeld)) {
    MarkFree(header, bytes);
    return;
  }
  ReleaseBlock(heap, header, index, p);
}

u32 Mem_SetQuarantineBlocks(u32 blocks) { return HeapQuarantine::SetCapacity(blocks, ReleaseHeld); }

void Mem_DrainQuarantine() { HeapQuarantine::Drain(ReleaseHeld); }

void Mem_SetHeap(Heap* heap) {
  if (heap != nullptr) {
    if (static_cast<u32>(Mem_iPushed) + 1 >= kPushStackSlots) {
      // Deeper than the stack: the pairing of pushes and pops is broken for good.
      OSReport("Mem_SetHeap: heap stack full (%u slots) pushing %s\n", kPushStackSlots, heap->name);
      std::abort();
    }
    Mem_apPushedHeap[++Mem_iPushed] = heap;
    sCurrentHeap = heap;
  } else if (Mem_iPushed > 0) {
    --Mem_iPushed;
    sCurrentHeap = Mem_apPushedHeap[Mem_iPushed];
  }
}

Heap* Mem_GetHeap() { return sCurrentHeap; }
Heap* Mem_GetCore2Heap() { return sCore2Heap; }

void Mem_InitCoreHeaps() {
  if (__OMBRIL_InitSetup != 0) return;
  OSInit();
  OSReportDetail("Memory Init: Ombril Heap Init\n");
  // Tiny heaps: half the memory, while the start-up heaps (database,
  // graphics, stream buffers) still fit.
  const u32 core1Size = Mem_TinyHeaps() ? kCore1HeapSize / 2 : kCore1HeapSize;
  const u32 core2Size = Mem_TinyHeaps() ? kCore2HeapSize / 2 : kCore2HeapSize;
  Heap* core1 = Heap_NewInPlace(OSAllocFromMEM1ArenaLo(core1Size, 8), core1Size, "core1 Heap");
  sCurrentHeap = core1;
  Mem_apPushedHeap[0] = core1;
  Mem_iPushed = 0;
  sCore2Heap = Heap_NewInPlace(OSAllocFromMEM2ArenaLo(core2Size, 8), core2Size, "core2 - Heap");
  core1->flags |= HEAP_FLAG_QUARANTINE;
  sCore2Heap->flags |= HEAP_FLAG_QUARANTINE;
  __OMBRIL_InitSetup = 1;
}

bool Mem_TinyHeaps() {
  const char* tiny = std::getenv("BRISVANE_TINY_HEAPS");
  return tiny != nullptr && std::strcmp(tiny, "1") == 0;
}

void Mem_FailAllocation(u32 n) { sFailCountdown = n; }

void* _Mem_Alloc(u32 size) { return _Mem_AllocAlign(size, ALIGN_8); }

void* _Mem_AllocAlign(u32 size, Align_t align) {
  if (sCurrentHeap == nullptr) {
    ReportNoMemory(nullptr, size, align);
    return nullptr;
  }
  return AllocFromChain(sCurrentHeap, size, align);
}

void* _Mem2_Alloc(u32 size) { return _Mem2_AllocAlign(size, ALIGN_8); }

void* _Mem2_AllocAlign(u32 size, Align_t align) {
  if (sCore2Heap == nullptr) {
    ReportNoMemory(nullptr, size, align);
    return nullptr;
  }
  return AllocFromChain(sCore2Heap, size, align);
}

void Mem_Free(void* p) { Heap_Free(p); }

void* OMBRIL_sys_alloc(u32 size) {
  Mem_InitCoreHeaps();
  return _Mem_AllocAlign(size, ALIGN_32);
}

void OMBRIL_sys_free(void* p) { Heap_Free(p); }

namespace {
void* HeapNew(std::size_t size) {
  Mem_InitCoreHeaps();
  if (size > UINT32_MAX) return nullptr;
  return _Mem_AllocAlign(static_cast<u32>(size), ALIGN_16);
}
}  // namespace

void* HeapAllocated::operator new(std::size_t size) noexcept { return HeapNew(size); }
void* HeapAllocated::operator new[](std::size_t size) noexcept { return HeapNew(size); }
void HeapAllocated::operator delete(void* p) noexcept {
  if (p != nullptr) Heap_Free(p);
}
void HeapAllocated::operator delete[](void* p) noexcept {
  if (p != nullptr) Heap_Free(p);
}
