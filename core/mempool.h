// A pool of fixed-size elements with its free list kept inside the free elements.
//
// A free element holds, in its first 16 bits, the index of the next free
// element; the last free element holds the element count. Elements are
// therefore at least 2 bytes and a pool holds at most 65535 of them; a pool
// asked for more (or for smaller elements) reports it and stays empty.
//
// A pool over memory it does not own can be locked while that memory is lent
// to someone else: Lock saves the free chain aside, allocation and release are
// refused, and Unlock writes the chain back into the free elements.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

class MemPool : public HeapAllocated {
 public:
  static constexpr int kMaxElements = 65535;

  // An empty pool that will own its memory (call Init later).
  MemPool();
  // Owns count × size bytes, all free.
  MemPool(int count, int size);
  // Over mem (not owned) or, when mem is null, over memory of its own; all free.
  MemPool(void* mem, int count, int size);
  ~MemPool();

  MemPool(const MemPool&) = delete;
  MemPool& operator=(const MemPool&) = delete;

  // Sizes the pool (allocating when it owns its memory) and links every element.
  void Init(int count, int size);
  // Relinks every element: the next allocation returns element 0.
  void Flush();
  // Frees owned element memory and a saved chain; the pool is empty afterwards.
  void Destroy();

  // One free element, or null when none is free or the pool is locked. The
  // arguments are not used.
  void* AllocDataPage(int size = 0, int flags = 0);
  // Gives an element back; ignored for null, while locked, and for an address
  // that is not an element of this pool.
  void DeletePage(void* p);

  // Only for a pool over memory it does not own; both do nothing otherwise.
  void Lock();
  void Unlock();

  // For a pool over foreign memory: does [from, to) overlap the element memory?
  bool IsInMemRange(void* from, void* to) const;

  int GetNumElements() const { return mCount; }
  int GetElementSize() const { return mSize; }
  int GetNumFree() const { return mFreeCount; }
  void* GetData() const { return mpData; }
  bool IsLocked() const { return mLocked != 0; }
  bool OwnsMemory() const { return mOwnsMemory != 0; }

 private:
  void Build(void* mem, int count, int size);
  void LinkAll();
  u8* ElementAt(int index) const { return mpData + static_cast<u32>(index) * static_cast<u32>(mSize); }
  u16 LinkOf(int index) const;
  void SetLink(int index, u32 next);

  int mCount = 0;                // elements
  int mSize = 0;                 // bytes per element
  u8* mpData = nullptr;          // element memory
  u16* mpSavedChain = nullptr;   // free links saved by Lock, in chain order
  int mFreeHead = -1;            // index of the first free element
  int mFreeCount = 0;
  u16 mOwnsMemory = 1;           // 1 when the pool allocated its elements
  u16 mLocked = 0;
};
