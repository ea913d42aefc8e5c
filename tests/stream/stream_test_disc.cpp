/*
 * Builds a temporary disc folder for stream tests and plays the reader and stream threads on the
 * calling thread. Records gather in memory by type until Publish writes them out, mounts the
 * folder, registers the files and runs frames until the manager is ready. A frame empties the
 * request queue, copies the bytes in through the file layer, marks the requests done and then
 * updates the manager. Taking reads and landing them are separate steps, so a test can act while a
 * read is under way.
 */
#include "tests/stream/stream_test_disc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/cdvd.h"
#include "core/contentmgr.h"
#include "core/file.h"
#include "core/sifstreamer_ee_stream.h"
#include "host/dvd.h"
#include "stream/iopstreamer.h"
#include "stream/streammgr.h"
#include "tools/discwriter/discfolder.h"
#include "tools/discwriter/streamfilewriter.h"

namespace {

// Limits one call, not the total: with full batches, 900 requests arrive as 400, 400 and 100, and
// a call that returns 0 ends the loop.
constexpr int kBatch = 400;

// The reader's work for one request: its bytes from the file, zeros past
// what the file gives.
void Read(const _IOPRequestData& request) {
  auto* destination = static_cast<char*>(request.destination.get());
  CFile* files = CFile::GetInstance();
  WiiFile* file = request.file.get();
  u32 got = 0;
  if (files != nullptr && file != nullptr) {
    // Positions count units of 16 bytes, so position 3 seeks to byte 48.
    files->Seek(file, request.discPosition * 16, 0);
    got = files->Read(file, destination, request.size);
  }
  // Without a file layer or file, got is still 0 and the whole destination is cleared.
  if (got < request.size) std::memset(destination + got, 0, request.size - got);
}

}  // namespace

const StreamMgr::DataTypeInfo kStreamTestDataInfo[STREAM_NUM_DATA_TYPES] = {
    {4000, 36}, {4000, 40}, {2000, 104}, {550, 36}, {150, 40}, {50, 36}, {2000, 64}, {50, 36},
};

// The pattern repeats every 256 bytes, so data shifted by a multiple of 256 looks the same.
std::vector<u8> TaggedBytes(u32 size, u8 tag) {
  std::vector<u8> bytes(size);
  for (u32 i = 0; i < size; ++i) bytes[i] = static_cast<u8>(tag + i);
  return bytes;
}

int OpenDiscSlots() {
  int open = 0;
  for (const CDVDFile& file : CDVD_aFiles) open += file.state != CDVD_FREE;
  return open;
}

StreamTestDisc::StreamTestDisc(bool withManager, u32 blockHeapKB, u32 poolKB) {
  static int folders = 0;
  // Process id and counter keep parallel test runs, and several discs in one run, out of each
  // other's folders.
  mRoot = testing::TempDir() + "streamdisc_" + std::to_string(getpid()) + "_" + std::to_string(folders++);
  std::filesystem::remove_all(mRoot);
  std::filesystem::create_directories(mRoot);
  if (withManager) StreamMgr::Create(blockHeapKB, poolKB, kStreamTestDataInfo);
}

StreamTestDisc::~StreamTestDisc() {
  // The manager goes before the file layer, since its stream files hold disc slots.
  StreamMgr::Destroy();
  if (mMounted) {
    CFile::Destroy();
    ContentMgr::Destroy();
  }
  std::filesystem::remove_all(mRoot);
}

// Adding an id again appends a second record; it does not replace the first.
void StreamTestDisc::Add(u32 type, u32 id, const std::vector<u8>& bytes) { mRecords[type].push_back({id, bytes}); }

void StreamTestDisc::Write(const std::string& path, const std::vector<u8>& bytes) {
  ASSERT_TRUE(discwriter::WriteDiscFile(mRoot, path, bytes));
}

void StreamTestDisc::Mount() {
  ASSERT_TRUE(host::DVDSetDiscRoot(mRoot.c_str()));
  // Later calls only set the root again, which shows new files; the file layer is started once.
  if (mMounted) return;
  mMounted = true;
  ContentMgr::Create();
  CFile::Create();
}

bool StreamTestDisc::Publish() {
  if (IopStreamer* queue = StreamMgr::GetRequestQueue(); queue != nullptr && queue->GetNumRequests() != 0) {
    ADD_FAILURE() << "reads are waiting: publishing would complete them";
  }
  char folder[32];
  // Zero padding keeps text order equal to publish order: p002 sorts before p010, where p2 would
  // follow p10.
  std::snprintf(folder, sizeof folder, "~fixture/p%03d", mPublished++);
  mCity = std::string(folder) + "/city";
  for (const auto& [type, records] : mRecords) {
    discwriter::StreamFileWriter writer(type);
    for (const auto& [id, bytes] : records) writer.Add(id, bytes);
    Write(discwriter::StreamTypeFileName(mCity, static_cast<int>(type)), writer.Bytes());
  }
  Mount();
  // A second loop, because the files must be written and mounted before they are registered.
  for (const auto& entry : mRecords) {
    const char* pattern = StreamFile_CityPattern(static_cast<int>(entry.first));
    if (pattern == nullptr) continue;  // a type that no city file holds
    char name[64];
    std::snprintf(name, sizeof name, pattern, mCity.c_str());
    StreamMgr::AddStreamFile(entry.first, name, 100);
  }
  for (int i = 0; i < 30 && !StreamMgr::isReady(); ++i) Frame();
  return StreamMgr::isReady() != 0;
}

std::vector<_IOPRequestData> StreamTestDisc::HandOutReads() {
  std::vector<_IOPRequestData> reads;
  IopStreamer* queue = StreamMgr::GetRequestQueue();
  if (queue == nullptr) return reads;
  std::vector<_IOPRequestData> batch(kBatch);
  for (int n; (n = IopStreamer::RequestListLoaderCB(batch.data(), kBatch, queue)) > 0;) {
    reads.insert(reads.end(), batch.begin(), batch.begin() + n);
  }
  return reads;
}

void StreamTestDisc::LandReads(const std::vector<_IOPRequestData>& reads) {
  for (const _IOPRequestData& read : reads) Read(read);
  // All bytes are in place before any status changes, so a request marked done has its data. The
  // count is passed negated: three reads give -3.
  streamLockReqAccess();
  for (const _IOPRequestData& read : reads) *read.status.get() = -1;
  streamUnLockReqAccess();
  streamRequestReceived(-static_cast<int>(reads.size()));
}

int StreamTestDisc::MakeReads() {
  const std::vector<_IOPRequestData> reads = HandOutReads();
  LandReads(reads);
  return static_cast<int>(reads.size());
}

void StreamTestDisc::Frame(float dt) {
  // Reads land before the update, so a request queued earlier completes in this frame, while one
  // queued by the update waits for the next.
  MakeReads();
  StreamMgr::Update(dt);
}

bool StreamTestDisc::Settle(int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    IopStreamer* queue = StreamMgr::GetRequestQueue();
    // Tested before each frame, so an empty queue costs no frame.
    if (queue == nullptr || queue->GetNumRequests() == 0) return true;
    Frame();
  }
  // Looks once more, as the last frame allowed may have emptied the queue.
  IopStreamer* queue = StreamMgr::GetRequestQueue();
  return queue == nullptr || queue->GetNumRequests() == 0;
}
