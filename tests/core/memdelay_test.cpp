#include "core/memdelay.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/jobmgr.h"
#include "core/snipheap.h"

namespace {

// The blocks under test come from a heap of their own, so its `used` shows
// exactly when they are freed.
class DeferredFree : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    mHeap = Heap_NewInMem2(64 * 1024, "test blocks", ALIGN_32);
    ASSERT_NE(mHeap, nullptr);
  }
  void TearDown() override { JobLib_Flush(); }

  void* Block() {
    Mem_SetHeap(mHeap);
    void* block = _Mem_Alloc(64);
    Mem_SetHeap(nullptr);
    std::memset(block, 0x5A, 64);
    return block;
  }

  // The boot's order: the deferred-free job is the first top-level job.
  static void StartJob() {
    Job__New(MemDelay_New, 0);
    JobLib_ExecuteUpdateJobs(0.0f);
    ASSERT_NE(spMemDelay, nullptr);
  }

  Heap* mHeap = nullptr;
};

void QueueTheBlock(Job*, void* data) {
  void** block = static_cast<void**>(data);
  if (*block != nullptr) MemDelay_Free(*block);
  *block = nullptr;
}

TEST_F(DeferredFree, ABlockQueuedInFrameNIsFreedInFrameNPlus2) {
  // A job older than the deferred-free job runs after it and queues the block
  // in frame N.
  Job* queuer = Job__New(QueueTheBlock, sizeof(void*));
  void* block = Block();
  *static_cast<void**>(queuer->data) = block;
  StartJob();  // frame N
  EXPECT_NE(mHeap->used, 0u);
  JobLib_ExecuteUpdateJobs(0.0f);  // frame N+1: still valid, contents intact
  EXPECT_NE(mHeap->used, 0u);
  EXPECT_EQ(static_cast<u8*>(block)[0], 0x5A);
  EXPECT_EQ(static_cast<u8*>(block)[63], 0x5A);
  JobLib_ExecuteUpdateJobs(0.0f);  // frame N+2
  EXPECT_EQ(mHeap->used, 0u);
}

TEST_F(DeferredFree, CleanUpFreesEverythingStillQueued) {
  StartJob();
  MemDelay_Free(Block());
  JobLib_ExecuteUpdateJobs(0.0f);
  MemDelay_Free(Block());
  JobLib_Flush();
  EXPECT_EQ(mHeap->used, 0u);
  EXPECT_EQ(spMemDelay, nullptr);
}

TEST_F(DeferredFree, WithoutTheJobABlockIsFreedAtOnce) {
  MemDelay_Free(Block());  // before the job's first update
  EXPECT_EQ(mHeap->used, 0u);
  StartJob();
  JobLib_Flush();
  MemDelay_Free(Block());  // after the job trees were cleaned up at exit
  EXPECT_EQ(mHeap->used, 0u);
}

TEST_F(DeferredFree, QueueGrowthStaysOutOfAPushedSubHeap) {
  StartJob();
  Heap* pushed = Heap_NewInMem2(16 * 1024, "pushed", ALIGN_32);
  void* blocks[300];
  for (void*& block : blocks) block = Block();
  Mem_SetHeap(pushed);
  for (void* block : blocks) MemDelay_Free(block);  // past the 128 the arrays start with
  Mem_SetHeap(nullptr);
  EXPECT_EQ(pushed->used, 0u);
  JobLib_ExecuteUpdateJobs(0.0f);
  JobLib_ExecuteUpdateJobs(0.0f);
  EXPECT_EQ(mHeap->used, 0u);
}

}  // namespace
