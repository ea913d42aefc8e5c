/*
 * Runs flash memory requests against a temporary host directory and checks both the results called
 * back and the host files left behind. The fixture mounts a fresh root for each test and turns
 * manual completion on, so a request made through Complete is issued, run by NANDRunPending and
 * its result picked up from the Completion its block points at. Two tests turn manual completion
 * off to watch the I/O thread and the synchronous mode. The layer's settings are global, so a test
 * that changes the allowance or the synchronous mode puts it back itself.
 */
#include "host/nand.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string MakeTempDir() {
  // mkdtemp writes the name it picked over the X's, so the pattern has to be a writable array, not
  // a pointer to a literal.
  char pattern[] = "/tmp/brisvane_nand_XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  return dir != nullptr ? dir : "";
}

// A file that cannot be opened reads as an empty string, the same as an empty file; use
// HostFileExists where the difference matters.
std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
  // The stream is a temporary: it closes at the end of the statement, so the bytes can be read
  // back by the next one.
  std::ofstream(path, std::ios::binary) << bytes;
}

bool HostFileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// One request's completion, as the layer reported it.
struct Completion {
  // The request keeps a pointer to this block, so a Completion has to outlive its request. The
  // other fields are atomic because Record may fill them on the I/O thread while the test reads
  // them.
  NANDCommandBlock block{};
  std::atomic<int> calls{0};
  std::atomic<s32> result{1};
  std::atomic<std::thread::id> thread{};
};

void Record(s32 result, NANDCommandBlock* block) {
  auto* done = static_cast<Completion*>(block->userData);
  done->result = result;
  done->thread = std::this_thread::get_id();
  // Counted last, so that a thread that sees the new count also sees the result and the thread
  // stored before it.
  ++done->calls;
}

class NandTest : public testing::Test {
 protected:
  void SetUp() override {
    root = MakeTempDir();
    ASSERT_FALSE(root.empty());
    ASSERT_TRUE(host::NANDSetRoot(root.c_str()));
    host::NANDClearInjected();
    host::NANDSetManualCompletion(true);
  }
  void TearDown() override {
    // Requests still waiting run while their directory exists and before manual completion is
    // turned off.
    host::NANDRunPending();
    host::NANDSetManualCompletion(false);
    host::NANDClearInjected();
    std::system(("rm -rf " + root).c_str());
  }

  // Runs a request to its end (manual completion) and gives its result.
  template <typename Issue>
  s32 Complete(Issue issue) {
    // The Completion lives on this stack frame. That holds because the request either fails when
    // issued or is run to its end below before the function returns.
    Completion done;
    done.block.userData = &done;
    const s32 issued = issue(&done.block);
    // A request refused when issued gives its error here and has no callback to wait for.
    if (issued != NAND_RESULT_OK) return issued;
    EXPECT_EQ(done.calls.load(), 0) << "called back before the request ran";
    host::NANDRunPending();
    EXPECT_EQ(done.calls.load(), 1);
    return done.result;
  }
  s32 Create(const char* path) {
    return Complete([&](NANDCommandBlock* b) { return NANDCreateAsync(path, 0x30, 0, Record, b); });
  }
  s32 Open(const char* path, NANDFileInfo* info, u8 access) {
    return Complete([&](NANDCommandBlock* b) { return NANDOpenAsync(path, info, access, Record, b); });
  }
  s32 Write(NANDFileInfo* info, const std::string& bytes) {
    return Complete([&](NANDCommandBlock* b) {
      return NANDWriteAsync(info, bytes.data(), static_cast<u32>(bytes.size()), Record, b);
    });
  }
  s32 Read(NANDFileInfo* info, std::string* bytes, u32 length) {
    // Sized before the request is issued, as the read fills the string's own storage. After a
    // short read the string still has the full length, with zeros at its end.
    bytes->assign(length, '\0');
    return Complete([&](NANDCommandBlock* b) { return NANDReadAsync(info, bytes->data(), length, Record, b); });
  }
  s32 Close(NANDFileInfo* info) {
    return Complete([&](NANDCommandBlock* b) { return NANDCloseAsync(info, Record, b); });
  }
  s32 Status(const char* path) {
    NANDStatus status{};
    return Complete([&](NANDCommandBlock* b) { return NANDGetStatusAsync(path, &status, Record, b); });
  }
  s32 Delete(const char* path) {
    return Complete([&](NANDCommandBlock* b) { return NANDDeleteAsync(path, Record, b); });
  }
  s32 Move(const char* path, const char* dir) {
    return Complete([&](NANDCommandBlock* b) { return NANDMoveAsync(path, dir, Record, b); });
  }
  s32 Check(u32 blocks, u32 inodes, u32* answer) {
    return Complete([&](NANDCommandBlock* b) { return NANDCheckAsync(blocks, inodes, answer, Record, b); });
  }
  // Replaces the contents of a file that must already exist: opening for writing doesn't create
  // it. Gives the error of the open or else the result of the write, which is the number of bytes
  // on success.
  s32 SaveFile(const char* path, const std::string& bytes) {
    NANDFileInfo info{};
    if (s32 r = Open(path, &info, NAND_ACCESS_WRITE); r != 0) return r;
    const s32 written = Write(&info, bytes);
    Close(&info);
    return written;
  }

  std::string root;
};

TEST_F(NandTest, PathsOutsideTheTwoDirectoriesAreRefusedBeforeTheyReachTheHost) {
  // Bait next to the two directories: \"/save/../secret\" would reach it if the dots were
  // followed, and its contents are compared at the end.
  WriteHostFile(root + "/secret", "x");
  const char* bad[] = {"save/game1.dat",      "/save/../secret", "/save/./x",  "/save//x",   "/save/",
                       "/secret",             "/other/x",        "/save/a/b",  "/save/.x.part", "/save/a\\b",
                       "/save/0123456789012345678901234567890123456789012345678901234567890"};
  for (const char* path : bad) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Create(path), NAND_RESULT_INVALID);
    EXPECT_EQ(Status(path), NAND_RESULT_INVALID);
    EXPECT_EQ(Delete(path), NAND_RESULT_INVALID);
    NANDFileInfo info{};
    EXPECT_EQ(Open(path, &info, NAND_ACCESS_READ), NAND_RESULT_INVALID);
  }
  ASSERT_EQ(Create("/tmp/a.dat"), 0);
  for (const char* dir : {"/save/..", "/", "/save/x", "save"}) EXPECT_EQ(Move("/tmp/a.dat", dir), NAND_RESULT_INVALID);
  EXPECT_EQ(ReadHostFile(root + "/secret"), "x");
  char home[NAND_MAX_PATH];
  ASSERT_EQ(NANDGetHomeDir(home), 0);
  EXPECT_STREQ(home, "/save");
}

TEST_F(NandTest, FilesAreCreatedWrittenReadMovedAndDeleted) {
  EXPECT_EQ(Status("/save/game1.dat"), NAND_RESULT_NOEXISTS);
  NANDFileInfo info{};
  EXPECT_EQ(Open("/save/game1.dat", &info, NAND_ACCESS_READ), NAND_RESULT_NOEXISTS);
  EXPECT_EQ(Open("/save/game1.dat", &info, NAND_ACCESS_WRITE), NAND_RESULT_NOEXISTS);

  ASSERT_EQ(Create("/tmp/game1.dat"), 0);
  EXPECT_EQ(Create("/tmp/game1.dat"), NAND_RESULT_EXISTS);
  ASSERT_EQ(SaveFile("/tmp/game1.dat", "0123456789"), 10);
  ASSERT_EQ(Move("/tmp/game1.dat", "/save"), 0);
  EXPECT_EQ(Status("/tmp/game1.dat"), NAND_RESULT_NOEXISTS);
  EXPECT_EQ(Status("/save/game1.dat"), 0);

  // Seek then write over part of the file: the rest keeps its bytes.
  ASSERT_EQ(Open("/save/game1.dat", &info, NAND_ACCESS_WRITE), 0);
  EXPECT_EQ(Complete([&](NANDCommandBlock* b) { return NANDSeekAsync(&info, 4, NAND_SEEK_SET, Record, b); }), 0);
  // The file has 10 bytes, so 11 lies past its end. The refused seek leaves the position at 4,
  // which is why \"ab\" replaces the bytes 4 and 5.
  EXPECT_EQ(Complete([&](NANDCommandBlock* b) { return NANDSeekAsync(&info, 11, NAND_SEEK_SET, Record, b); }),
            NAND_RESULT_INVALID);
  EXPECT_EQ(Write(&info, "ab"), 2);
  EXPECT_EQ(Close(&info), 0);
  EXPECT_EQ(info.file, nullptr);

  std::string bytes;
  ASSERT_EQ(Open("/save/game1.dat", &info, NAND_ACCESS_READ), 0);
  EXPECT_EQ(Read(&info, &bytes, 64), 10);  // a short read gives the bytes there were
  // Read left the string 64 characters long, so just the 10 bytes that were read are compared.
  EXPECT_EQ(bytes.substr(0, 10), "0123ab6789");
  EXPECT_EQ(NANDWriteAsync(&info, "x", 1, Record, nullptr), NAND_RESULT_INVALID);  // read-only, no block
  Close(&info);

  EXPECT_EQ(Delete("/save/game1.dat"), 0);
  EXPECT_EQ(Delete("/save/game1.dat"), NAND_RESULT_NOEXISTS);
}

TEST_F(NandTest, RequestsCallBackOnTheIoThreadInTheOrderIssued) {
  // Without manual completion the requests go to the I/O thread as soon as they are issued.
  host::NANDSetManualCompletion(false);
  Completion create, status, missing;
  for (Completion* done : {&create, &status, &missing}) done->block.userData = done;
  NANDStatus st{};
  ASSERT_EQ(NANDCreateAsync("/save/a.dat", 0x30, 0, Record, &create.block), 0);
  ASSERT_EQ(NANDGetStatusAsync("/save/a.dat", &st, Record, &status.block), 0);  // sees the create
  ASSERT_EQ(NANDGetStatusAsync("/save/b.dat", &st, Record, &missing.block), 0);
  // The completions and st are locals that the I/O thread writes to, so nothing may be read, or go
  // out of scope, before it is idle.
  host::NANDWaitIdle();
  for (Completion* done : {&create, &status, &missing}) {
    EXPECT_EQ(done->calls.load(), 1);
    EXPECT_NE(done->thread.load(), std::this_thread::get_id());
  }
  EXPECT_EQ(create.result.load(), 0);
  EXPECT_EQ(status.result.load(), 0);
  // Issuing this request gave 0; that the file is missing is known when the request runs, and
  // reaches the caller through the callback.
  EXPECT_EQ(missing.result.load(), NAND_RESULT_NOEXISTS);
}

// Repeatable runs: each request calls back inside the call that issues it.
TEST_F(NandTest, SynchronousRequestsCallBackBeforeTheirCallReturns) {
  host::NANDSetManualCompletion(false);
  host::NANDSetSynchronous(true);
  Completion create, status;
  for (Completion* done : {&create, &status}) done->block.userData = done;
  NANDStatus st{};
  ASSERT_EQ(NANDCreateAsync("/save/a.dat", 0x30, 0, Record, &create.block), 0);
  EXPECT_EQ(create.calls.load(), 1);
  EXPECT_EQ(create.thread.load(), std::this_thread::get_id());
  ASSERT_EQ(NANDGetStatusAsync("/save/a.dat", &st, Record, &status.block), 0);
  EXPECT_EQ(status.calls.load(), 1);
  EXPECT_EQ(status.result.load(), 0);
  // TearDown doesn't reset this mode, so it would carry over into the next test.
  host::NANDSetSynchronous(false);
}

TEST_F(NandTest, InjectedResultsTakeThePlaceOfTheNextRequestsAndTouchNothing) {
  ASSERT_EQ(Create("/save/a.dat"), 0);
  // The result stands in for the next two requests; without a count, as below, it serves for one.
  host::NANDInjectResult(NAND_RESULT_BUSY, 2);
  EXPECT_EQ(Delete("/save/a.dat"), NAND_RESULT_BUSY);
  EXPECT_EQ(Delete("/save/a.dat"), NAND_RESULT_BUSY);
  EXPECT_EQ(Status("/save/a.dat"), 0);  // still there
  host::NANDInjectResult(NAND_RESULT_CORRUPT);
  EXPECT_EQ(Status("/save/a.dat"), NAND_RESULT_CORRUPT);

  NANDFileInfo info{};
  ASSERT_EQ(Open("/save/a.dat", &info, NAND_ACCESS_WRITE), 0);
  host::NANDInjectResult(3);  // a short write
  // The injected 3 is reported as if three bytes had gone out, yet the host file is still empty at
  // the end.
  EXPECT_EQ(Write(&info, "abcdef"), 3);
  host::NANDInjectResult(NAND_RESULT_MAXBLOCKS);
  EXPECT_EQ(Write(&info, "abcdef"), NAND_RESULT_MAXBLOCKS);
  Close(&info);
  EXPECT_EQ(ReadHostFile(root + "/save/a.dat"), "");

  u32 answer = 99;
  EXPECT_EQ(Check(37, 6, &answer), 0);
  EXPECT_EQ(answer, 0u);
  host::NANDSetCheckAnswer(NAND_CHECK_SYS_NOSPACE);
  // The check itself succeeds; a lack of space is told through the answer.
  EXPECT_EQ(Check(37, 6, &answer), 0);
  EXPECT_EQ(answer, NAND_CHECK_SYS_NOSPACE);
}

TEST_F(NandTest, TheSpaceCheckMeasuresTheTitlesAllowance) {
  host::NANDSetAllowance(40, 8);
  ASSERT_EQ(Create("/save/a.dat"), 0);
  // Three blocks and one byte take up four blocks, the 4 in the sum below.
  ASSERT_EQ(SaveFile("/save/a.dat", std::string(NAND_FS_BLOCK_SIZE * 3 + 1, 'x')), NAND_FS_BLOCK_SIZE * 3 + 1);
  u32 answer = 0;
  ASSERT_EQ(Check(36, 7, &answer), 0);
  EXPECT_EQ(answer, 0u);  // 4 + 36 blocks, 1 + 7 files
  // One more of each is too much: 4 + 37 = 41 of 40 blocks and 1 + 8 = 9 of 8 files, so both bits
  // are set.
  ASSERT_EQ(Check(37, 8, &answer), 0);
  EXPECT_EQ(answer, NAND_CHECK_HOME_NOSPACE | NAND_CHECK_HOME_NOINODE);
  // The allowance outlives the fixture, so later tests need it put back.
  host::NANDSetAllowance(1024, 32);
}

TEST_F(NandTest, MountingEmptiesTmpAndRemovesWritesCutShort) {
  WriteHostFile(root + "/tmp/game1.dat", "half");
  WriteHostFile(root + "/save/.game1.dat.part", "half");
  WriteHostFile(root + "/save/game1.dat", "whole");
  // Mounting the same root again stands for the next start of the program after one that was cut
  // short.
  ASSERT_TRUE(host::NANDSetRoot(root.c_str()));
  EXPECT_FALSE(HostFileExists(root + "/tmp/game1.dat"));
  EXPECT_FALSE(HostFileExists(root + "/save/.game1.dat.part"));
  EXPECT_EQ(ReadHostFile(root + "/save/game1.dat"), "whole");
  EXPECT_FALSE(host::NANDSetRoot("/proc/brisvane_cannot_be_made"));
  // The test goes back to its own root after the mount that failed.
  ASSERT_TRUE(host::NANDSetRoot(root.c_str()));
}

// A process that writes one file over and over, alternating two contents, is
// killed at random moments: the file always holds one of them whole.
TEST_F(NandTest, AWriteKilledAtAnyMomentLeavesTheOldOrTheNewContentsWhole) {
  const std::string a(128 * 1024, 'a'), b(128 * 1024, 'b');
  ASSERT_EQ(Create("/save/game1.dat"), 0);
  // The file must hold one of the two contents before the first kill, which may come before the
  // child has written anything.
  ASSERT_EQ(SaveFile("/save/game1.dat", a), static_cast<s32>(a.size()));
  // A fixed seed repeats the same waits, from 0 to just under 20 ms, though where in a write the
  // kill lands still varies.
  std::mt19937 random(12345);
  for (int kill = 0; kill < 20; ++kill) {
    // The child gets a copy of the calling thread alone, not of the I/O thread. Manual completion
    // lets it run its requests by itself.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The loop has no end, so the child never returns into the test runner; the kill stops it.
      for (int i = 0;; ++i) SaveFile("/save/game1.dat", i % 2 ? a : b);
    }
    ::usleep(random() % 20000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Mounting again clears what the killed write left over, as a real restart would, before the
    // file is judged.
    ASSERT_TRUE(host::NANDSetRoot(root.c_str()));
    const std::string bytes = ReadHostFile(root + "/save/game1.dat");
    ASSERT_TRUE(bytes == a || bytes == b) << "kill " << kill << ": " << bytes.size() << " bytes";
  }
}

}  // namespace
