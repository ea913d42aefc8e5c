// Flash memory's requests against its I/O thread: an open file's information
// is written by the requests alone, in the order they were issued.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <string>

#include "host/nand.h"

namespace {

struct Completion {
  NANDCommandBlock block{};
  std::atomic<int> calls{0};
  std::atomic<s32> result{1};
};

void Record(s32 result, NANDCommandBlock* block) {
  auto* done = static_cast<Completion*>(block->userData);
  done->result = result;
  ++done->calls;
}

// A completion kept until the end of the test (the layer keeps its block).
Completion* NewCompletion(std::deque<Completion>& all) {
  Completion& done = all.emplace_back();
  done.block.userData = &done;
  return &done;
}

int OpenDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
  ::closedir(dir);
  return count;
}

class NandThreadTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/brisvane_nand_thread_XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    ASSERT_NE(dir, nullptr);
    root = dir;
    ASSERT_TRUE(host::NANDSetRoot(root.c_str()));
    Completion* create = NewCompletion(completions);
    ASSERT_EQ(NANDCreateAsync(kPath, 0x30, 0, Record, &create->block), 0);
    host::NANDWaitIdle();
    ASSERT_EQ(create->result.load(), 0);
  }
  void TearDown() override {
    host::NANDWaitIdle();
    host::NANDRunPending();
    host::NANDSetManualCompletion(false);
    std::system(("rm -rf " + root).c_str());
  }

  static constexpr const char* kPath = "/save/game.dat";
  std::string root;
  std::deque<Completion> completions;
};

// The save manager ends an operation that failed with its file open by
// closing the file without waiting, and the next operation may open it again
// at once with the same file information. The close still finds the file it
// closes, whenever the I/O thread runs it: no file and no descriptor is left
// open. First with the requests run by hand (the close always runs after the
// open was issued), then against the I/O thread, round after round.
TEST_F(NandThreadTest, AnOpenIssuedBeforeAnEarlierCloseHasRunLeavesThatCloseItsFile) {
  const int before = OpenDescriptors();
  NANDFileInfo info{};

  host::NANDSetManualCompletion(true);
  Completion* open = NewCompletion(completions);
  ASSERT_EQ(NANDOpenAsync(kPath, &info, NAND_ACCESS_READ, Record, &open->block), 0);
  host::NANDRunPending();
  ASSERT_EQ(open->result.load(), 0);
  Completion* close = NewCompletion(completions);
  ASSERT_EQ(NANDCloseAsync(&info, Record, &close->block), 0);
  Completion* reopen = NewCompletion(completions);
  ASSERT_EQ(NANDOpenAsync(kPath, &info, NAND_ACCESS_READ, Record, &reopen->block), 0);
  EXPECT_EQ(host::NANDRunPending(), 2u);
  EXPECT_EQ(close->result.load(), 0) << "the close found no file";
  EXPECT_EQ(reopen->result.load(), 0);
  EXPECT_NE(info.file, nullptr);
  Completion* last = NewCompletion(completions);
  ASSERT_EQ(NANDCloseAsync(&info, Record, &last->block), 0);
  host::NANDRunPending();
  EXPECT_EQ(last->result.load(), 0);
  host::NANDSetManualCompletion(false);
  EXPECT_EQ(OpenDescriptors(), before);

  constexpr int kRounds = 300;
  std::deque<Completion*> closes;
  for (int round = 0; round < kRounds; ++round) {
    Completion* opened = NewCompletion(completions);
    ASSERT_EQ(NANDOpenAsync(kPath, &info, NAND_ACCESS_READ, Record, &opened->block), 0);
    host::NANDWaitIdle();  // the open, and the close before it
    ASSERT_EQ(opened->result.load(), 0) << "round " << round;
    closes.push_back(NewCompletion(completions));
    ASSERT_EQ(NANDCloseAsync(&info, Record, &closes.back()->block), 0);  // not waited for
  }
  host::NANDWaitIdle();
  int closed = 0;
  for (const Completion* done : closes) closed += done->calls == 1 && done->result == 0;
  EXPECT_EQ(closed, kRounds) << "closes that found their file";
  EXPECT_EQ(info.file, nullptr);
  EXPECT_EQ(OpenDescriptors(), before) << "descriptors left open";
}

}  // namespace
