// The read-request queue without threads: the test calls the loader as the
// stream thread would and completes batches as the stream thread would (each
// request's status word -1 under the request lock, the completed count up).
#include "stream/iopstreamer.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/sifstreamer_ee_stream.h"
#include "core/snipheap.h"

namespace {

struct Req {
  int file;  // 0 or 1
  // Counted in units of 16 bytes, while size is in bytes.
  u32 position;
  u32 size;
  int priority;
};

// Plays the stream thread on one side and the queue's owner on the other. Load stores the elements
// handed out in batch, CompleteLastBatch marks those same elements done, and a test's
// ReceiveRequests call then runs the callbacks, which count up completions.
class IopStreamerTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    // No file is read in these tests, so two distinct blocks of memory are enough for the queue to
    // tell files apart.
    for (WiiFile*& file : files) file = static_cast<WiiFile*>(_Mem_Alloc(64));
    destination = _Mem_Alloc(256);
    queue = new IopStreamer;
    ASSERT_TRUE(queue != nullptr && queue->IsUsable());
  }
  void TearDown() override { delete queue; }

  // The id of a request is its index in the list given.
  void Add(const std::vector<Req>& reqs) {
    for (size_t i = 0; i < reqs.size(); ++i) {
      const Req& r = reqs[i];
      // The fixture is passed as the callback argument; CancelRequests matches requests to their
      // owner by that pointer.
      ASSERT_EQ(queue->AddRequest(files[r.file], static_cast<u32>(i), r.position, r.size, destination, OnDone, this,
                                  r.priority),
                1);
    }
  }

  // One call of the loader; the ids handed out, in order.
  std::vector<u32> Load(int max = 400) {
    batch.assign(static_cast<size_t>(max), _IOPRequestData{});
    const int count = IopStreamer::RequestListLoaderCB(batch.data(), max, queue);
    batch.resize(static_cast<size_t>(count));
    std::vector<u32> ids;
    for (const _IOPRequestData& element : batch) {
      // The status pointer addresses the start of the queue's own request record, so this cast
      // holds only while the status word is the record's first member.
      ids.push_back(reinterpret_cast<const IopRequest*>(element.status.get())->id);
    }
    return ids;
  }

  // Calls the loader until it hands out nothing.
  std::vector<std::vector<u32>> LoadAll(int max = 400) {
    std::vector<std::vector<u32>> batches;
    // Each Load replaces batch, and the last one here is empty, so CompleteLastBatch has nothing
    // to complete after LoadAll.
    for (std::vector<u32> ids = Load(max); !ids.empty(); ids = Load(max)) batches.push_back(ids);
    return batches;
  }

  // The stream thread's completion of the last batch loaded.
  void CompleteLastBatch() {
    streamLockReqAccess();
    // The status words are written before the count is raised, so a request is already marked when
    // the count announces it.
    for (const _IOPRequestData& element : batch) *element.status.get() = -1;
    streamUnLockReqAccess();
    // The count is passed negated: a batch of two passes -2. Batch is not cleared, so call this
    // once for each Load.
    streamRequestReceived(-static_cast<int>(batch.size()));
  }

  static void OnDone(void* self) { ++static_cast<IopStreamerTest*>(self)->completions; }

  WiiFile* files[2] = {};
  void* destination = nullptr;
  IopStreamer* queue = nullptr;
  std::vector<_IOPRequestData> batch;
  int completions = 0;
};

TEST_F(IopStreamerTest, BatchesFollowPriorityPositionSpanFileAndCount) {
  struct Case {
    const char* what;
    std::vector<Req> reqs;
    int max;
    std::vector<std::vector<u32>> batches;
  };
  // The 1 MB span runs from the start of the first request to the end of the last. Position 0xFF00
  // is byte 0xFF000, and 0x1000 more bytes end at 0x100000, exactly 1 MB; one byte more starts a
  // new batch. The large first request is 3 MB by itself and still goes out, alone.
  const Case cases[] = {
      {"lowest position first", {{0, 0x10000, 16, 0}, {0, 0x10, 16, 0}}, 400, {{1, 0}}},
      {"priority before a lower position", {{0, 0x10, 16, 0}, {0, 0x1000, 16, 1}}, 400, {{1}, {0}}},
      {"ends exactly 1 MB past the first", {{0, 0, 0x100, 0}, {0, 0xFF00, 0x1000, 0}}, 400, {{0, 1}}},
      {"ends 1 byte beyond 1 MB", {{0, 0, 0x100, 0}, {0, 0xFF00, 0x1001, 0}}, 400, {{0}, {1}}},
      {"another file", {{0, 0, 16, 0}, {1, 1, 16, 0}, {1, 2, 16, 0}}, 400, {{0}, {1, 2}}},
      {"another priority", {{0, 0, 16, 1}, {0, 1, 16, 0}, {0, 2, 16, 1}}, 400, {{0, 2}, {1}}},
      {"at most the batch's count", {{0, 4, 16, 0}, {0, 3, 16, 0}, {0, 2, 16, 0}, {0, 1, 16, 0}, {0, 0, 16, 0}}, 2,
       {{4, 3}, {2, 1}, {0}}},
      {"a large first request", {{0, 0, 0x300000, 0}, {0, 0x30000, 16, 0}}, 400, {{0}, {1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs an empty queue. The old one must be deleted first, because SetUp overwrites
    // the pointer.
    TearDown();
    SetUp();
    Add(c.reqs);
    EXPECT_EQ(LoadAll(c.max), c.batches);
  }
}

TEST_F(IopStreamerTest, BatchElementsCarryTheRequestAndTakeItOutOfTheQueue) {
  Add({{1, 0x40, 300, 1}});
  EXPECT_EQ(queue->GetPriorityBytes(), 300u);
  ASSERT_EQ(Load().size(), 1u);
  const _IOPRequestData& element = batch[0];
  EXPECT_EQ(element.discPosition, 0x40u);
  EXPECT_EQ(element.size, 300u);
  EXPECT_EQ(element.destination.get(), destination);
  EXPECT_EQ(element.file.get(), files[1]);
  // One word carries both stages: IOPREQ_TAKEN once handed out, -1 once the read is complete.
  EXPECT_EQ(*reinterpret_cast<u32*>(element.status.get()), IOPREQ_TAKEN);
  EXPECT_EQ(queue->GetPriorityBytes(), 0u);           // handed to the reader
  EXPECT_EQ(queue->GetNumPriorityRequests(), 1u);     // not yet completed
  EXPECT_EQ(queue->RemoveRequestBySector(0, 0x40), 0);  // the reader has it
}

TEST_F(IopStreamerTest, CellModeHoldsOrdinaryRequestsBackUntilItEnds) {
  queue->SetCellMode(1);
  Add({{0, 0x10, 16, 0}, {0, 0x20, 16, 1}, {0, 0x30, 16, 1}});
  // Request 0 has the lowest position but no priority, so it stays behind, and the next Load comes
  // back empty although it is still queued.
  EXPECT_EQ(LoadAll(), (std::vector<std::vector<u32>>{{1, 2}}));
  EXPECT_EQ(Load(), std::vector<u32>{});
  // The loader has just answered with nothing; ending cell mode must make it look again without a
  // new request being added.
  queue->SetCellMode(0);
  EXPECT_EQ(LoadAll(), (std::vector<std::vector<u32>>{{0}}));
}

TEST_F(IopStreamerTest, RemovingAQueuedRequestGivesItsRecordAndPriorityBack) {
  // Request 0 holds all the priority bytes, so removing it must bring both priority counters to
  // zero and leave request 1 alone.
  Add({{0, 0x10, 100, 1}, {0, 0x20, 50, 0}});
  EXPECT_EQ(queue->RemoveRequestBySector(1, 0x10), 0);  // wrong id
  EXPECT_EQ(queue->RemoveRequestBySector(0, 0x10), 1);
  EXPECT_EQ(queue->GetNumPriorityRequests(), 0u);
  EXPECT_EQ(queue->GetPriorityBytes(), 0u);
  EXPECT_EQ(queue->GetNumRequests(), 1u);
  EXPECT_EQ(queue->GetNumFreeRequests(), IopStreamer::kMaxRequests - 1);
  EXPECT_EQ(LoadAll(), (std::vector<std::vector<u32>>{{1}}));
}

TEST_F(IopStreamerTest, AFullPoolAndAMissingDestinationAreFailuresTheCallerSees) {
  // The refused request must not use up a record, or the loop below could not add kMaxRequests of
  // them.
  EXPECT_EQ(queue->AddRequest(files[0], 1, 0, 16, nullptr, nullptr, nullptr, 0), 0);
  for (u32 i = 0; i < IopStreamer::kMaxRequests; ++i) {
    ASSERT_EQ(queue->AddRequest(files[0], i, i, 16, destination, nullptr, nullptr, 0), 1) << i;
  }
  // Asked for with priority, so the check on the priority count shows that a refused request is
  // not counted.
  EXPECT_EQ(queue->AddRequest(files[0], 9999, 0, 16, destination, nullptr, nullptr, 1), 0);
  EXPECT_EQ(queue->GetNumRequests(), IopStreamer::kMaxRequests);
  EXPECT_EQ(queue->GetNumPriorityRequests(), 0u);
}

TEST_F(IopStreamerTest, CompletedRequestsCallBackOnceAndFreeTheirRecords) {
  Add({{0, 0x10, 16, 1}, {0, 0x20, 16, 0}});
  queue->ReceiveRequests();  // nothing completed yet
  EXPECT_EQ(completions, 0);
  // Different priorities do not share a batch, so just the priority request is handed out and the
  // other stays queued.
  ASSERT_EQ(Load().size(), 1u);
  CompleteLastBatch();
  queue->ReceiveRequests();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(queue->GetNumPriorityRequests(), 0u);
  EXPECT_EQ(queue->GetNumRequests(), 1u);
  // ReceiveRequests has used up the completed count, so the call after it finds nothing to report.
  EXPECT_EQ(streamNumOfLoadedReq(), 0);
  queue->ReceiveRequests();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(queue->GetNumFreeRequests(), IopStreamer::kMaxRequests - 1);
}

// A callback runs outside the queue's locks, so it can queue the next read.
TEST_F(IopStreamerTest, ACallbackMayQueueANewRequest) {
  struct Chain {
    IopStreamer* queue;
    WiiFile* file;
    void* destination;
    int left;
    static void Next(void* self) {
      auto* chain = static_cast<Chain*>(self);
      // Next passes itself on as the callback, so each completion queues the following read until
      // left runs out.
      if (chain->left-- > 0) chain->queue->AddRequest(chain->file, 7, 0, 16, chain->destination, Next, chain, 0);
    }
  };
  Chain chain{queue, files[0], destination, 2};
  ASSERT_EQ(queue->AddRequest(files[0], 7, 0, 16, destination, Chain::Next, &chain, 0), 1);
  // Left goes from 2 to 1 and from 1 to 0, each time queueing a read; the third callback takes it
  // to -1 and queues none. That makes three rounds with the first request.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(Load(), std::vector<u32>{7}) << round;
    CompleteLastBatch();
    queue->ReceiveRequests();
  }
  EXPECT_EQ(chain.left, -1);
  EXPECT_EQ(queue->GetNumRequests(), 0u);
}

// Once the loader took every request it answers 0 at once, until a request is
// added.
TEST_F(IopStreamerTest, ADrainedQueueHandsOutOnlyNewRequests) {
  Add({{0, 0x10, 16, 0}});
  EXPECT_EQ(Load(), std::vector<u32>{0});
  EXPECT_EQ(Load(), std::vector<u32>{});
  ASSERT_EQ(queue->AddRequest(files[0], 5, 0x30, 16, destination, nullptr, nullptr, 0), 1);
  EXPECT_EQ(Load(), std::vector<u32>{5});
}

TEST_F(IopStreamerTest, IdleTestsWithAndWithoutTheCellRule) {
  EXPECT_EQ(queue->isIdle(0), 1);
  Add({{0, 0x10, 16, 0}});
  EXPECT_EQ(queue->isIdle(0), 0);
  EXPECT_EQ(queue->isIdle(1), 0);  // cell mode is off: the list must be empty
  // The ordinary request is still queued, but in cell mode isIdle(1) looks at priority requests
  // alone.
  queue->SetCellMode(1);
  EXPECT_EQ(queue->isIdle(1), 1);  // no priority request left
  ASSERT_EQ(queue->AddRequest(files[0], 9, 0x20, 16, destination, nullptr, nullptr, 1), 1);
  EXPECT_EQ(queue->isIdle(1), 0);
}

// An owner going away: its queued reads are dropped; a read the reader has
// calls the release function instead of the owner when it completes.
TEST_F(IopStreamerTest, CancelledRequestsNeverCallTheirOwnerBack) {
  // Static so that the release lambda needs no capture and converts to a plain function pointer;
  // cleared because it outlives a single run of the test.
  static std::vector<void*> released;
  released.clear();
  int token = 0;
  ASSERT_EQ(queue->AddRequest(files[0], 1, 0x10, 64, destination, OnDone, this, 0), 1);
  // Taken before the next two are added, so the cancel meets one request with the reader and one
  // still queued.
  ASSERT_EQ(Load(), std::vector<u32>{1});
  ASSERT_EQ(queue->AddRequest(files[0], 2, 0x20, 64, destination, OnDone, this, 1), 1);
  ASSERT_EQ(queue->AddRequest(files[0], 3, 0x30, 64, destination, nullptr, nullptr, 0), 1);

  auto release = [](void* arg) { released.push_back(arg); };
  EXPECT_EQ(queue->CancelRequests(this, release, &token), 1);
  // Left are request 1, which the reader has, and request 3, which has no owner to match.
  EXPECT_EQ(queue->GetNumRequests(), 2u);
  EXPECT_EQ(queue->GetNumPriorityRequests(), 0u);
  EXPECT_EQ(queue->GetPriorityBytes(), 0u);
  EXPECT_TRUE(released.empty());
  // No Load has run since request 1 was taken, so batch still holds it.
  CompleteLastBatch();
  queue->ReceiveRequests();
  EXPECT_EQ(released, std::vector<void*>{&token});
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(LoadAll(), (std::vector<std::vector<u32>>{{3}}));
}

}  // namespace
