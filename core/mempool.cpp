/*
 * Hands out equal-sized elements from one block, either its own or the caller's. Allocation pops
 * the head of the free chain and release pushes onto it, so the element given back last is reused
 * first. The head index and free count sit outside the block, which is why a lock has to save just
 * the links.
 */
#include "core/mempool.h"

#include <cstdint>
#include <cstring>

#include "host/os.h"

MemPool::MemPool() = default;

MemPool::MemPool(int count, int size) { Build(nullptr, count, size); }

MemPool::MemPool(void* mem, int count, int size) { Build(mem, count, size); }

MemPool::~MemPool() { Destroy(); }

void MemPool::Build(void* mem, int count, int size) {
  // Ownership and pointer are set before Init, which reads both to decide whether to free and
  // allocate.
  mOwnsMemory = mem == nullptr ? 1 : 0;
  mpData = static_cast<u8*>(mem);
  Init(count, size);
}

void MemPool::Init(int count, int size) {
  if (mOwnsMemory && mpData != nullptr) Mem_Free(mpData);
  if (mOwnsMemory) mpData = nullptr;
  if (mpSavedChain != nullptr) Mem_Free(mpSavedChain);
  mpSavedChain = nullptr;
  mLocked = 0;
  // The count stays 0 until the memory is in hand, so a failure below leaves an empty pool.
  mCount = 0;
  mSize = size;

  // The free chain is 16 bits wide and lives in the first two bytes of each
  // free element.
  if (count < 0 || count > kMaxElements || (count > 0 && size < 2)) {
    OSReport("MemPool: cannot hold %d elements of %d bytes (at most %d elements of at least 2 bytes)\n",
             count, size, kMaxElements);
    LinkAll();
    return;
  }
  if (mOwnsMemory && count > 0) {
    // Multiplied in 64 bits: 65535 elements of 70000 bytes make 4587450000, which is refused here
    // instead of wrapping to a small block.
    const u64 bytes = static_cast<u64>(count) * static_cast<u64>(size);
    mpData = bytes <= UINT32_MAX ? static_cast<u8*>(_Mem_Alloc(static_cast<u32>(bytes))) : nullptr;
    if (mpData == nullptr) {
      OSReport("MemPool: no memory for %d elements of %d bytes\n", count, size);
      LinkAll();
      return;
    }
  }
  mCount = count;
  LinkAll();
}

void MemPool::LinkAll() {
  // With three elements the links become 1, 2, 3; the 3 equals the count and ends the chain.
  for (int i = 0; i < mCount; ++i) SetLink(i, static_cast<u32>(i + 1));
  mFreeHead = 0;
  mFreeCount = mCount;
}

void MemPool::Flush() {
  // While locked the element memory is lent out; relinking would write into it.
  if (mLocked) return;
  LinkAll();
}

void MemPool::Destroy() {
  if (mOwnsMemory && mpData != nullptr) Mem_Free(mpData);
  if (mOwnsMemory) mpData = nullptr;
  if (mpSavedChain != nullptr) Mem_Free(mpSavedChain);
  mpSavedChain = nullptr;
  mLocked = 0;
  mCount = 0;
  mFreeCount = 0;
  mFreeHead = -1;
}

u16 MemPool::LinkOf(int index) const {
  u16 link;
  // Copied bytewise because an odd element size puts links at odd addresses.
  std::memcpy(&link, ElementAt(index), sizeof link);
  return link;
}

void MemPool::SetLink(int index, u32 next) {
  const u16 link = static_cast<u16>(next);
  std::memcpy(ElementAt(index), &link, sizeof link);
}

void* MemPool::AllocDataPage(int, int) {
  if (mLocked || mFreeCount <= 0) return nullptr;
  const int index = mFreeHead;
  if (index < 0 || index >= mCount) {
    // Only a write into a free element can do this; stop handing out memory.
    OSReport("MemPool: free chain broken (element %d of %d)\n", index, mCount);
    mFreeCount = 0;
    return nullptr;
  }
  // Taking the last free element leaves the head at the count; the free count, now 0, stops the
  // next call before that index is used.
  mFreeHead = LinkOf(index);
  --mFreeCount;
  return ElementAt(index);
}

void MemPool::DeletePage(void* p) {
  if (p == nullptr || mLocked) return;
  const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(mpData);
  const uintptr_t bytes = static_cast<uintptr_t>(mCount) * static_cast<uintptr_t>(mSize);
  // An empty pool has 0 bytes, so the offset test refuses before the remainder could divide by a
  // zero size. With 16-byte elements, offset 40 is refused and 48 is element 3.
  if (reinterpret_cast<uintptr_t>(p) < reinterpret_cast<uintptr_t>(mpData) || offset >= bytes ||
      offset % static_cast<uintptr_t>(mSize) != 0) {
    OSReport("MemPool::DeletePage: %p is not an element of this pool\n", p);
    return;
  }
  if (mFreeCount >= mCount) {
    OSReport("MemPool::DeletePage: %p given back to a pool with every element free\n", p);
    return;
  }
  const int index = static_cast<int>(offset / static_cast<uintptr_t>(mSize));
  SetLink(index, static_cast<u32>(mFreeHead));
  mFreeHead = index;
  ++mFreeCount;
}

void MemPool::Lock() {
  if (mOwnsMemory || mLocked) return;
  mLocked = 1;
  // The last free element's link is the end mark and need not be saved.
  const int saved = mFreeCount - 1;
  if (saved <= 0) return;
  mpSavedChain = static_cast<u16*>(_Mem_Alloc(static_cast<u32>(saved) * sizeof(u16)));
  if (mpSavedChain == nullptr) {
    // The chain will be overwritten and cannot be restored: give up the free
    // elements rather than hand out corrupt ones after Unlock.
    OSReport("MemPool::Lock: no memory to save the free chain; %d free elements are lost\n", mFreeCount);
    mFreeCount = 0;
    mFreeHead = mCount;
    return;
  }
  int index = mFreeHead;
  // For a chain 4, 1, 3 this saves 1 and 3; the 4 stays in the head index.
  for (int k = 0; k < saved; ++k) {
    mpSavedChain[k] = LinkOf(index);
    index = mpSavedChain[k];
  }
}

void MemPool::Unlock() {
  if (mOwnsMemory || !mLocked) return;
  // After a failed save the free count is 0, so the missing chain is not read.
  if (mFreeCount > 0) {
    int index = mFreeHead;
    for (int k = 0; k < mFreeCount - 1; ++k) {
      SetLink(index, mpSavedChain[k]);
      index = mpSavedChain[k];
    }
    SetLink(index, static_cast<u32>(mCount));
  }
  if (mpSavedChain != nullptr) Mem_Free(mpSavedChain);
  mpSavedChain = nullptr;
  mLocked = 0;
}

bool MemPool::IsInMemRange(void* from, void* to) const {
  if (mOwnsMemory || mCount == 0) return false;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mpData);
  const uintptr_t end = start + static_cast<uintptr_t>(mCount) * static_cast<uintptr_t>(mSize);
  const uintptr_t f = reinterpret_cast<uintptr_t>(from);
  const uintptr_t t = reinterpret_cast<uintptr_t>(to);
  // The last test catches a range that covers the whole block with neither end inside it.
  return (f >= start && f < end) || (t > start && t <= end) || (f <= start && t >= end);
}
