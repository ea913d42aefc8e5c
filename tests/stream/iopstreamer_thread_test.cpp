// The read-request queue feeding the real stream and reader threads: many
// reads of several files and priorities, cell mode switched on and off, and
// callbacks that queue more reads, all arriving whole and once.
#include "stream/iopstreamer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/file.h"
#include "core/snipheap.h"
#include "tests/core/disc_fixture.h"

namespace {

constexpr u32 kFileBytes = 0x300000;

struct Read {
  int file;
  u32 start;  // byte, a multiple of 16
  u32 size;
  int priority;
  u8* destination = nullptr;
  int completions = 0;
  bool chained = false;  // its completion queues one more read
};

// Queue hands a read to the streamer, Frame drives the streamer by one step, and Done checks the
// bytes and may queue the next read. The tests poll Frame until the queue is idle and then look at
// the counters.
class IopStreamerThreadTest : public DiscFixture {
 protected:
  void SetUp() override {
    DiscFixture::SetUp();
    for (int i = 0; i < 3; ++i) Write("city/file" + std::to_string(i) + ".wii", PatternBytes(kFileBytes, 7 * i));
    Mount();
    for (int i = 0; i < 3; ++i) {
      files[i] = CFile::GetInstance()->OpenFile(("city/file" + std::to_string(i) + ".wii").c_str(), 0);
      ASSERT_NE(files[i], nullptr);
    }
    queue = new IopStreamer;
  }
  void TearDown() override {
    // The queue goes before the files its requests refer to are closed.
    delete queue;
    for (WiiFile* file : files) CFile::GetInstance()->CloseFile(file);
    DiscFixture::TearDown();
  }

  struct Callback {
    IopStreamerThreadTest* test;
    size_t index;
  };

  void Queue(size_t index) {
    Read& read = reads[index];
    read.destination = static_cast<u8*>(_Mem_Alloc(read.size));
    ASSERT_NE(read.destination, nullptr);
    // A byte that never arrives keeps this filler and shows up in Done's comparison, unless the
    // pattern happens to hold 0xEE there.
    std::memset(read.destination, 0xEE, read.size);
    callbacks[index] = {this, index};
    // The start is passed in units of 16 bytes, the size in bytes: start 0x20000 goes in as
    // 0x2000.
    ASSERT_EQ(queue->AddRequest(files[read.file], static_cast<u32>(index), read.start / 16, read.size,
                                read.destination, Done, &callbacks[index], read.priority),
              1);
  }

  static void Done(void* arg) {
    auto* callback = static_cast<Callback*>(arg);
    IopStreamerThreadTest* test = callback->test;
    Read& read = test->reads[callback->index];
    ++read.completions;
    // The file was written with seed 7 * file, so the pattern from byte start on equals one seeded
    // with 7 * file + start.
    const std::vector<u8> expected = PatternBytes(read.size, 7 * read.file + read.start);
    if (std::memcmp(read.destination, expected.data(), read.size) != 0) ++test->wrongData;
    // next moves on before Queue runs, so no index is handed out twice here.
    if (read.chained && test->next < test->reads.size()) test->Queue(test->next++);
  }

  void Frame() {
    queue->ReceiveRequests();
    queue->SendRequests();
  }

  WiiFile* files[3] = {};
  IopStreamer* queue = nullptr;
  std::vector<Read> reads;
  // The queue holds pointers to these elements, so the vector must have its full size before the
  // first Queue.
  std::vector<Callback> callbacks;
  size_t next = 0;
  int wrongData = 0;
};

TEST_F(IopStreamerThreadTest, EveryReadArrivesWholeAndCallsBackOnce) {
  std::mt19937 random(29);
  const size_t total = 1500;
  for (size_t i = 0; i < total; ++i) {
    Read read;
    read.file = static_cast<int>(random() % 3);
    read.size = 1 + random() % 6000;
    // Keeps the read inside its file: for size 6000 the largest start is 196232 * 16 = 3139712,
    // which ends 16 bytes short of kFileBytes.
    read.start = (random() % ((kFileBytes - read.size) / 16)) * 16;
    read.priority = random() % 4 == 0 ? 1 : 0;
    // The 500 even reads among the first 1000 are enough to queue the remaining 500.
    read.chained = i % 2 == 0;
    reads.push_back(read);
  }
  callbacks.resize(total);
  Transfers_Start();
  // A first wave now; the chained completions queue the rest.
  for (next = 0; next < 1000; ++next) Queue(next);
  // Polls 0, 14, 28 switch cell mode on and polls 7, 21, 35 switch it off.
  int frame = 0;
  ASSERT_TRUE(WaitUntil([&] {
    // Cell changes come and go while the reads stream.
    if (frame % 7 == 0) queue->SetCellMode(frame % 14 == 0 ? 1 : 0);
    ++frame;
    Frame();
    // next reaches total when the last read is queued, not when it completes, so the queue must be
    // idle too.
    return next == total && queue->isIdle(0) == 1;
  }));
  for (const Read& read : reads) ASSERT_EQ(read.completions, 1);
  EXPECT_EQ(wrongData, 0);
  EXPECT_EQ(queue->GetNumFreeRequests(), IopStreamer::kMaxRequests);
  EXPECT_EQ(queue->GetNumPriorityRequests(), 0u);
  // Every batch was one span of at most 1 MB (or single reads).
  for (const Transfer& transfer : Transfers_Take()) EXPECT_LE(transfer.length, 0x100000);
}

TEST_F(IopStreamerThreadTest, CellModeStreamsOnlyPriorityReadsUntilItEnds) {
  reads = {{0, 0x1000, 100, 0}, {1, 0x20000, 3000, 1}, {0, 0x80000, 64, 1}, {2, 0, 16, 0}};
  callbacks.resize(reads.size());
  // Set before anything is queued, so that reads 0 and 3, which have priority 0, cannot slip out
  // first.
  queue->SetCellMode(1);
  for (size_t i = 0; i < reads.size(); ++i) Queue(i);
  ASSERT_TRUE(WaitUntil([&] {
    Frame();
    return queue->isIdle(1) == 1;
  }));
  // One more pass with the priority reads done: the others must still be held back.
  Frame();
  EXPECT_EQ(reads[1].completions, 1);
  EXPECT_EQ(reads[2].completions, 1);
  EXPECT_EQ(reads[0].completions + reads[3].completions, 0);
  EXPECT_EQ(queue->isIdle(0), 0);

  queue->SetCellMode(0);
  ASSERT_TRUE(WaitUntil([&] {
    Frame();
    return queue->isIdle(0) == 1;
  }));
  for (const Read& read : reads) EXPECT_EQ(read.completions, 1);
  EXPECT_EQ(wrongData, 0);
}

}  // namespace
