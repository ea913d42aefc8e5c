// Stream type files written by the disc writer, indexed through the
// read-request queue and the stream threads, then read element by element.
#include "stream/vararraycd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/cdvd.h"
#include "core/sniphash.h"
#include "core/snipheap.h"
#include "core/vararray.h"
#include "stream/iopstreamer.h"
#include "stream/streamfiles.h"
#include "tests/core/disc_fixture.h"
#include "tools/discwriter/streamfilewriter.h"

namespace {

// One record for the writer. The data is kept at its real length, without padding, so a test can
// work out the padded bytes it should read back.
struct Element {
  u32 id;
  std::vector<u8> data;
};

// Holds the queue and the file as raw owning pointers. A test that deletes the file itself must
// set it back to null, because TearDown deletes whatever is left.
class VarArrayCdTest : public DiscFixture {
 protected:
  void SetUp() override {
    DiscFixture::SetUp();
    // The sizes sit on and around the 128-byte step, and each id is a base plus the size, so ids
    // are distinct: 300 gives 0xC0DE012C. The 16 comes last so that ids are not added in ascending
    // order.
    for (u32 size : {1u, 128u, 129u, 300u, 5000u, 70000u, 16u}) {
      elements.push_back({0xC0DE0000u + size, PatternBytes(size, size)});
    }
  }
  void TearDown() override {
    // The file goes before the queue, since it was built on the queue and may still have reads
    // there.
    delete file;
    delete queue;
    DiscFixture::TearDown();
  }

  std::vector<u8> TextureFile(const std::vector<Element>& items) {
    discwriter::StreamFileWriter writer(STREAM_TYPE_TEXTURE);
    for (const Element& e : items) writer.Add(e.id, e.data);
    return writer.Bytes();
  }

  void Open(const char* name) {
    Mount();
    queue = new IopStreamer;
    file = new VarArrayCd(name, queue);
  }

  // One frame of the stream manager: completions, the file, then the thread.
  int Frame() {
    // Receiving first lets the file see a finished read in this same frame; sending last hands
    // over at once any read the file has just asked for.
    queue->ReceiveRequests();
    const int ready = file->Update();
    queue->SendRequests();
    return ready;
  }

  // Frames until the file reports ready; the frame of each state's start.
  std::vector<int> RunUntilReady() {
    // Indexed by state, with -1 for a state never seen at the end of a frame. Only the first frame
    // of a state is stored, so differences between entries are waiting times.
    std::vector<int> started(8, -1);
    int frame = 0;
    const bool ready = WaitUntil([&] {
      const int result = Frame();
      if (started[file->GetState()] < 0) started[file->GetState()] = frame;
      ++frame;
      return result == 1;
    });
    EXPECT_TRUE(ready);
    return started;
  }

  // Reads the element at what Find hands out, through the queue.
  std::vector<u8> ReadThroughQueue(u32 position, u32 size) {
    u8* buffer = static_cast<u8*>(_Mem_AllocAlign(size, ALIGN_128));
    bool done = false;
    EXPECT_EQ(queue->AddRequest(file->GetFile(), 1, position, size, buffer,
                                [](void* flag) { *static_cast<bool*>(flag) = true; }, &done, 0),
              1);
    // The index is already loaded, so only the queue needs to run, not the file's own update.
    EXPECT_TRUE(WaitUntil([&] {
      queue->ReceiveRequests();
      queue->SendRequests();
      return done;
    }));
    std::vector<u8> bytes(buffer, buffer + size);
    Mem_Free(buffer);
    return bytes;
  }

  std::vector<Element> elements;
  IopStreamer* queue = nullptr;
  VarArrayCd* file = nullptr;
};

TEST_F(VarArrayCdTest, TheIndexFindsEveryElementThreeFramesAfterEachRead) {
  Write(discwriter::StreamTypeFileName("city/harbour", STREAM_TYPE_TEXTURE), TextureFile(elements));
  Open("city/harbour_t");
  ASSERT_EQ(file->GetState(), VarArrayCd::kStateHeaderQueued);
  u32 position = 0, size = 0;
  EXPECT_EQ(file->Find(elements[0].id, &position, &size), 0);

  const std::vector<int> started = RunUntilReady();
  ASSERT_EQ(file->GetState(), VarArrayCd::kStateReady);
  // If the header is first seen as arrived in frame 5, the index read must be queued in frame 8.
  EXPECT_EQ(started[VarArrayCd::kStateIndexQueued] - started[VarArrayCd::kStateHeaderArrived], 3);
  EXPECT_EQ(started[VarArrayCd::kStateReady] - started[VarArrayCd::kStateIndexArrived], 3);

  for (const Element& e : elements) {
    SCOPED_TRACE(e.data.size());
    ASSERT_EQ(file->Find(e.id, &position, &size), 1);
    // Sizes are rounded up to the next multiple of 128: 128 stays 128, 300 becomes 384 and 70000
    // becomes 70016.
    EXPECT_EQ(size, (e.data.size() + 127) / 128 * 128);  // 1 -> 128, 129 -> 256
    std::vector<u8> expected = e.data;
    expected.resize(size, 0);  // the writer pads with zeros
    EXPECT_EQ(ReadThroughQueue(position, size), expected);
  }
  EXPECT_EQ(file->Find(0x12345678, &position, &size), 0);
  EXPECT_EQ(size, 0u);
}

TEST_F(VarArrayCdTest, AFileWithNoElementBecomesReadyAndFindsNothing) {
  Write("city/empty_m.wii", discwriter::StreamFileWriter(STREAM_TYPE_MESH).Bytes());
  Open("city/empty_m");
  RunUntilReady();
  EXPECT_EQ(file->GetState(), VarArrayCd::kStateReady);
  // Size starts at 1 so that the zero checked below must have been written by the failed Find.
  u32 position = 0, size = 1;
  EXPECT_EQ(file->Find(0, &position, &size), 0);
  EXPECT_EQ(size, 0u);
}

TEST_F(VarArrayCdTest, AFileThatDoesNotOpenStaysInState0) {
  Open("city/missing_r");
  EXPECT_EQ(file->GetState(), VarArrayCd::kStateNotOpen);
  EXPECT_STREQ(file->GetName(), "city/missing_r.wii");
  EXPECT_EQ(queue->GetNumRequests(), 0u);
}

// Indexes that do not fit their file are refused with a message; the file
// then answers nothing (so it cannot hold up the stream manager's readiness).
TEST_F(VarArrayCdTest, IndexesThatDoNotFitTheFileAreRefused) {
  const std::vector<u8> good = TextureFile(elements);
  // Overwrites four bytes at a byte offset with a big-endian value, the byte order of the file.
  const auto word = [](std::vector<u8>& bytes, size_t at, u32 value) {
    be_u32 big;
    big = value;
    std::memcpy(&bytes[at], &big, 4);
  };
  const auto* hash = reinterpret_cast<const HashCompact*>(good.data() + 32);
  // The index starts 32 bytes into the file and elementOffset counts from there. In an element
  // record the size is at byte 4 and the data position at byte 8, which the cases below overwrite.
  const size_t firstElement = 32 + hash->elementOffset;
  struct Case {
    const char* what;
    size_t at;
    u32 value;
  };
  // Each case changes a single word of a valid file, so a refusal can only come from that word.
  const Case cases[] = {
      {"index size beyond the file", 28, static_cast<u32>(good.size()) + 1},
      {"index size below a header", 28, 40},
      {"bucket table outside the index", 32 + 8, 0x10000},
      {"element count beyond the index", 32 + 4, 100000},
      {"element data beyond the file", firstElement + 8, static_cast<u32>(good.size())},
      {"element size beyond the file", firstElement + 4, 0x7FFFFFF0},
      {"element off a 16-byte boundary", firstElement + 8, 8},
  };
  // Numbers the files in the order of the cases, so file i below belongs to cases[i].
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<u8> bad = good;
    word(bad, c.at, c.value);
    const std::string name = "city/bad" + std::to_string(index++) + "_t";
    Write(name + ".wii", bad);
  }
  Mount();
  queue = new IopStreamer;
  for (int i = 0; i < index; ++i) {
    SCOPED_TRACE(cases[i].what);
    file = new VarArrayCd(("city/bad" + std::to_string(i) + "_t").c_str(), queue);
    // A refused file has to report ready as well, or this wait would fail.
    RunUntilReady();
    EXPECT_TRUE(file->IsRefused());
    u32 position = 0, size = 0;
    EXPECT_EQ(file->Find(elements[0].id, &position, &size), 0);
    delete file;
    file = nullptr;
  }
}

// The file goes away while its reads are queued or under way: the reader
// never writes into freed memory and no callback reaches the deleted file.
TEST_F(VarArrayCdTest, DeletingAFileWithReadsOutstandingIsSafe) {
  Write("city/harbour_t.wii", TextureFile(elements));
  Mount();
  queue = new IopStreamer;
  for (int round = 0; round < 20; ++round) {
    file = new VarArrayCd("city/harbour_t", queue);
    // Round 0 deletes the file with no frame run; each later round lets it get one frame further,
    // so the deletion falls at different stages of the two reads.
    for (int frame = 0; frame < round; ++frame) Frame();
    delete file;
    file = nullptr;
  }
  // The queue is run on without any file, so that reads already under way can finish and be given
  // back.
  EXPECT_TRUE(WaitUntil([&] {
    queue->ReceiveRequests();
    queue->SendRequests();
    return queue->isIdle(0) == 1;
  }));
  // Every request slot must be free again; one lost to a deleted file would show here.
  EXPECT_EQ(queue->GetNumFreeRequests(), IopStreamer::kMaxRequests);
  EXPECT_EQ(CDVD_nOpen, 0);  // every file closed, the last ones after their reads
}

TEST(StreamFileNames, CityFilesOfEachType) {
  EXPECT_EQ(discwriter::StreamTypeFileName("cities/harbour/harbour", STREAM_TYPE_INSTANCE),
            "cities/harbour/harbour_r.wii");
  EXPECT_EQ(discwriter::StreamTypeFileName("c", STREAM_TYPE_COLLISION), "c_i.wii");
  EXPECT_EQ(discwriter::StreamTypeFileName("c", STREAM_TYPE_SKELANIM), "");
}

}  // namespace
