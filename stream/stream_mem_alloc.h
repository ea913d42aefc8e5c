// Stream memory: where streamed data lives, apart from the game's heaps.
//
// Everything comes from the block heap (stream/blockheap.h). Inside it one
// pool block holds size-class pools sized from the current city's statistics
// (the grid's size-class rows); the data the city holds (locked entries) uses
// them. Size class c has elements of c × 128 bytes or a little more.
//
// The top of the pool block can be locked and lent to the interface (a
// game-lock screen): the pools that overlap it refuse allocation and release
// until the unlock gives the memory back to them as it was before the lock.
// While a lock is in force and streaming into locked memory is on, new
// entries go into the locked region: an element of the locked pool when one
// was prepared, else bump allocation from its start.
//
// Memory released during a lock goes back to where it came from: an element
// of the locked pool to it, an element of a pool that the lock holds when the
// lock ends, block-heap memory at once; bump memory is not released singly.
#pragma once

#include "core/mempool.h"
#include "core/snipheap.h"
#include "host/types.h"

struct GridDefinition;
struct GridSizeClassRow;

class StreamMgrMemory : public HeapAllocated {
 public:
  static constexpr u32 kNumSizeClasses = 1000;
  static constexpr u32 kSizeClassBytes = 128;
  static constexpr u32 kMinPoolBlockBytes = 0x300000;  // 3 MB

  // Creates the block heap (blockHeapKB KB) and sets the pool budget (poolKB
  // KB); no pools and no lock yet, streaming into locked memory on. The
  // data-type table is not used.
  StreamMgrMemory(u32 blockHeapKB, u32 poolKB, const void* dataTypeInfo);
  // Destroys the pools, frees the pool block and destroys the block heap.
  ~StreamMgrMemory();

  StreamMgrMemory(const StreamMgrMemory&) = delete;
  StreamMgrMemory& operator=(const StreamMgrMemory&) = delete;

  // Rebuilds the pools from the grid's size-class rows. Counts that are not
  // exact are taken as two thirds (none for 2 or fewer); a row is kept while
  // the running total stays within the budget and its class is below 1000
  // (skipped rows do not stop the scan). The pool block is the larger of the
  // kept total and 3 MB; when the block heap cannot give it there are no pools.
  void InitMemPools(const GridDefinition* grid);
  void InitMemPools(const GridSizeClassRow* rows, u32 numRows, int countsExact);
  // Destroys every pool, frees the block and clears the lock.
  void DestroyPools();
  // Elements in use over all pools.
  int GetNumEntriesInPools() const;

  // Locks the top bytes (rounded up to 128) of the pool block and returns
  // the start of the locked region; null (nothing changes) when something is
  // locked already, bytes is 0 or the rounded bytes exceed the pool block.
  void* LockPoolMemory(u32 bytes, u32 unused);
  // Opens the locked region for new entries: bytes of bump allocation (at
  // most the region), and when elementBytes is non-zero a pool of
  // bytes / elementBytes elements over the region's start.
  void PrepLockedForStraming(u32 bytes, u32 elementBytes);
  // Ends the lock: the pools take their memory back as it was before it, then
  // the releases held back by the lock are made.
  void UnlockPoolMemory();
  // 0 when nothing is locked, address is null or bytes 0; 1 when address or
  // address + bytes lies within the locked region (from its current start),
  // or the range covers it.
  int IsInLockedMemory(const void* address, u32 bytes) const;
  bool IsLocked() const { return mpLockedEnd != nullptr; }
  // True when the address lies in the size-class pool block.
  bool IsInPoolBlock(const void* address) const {
    return address != nullptr && address >= mpPoolBlockStart && address < mpPoolBlockEnd;
  }

  // Set by the interface while the game is locked.
  void SetStreamIntoLockedMemory(int on) { mbStreamIntoLocked = on ? 1 : 0; }
  int GetStreamIntoLockedMemory() const { return static_cast<int>(mbStreamIntoLocked); }

  // Memory for an entry's data of size bytes (null when none is to be had):
  // the locked region while it is open for streaming; else, for a locked
  // entry, its size class's pool; else the block heap (a locked entry's size
  // rounded up to 128).
  void* AllocEntryMemory(u32 size, int lockedEntry);
  // Gives an entry's data back to where it came from. lentToLock is for an
  // entry placed before the lock whose data lies in the locked region (the
  // stream manager displaced it): its address alone cannot tell it from
  // memory handed out during the lock, and it goes back to its pool when the
  // lock ends.
  void FreeEntryMemory(void* data, int lentToLock = 0);

  // The pool of size class c, or null.
  MemPool* GetPool(u32 sizeClass) const { return sizeClass < kNumSizeClasses ? mapPools[sizeClass] : nullptr; }
  MemPool* GetLockedPool() const { return mpLockedPool; }
  u8* GetPoolBlockStart() const { return mpPoolBlockStart; }
  u32 GetPoolBlockSize() const { return mnPoolBlockSize; }
  u32 GetPoolBudget() const { return mnPoolBudget; }
  u32 GetLockedFreeBytes() const { return mnLockedFreeBytes; }

 private:
  void* AllocFromLockedRegion(u32 size);
  MemPool* PoolHolding(const void* address) const;
  void ClearLock();

  MemPool* mapPools[kNumSizeClasses] = {};
  u8* mpPoolBlockStart = nullptr;
  u8* mpPoolBlockEnd = nullptr;
  u32 mnPoolBudget = 0;        // bytes
  u32 mnPoolBlockSize = 0;     // bytes
  u32 mnLockedFreeBytes = 0;   // left for bump allocation
  u8* mpLockedStart = nullptr; // advances with each bump allocation; null when nothing is locked
  u8* mpLockedEnd = nullptr;
  MemPool* mpLockedPool = nullptr;
  u32 mbStreamIntoLocked = 1;

  // Bookkeeping of this allocator's own: where the locked region began (bump
  // memory is [mpLockedRegionStart, mpLockedStart)), the classes that have
  // pools, and the releases into locked pools held back until the unlock.
  u8* mpLockedRegionStart = nullptr;
  u16 mau16PoolClasses[kNumSizeClasses] = {};
  u32 mnPoolClasses = 0;
  void** mapHeldReleases = nullptr;
  u32 mnHeldReleases = 0;
  u32 mnHeldCapacity = 0;
};
