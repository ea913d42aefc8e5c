// Files of the disc through the content manager, the file layer and the disc
// table: remapped paths, reads split into body and tail, drive errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/cdvd.h"
#include "core/contentmgr.h"
#include "core/dvdcontentmgr.h"
#include "core/file_wii.h"
#include "host/discdir.h"
#include "host/dvd.h"
#include "tests/core/disc_fixture.h"
#include "tools/discwriter/discfolder.h"

namespace {

// Puts three files on the disc: 100 bytes, which is no multiple of 32, an empty one, and 40000
// bytes whose pattern starts at 7. The byte at offset n of second.bin is therefore (7 + n) % 251,
// which is where expected values such as PatternBytes(100, 1007) for a read at 1000 come from.
class FileTest : public DiscFixture {
 protected:
  void SetUp() override {
    DiscFixture::SetUp();
    Write("global/scripts/file.txt", PatternBytes(100));
    Write("global/empty.bin", std::vector<u8>());
    Write("global/second.bin", PatternBytes(40000, 7));
    // Has to follow the writes, and GetInstance has to follow it, because Mount is what creates
    // the file layer.
    Mount();
    files = CFile::GetInstance();
  }

  // Not owned here: DiscFixture::TearDown ends the file layer through CFile::Destroy.
  CFile* files = nullptr;
};

// Statuses the error callback received, in order; safe from the reading thread.
struct ErrorLog {
  // Guards statuses, as the callback appends from a reader thread while the test polls Take.
  std::mutex mutex;
  std::vector<int> statuses;
  static void Callback(int status, void* arg) {
    auto* log = static_cast<ErrorLog*>(arg);
    std::lock_guard<std::mutex> lock(log->mutex);
    log->statuses.push_back(status);
  }
  // Returns a copy and keeps the log, unlike Transfers_Take, so a later check sees the whole
  // sequence from the start.
  std::vector<int> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    return statuses;
  }
};

TEST_F(FileTest, PathsAreRemappedAndFilesReadFromTheirPosition) {
  // Backslashes and capitals both have to be mapped for this to reach global/scripts/file.txt.
  WiiFile* file = files->OpenFile("Global\\Scripts\\FILE.txt", 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(files->Length(file), 100u);
  char bytes[64];
  EXPECT_EQ(files->Read(file, bytes, 60), 60u);
  EXPECT_EQ(std::memcmp(bytes, PatternBytes(60).data(), 60), 0);
  // The read stops at the end of the file.
  EXPECT_EQ(files->Read(file, bytes, 64), 40u);
  EXPECT_EQ(std::memcmp(bytes, PatternBytes(40, 60).data(), 40), 0);
  EXPECT_EQ(files->Read(file, bytes, 64), 0u);
  // Origin 0 counts from the start of the file, so the next byte read is number 10, whose pattern
  // value is also 10.
  EXPECT_EQ(files->Seek(file, 10, 0), 10u);
  EXPECT_EQ(files->Read(file, bytes, 1), 1u);
  EXPECT_EQ(bytes[0], 10);
  files->CloseFile(file);

  // An empty file still opens; only its reads give 0, which sets it apart from a missing one.
  WiiFile* empty = files->OpenFile("global/empty.bin", 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(files->Read(empty, bytes, 16), 0u);
  files->CloseFile(empty);

  // Several of these would lead to an existing file under ordinary path rules, yet a leading
  // slash, a doubled slash, a ".." or a device prefix makes the open fail.
  for (const char* name : {"global/missing.txt", "", "../file.txt", "/global/scripts/file.txt",
                           "global/../global/scripts/file.txt", "global//scripts/file.txt", "host0:file.txt"}) {
    EXPECT_EQ(files->OpenFile(name, 0), nullptr) << name;
  }
  files->CloseFile(nullptr);
}

TEST_F(FileTest, FilesLieOnTheDiscInNameOrderAt32KBoundaries) {
  WiiFile* empty = files->OpenFile("global/empty.bin", 0);
  WiiFile* second = files->OpenFile("global/second.bin", 0);
  WiiFile* text = files->OpenFile("global/scripts/file.txt", 0);
  ASSERT_TRUE(empty && second && text);
  // In name order the files are empty.bin, scripts/file.txt and second.bin. The empty one leaves
  // the text at offset 0 too, and the 100 bytes of text push second.bin to the next boundary.
  // Offsets are counted in units of 16 bytes, hence the division.
  EXPECT_EQ(files->DiskOffset(empty), 0u);
  EXPECT_EQ(files->DiskOffset(text), 0u) << "an empty file takes no room";
  EXPECT_EQ(files->DiskOffset(second), host::kDiscFileAlign / 16);
  for (WiiFile* file : {empty, second, text}) files->CloseFile(file);
}

TEST(DiscFolder, OnlyFilesInsideTheFolderAreOnTheDisc) {
  // This test doesn't use the fixture, so it makes and removes its own folder; the process id
  // keeps test processes running at the same time apart.
  const std::string root = testing::TempDir() + "disc_links_" + std::to_string(getpid());
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "/global");
  // The leading ".." puts this file beside the root, not in it, so that a link has something real
  // outside to point to.
  ASSERT_TRUE(discwriter::WriteDiscFile(root, "../outside_" + std::to_string(getpid()) + ".txt", "secret"));
  ASSERT_TRUE(discwriter::WriteDiscFile(root, "global/inside.txt", "data"));
  // A link's relative target is resolved from the folder holding the link, root/global, so two
  // steps up are needed to leave the root.
  std::filesystem::create_symlink("../../outside_" + std::to_string(getpid()) + ".txt", root + "/global/out.txt");
  std::filesystem::create_symlink("inside.txt", root + "/global/alias.txt");
  ASSERT_TRUE(host::DVDSetDiscRoot(root.c_str()));
  EXPECT_EQ(host::DiscDir_Find("global/out.txt"), -1);
  EXPECT_GE(host::DiscDir_Find("global/alias.txt"), 0);
  EXPECT_GE(host::DiscDir_Find("GLOBAL/Inside.TXT"), 0) << "names are found whatever their case";
  // inside.txt and alias.txt count as entries; out.txt was left out because its target lies
  // outside.
  EXPECT_EQ(host::DiscDir_NumEntries(), 2u);
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_READY);
  std::filesystem::remove_all(root);
  // Lies beside the root, so removing the root doesn't remove it.
  std::filesystem::remove(testing::TempDir() + "outside_" + std::to_string(getpid()) + ".txt");

  // The same folder again, now without files: mounting it succeeds and only leaves a message,
  // while a missing folder makes the mount fail.
  std::filesystem::create_directories(root);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(host::DVDSetDiscRoot(root.c_str()));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("holds no files"), std::string::npos)
      << "an empty disc folder is said in the log";
  EXPECT_FALSE(host::DVDSetDiscRoot((root + "/missing").c_str()));
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_NO_DISC) << "a missing folder is a drive without a disc";
  EXPECT_EQ(host::DiscDir_Find("global/inside.txt"), -1);
  std::filesystem::remove_all(root);
}

// The mount's link check is not enough: a file or folder swapped for a link
// afterwards must not lead a read out of the disc folder.
TEST(DiscFolder, ReadsNeverFollowALinkMadeAfterTheMount) {
  const std::string root = testing::TempDir() + "disc_swap_" + std::to_string(getpid());
  const std::string outside = testing::TempDir() + "disc_swap_outside_" + std::to_string(getpid());
  std::filesystem::remove_all(root);
  std::filesystem::remove_all(outside);
  std::filesystem::create_directories(outside + "/scripts");
  ASSERT_TRUE(discwriter::WriteDiscFile(outside, "secret.txt", "secret"));
  ASSERT_TRUE(discwriter::WriteDiscFile(outside, "scripts/file.txt", "secret"));
  for (const char* name : {"global/file.txt", "global/scripts/file.txt", "global/inside.txt"})
    ASSERT_TRUE(discwriter::WriteDiscFile(root, name, "inside"));
  std::filesystem::create_symlink("inside.txt", root + "/global/alias.txt");
  ASSERT_TRUE(host::DVDSetDiscRoot(root.c_str()));

  // Both "inside" and "secret" are six bytes long, so a read that followed a link would succeed
  // and show the wrong text instead of merely coming up short. An unknown name and a short read
  // both give "failed".
  auto read = [](const char* name) {
    const s32 entry = host::DiscDir_Find(name);
    char bytes[32] = {};
    const s32 got = entry >= 0 ? host::DiscDir_Read(entry, bytes, 6, 0) : DVD_RESULT_FAILED;
    return got == 6 ? std::string(bytes, 6) : std::string("failed");
  };
  EXPECT_EQ(read("global/alias.txt"), "inside") << "a link inside the folder, resolved at the mount";
  // Two kinds of swap are tried: here the file itself becomes a link, and below its parent folder
  // does. In the second case the last part of the path is an ordinary file, so a check of that
  // part alone would miss it.
  std::filesystem::remove(root + "/global/file.txt");
  std::filesystem::create_symlink(outside + "/secret.txt", root + "/global/file.txt");
  std::filesystem::remove_all(root + "/global/scripts");
  std::filesystem::create_symlink(outside + "/scripts", root + "/global/scripts");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(read("global/file.txt"), "failed");
  EXPECT_EQ(read("global/scripts/file.txt"), "failed");
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("global/file.txt cannot be read inside the disc folder"),
            std::string::npos);
  // The refused reads don't spoil the disc: a file that wasn't swapped still reads.
  EXPECT_EQ(read("global/inside.txt"), "inside");
  std::filesystem::remove_all(root);
  std::filesystem::remove_all(outside);
}

TEST_F(FileTest, ReadsGoAsA32ByteBodyAndATailThroughABufferOfTheirOwn) {
  struct Case {
    u32 size;
    std::vector<Transfer> transfers;  // offset, length (entry filled in below)
  };
  const s32 entry = host::DiscDir_Find("global/second.bin");
  // The body is the size rounded down to 32 and the tail is one whole unit. For 100 bytes that is
  // 96 at 1000, then 32 at 1096 for the last 4. 64 bytes leave no tail, and 31 bytes give a body
  // of length 0 that is still issued before the tail.
  const Case cases[] = {
      {100, {{entry, 1000, 96}, {entry, 1096, 32}}},
      {64, {{entry, 1000, 64}}},
      {31, {{entry, 1000, 0}, {entry, 1000, 32}}},
  };
  WiiFile* file = files->OpenFile("global/second.bin", 0);
  ASSERT_NE(file, nullptr);
  for (const Case& c : cases) {
    // The eight extra bytes are a guard. A tail moves 32 bytes even when 4 are wanted, so reading
    // it straight into the caller's buffer would overwrite them.
    std::vector<u8> buffer(c.size + 8, 0xEE);
    Transfers_Start();
    files->Seek(file, 1000, 0);
    ASSERT_EQ(files->Read(file, reinterpret_cast<char*>(buffer.data()), c.size), c.size);
    EXPECT_EQ(Transfers_Take(), c.transfers) << c.size;
    EXPECT_EQ(std::vector<u8>(buffer.begin(), buffer.begin() + c.size), PatternBytes(c.size, 1007)) << c.size;
    EXPECT_EQ(buffer[c.size], 0xEE) << "nothing past the request is written";
  }
  files->CloseFile(file);
  // Body and tail reads alike have to be off the count once Read has returned.
  EXPECT_EQ(DVDContentMgr::mReadsInProgress, 0);
}

// A scattered read fills its pieces one after another from its offset, with
// the bounds of a plain read: bytes past the end of the file (within the
// transfer unit) read as zeros, and a read that starts or runs further fails.
TEST_F(FileTest, AScatteredReadFillsItsPiecesInTurnWithinTheFilesBounds) {
  const s32 entry = host::DiscDir_Find("global/second.bin");  // 40000 bytes, 40000 padded to 32
  struct Case {
    const char* what;
    s32 offset;
    std::vector<u32> lengths;
    s32 result;
  };
  // 600 pieces of 3 bytes and one of 200 add up to the 2000 expected below.
  std::vector<u32> many(600, 3);  // more pieces than one preadv call takes
  many.push_back(200);
  // 40000 is already a multiple of 32, so one unit past the end reaches 40032. 39968 + 64 ends
  // exactly there and passes, a read starting at 40032 fails, and 39936 + 128 = 40064 goes too
  // far. A single piece of length 0 is a success with result 0, not a failure.
  const Case cases[] = {
      {"three pieces", 1000, {100, 0, 28}, 128},
      {"a piece of nothing alone", 64, {0}, 0},
      {"many small pieces", 5, many, 2000},
      {"runs into the transfer unit past the end", 39968, {16, 48}, 64},
      {"starts past the padded end", 40032, {32}, DVD_RESULT_FAILED},
      {"runs more than one unit past", 39936, {64, 64}, DVD_RESULT_FAILED},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<u8>> buffers;
    std::vector<host::DiscReadPiece> pieces;
    for (u32 length : c.lengths) buffers.emplace_back(length + 8, 0xEE);
    for (size_t i = 0; i < c.lengths.size(); ++i) pieces.push_back({buffers[i].data(), c.lengths[i]});
    ASSERT_EQ(host::DiscDir_ReadScattered(entry, pieces.data(), static_cast<u32>(pieces.size()), c.offset), c.result)
        << c.what;
    // A failed read has no contents to compare; its result was checked above.
    if (c.result < 0) continue;
    std::vector<u8> expected = PatternBytes(40000, 7);
    // Zeros stand for the bytes past the end, so the same comparison covers reads that run over
    // it.
    expected.resize(40064, 0);
    // Moves on by each piece's length, so a piece is expected to begin where the one before it
    // ended; a piece of length 0 leaves it in place.
    u32 at = static_cast<u32>(c.offset);
    for (size_t i = 0; i < c.lengths.size(); ++i) {
      EXPECT_EQ(std::vector<u8>(buffers[i].begin(), buffers[i].begin() + c.lengths[i]),
                std::vector<u8>(expected.begin() + at, expected.begin() + at + c.lengths[i]))
          << c.what << ", piece " << i;
      EXPECT_EQ(buffers[i][c.lengths[i]], 0xEE) << c.what << ": nothing past piece " << i;
      at += c.lengths[i];
    }
  }
  u8 byte = 0;
  // A null address with a length fails the whole read, even though the first piece is valid. The
  // second call passes only that valid piece, so its failure comes from the entry -1.
  const host::DiscReadPiece withoutPlace[] = {{&byte, 1}, {nullptr, 4}};
  EXPECT_EQ(host::DiscDir_ReadScattered(entry, withoutPlace, 2, 0), DVD_RESULT_FAILED);
  EXPECT_EQ(host::DiscDir_ReadScattered(-1, withoutPlace, 1, 0), DVD_RESULT_FAILED);
}

// Through the content manager a scattered read is one transfer that watches
// the drive as a plain read does; its pieces must add up to whole transfer
// units, as it has no tail of its own.
TEST_F(FileTest, AScatteredReadIsOneTransferOfWholeUnitsThatWaitsOutDriveErrors) {
  ContentMgr* content = ContentMgr::GetInstance();
  WiiFile* file = files->OpenFile("global/second.bin", 0);
  ASSERT_NE(file, nullptr);
  std::vector<u8> a(40, 0xEE), b(24, 0xEE);
  // Neither length is a multiple of 32, but 40 + 24 = 64 is, and only the sum counts. Read at 320,
  // the first piece starts at pattern 327 and the second at 327 + 40 = 367.
  const host::DiscReadPiece pieces[] = {{a.data(), 40}, {b.data(), 24}};
  const s32 entry = host::DiscDir_Find("global/second.bin");
  Transfers_Start();
  EXPECT_EQ(content->ReadFileScattered(&file->info, pieces, 2, 320, 1, nullptr, nullptr), 64u);
  EXPECT_EQ(Transfers_Take(), (std::vector<Transfer>{{entry, 320, 64}}));
  EXPECT_EQ(a, PatternBytes(40, 327));
  EXPECT_EQ(b, PatternBytes(24, 367));

  const host::DiscReadPiece notWhole[] = {{a.data(), 40}};
  EXPECT_EQ(content->ReadFileScattered(&file->info, notWhole, 1, 0, 1, nullptr, nullptr), 0u);
  EXPECT_EQ(file->info.failed, 1);
  // 32 + 0 is a whole unit, so it is the offset, equal to the file's length, that gets this read
  // refused.
  const host::DiscReadPiece outside[] = {{a.data(), 32}, {b.data(), 0}};
  EXPECT_EQ(content->ReadFileScattered(&file->info, outside, 2, 40000, 1, nullptr, nullptr), 0u);
  EXPECT_EQ(file->info.failed, 1);

  ErrorLog log;
  host::DVDSetDriveStatus(DVD_STATE_RETRY);
  // With the flag at 1 the read gives up on the drive error. It also has to clear the failed mark
  // that the refused read before it left set.
  EXPECT_EQ(content->ReadFileScattered(&file->info, pieces, 2, 0, 1, ErrorLog::Callback, &log), 0u);
  EXPECT_EQ(file->info.failed, 0) << "a disc error is not a failed read";
  std::atomic<u32> got{0};
  // With the flag at 0 the read waits for the disc, so it needs a thread of its own. The call
  // above has already reported the retry status, so this one adds no second report, only the 0 on
  // recovery.
  std::thread reader([&] { got = content->ReadFileScattered(&file->info, pieces, 2, 0, 0, ErrorLog::Callback, &log); });
  ASSERT_TRUE(WaitUntil([&] { return log.Take().size() == 1; }));
  host::DVDSetDriveStatus(DVD_STATE_READY);
  reader.join();
  EXPECT_EQ(got, 64u);
  EXPECT_EQ(a, PatternBytes(40, 7));
  EXPECT_EQ(log.Take(), (std::vector<int>{DVD_STATE_RETRY, 0}));
  EXPECT_EQ(DVDContentMgr::mReadsInProgress, 0);
  files->CloseFile(file);
}

// The drive has two lanes: a read of another file goes on while a read is
// held in one, but a second read of the held file waits for the first even
// though it was queued earlier.
TEST_F(FileTest, TheDriveReadsTwoFilesAtOnceAndTheReadsOfOneFileInOrder) {
  // Static because the callbacks are lambdas without captures, passed as plain function pointers;
  // that is also why the values are set again at the start.
  static std::atomic<int> heldCalls;
  static std::atomic<bool> release;
  static std::atomic<int> otherCalls;
  heldCalls = 0;
  release = false;
  otherCalls = 0;
  DVDFileInfo held{}, other{};
  ASSERT_EQ(DVDOpen("global/second.bin", &held), 1);
  ASSERT_EQ(DVDOpen("global/scripts/file.txt", &other), 1);
  alignas(32) static u8 bytes[3][32];
  // Stays inside the first completion until release is set, which keeps that lane busy; later
  // calls only count.
  const DVDCallback holdFirst = [](s32, DVDFileInfo*) {
    if (++heldCalls == 1) {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  ASSERT_EQ(DVDReadAsyncPrio(&held, bytes[0], 32, 0, holdFirst, 2), 1);
  // The first read has to be inside its callback before the others are queued, or the order under
  // test wouldn't be certain.
  ASSERT_TRUE(WaitUntil([] { return heldCalls == 1; }));
  ASSERT_EQ(DVDReadAsyncPrio(&held, bytes[1], 32, 32, holdFirst, 2), 1);
  ASSERT_EQ(DVDReadAsyncPrio(&other, bytes[2], 32, 0, [](s32, DVDFileInfo*) { ++otherCalls; }, 2), 1);
  ASSERT_TRUE(WaitUntil([] { return otherCalls == 1; })) << "the other lane reads the other file";
  EXPECT_EQ(heldCalls, 1) << "the held file's second read waits for its first";
  // Has to be set before the last wait, as the second read can't complete while the first callback
  // is still looping.
  release = true;
  ASSERT_TRUE(WaitUntil([] { return heldCalls == 2; }));
  EXPECT_EQ(std::vector<u8>(bytes[1], bytes[1] + 32), PatternBytes(32, 39));
}

TEST_F(FileTest, LoadGivesTheWholeFileInA32ByteAlignedBuffer) {
  u32 size = 0;
  // The buffer belongs to the caller, who gives it back with Mem_Free.
  void* data = files->Load("global/scripts/file.txt", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 32, 0u);
  EXPECT_EQ(std::memcmp(data, PatternBytes(100).data(), 100), 0);
  Mem_Free(data);
  EXPECT_EQ(files->Load("global/missing.txt", &size), nullptr);
}

// A drive that stops during a read: the error callback hears the status once,
// then 0 when the disc is back, and the read completes.
TEST_F(FileTest, ADriveErrorIsReportedOnceAndTheReadCompletesWhenTheDiscIsBack) {
  // All four states, the fatal one included, are waited out in the same way.
  for (const s32 status : {DVD_STATE_NO_DISC, DVD_STATE_WRONG_DISC, DVD_STATE_RETRY, DVD_STATE_FATAL}) {
    ErrorLog log;
    files->SetErrorCB(ErrorLog::Callback, &log);
    WiiFile* file = files->OpenFile("global/second.bin", 0);
    ASSERT_NE(file, nullptr);
    host::DVDSetDriveStatus(status);
    std::vector<u8> buffer(100);
    std::atomic<u32> got{0};
    // Read blocks while the drive is in error, so it runs on a thread of its own and the test
    // thread is free to bring the disc back.
    std::thread reader([&] { got = files->Read(file, reinterpret_cast<char*>(buffer.data()), 100); });
    ASSERT_TRUE(WaitUntil([&] { return !log.Take().empty(); })) << status;
    // The code stays set for as long as the error lasts and returns to 0 with the recovery, as
    // checked at the end of the round.
    EXPECT_EQ(ContentMgr::mErrorCode, status);
    EXPECT_EQ(got, 0u) << "the read waits for the disc";
    host::DVDSetDriveStatus(DVD_STATE_READY);
    reader.join();
    EXPECT_EQ(got, 100u);
    EXPECT_EQ(buffer, PatternBytes(100, 7));
    EXPECT_EQ(log.Take(), (std::vector<int>{status, 0})) << status;
    EXPECT_EQ(ContentMgr::mErrorCode, 0);
    files->CloseFile(file);
  }
}

TEST_F(FileTest, WithReturnOnErrorTheReadGivesUpAndATryAfterTheErrorSucceeds) {
  ErrorLog log;
  files->SetErrorCB(ErrorLog::Callback, &log);
  files->SetReturnOnError(1);
  WiiFile* file = files->OpenFile("global/second.bin", 0);
  ASSERT_NE(file, nullptr);
  char bytes[100];
  host::DVDSetDriveStatus(DVD_STATE_NO_DISC);
  // Both reads meet the same error, but only the first reports it; the read that succeeds later
  // reports the 0.
  EXPECT_EQ(files->Read(file, bytes, 100), 0u);
  EXPECT_EQ(files->Read(file, bytes, 100), 0u);
  EXPECT_EQ(log.Take(), std::vector<int>{DVD_STATE_NO_DISC}) << "reported once";
  EXPECT_EQ(DVDContentMgr::mReadsInProgress, 0) << "nothing is left in the drive";
  host::DVDSetDriveStatus(DVD_STATE_READY);
  EXPECT_EQ(files->Read(file, bytes, 100), 100u);
  EXPECT_EQ(log.Take(), (std::vector<int>{DVD_STATE_NO_DISC, 0}));
  files->CloseFile(file);
}

// Bytes that are not on the disc fail the read at once, whatever the flag:
// waiting could never help.
TEST_F(FileTest, AReadOutsideTheFileFailsInsteadOfWaiting) {
  ContentMgr* content = ContentMgr::GetInstance();
  WiiFile* file = files->OpenFile("global/scripts/file.txt", 0);
  ASSERT_NE(file, nullptr);
  std::vector<u8> buffer(256);
  // The first read runs to 200 in a file of 100 bytes and the second starts at 120, past its last
  // byte. With the flag at 0 a read that waited would hang the test here.
  for (const int returnOnError : {0, 1}) {
    EXPECT_EQ(content->ReadFile(&file->info, buffer.data(), 200, 0, returnOnError, nullptr, nullptr), 0u);
    EXPECT_EQ(file->info.failed, 1);
    EXPECT_EQ(content->ReadFile(&file->info, buffer.data(), 16, 120, returnOnError, nullptr, nullptr), 0u);
  }
  // The file is padded to a multiple of 32 bytes with zeros.
  EXPECT_EQ(content->ReadFile(&file->info, buffer.data(), 40, 80, 0, nullptr, nullptr), 40u);
  // The read starts at 80, so index 19 is the file's last byte, number 99, and index 20 is the
  // first byte of padding. Running over the end is allowed here because the read starts inside the
  // file and stays within the padding.
  EXPECT_EQ(buffer[19], 99);
  EXPECT_EQ(buffer[20], 0);
  // A bad range is no drive error, so no code is left behind.
  EXPECT_EQ(ContentMgr::mErrorCode, 0);
  files->CloseFile(file);
}

// The reset path cancels every read: the file's read gives up and every
// later read of that file returns 0.
TEST_F(FileTest, ACancelledReadLeavesItsFileCancelled) {
  WiiFile* file = files->OpenFile("global/second.bin", 0);
  ASSERT_NE(file, nullptr);
  ErrorLog log;
  host::DVDSetDriveStatus(DVD_STATE_NO_DISC);
  ContentMgr* content = ContentMgr::GetInstance();
  std::vector<u8> buffer(64);
  // Starts at 1 so that the 0 checked after the join has to come from the read itself.
  std::atomic<u32> got{1};
  std::thread reader([&] { got = content->ReadFile(&file->info, buffer.data(), 64, 0, 0, ErrorLog::Callback, &log); });
  // The report shows that the read is under way and waiting, so the cancel meets a read in
  // progress.
  ASSERT_TRUE(WaitUntil([&] { return !log.Take().empty(); }));
  DVDCancelAll();
  reader.join();
  EXPECT_EQ(got, 0u);
  host::DVDSetDriveStatus(DVD_STATE_READY);
  // The drive is ready again and the range is valid, so this 0 comes from the cancelled state of
  // the file alone.
  EXPECT_EQ(content->ReadFile(&file->info, buffer.data(), 64, 0, 0, nullptr, nullptr), 0u);
  files->CloseFile(file);
}

TEST_F(FileTest, TheDiscTableHoldsTwentyFiles) {
  std::vector<CDVDFile*> open;
  // The same file may be open many times; each open takes a slot with its own position.
  for (int i = 0; i < CDVD_MAX_FILES; ++i) {
    open.push_back(CDVD_Open("global/second.bin", 0));
    ASSERT_NE(open.back(), nullptr);
    EXPECT_EQ(CDVD_Length(open.back()), 40000u);
    EXPECT_EQ(CDVD_Pos(open.back()), 0u);
  }
  EXPECT_EQ(CDVD_nOpen, CDVD_MAX_FILES);
  EXPECT_EQ(CDVD_Open("global/second.bin", 0), nullptr) << "the 21st is refused";
  CDVD_Close(open[3]);
  EXPECT_EQ(CDVD_nOpen, CDVD_MAX_FILES - 1);
  // A failed open must not use up the one free slot, or the next open would have none left.
  EXPECT_EQ(CDVD_Open("global/missing.bin", 0), nullptr);
  // As the slot is the same pointer as open[3], the loop below closes it along with the others.
  EXPECT_EQ(CDVD_Open("global/second.bin", 0), open[3]) << "the freed slot is taken again";
  for (CDVDFile* slot : open) CDVD_Close(slot);
  EXPECT_EQ(CDVD_nOpen, 0);
}

TEST_F(FileTest, ACompletedReadClosesTheSlotsFileAndCountsTheBytes) {
  CDVDFile* slot = CDVD_Open("global/second.bin", 0);
  ASSERT_NE(slot, nullptr);
  // Set by hand, so that the completions below are the test's own calls and not those of a stream
  // thread.
  slot->state = CDVD_READING;
  // 30000 of 40000 bytes leave the slot unfinished, yet its file is already closed: this happens
  // with the first completion, not the last. The second would bring the count to 60000, which is
  // cut to 40000 and makes the slot done.
  CDVD_CompleteRead(slot, 30000);
  EXPECT_FALSE(CDVD_isDone(slot));
  EXPECT_EQ(CDVD_GetFileP(slot), nullptr);
  CDVD_CompleteRead(slot, 30000);
  EXPECT_EQ(CDVD_Pos(slot), 40000u) << "capped at the length";
  EXPECT_TRUE(CDVD_isDone(slot));
  CDVD_Close(slot);
}

}  // namespace
