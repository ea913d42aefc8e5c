#include "stream/stream_mem_alloc.h"

#include <algorithm>
#include <cstdint>

#include "host/os.h"
#include "stream/blockheap.h"
#include "stream/citygrid.h"

namespace {

u64 RoundUp128(u64 bytes) { return (bytes + 127) & ~u64{127}; }

// Reads land in whole lines of 32 bytes.
u32 RoundUpToLine(u32 bytes) { return static_cast<u32>((u64{bytes} + 31) & ~u64{31}); }

bool Inside(const void* p, const u8* start, const u8* end) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  return at >= reinterpret_cast<uintptr_t>(start) && at < reinterpret_cast<uintptr_t>(end);
}

struct KeptRow {
  u32 sizeClass;
  u32 elementSize;  // rounded up to a line
  u32 count;
};

}  // namespace

StreamMgrMemory::StreamMgrMemory(u32 blockHeapKB, u32 poolKB, const void*) {
  BlockHeap::Create(blockHeapKB);
  mnPoolBudget = static_cast<u32>(std::min<u64>(u64{poolKB} * 1024, UINT32_MAX));
}

StreamMgrMemory::~StreamMgrMemory() {
  DestroyPools();
  BlockHeap::Destroy();
}

void StreamMgrMemory::InitMemPools(const GridDefinition* grid) {
  if (grid == nullptr) {
    DestroyPools();
    return;
  }
  InitMemPools(grid->sizeRows.get(), grid->numSizeRows, grid->countsExact);
}

void StreamMgrMemory::InitMemPools(const GridSizeClassRow* rows, u32 numRows, int countsExact) {
  DestroyPools();
  if (rows == nullptr) numRows = 0;

  // One row per class at most: a second pool of a class would take the
  // first one's place in the table and strand its memory.
  KeptRow kept[kNumSizeClasses];
  bool classTaken[kNumSizeClasses] = {};
  u32 numKept = 0;
  u64 total = 0;
  for (u32 i = 0; i < numRows; ++i) {
    u32 count = rows[i].count;
    if (!countsExact) count = count > 2 ? count * 2 / 3 : 0;
    // The class says which entries use the pool; the elements lie a whole
    // number of read lines apart, whatever size the grid gives them, so every
    // element starts where a read may land and a record may be read in place.
    const u32 sizeClass = rows[i].elementSize / kSizeClassBytes;
    const u32 elementSize = RoundUpToLine(rows[i].elementSize);
    const u64 bytes = u64{count} * elementSize;
    // No entry is of class 0 (an entry has bytes).
    if (count == 0 || sizeClass == 0 || sizeClass >= kNumSizeClasses || total + bytes > mnPoolBudget) continue;
    if (classTaken[sizeClass]) {
      OSReport("StreamMgrMemory::InitMemPools - a second row of size class %u (%u bytes) is skipped\n", sizeClass,
               elementSize);
      continue;
    }
    classTaken[sizeClass] = true;
    kept[numKept++] = {sizeClass, elementSize, count};
    total += bytes;
  }

  const u32 blockSize = static_cast<u32>(std::max<u64>(total, kMinPoolBlockBytes));
  mpPoolBlockStart = static_cast<u8*>(BlockHeap::Alloc(blockSize));
  if (mpPoolBlockStart == nullptr) {
    OSReport("StreamMgrMemory::InitMemPools - no pool block of %u bytes: streamed data uses the block heap\n",
             blockSize);
    return;
  }
  mnPoolBlockSize = blockSize;
  mpPoolBlockEnd = mpPoolBlockStart + blockSize;

  std::stable_sort(kept, kept + numKept, [](const KeptRow& a, const KeptRow& b) { return a.elementSize < b.elementSize; });
  u8* address = mpPoolBlockStart;
  for (u32 i = 0; i < numKept; ++i) {
    const u32 sizeClass = kept[i].sizeClass;
    mapPools[sizeClass] = new MemPool(address, static_cast<int>(kept[i].count), static_cast<int>(kept[i].elementSize));
    if (mapPools[sizeClass] == nullptr) {
      OSReport("StreamMgrMemory::InitMemPools - no memory for the pool of size class %u\n", sizeClass);
    } else {
      mau16PoolClasses[mnPoolClasses++] = static_cast<u16>(sizeClass);
    }
    address += u64{kept[i].count} * kept[i].elementSize;
  }
}

void StreamMgrMemory::DestroyPools() {
  ClearLock();
  for (u32 i = 0; i < mnPoolClasses; ++i) {
    delete mapPools[mau16PoolClasses[i]];
    mapPools[mau16PoolClasses[i]] = nullptr;
  }
  mnPoolClasses = 0;
  if (mpPoolBlockStart != nullptr) BlockHeap::Free(mpPoolBlockStart);
  mpPoolBlockStart = nullptr;
  mpPoolBlockEnd = nullptr;
  mnPoolBlockSize = 0;
}

int StreamMgrMemory::GetNumEntriesInPools() const {
  int inUse = 0;
  for (u32 i = 0; i < mnPoolClasses; ++i) {
    const MemPool* pool = mapPools[mau16PoolClasses[i]];
    inUse += pool->GetNumElements() - pool->GetNumFree();
  }
  return inUse;
}

void* StreamMgrMemory::LockPoolMemory(u32 bytes, u32) {
  const u64 rounded = RoundUp128(bytes);
  if (IsLocked() || bytes == 0 || rounded > mnPoolBlockSize) return nullptr;
  mpLockedEnd = mpPoolBlockEnd;
  mpLockedStart = mpPoolBlockEnd - rounded;
  mpLockedRegionStart = mpLockedStart;
  mnLockedFreeBytes = 0;

  // Pools lie in ascending size from the block's start, so the ones under the
  // top of the block are the highest classes.
  u32 heldElements = 0;
  for (int sizeClass = kNumSizeClasses - 1; sizeClass >= 0; --sizeClass) {
    MemPool* pool = mapPools[sizeClass];
    if (pool == nullptr) continue;
    if (!pool->IsInMemRange(mpLockedStart, mpLockedEnd)) break;
    heldElements += static_cast<u32>(pool->GetNumElements() - pool->GetNumFree());
    pool->Lock();
  }
  // Room for every release that a locked pool will refuse until the unlock:
  // only its elements in use now can come back.
  if (heldElements > 0) {
    mapHeldReleases = static_cast<void**>(_Mem_Alloc(heldElements * static_cast<u32>(sizeof(void*))));
    if (mapHeldReleases == nullptr) {
      OSReport("StreamMgrMemory::LockPoolMemory - no room to hold releases back: memory released during the lock "
               "stays in use until the pools are rebuilt\n");
    } else {
      mnHeldCapacity = heldElements;
    }
  }
  return mpLockedStart;
}

void StreamMgrMemory::PrepLockedForStraming(u32 bytes, u32 elementBytes) {
  if (!IsLocked()) return;
  // Never past the region: bump allocation and the pool both start there.
  bytes = std::min(bytes, static_cast<u32>(mpLockedEnd - mpLockedStart));
  mnLockedFreeBytes = bytes;
  if (elementBytes == 0) return;
  delete mpLockedPool;
  mpLockedPool = new MemPool(mpLockedStart, static_cast<int>(bytes / elementBytes), static_cast<int>(elementBytes));
}

void StreamMgrMemory::ClearLock() {
  const bool wasLocked = IsLocked();
  mpLockedStart = nullptr;
  mpLockedEnd = nullptr;
  mpLockedRegionStart = nullptr;
  mnLockedFreeBytes = 0;
  delete mpLockedPool;
  mpLockedPool = nullptr;
  if (wasLocked) {
    for (u32 i = 0; i < mnPoolClasses; ++i) mapPools[mau16PoolClasses[i]]->Unlock();
    for (u32 i = 0; i < mnHeldReleases; ++i) {
      if (MemPool* pool = PoolHolding(mapHeldReleases[i])) pool->DeletePage(mapHeldReleases[i]);
    }
  }
  Mem_Free(mapHeldReleases);
  mapHeldReleases = nullptr;
  mnHeldReleases = 0;
  mnHeldCapacity = 0;
}

void StreamMgrMemory::UnlockPoolMemory() {
  if (IsLocked()) ClearLock();
}

int StreamMgrMemory::IsInLockedMemory(const void* address, u32 bytes) const {
  if (!IsLocked() || address == nullptr || bytes == 0) return 0;
  const auto from = reinterpret_cast<uintptr_t>(address);
  const uintptr_t to = from + bytes;
  const auto start = reinterpret_cast<uintptr_t>(mpLockedStart);
  const auto end = reinterpret_cast<uintptr_t>(mpLockedEnd);
  return (from >= start && from <= end) || (to >= start && to <= end) || (from <= start && to >= end);
}

void* StreamMgrMemory::AllocFromLockedRegion(u32 size) {
  if (mpLockedPool != nullptr) {
    // An element too small for the data would be overrun by its read.
    return size <= static_cast<u32>(mpLockedPool->GetElementSize()) ? mpLockedPool->AllocDataPage() : nullptr;
  }
  const u64 rounded = RoundUp128(size);
  if (rounded > mnLockedFreeBytes) return nullptr;
  void* block = mpLockedStart;
  mpLockedStart += rounded;
  mnLockedFreeBytes -= static_cast<u32>(rounded);
  return block;
}

void* StreamMgrMemory::AllocEntryMemory(u32 size, int lockedEntry) {
  if (IsLocked() && mbStreamIntoLocked) return AllocFromLockedRegion(size);
  if (lockedEntry) {
    const u64 sizeClass = (u64{size} + kSizeClassBytes - 1) / kSizeClassBytes;
    if (sizeClass < kNumSizeClasses && mapPools[sizeClass] != nullptr) {
      if (void* element = mapPools[sizeClass]->AllocDataPage()) return element;
    }
    const u64 rounded = RoundUp128(size);
    return rounded <= UINT32_MAX ? BlockHeap::Alloc(static_cast<u32>(rounded)) : nullptr;
  }
  return BlockHeap::Alloc(size);
}

MemPool* StreamMgrMemory::PoolHolding(const void* address) const {
  for (u32 i = 0; i < mnPoolClasses; ++i) {
    MemPool* pool = mapPools[mau16PoolClasses[i]];
    const u8* start = static_cast<const u8*>(pool->GetData());
    const u8* end = start + u64{static_cast<u32>(pool->GetNumElements())} * static_cast<u32>(pool->GetElementSize());
    if (Inside(address, start, end)) return pool;
  }
  return nullptr;
}

void StreamMgrMemory::FreeEntryMemory(void* data, int lentToLock) {
  if (data == nullptr) return;
  if (IsLocked() && !lentToLock) {
    if (mpLockedPool != nullptr && mpLockedPool->IsInMemRange(data, static_cast<u8*>(data) + 1)) {
      mpLockedPool->DeletePage(data);
      return;
    }
    if (Inside(data, mpLockedRegionStart, mpLockedStart)) return;  // bump memory: not released singly
  }
  if (!Inside(data, mpPoolBlockStart, mpPoolBlockEnd)) {
    BlockHeap::Free(data);
    return;
  }
  MemPool* pool = PoolHolding(data);
  if (pool == nullptr) {
    OSReport("StreamMgrMemory::FreeEntryMemory - %p lies in the pool block but in no pool\n", data);
    return;
  }
  if (!pool->IsLocked()) {
    pool->DeletePage(data);
    return;
  }
  // The pool refuses releases while the lock lends its memory out.
  if (mnHeldReleases < mnHeldCapacity) mapHeldReleases[mnHeldReleases++] = data;
}
