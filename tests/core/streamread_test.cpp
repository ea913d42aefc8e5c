// The stream layer's batches through the stream and reader threads, fed by a
// request loader that stands in for world streaming's request queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "core/contentmgr.h"
#include "core/dvdcontentmgr.h"
#include "core/file.h"
#include "core/file_wii.h"
#include "core/sifstreamer_ee_stream.h"
#include "core/snipheap.h"
#include "host/arena.h"
#include "host/discdir.h"
#include "host/dvd.h"
#include "tests/core/disc_fixture.h"

namespace {

// Waits for a hand-off between the threads of a case, however long a busy
// machine takes to make it: no time limit decides the case (one that never
// comes hangs it until ctest's limit ends the run).
template <class Cond>
void WaitFor(Cond cond) {
  while (!cond()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Hands out the batches it was given, one per call of the loader.
struct FakeRequestQueue {
  std::mutex mutex;
  std::deque<std::vector<_IOPRequestData>> batches;

  static int Loader(_IOPRequestData* requests, int max, void* user) {
    auto* queue = static_cast<FakeRequestQueue*>(user);
    std::lock_guard<std::mutex> lock(queue->mutex);
    if (queue->batches.empty()) return 0;
    const std::vector<_IOPRequestData> batch = queue->batches.front();
    queue->batches.pop_front();
    const int count = static_cast<int>(batch.size()) < max ? static_cast<int>(batch.size()) : max;
    std::memcpy(static_cast<void*>(requests), batch.data(), sizeof(_IOPRequestData) * static_cast<size_t>(count));
    return count;
  }
};

// One read the test asks for, with its destination and status word in the arena.
struct Read {
  WiiFile* file;
  u32 start;  // byte in the file, a multiple of 16
  u32 size;
  u8* destination = nullptr;
  s32* status = nullptr;
};

class StreamReadTest : public DiscFixture {
 protected:
  void SetUp() override {
    DiscFixture::SetUp();
    Write("city/cell_m.wii", PatternBytes(40000));
    Write("city/cell_t.wii", PatternBytes(40000, 100));
    Write("city/large.wii", PatternBytes(0x140000, 3));
    Mount();
    streamSetRequestLoader(FakeRequestQueue::Loader, &queue);
    cells = CFile::GetInstance()->OpenFile("city/cell_m.wii", 0);
    textures = CFile::GetInstance()->OpenFile("city/cell_t.wii", 0);
    large = CFile::GetInstance()->OpenFile("city/large.wii", 0);
    ASSERT_TRUE(cells && textures && large);
  }

  // Queues the reads as one batch (statuses from the heap, and destinations
  // unless the read has one: each followed by guard bytes that no read may
  // touch).
  void QueueBatch(std::vector<Read>& reads) {
    std::vector<_IOPRequestData> batch;
    for (Read& read : reads) {
      if (read.destination == nullptr) {
        read.destination = static_cast<u8*>(_Mem_Alloc(read.size + kGuard));
        ASSERT_NE(read.destination, nullptr);
        std::memset(read.destination, 0xEE, read.size + kGuard);
      }
      read.status = static_cast<s32*>(_Mem_Alloc(sizeof(s32)));
      ASSERT_NE(read.status, nullptr);
      *read.status = 0;
      _IOPRequestData request{};
      request.discPosition = read.start / 16;
      request.size = read.size;
      request.destination.set(read.destination);
      request.status.set(read.status);
      request.file.set(read.file);
      batch.push_back(request);
    }
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.batches.push_back(batch);
  }

  // Reads statuses under the request lock, as the request queue does.
  static bool AllComplete(const std::vector<Read>& reads) {
    streamLockReqAccess();
    bool complete = true;
    for (const Read& read : reads) complete = complete && *read.status == -1;
    streamUnLockReqAccess();
    return complete;
  }

  void TearDown() override {
    // Whatever a case left held or slowed is let go before the next case.
    ReleaseLanes();
    host::DVDSetThrottle(0);
    host::DVDSetWithdrawObserver(nullptr);
    DiscFixture::TearDown();
  }

  // Holds lanes of the drive, one for each file named: a read of the file
  // whose callback waits until ReleaseLanes. Returns once each lane holds its read.
  void HoldLanes(const std::vector<const char*>& names) {
    ASSERT_LE(names.size(), std::size(mHolders));
    mRelease = false;
    for (size_t i = 0; i < names.size(); ++i) {
      ASSERT_EQ(DVDFastOpen(host::DiscDir_Find(names[i]), &mHolders[i]), 1);
      mHolders[i].cb.userData = this;
      ASSERT_EQ(DVDReadAsyncPrio(
                    &mHolders[i], mHolderBytes[i], 32, 0,
                    [](s32, DVDFileInfo* info) {
                      auto* test = static_cast<StreamReadTest*>(info->cb.userData);
                      ++test->mHeld;
                      test->mHeld.notify_all();
                      test->mRelease.wait(false);
                    },
                    0),
                1);
      ++mHolding;
    }
    for (int held = mHeld; held < mHolding; held = mHeld) mHeld.wait(held);
  }
  // Lets the held lanes go and returns once their reads have called back, so
  // that no callback of this case waits on into the next.
  void ReleaseLanes() {
    mRelease = true;
    mRelease.notify_all();
    // (A holder a failed case left queued is taken back instead.)
    for (int i = 0; i < mHolding; ++i) host::DVDWithdrawRead(&mHolders[i]);
    mHolding = 0;
    mHeld = 0;
  }

  static constexpr u32 kGuard = 32;
  static std::vector<u8> Expected(const Read& read, u32 from) { return PatternBytes(read.size, from + read.start); }
  static std::vector<u8> Got(const Read& read) { return {read.destination, read.destination + read.size}; }
  static bool GuardIntact(const Read& read) {
    return std::all_of(read.destination + read.size, read.destination + read.size + kGuard,
                       [](u8 byte) { return byte == 0xEE; });
  }

  std::atomic<int> mHeld{0};
  std::atomic<bool> mRelease{false};
  int mHolding = 0;
  DVDFileInfo mHolders[2] = {};
  alignas(32) u8 mHolderBytes[2][32] = {};
  FakeRequestQueue queue;
  WiiFile* cells = nullptr;
  WiiFile* textures = nullptr;
  WiiFile* large = nullptr;
};

TEST_F(StreamReadTest, ABatchOfSeveralRequestsIsReadAsOneSpan) {
  EXPECT_EQ(streamIsIdle(), 1);
  std::vector<Read> reads = {{cells, 0, 100}, {cells, 4096, 200}, {cells, 8192, 50}};
  QueueBatch(reads);
  Transfers_Start();
  streamActivateThread();
  ASSERT_TRUE(WaitUntil([&] { return AllComplete(reads); }));
  // 8192 + 50 = 8242 bytes from byte 0, rounded up to 8256.
  const s32 entry = host::DiscDir_Find("city/cell_m.wii");
  EXPECT_EQ(Transfers_Take(), (std::vector<Transfer>{{entry, 0, 8256}}));
  for (const Read& read : reads) {
    EXPECT_EQ(Got(read), Expected(read, 0)) << read.start;
    EXPECT_TRUE(GuardIntact(read)) << read.start;
  }
  EXPECT_EQ(streamNumOfLoadedReq(), 3);
  streamRequestReceived(3);
  EXPECT_EQ(streamNumOfLoadedReq(), 0);
  EXPECT_TRUE(WaitUntil([] { return streamIsIdle() == 1; }));
}

TEST_F(StreamReadTest, ABatchOfOneRequestIsReadStraightIntoItsDestination) {
  std::vector<Read> reads = {{cells, 256, 50}};
  QueueBatch(reads);
  Transfers_Start();
  streamActivateThread();
  ASSERT_TRUE(WaitUntil([&] { return AllComplete(reads); }));
  const s32 entry = host::DiscDir_Find("city/cell_m.wii");
  EXPECT_EQ(Transfers_Take(), (std::vector<Transfer>{{entry, 256, 32}, {entry, 288, 32}}));
  EXPECT_EQ(Got(reads[0]), Expected(reads[0], 0));
}

// Batches that cannot be one span are read request by request: requests of
// two files, and a span larger than the 1 MB buffer.
TEST_F(StreamReadTest, ABatchThatIsNotOneSpanIsReadRequestByRequest) {
  struct Case {
    std::vector<Read> reads;
    std::vector<u32> from;  // the pattern each file starts with
    size_t transfers;
  };
  Case cases[] = {
      {{{cells, 0, 64}, {textures, 64, 64}}, {0, 100}, 2},
      {{{large, 0, 32}, {large, 0x110000, 32}}, {3, 3}, 2},
      {{{cells, 8192, 32}, {cells, 0, 32}}, {0, 0}, 1},  // out of order, still one span
  };
  for (Case& c : cases) {
    QueueBatch(c.reads);
    Transfers_Start();
    streamActivateThread();
    ASSERT_TRUE(WaitUntil([&] { return AllComplete(c.reads); }));
    EXPECT_EQ(Transfers_Take().size(), c.transfers);
    for (size_t i = 0; i < c.reads.size(); ++i) EXPECT_EQ(Got(c.reads[i]), Expected(c.reads[i], c.from[i]));
  }
}

// A span whose requests come in position order without overlapping is read
// straight into the destinations (the bytes between and after them go
// elsewhere); other spans are read whole and copied out, and a span whose
// 32-byte end passes the file's end falls back to reading request by request.
// Either way each request gets its bytes and nothing past them.
TEST_F(StreamReadTest, EverySpanPutsEachRequestsBytesInPlaceAndNothingPastThem) {
  struct Case {
    const char* what;
    std::vector<Read> reads;
    size_t transfers;  // 0: not checked
  };
  Case cases[] = {
      {"in order with gaps", {{cells, 0, 100}, {cells, 4096, 200}, {cells, 8192, 50}}, 1},
      {"back to back, odd sizes", {{cells, 16, 48}, {cells, 64, 80}, {cells, 144, 33}}, 1},
      {"overlapping", {{cells, 0, 200}, {cells, 96, 200}, {cells, 96, 16}}, 1},
      {"out of order", {{cells, 8192, 32}, {cells, 32, 32}}, 1},
      {"to the file's last byte", {{cells, 39936, 48}, {cells, 39984, 16}}, 1},
      {"span end past the file", {{cells, 39952, 16}, {cells, 39968, 32}}, 0},
  };
  for (Case& c : cases) {
    QueueBatch(c.reads);
    Transfers_Start();
    streamActivateThread();
    ASSERT_TRUE(WaitUntil([&] { return AllComplete(c.reads); })) << c.what;
    if (c.transfers != 0) {
      EXPECT_EQ(Transfers_Take().size(), c.transfers) << c.what;
    }
    for (const Read& read : c.reads) {
      EXPECT_EQ(Got(read), Expected(read, 0)) << c.what << ", read at " << read.start;
      EXPECT_TRUE(GuardIntact(read)) << c.what << ", read at " << read.start;
    }
  }
}

// Batches of one file, in position order or overlapping, read by both of the
// reader's threads at once.
TEST_F(StreamReadTest, BatchesOfOneFileAreReadByBothReaderThreadsAtOnce) {
  std::mt19937 random(1109);
  std::vector<std::vector<Read>> batches(60);
  for (size_t b = 0; b < batches.size(); ++b) {
    u32 start = static_cast<u32>(random() % 0x1000) * 16;
    for (int r = 0; r < 12; ++r) {
      const u32 size = 1 + static_cast<u32>(random() % 20000);
      batches[b].push_back({large, start, size});
      // Every fifth batch overlaps its requests; the others leave gaps or none.
      start = b % 5 == 0 ? start + size / 2 / 16 * 16 : (start + size + 15) / 16 * 16 + 16 * (random() % 3);
    }
    QueueBatch(batches[b]);
  }
  std::vector<Read> all;
  for (const auto& batch : batches) all.insert(all.end(), batch.begin(), batch.end());
  streamActivateThread();
  ASSERT_TRUE(WaitUntil([&] { return AllComplete(all); }));
  for (const Read& read : all) {
    EXPECT_EQ(Got(read), Expected(read, 3)) << read.start;
    EXPECT_TRUE(GuardIntact(read)) << read.start;
  }
}

// A request whose destination would run past the end of the arena, or that
// has none, is given up before anything is read (a request without one was
// tried again for ever); its batch's other requests are read.
TEST_F(StreamReadTest, ARequestWhoseDestinationDoesNotHoldItsSizeIsGivenUp) {
  u8* arenaTail = host::Arena_Base() + host::kArenaSize - 16;
  const std::vector<u8> before(arenaTail, arenaTail + 16);
  std::vector<Read> reads = {{cells, 0, 64}, {cells, 64, 64}, {cells, 128, 64}};
  reads[1].destination = arenaTail;
  QueueBatch(reads);
  std::vector<Read> alone = {{cells, 256, 64}};
  std::vector<Read> pair = {{cells, 320, 64}, {cells, 384, 64}};
  for (std::vector<Read>* batch : {&alone, &pair}) {
    QueueBatch(*batch);
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.batches.back().back().destination.setOffset(0);  // the batch's last request has no destination
  }
  streamActivateThread();
  ASSERT_TRUE(WaitUntil([&] { return AllComplete(reads) && AllComplete(alone) && AllComplete(pair); }));
  EXPECT_EQ(Got(reads[0]), Expected(reads[0], 0));
  EXPECT_EQ(Got(reads[2]), Expected(reads[2], 0));
  EXPECT_EQ(Got(pair[0]), Expected(pair[0], 0));
  EXPECT_EQ(std::vector<u8>(arenaTail, arenaTail + 16), before) << "nothing is written near the arena's end";
}

// Many batches in flight while the main thread keeps reading the statuses.
TEST_F(StreamReadTest, ManyBatchesCompleteWithEveryByteInPlace) {
  std::mt19937 random(7);
  std::vector<std::vector<Read>> batches(40);
  for (size_t b = 0; b < batches.size(); ++b) {
    WiiFile* file = b % 2 ? textures : cells;
    for (int r = 0; r < 8; ++r) {
      const u32 start = static_cast<u32>(random() % 2000) * 16;
      batches[b].push_back({file, start, 1 + static_cast<u32>(random() % 3000)});
    }
    QueueBatch(batches[b]);
  }
  std::vector<Read> all;
  for (const auto& batch : batches) all.insert(all.end(), batch.begin(), batch.end());
  streamActivateThread();
  ASSERT_TRUE(WaitUntil([&] { return AllComplete(all); }));
  for (size_t b = 0; b < batches.size(); ++b) {
    for (const Read& read : batches[b]) EXPECT_EQ(Got(read), Expected(read, b % 2 ? 100 : 0));
  }
  EXPECT_TRUE(WaitUntil([&] { return streamNumOfLoadedReq() == static_cast<int>(all.size()); }));
  EXPECT_TRUE(WaitUntil([] { return streamIsIdle() == 1; }));
}

// While the drive reports an error the batch waits; it completes once the
// disc is back, and the error shows through streamIsDVDError meanwhile.
TEST_F(StreamReadTest, ABatchWaitsOutADiscErrorAndAFatalErrorStaysReported) {
  std::vector<Read> reads = {{cells, 0, 100}, {cells, 512, 100}};
  QueueBatch(reads);
  host::DVDSetDriveStatus(DVD_STATE_NO_DISC);
  streamActivateThread();
  ASSERT_TRUE(WaitUntil([] { return streamIsDVDError() == DVD_STATE_NO_DISC; }));
  EXPECT_FALSE(AllComplete(reads));
  host::DVDSetDriveStatus(DVD_STATE_READY);
  ASSERT_TRUE(WaitUntil([&] { return AllComplete(reads); }));
  EXPECT_EQ(Got(reads[1]), Expected(reads[1], 0));
  EXPECT_EQ(streamIsDVDError(), 0);

  std::vector<Read> more = {{cells, 0, 10}};
  QueueBatch(more);
  host::DVDSetDriveStatus(DVD_STATE_FATAL);
  streamActivateThread();
  ASSERT_TRUE(WaitUntil([] { return streamIsDVDError() == DVD_STATE_FATAL; }));
  host::DVDSetDriveStatus(DVD_STATE_READY);
  ASSERT_TRUE(WaitUntil([&] { return AllComplete(more); }));
  EXPECT_EQ(ContentMgr::mErrorCode, 0);
  EXPECT_EQ(streamIsDVDError(), DVD_STATE_FATAL) << "a fatal error is never forgotten";
}

// A read of the reader that waits in the drive when every read is cancelled
// (the reset path) leaves its file cancelled, as the file's own reads would:
// the batch's requests are given up and the batch completes.
TEST_F(StreamReadTest, ACancelledReadLeavesItsFileCancelledAndTheBatchCompletes) {
  // The drive's lanes are held busy, so that the reader's read stays queued
  // behind them.
  HoldLanes({"city/cell_m.wii", "city/large.wii"});

  std::vector<Read> reads = {{textures, 0, 64}, {textures, 64, 64}};
  QueueBatch(reads);
  Transfers_Start();
  streamActivateThread();
  ASSERT_TRUE(WaitUntil([] { return !Transfers_Take().empty(); }));
  DVDCancelAll();
  ReleaseLanes();
  ASSERT_TRUE(WaitUntil([&] { return AllComplete(reads); }));
  for (const Read& read : reads) EXPECT_EQ(Got(read), std::vector<u8>(read.size, 0));
  EXPECT_EQ(textures->info.state, CONTENTFILE_CANCELLED);
}

// A read of the main thread whose transfer is under way when every read is
// cancelled, while the stream reader's read of the same file waits in the
// drive: the reader's read leaves the file cancelled, and the main thread's
// read gives up only once its transfer has called back, so nothing of it
// reaches its buffer or its file's information after it returned (the caller
// frees both). A throttle of a byte a second holds that transfer under way
// until the main thread has either returned or begun to wait for it; every
// other hand-off is waited for too, so the case goes the same way however
// busy the machine is.
TEST_F(StreamReadTest, AReadUnderWayWhenItsFileIsCancelledReturnsOnlyOnceItsTransferIsDone) {
  // One lane of the drive is held by a read whose callback waits.
  HoldLanes({"city/cell_m.wii"});

  // The other lane takes the main thread's read and holds it.
  static std::atomic<const DVDFileInfo*> sWithdrawing{nullptr};
  sWithdrawing = nullptr;
  host::DVDSetWithdrawObserver([](const DVDFileInfo* info) { sWithdrawing = info; });
  const DVDFileInfo* const mainRead = &large->info.info;
  std::vector<u8> buffer(0x10000);
  host::DVDSetThrottle(1);
  std::atomic<u32> got{1};
  std::atomic<bool> underWayAtReturn{true};
  std::atomic<int> readsAtReturn{-1};
  std::atomic<bool> returned{false};
  std::thread mainThread([&] {
    got = CFile::GetInstance()->Read(large, reinterpret_cast<char*>(buffer.data()), static_cast<u32>(buffer.size()));
    underWayAtReturn = host::DVDReadUnderWay(mainRead);
    readsAtReturn = DVDContentMgr::mReadsInProgress.load();
    returned = true;
  });
  WaitFor([&] { return host::DVDReadUnderWay(mainRead); });

  // The reader's read of the same file waits behind both lanes (the drive's
  // observer sees it once it is queued); then every read is cancelled (a disc
  // change, a reset). The main thread's read may reach the observer late (it
  // is told after the read is queued) and is passed over.
  std::vector<Read> reads = {{large, 0, 64}, {large, 64, 64}};
  QueueBatch(reads);
  Transfers_Start();
  streamActivateThread();
  WaitFor([&] {
    const std::vector<Transfer> queued = Transfers_Take();
    return std::any_of(queued.begin(), queued.end(), [&](const Transfer& transfer) {
      return transfer.length < static_cast<s32>(buffer.size());
    });
  });
  DVDCancelAll();
  WaitFor([&] { return AllComplete(reads); });
  EXPECT_EQ(large->info.state, CONTENTFILE_CANCELLED);

  // The main thread finds its file cancelled: the transfer is let go once the
  // read has returned without it or waits for it.
  WaitFor([&] { return returned || sWithdrawing == mainRead; });
  host::DVDLiftThrottle();
  mainThread.join();
  EXPECT_EQ(got, 0u) << "the file was cancelled before its read ended";
  EXPECT_FALSE(underWayAtReturn) << "the read returned while its transfer was under way";
  EXPECT_EQ(readsAtReturn, 0) << "the read returned with its transfer in the drive";
  EXPECT_EQ(large->info.state, CONTENTFILE_CANCELLED) << "the file stays cancelled";
}

// A request for bytes its file does not have is given up (its destination
// zeroed and marked) instead of being tried again for ever; the others of its
// batch are read.
TEST_F(StreamReadTest, ARequestOutsideItsFileIsGivenUpAndTheBatchCompletes) {
  std::vector<Read> reads = {{cells, 0, 64}, {cells, 39936, 1000}};
  QueueBatch(reads);
  streamActivateThread();
  ASSERT_TRUE(WaitUntil([&] { return AllComplete(reads); }));
  EXPECT_EQ(Got(reads[0]), Expected(reads[0], 0));
  EXPECT_EQ(Got(reads[1]), std::vector<u8>(1000, 0));
  EXPECT_EQ(ContentMgr::mErrorCode, 0);
}

}  // namespace
