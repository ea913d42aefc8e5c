#include "stream/stream_mem_alloc.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/snipheap.h"
#include "stream/blockheap.h"
#include "stream/citygrid.h"

namespace {

constexpr u32 kMB = 0x100000;

struct Row {
  u32 elementSize;
  u16 count;
};

class StreamMemoryTest : public testing::Test {
 protected:
  void SetUp() override { Mem_InitCoreHeaps(); }
  void TearDown() override { delete memory; }

  void Make(u32 poolKB, const std::vector<Row>& rows, bool exact, u32 blockHeapKB = 8 * 1024) {
    delete memory;
    memory = new StreamMgrMemory(blockHeapKB, poolKB, nullptr);
    ASSERT_TRUE(memory != nullptr);
    // The grid record as a city's dataset holds it: header, no instances,
    // then the size-class rows.
    grid.assign(sizeof(GridDefinition) + rows.size() * sizeof(GridSizeClassRow), 0);
    auto* record = static_cast<GridDefinition*>(_Mem_Alloc(static_cast<u32>(grid.size())));
    auto* table = reinterpret_cast<GridSizeClassRow*>(record + 1);
    record->numInstances = 0;
    record->numSizeRows = static_cast<u16>(rows.size());
    record->countsExact = exact ? 1 : 0;
    record->sizeRows.set(table);
    for (size_t i = 0; i < rows.size(); ++i) {
      table[i].elementSize = rows[i].elementSize;
      table[i].count = rows[i].count;
    }
    memory->InitMemPools(record);
    Mem_Free(record);
  }

  // Size class -> element count of every pool.
  std::map<u32, int> Pools() const {
    std::map<u32, int> pools;
    for (u32 c = 0; c < StreamMgrMemory::kNumSizeClasses; ++c) {
      if (MemPool* pool = memory->GetPool(c)) pools[c] = pool->GetNumElements();
    }
    return pools;
  }

  int FreeIn(u32 sizeClass) const { return memory->GetPool(sizeClass)->GetNumFree(); }
  u8* BlockEnd() const { return memory->GetPoolBlockStart() + memory->GetPoolBlockSize(); }

  StreamMgrMemory* memory = nullptr;
  std::vector<u8> grid;
};

TEST_F(StreamMemoryTest, PoolsAreSizedFromTheGridStatistics) {
  struct Case {
    const char* what;
    u32 poolKB;
    std::vector<Row> rows;
    bool exact;
    std::map<u32, int> pools;
    u32 blockSize;
  };
  const Case cases[] = {
      {"two thirds of counts above 2", 4096, {{128, 3}, {256, 1}, {384, 2}, {512, 9}}, false, {{1, 2}, {4, 6}},
       3 * kMB},
      {"exact counts", 4096, {{128, 3}, {256, 1}}, true, {{1, 3}, {2, 1}}, 3 * kMB},
      // 2 MB + 1.5 MB is over the 3 MB budget; the smaller row after it fits.
      {"rows over the budget are skipped one by one", 3072, {{1024, 2048}, {2048, 768}, {512, 1024}}, true,
       {{8, 2048}, {4, 1024}}, 3 * kMB},
      {"a block of the kept total when above 3 MB", 8192, {{4096, 1024}, {128, 2}}, true, {{1, 2}, {32, 1024}},
       4 * kMB + 256},
      {"class 1000 and above has no pool", 8192, {{128000, 3}, {127999, 3}}, true, {{999, 3}}, 3 * kMB},
      {"one pool per class", 4096, {{256, 4}, {300, 4}}, true, {{2, 4}}, 3 * kMB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make(c.poolKB, c.rows, c.exact);
    EXPECT_EQ(Pools(), c.pools);
    EXPECT_EQ(memory->GetPoolBlockSize(), c.blockSize);
  }
}

TEST_F(StreamMemoryTest, PoolsLieInAscendingElementSizeFromTheBlockStart) {
  Make(4096, {{512, 4}, {128, 8}, {256, 2}}, true);
  u8* start = memory->GetPoolBlockStart();
  EXPECT_EQ(memory->GetPool(1)->GetData(), start);
  EXPECT_EQ(memory->GetPool(2)->GetData(), start + 8 * 128);
  EXPECT_EQ(memory->GetPool(4)->GetData(), start + 8 * 128 + 2 * 256);
}

// Whatever sizes the grid gives, every element starts on a read line: a size
// between lines takes the next line, and a size below the first class makes
// no pool (no entry is of class 0).
TEST_F(StreamMemoryTest, ElementsOfAnySizeStartOnReadLines) {
  Make(4096, {{1, 5}, {257, 3}, {130, 2}}, true);
  EXPECT_EQ(Pools(), (std::map<u32, int>{{1, 2}, {2, 3}}));
  u8* start = memory->GetPoolBlockStart();
  EXPECT_EQ(memory->GetPool(2)->GetData(), start + 2 * 160);
  for (int i = 0; i < 3; ++i) {
    void* element = memory->AllocEntryMemory(256, 1);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(element) % 32, 0u) << i;
  }
}

TEST_F(StreamMemoryTest, WithoutAPoolBlockEveryEntryUsesTheBlockHeap) {
  Make(4096, {{128, 8}}, true, /*blockHeapKB=*/1024);  // no room for 3 MB
  EXPECT_EQ(memory->GetPoolBlockSize(), 0u);
  EXPECT_TRUE(Pools().empty());
  void* data = memory->AllocEntryMemory(100, 1);
  EXPECT_NE(data, nullptr);
  memory->FreeEntryMemory(data);
  EXPECT_EQ(memory->LockPoolMemory(128, 0), nullptr);
}

TEST_F(StreamMemoryTest, AnEntryChoosesItsSizeClassPoolThenTheBlockHeap) {
  Make(4096, {{256, 1}}, true);
  void* pooled = memory->AllocEntryMemory(129, 1);
  EXPECT_EQ(pooled, memory->GetPool(2)->GetData());
  void* overflow = memory->AllocEntryMemory(200, 1);  // the pool is empty now
  void* unlocked = memory->AllocEntryMemory(200, 0);  // only locked entries use pools
  for (void* data : {overflow, unlocked}) {
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data >= memory->GetPoolBlockStart() && data < BlockEnd());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 128, 0u);
  }
  EXPECT_EQ(memory->GetNumEntriesInPools(), 1);
  for (void* data : {pooled, overflow, unlocked}) memory->FreeEntryMemory(data);
  EXPECT_EQ(memory->GetNumEntriesInPools(), 0);
}

TEST_F(StreamMemoryTest, LocksAreRoundedToLinesAndRefusedBeyondTheBlock) {
  Make(4096, {{128, 8}}, true);
  const u32 block = memory->GetPoolBlockSize();
  EXPECT_EQ(memory->LockPoolMemory(0, 0), nullptr);
  EXPECT_EQ(memory->LockPoolMemory(block + 1, 0), nullptr);
  EXPECT_EQ(memory->LockPoolMemory(block - 127, 0), memory->GetPoolBlockStart());  // rounds to the whole block
  EXPECT_EQ(memory->LockPoolMemory(128, 0), nullptr);                             // already locked
  memory->UnlockPoolMemory();
  EXPECT_EQ(memory->LockPoolMemory(1, 0), BlockEnd() - 128);
}

// The lock takes the top of the block: the pools under it, from the highest
// class down to the first that does not reach into it.
TEST_F(StreamMemoryTest, ALockHoldsThePoolsUnderItAndTheUnlockGivesThemBack) {
  // Classes 1, 2 and 8 fill the 3 MB block: 1 MB each.
  Make(4096, {{128, 8192}, {256, 4096}, {1024, 1024}}, true);
  void* below = memory->AllocEntryMemory(1024, 1);  // the lowest element of class 8
  ASSERT_EQ(below, memory->GetPool(8)->GetData());
  ASSERT_NE(memory->LockPoolMemory(kMB + 128, 0), nullptr);
  EXPECT_TRUE(memory->GetPool(8)->IsLocked());
  EXPECT_TRUE(memory->GetPool(2)->IsLocked());
  EXPECT_FALSE(memory->GetPool(1)->IsLocked());
  memory->SetStreamIntoLockedMemory(0);
  EXPECT_EQ(memory->AllocEntryMemory(128, 1), memory->GetPool(1)->GetData());  // not locked
  void* elsewhere = memory->AllocEntryMemory(1024, 1);  // its pool is locked
  EXPECT_FALSE(elsewhere >= memory->GetPoolBlockStart() && elsewhere < BlockEnd());

  memory->UnlockPoolMemory();
  EXPECT_FALSE(memory->IsLocked());
  EXPECT_FALSE(memory->GetPool(8)->IsLocked());
  EXPECT_EQ(FreeIn(8), 1023);
  EXPECT_EQ(FreeIn(2), 4096);
  memory->FreeEntryMemory(elsewhere);
}

TEST_F(StreamMemoryTest, StreamingIntoLockedMemoryBumpsThroughTheRegionOrUsesItsPool) {
  Make(4096, {{128, 8}}, true);
  u8* start = static_cast<u8*>(memory->LockPoolMemory(1024, 0));
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(memory->AllocEntryMemory(100, 0), nullptr);  // not prepared: no bytes to bump
  memory->PrepLockedForStraming(1024, 0);
  EXPECT_EQ(memory->AllocEntryMemory(100, 0), start);
  EXPECT_EQ(memory->AllocEntryMemory(129, 1), start + 128);  // every new entry, locked or not
  EXPECT_EQ(memory->AllocEntryMemory(640, 0), start + 384);
  EXPECT_EQ(memory->GetLockedFreeBytes(), 0u);
  EXPECT_EQ(memory->AllocEntryMemory(1, 0), nullptr);
  memory->UnlockPoolMemory();

  start = static_cast<u8*>(memory->LockPoolMemory(1024, 0));
  memory->PrepLockedForStraming(1024, 256);
  EXPECT_EQ(memory->AllocEntryMemory(200, 0), start);
  EXPECT_EQ(memory->AllocEntryMemory(300, 0), nullptr);  // larger than the pool's elements
  void* second = memory->AllocEntryMemory(256, 1);
  EXPECT_EQ(second, start + 256);
  memory->FreeEntryMemory(second);
  EXPECT_EQ(memory->AllocEntryMemory(256, 1), second);
  memory->UnlockPoolMemory();
}

// Memory an entry got before the lock goes back to where it came from, never
// into the locked pool: an element of a locked pool when the lock ends.
TEST_F(StreamMemoryTest, MemoryReleasedDuringALockGoesBackToItsTrueOrigin) {
  Make(4096, {{128, 8192}, {256, 4096}, {1024, 1024}}, true);
  void* lowPool = memory->AllocEntryMemory(128, 1);    // class 1: not under the lock
  void* heldPool = memory->AllocEntryMemory(1024, 1);  // class 8: locked, outside the region
  void* heap = memory->AllocEntryMemory(5000, 0);
  u8* top = BlockEnd() - 1024;
  u8* region = static_cast<u8*>(memory->LockPoolMemory(2048, 0));
  memory->PrepLockedForStraming(2048, 1024);
  ASSERT_EQ(region, top - 1024);

  memory->FreeEntryMemory(lowPool);
  EXPECT_EQ(FreeIn(1), 8192);  // at once
  memory->FreeEntryMemory(heap);
  memory->FreeEntryMemory(heldPool);
  EXPECT_EQ(memory->GetLockedPool()->GetNumFree(), 2);  // not into the locked pool
  EXPECT_EQ(FreeIn(8), 1023);                           // held back while locked
  memory->UnlockPoolMemory();
  EXPECT_EQ(FreeIn(8), 1024);
  EXPECT_EQ(memory->GetNumEntriesInPools(), 0);
}

// An entry displaced by the lock (its data lies in the region) that goes away
// while bump memory occupies the same bytes: its element returns to its pool
// after the unlock, and the bump memory is not released singly.
TEST_F(StreamMemoryTest, DisplacedDataReturnsToItsPoolAfterTheUnlock) {
  Make(4096, {{3 * kMB / 1024, 1024}}, true);  // one pool filling the block
  const u32 sizeClass = 3 * kMB / 1024 / 128;
  MemPool* pool = memory->GetPool(sizeClass);
  void* displaced = nullptr;
  for (int i = 0; i < 1024; ++i) displaced = memory->AllocEntryMemory(3072, 1);
  ASSERT_EQ(pool->GetNumFree(), 0);
  ASSERT_EQ(displaced, BlockEnd() - 3072);  // the topmost element
  ASSERT_EQ(memory->LockPoolMemory(3072, 0), displaced);
  memory->PrepLockedForStraming(3072, 0);
  void* bump = memory->AllocEntryMemory(3000, 0);
  EXPECT_EQ(bump, displaced);

  memory->FreeEntryMemory(displaced, /*lentToLock=*/1);
  memory->FreeEntryMemory(bump);
  EXPECT_EQ(pool->GetNumFree(), 0);
  memory->UnlockPoolMemory();
  EXPECT_EQ(pool->GetNumFree(), 1);
  EXPECT_EQ(memory->AllocEntryMemory(3072, 1), displaced);
}

TEST_F(StreamMemoryTest, LockedMemoryOverlapTests) {
  Make(4096, {{128, 8}}, true);
  EXPECT_EQ(memory->IsInLockedMemory(memory->GetPoolBlockStart(), 16), 0);  // nothing locked
  u8* start = static_cast<u8*>(memory->LockPoolMemory(1024, 0));
  u8* end = start + 1024;
  struct Case {
    const void* address;
    u32 bytes;
    int in;
  };
  const Case cases[] = {
      {start, 16, 1},        {start - 16, 16, 1},  // ends where the region starts
      {start - 32, 16, 0},   {end - 16, 64, 1},    {end, 16, 1},  {end + 16, 16, 0},
      {start - 16, 2048, 1},  // covers it
      {nullptr, 16, 0},      {start, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(memory->IsInLockedMemory(c.address, c.bytes), c.in)
        << static_cast<const u8*>(c.address) - start << " + " << c.bytes;
  }
}

TEST_F(StreamMemoryTest, DestroyingThePoolsEndsTheLockAndFreesTheBlock) {
  Make(4096, {{128, 8}}, true);
  ASSERT_NE(memory->LockPoolMemory(256, 0), nullptr);
  memory->PrepLockedForStraming(256, 128);
  memory->DestroyPools();
  EXPECT_FALSE(memory->IsLocked());
  EXPECT_EQ(memory->GetPoolBlockSize(), 0u);
  EXPECT_EQ(memory->GetLockedPool(), nullptr);
  // The block heap has the whole block back.
  void* again = BlockHeap::Alloc(StreamMgrMemory::kMinPoolBlockBytes);
  EXPECT_NE(again, nullptr);
  BlockHeap::Free(again);
}

}  // namespace
