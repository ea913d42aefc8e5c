// The database while a stream manager exists: whole files are read through
// its request queue (a full queue is asked again, never bypassed), dataset
// records serve entries in place, and a database that goes while its read is
// on the queue takes the read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/database.h"
#include "core/dataset.h"
#include "core/db_fix.h"
#include "core/db.h"
#include "core/file.h"
#include "core/job.h"
#include "core/snipheap.h"
#include "render/core/texrom.h"
#include "stream/datasetfixups.h"
#include "stream/icsstr.h"
#include "stream/iopstreamer.h"
#include "stream/rominstance.h"
#include "stream/streammgr.h"
#include "tests/core/nameid.h"
#include "tests/stream/probe_entry.h"
#include "tests/stream/stream_test_disc.h"
#include "tools/discwriter/collisionwriter.h"
#include "tools/discwriter/rominstancewriter.h"
#include "tools/discwriter/vararraywriter.h"

namespace {

using testnames::Id;

void DatabaseFirstUpdate(Job* job, void*) {
  DB_New(Dataset_Fixup, Dataset_Fixdown);
  job->update = [](Job*, void*) {};
}

class DatabaseQueueTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    DB_pDB = nullptr;  // an earlier test's lay in the heaps just started over
    Stream_InstallDatasetFixers();
    IopStreamer_InstallDatabaseQueue();
    disc.emplace();
    discwriter::DatasetWriter level;
    level.Add(DATASET_INSTANCE, Id("statue"), discwriter::RomInstanceWriter(Id("statue"), Id("node")).Bytes());
    level.Add(DATASET_TEXTURE, Id("stone"), TexRom{});
    level.Add(DATASET_TEXTURE, Id("both"), TexRom{});
    discwriter::CollisionRecordWriter box;
    box.AddBoxHull({0, 0.5f, 0}, {1, 0.5f, 1});
    level.Add(DATASET_ICS, Id("crate_ics"), box.Bytes());
    std::vector<u8> broken = box.Bytes();
    const be_f32 far(1e30f);
    std::memcpy(broken.data() + 64 + 4 + 44, &far, 4);  // a vertex far outside the hull's box
    level.Add(DATASET_ICS, Id("broken_ics"), broken);
    disc->Write("levels/level1.wii", level.Bytes());
    // "both" is in the city's texture file too.
    disc->Add(STREAM_TYPE_TEXTURE, Id("both"), std::vector<u8>(256, 0x5A));
    ASSERT_TRUE(disc->Publish());
    ASSERT_NE(Job__New(DatabaseFirstUpdate, 0), nullptr);
    JobLib_ExecuteUpdateJobs(1.0f / 60);
    ASSERT_NE(DB_pDB, nullptr);
    queue = StreamMgr::GetRequestQueue();
  }
  // The database goes with its case: its file heap would otherwise stay in
  // core2 for the cases after it (in tiny heaps three of them fill it).
  void TearDown() override {
    DB_Delete();
    JobLib_Flush();
    disc.reset();
  }

  // One frame of the game: the database's job, then the stream manager; with
  // reader, the reads handed out are made first.
  void Frame(bool reader = true) {
    if (reader) StreamTestDisc::MakeReads();
    JobLib_ExecuteUpdateJobs(1.0f / 60);
    StreamMgr::Update(1.0f / 60);
  }
  // Queues the level and runs the database until its read is on the queue.
  void QueueLevel() {
    ASSERT_EQ(DB_QFile(0, "levels/level1", nullptr, nullptr), 1);
    for (int i = 0; i < 3 && queue->GetNumRequests() == 0; ++i) Frame(false);
    ASSERT_EQ(queue->GetNumRequests(), 1u);
  }
  // Frames until the database has nothing pending (at most 50); true then.
  bool Load() {
    for (int i = 0; i < 50 && DB_Pending() > 0; ++i) Frame();
    return DB_Pending() == 0;
  }

  std::optional<StreamTestDisc> disc;
  IopStreamer* queue = nullptr;
};

TEST_F(DatabaseQueueTest, FilesAreReadThroughTheQueueAndTheirRecordsServeEntriesInPlace) {
  ASSERT_EQ(DB_QFile(0, "levels/level1", nullptr, nullptr), 1);
  for (int i = 0; i < 5; ++i) Frame(false);  // nobody makes the read
  EXPECT_EQ(queue->GetNumRequests(), 1u);
  EXPECT_EQ(DB_Pending(), 1);
  ASSERT_TRUE(Load());
  ASSERT_NE(DB_GetInstance(Id("statue")), nullptr);

  RomInstanceStr* statue = RomInstanceStr::Create(Id("statue"), 0, 0);
  ASSERT_NE(statue, nullptr);
  EXPECT_TRUE(statue->IsDatasetData());
  EXPECT_EQ(statue->RomInstance(), DB_GetInstance(Id("statue")));  // ready at once, in place
  ProbeEntry* stone = ProbeEntry::Create(STREAM_TYPE_TEXTURE, Id("stone"), 0);
  ASSERT_NE(stone, nullptr);
  EXPECT_EQ(stone->mpData, DB_GetTex(Id("stone")));
  EXPECT_EQ(StreamMgr::GetStatistics()->requestedBytes, 0u);
  // A stream file comes before the datasets.
  ProbeEntry* both = ProbeEntry::Create(STREAM_TYPE_TEXTURE, Id("both"), 0);
  EXPECT_FALSE(both->IsDatasetData());
  EXPECT_NE(both->mpData, DB_GetTex(Id("both")));

  // Released, dataset entries go at once (even textures) and leave the
  // dataset's records as they were.
  statue->Delete(0);
  stone->Delete(0);
  EXPECT_EQ(StreamMgr::FindEntry(Id("statue"), STREAM_TYPE_INSTANCE), nullptr);
  EXPECT_EQ(StreamMgr::FindEntry(Id("stone"), STREAM_TYPE_TEXTURE), nullptr);
  ASSERT_NE(DB_GetInstance(Id("statue")), nullptr);
  EXPECT_EQ(DB_GetInstance(Id("statue"))->id.get(), Id("statue"));
  both->Delete(0);
}

// A collision record of a loaded dataset builds its shape at once, bounded
// by its room in the dataset.
TEST_F(DatabaseQueueTest, ACollisionRecordOfADatasetBuildsItsShape) {
  ASSERT_EQ(DB_QFile(0, "levels/level1", nullptr, nullptr), 1);
  ASSERT_TRUE(Load());
  IcsStr* crate = IcsStr::Create(Id("crate_ics"), 0, 0);
  ASSERT_NE(crate, nullptr);
  EXPECT_TRUE(crate->IsDatasetData());
  EXPECT_TRUE(crate->IsReady());
  EXPECT_NE(crate->mpShape, nullptr);
  crate->Delete(0);

  // One that fails its checks is named with the dataset that holds it.
  testing::internal::CaptureStderr();
  IcsStr* broken = IcsStr::Create(Id("broken_ics"), 0, 0);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(broken->mpShape, nullptr);
  char line[128];
  std::snprintf(line, sizeof line, "collision record 0x%08x of levels/level1", Id("broken_ics"));
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_NE(log.find("refused: a hull vertex outside the hull's box"), std::string::npos) << log;
  broken->Delete(0);
}

TEST_F(DatabaseQueueTest, AFullQueueIsAskedAgainNextFrameAndNeverBypassed) {
  WiiFile* file = CFile::GetInstance()->OpenFile("levels/level1.wii", 0);
  void* target = _Mem_Alloc(16);
  int filler = 0;
  while (queue->GetNumFreeRequests() > 0) ASSERT_EQ(queue->AddRequest(file, 1, 0, 16, target, nullptr, &filler, 0), 1);
  ASSERT_EQ(DB_QFile(0, "levels/level1", nullptr, nullptr), 1);
  for (int i = 0; i < 5; ++i) Frame(false);
  EXPECT_EQ(DB_Pending(), 1);  // not read behind the queue's back
  queue->CancelRequests(&filler, nullptr, nullptr);
  ASSERT_TRUE(Load());
  EXPECT_NE(DB_GetInstance(Id("statue")), nullptr);
  CFile::GetInstance()->CloseFile(file);
}

TEST_F(DatabaseQueueTest, ADatabaseThatGoesTakesItsQueuedReadBack) {
  const int open = OpenDiscSlots();
  QueueLevel();
  Database_Delete(DB_pDB->mpDatabase);
  EXPECT_EQ(queue->GetNumRequests(), 0u);
  EXPECT_EQ(OpenDiscSlots(), open);
}

// The reader already has the read: the file and the buffer (in the database's
// file heap) stay until it has landed.
TEST_F(DatabaseQueueTest, ADatabaseThatGoesDuringItsReadLetsTheReadLandFirst) {
  const int open = OpenDiscSlots();
  QueueLevel();
  const std::vector<_IOPRequestData> reads = StreamTestDisc::HandOutReads();
  ASSERT_EQ(reads.size(), 1u);
  Database_Delete(DB_pDB->mpDatabase);
  EXPECT_EQ(OpenDiscSlots(), open + 1);
  StreamTestDisc::LandReads(reads);  // writes into the buffer
  StreamMgr::Update(1.0f / 60);
  EXPECT_EQ(queue->GetNumRequests(), 0u);
  EXPECT_EQ(OpenDiscSlots(), open);
}

// As the game root leaves: the stream manager goes first, then the database.
TEST_F(DatabaseQueueTest, LeavingWithAReadOnTheQueueLeavesNothingBehind) {
  const int open = OpenDiscSlots();
  QueueLevel();
  StreamMgr::Destroy();
  Database_Delete(DB_pDB->mpDatabase);
  EXPECT_EQ(OpenDiscSlots(), open - 1);  // the city's texture file went with the manager
}

}  // namespace
