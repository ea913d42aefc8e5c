#include "tests/core/disc_fixture.h"

#include <unistd.h>

#include <filesystem>

#include "core/cdvd.h"
#include "core/contentmgr.h"
#include "core/db.h"
#include "core/file.h"
#include "core/sifstreamer_ee_stream.h"
#include "core/snipheap.h"
#include "core/stringmgr.h"
#include "host/dvd.h"
#include "tools/discwriter/discfolder.h"

namespace {
std::mutex sTransferMutex;
std::vector<Transfer> sTransfers;

void RecordTransfer(s32 entry, s32 offset, s32 length) {
  std::lock_guard<std::mutex> lock(sTransferMutex);
  sTransfers.push_back({entry, offset, length});
}
}  // namespace

void DiscFixture::SetUp() {
  static int folders = 0;
  mRoot = testing::TempDir() + "disc_" + std::to_string(getpid()) + "_" + std::to_string(folders++);
  std::filesystem::remove_all(mRoot);
  std::filesystem::create_directories(mRoot);
  Mem_InitCoreHeaps();
}

void DiscFixture::TearDown() {
  streamShutdown();
  CDVD_nOpen = -1;  // so that the next test's Mount creates the stream layer again
  CFile::Destroy();  // and a file layer without this test's settings
  // The database facade is made once per process and its database goes with
  // the jobs: the next test's game root makes both anew.
  if (DB_pDB != nullptr) {
    delete DB_pDB->mpStrings;
    delete DB_pDB;
    DB_pDB = nullptr;
  }
  host::DVDSetReadObserver(nullptr);
  host::DVDSetDriveStatus(DVD_STATE_READY);
  // A drive error this test left unrecovered would keep the next test's first
  // error of the same kind from being reported.
  ContentMgr::mErrorCode = 0;
  std::filesystem::remove_all(mRoot);
}

void DiscFixture::Write(const std::string& path, const std::vector<u8>& bytes) {
  ASSERT_TRUE(discwriter::WriteDiscFile(mRoot, path, bytes));
}

void DiscFixture::Write(const std::string& path, const std::string& text) {
  ASSERT_TRUE(discwriter::WriteDiscFile(mRoot, path, text));
}

void DiscFixture::Mount() {
  ASSERT_TRUE(host::DVDSetDiscRoot(mRoot.c_str()));
  ContentMgr::Create();
  CFile::Create();
  CDVD_Create(1, 1);
}

void Transfers_Start() {
  {
    std::lock_guard<std::mutex> lock(sTransferMutex);
    sTransfers.clear();
  }
  host::DVDSetReadObserver(RecordTransfer);
}

std::vector<Transfer> Transfers_Take() {
  std::lock_guard<std::mutex> lock(sTransferMutex);
  std::vector<Transfer> taken;
  taken.swap(sTransfers);
  return taken;
}

std::vector<u8> PatternBytes(u32 size, u32 from) {
  std::vector<u8> bytes(size);
  for (u32 i = 0; i < size; ++i) bytes[i] = static_cast<u8>((from + i) % 251);
  return bytes;
}
