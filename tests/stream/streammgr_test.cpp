// The stream manager over a fixture city's files: registration and search
// order, the city's request limits, disc errors, the cell phase, locks of all
// entries, and city memory lent out and read back.
#include "stream/streammgr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/contentmgr.h"
#include "core/crc32.h"
#include "core/file.h"
#include "core/mempool.h"
#include "core/snipheap.h"
#include "render/extlightmgr.h"
#include "render/texanimmgr.h"
#include "script/dscriptmgr.h"
#include "stream/aimapstr.h"
#include "stream/citygrid.h"
#include "stream/stream_mem_alloc.h"
#include "stream/vararraycd.h"
#include "tests/core/nameid.h"
#include "tests/stream/probe_entry.h"
#include "tests/stream/stream_test_disc.h"
#include "tools/discwriter/streamfilewriter.h"

namespace {

using testnames::Id;

std::vector<u8> TypeFile(u32 type, const std::vector<std::pair<const char*, std::vector<u8>>>& records) {
  discwriter::StreamFileWriter writer(type);
  for (const auto& [name, bytes] : records) writer.Add(Id(name), bytes);
  return writer.Bytes();
}

class StreamMgrTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    ProbeEntry::sDeleted = 0;
    disc.emplace();
  }
  void TearDown() override { disc.reset(); }

  // Registers every city file (kinds 0 to 6 at 100, the duplicated-data file
  // at 0) and the two global files (200).
  static void RegisterCity(const std::string& city) {
    for (u32 kind = 0; kind < 7; ++kind) {
      char name[64];
      std::snprintf(name, sizeof name, StreamFile_CityPattern(static_cast<int>(kind)), city.c_str());
      StreamMgr::AddStreamFile(kind, name, 100);
    }
    StreamMgr::AddStreamFile(StreamMgr::kKindDuplicatedData, (city + "_s").c_str(), 0);
    StreamMgr::AddStreamFile(STREAM_TYPE_TEXTURE, STREAM_GLOBAL_TEXTURE_FILE, 200);
    StreamMgr::AddStreamFile(STREAM_TYPE_SKELANIM, STREAM_GLOBAL_SKELANIM_FILE, 200);
  }

  std::optional<StreamTestDisc> disc;
};

TEST_F(StreamMgrTest, ACitysFilesAndTheGlobalOnesAreSearchedByPriority) {
  EXPECT_EQ(StreamMgr::isReady(), 1);  // nothing registered
  for (int type = 0; type < 7; ++type) {
    disc->Write(discwriter::StreamTypeFileName("cities/one/one", type),
                TypeFile(static_cast<u32>(type), {{"shared", TaggedBytes(64, static_cast<u8>(type))}}));
  }
  disc->Write("global/gtex_s.wii", TypeFile(STREAM_TYPE_TEXTURE, {{"shared", TaggedBytes(64, 0xA0)}, {"sky", TaggedBytes(64, 0xB0)}}));
  disc->Write("global/a_strm_s.wii", TypeFile(STREAM_TYPE_SKELANIM, {{"walk", TaggedBytes(64, 0xC0)}}));
  disc->Mount();
  RegisterCity("cities/one/one");

  // The duplicated-data file does not open: dropped. Ascending priority.
  ASSERT_EQ(StreamMgr::GetNumStreamFiles(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(StreamMgr::GetStreamFile(i)->priority, i < 7 ? 100u : 200u) << i;

  // Each file is usable three frames after each of its two reads; the frame
  // of creation does not step the files.
  disc->Frames(8);
  EXPECT_EQ(StreamMgr::isReady(), 0);
  disc->Frame();
  EXPECT_EQ(StreamMgr::isReady(), 1);

  struct Case {
    u8 type;
    const char* name;
    u8 tag;  // whose bytes arrive
  } cases[] = {
      {STREAM_TYPE_TEXTURE, "shared", STREAM_TYPE_TEXTURE},  // the city's file before the global one
      {STREAM_TYPE_TEXTURE, "sky", 0xB0},                    // only in the global file
      {STREAM_TYPE_SKELANIM, "walk", 0xC0},
      {STREAM_TYPE_COLLISION, "shared", STREAM_TYPE_COLLISION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeEntry* e = ProbeEntry::Create(c.type, Id(c.name), 0);
    ASSERT_NE(e, nullptr);
    disc->Frame();
    ASSERT_TRUE(e->IsReady());
    EXPECT_EQ(std::memcmp(e->mpData, TaggedBytes(64, c.tag).data(), 64), 0);
  }
  EXPECT_EQ(StreamMgr::GetNumEntries(STREAM_TYPE_TEXTURE), 2);
  EXPECT_EQ(StreamMgr::GetNumEntries(-1), 4);
  // A type is looked up in files of its own kind only.
  EXPECT_EQ(ProbeEntry::Create(STREAM_TYPE_SKELANIM, Id("shared"), 0), nullptr);
}

TEST_F(StreamMgrTest, FilesAreReplacedByKindAndPriorityDroppedWhenMissingAndTenAtMost) {
  for (int n = 0; n < 3; ++n) {
    disc->Write(discwriter::StreamTypeFileName("c" + std::to_string(n) + "/c", STREAM_TYPE_CELL),
                TypeFile(STREAM_TYPE_CELL, {{"a", TaggedBytes(64, static_cast<u8>(n))}}));
  }
  disc->Mount();
  StreamMgr::AddStreamFile(STREAM_TYPE_CELL, "c0/c_c", 100);
  StreamMgr::AddStreamFile(STREAM_TYPE_CELL, "nosuch/c_c", 50);  // does not open
  ASSERT_EQ(StreamMgr::GetNumStreamFiles(), 1);
  StreamMgr::AddStreamFile(STREAM_TYPE_CELL, "c1/c_c", 100);  // replaces it
  ASSERT_EQ(StreamMgr::GetNumStreamFiles(), 1);
  EXPECT_STREQ(static_cast<const VarArrayCd*>(StreamMgr::GetStreamFile(0)->file)->GetName(), "c1/c_c.wii");
  disc->Frames(9);
  ProbeEntry* e = ProbeEntry::Create(STREAM_TYPE_CELL, Id("a"), 0);
  disc->Frame();
  EXPECT_EQ(static_cast<u8*>(e->mpData)[0], 1);

  for (u32 priority = 1; priority < 20; ++priority) StreamMgr::AddStreamFile(STREAM_TYPE_CELL, "c2/c_c", priority);
  EXPECT_EQ(StreamMgr::GetNumStreamFiles(), StreamMgr::kMaxStreamFiles);
}

// Entries of a replaced file keep reading from it: it is closed once the last
// of them has gone.
TEST_F(StreamMgrTest, AReplacedFileStaysOpenWhileItsEntriesNeedIt) {
  disc->Add(STREAM_TYPE_CELL, Id("a"), TaggedBytes(200, 7));
  ASSERT_TRUE(disc->Publish());
  ProbeEntry* e = ProbeEntry::Create(STREAM_TYPE_CELL, Id("a"), 0);
  const std::vector<_IOPRequestData> reads = StreamTestDisc::HandOutReads();
  const int open = OpenDiscSlots();

  disc->Write("~later/c_c.wii", TypeFile(STREAM_TYPE_CELL, {{"a", TaggedBytes(200, 9)}}));
  disc->Mount();
  StreamMgr::AddStreamFile(STREAM_TYPE_CELL, "~later/c_c", 100);
  EXPECT_EQ(OpenDiscSlots(), open + 1);
  StreamTestDisc::LandReads(reads);
  disc->Frame();
  ASSERT_TRUE(e->IsReady());
  EXPECT_EQ(std::memcmp(e->mpData, TaggedBytes(200, 7).data(), 200), 0);
  EXPECT_EQ(OpenDiscSlots(), open + 1);

  e->Delete(0);
  disc->Frame();
  EXPECT_EQ(OpenDiscSlots(), open);
}

// However many replaced files entries still read from, none is closed under
// them.
TEST_F(StreamMgrTest, EveryReplacedFileInUseStaysOpen) {
  constexpr int kReplacements = StreamMgr::kMaxStreamFiles + 2;
  auto path = [](int k) { return "~r" + std::to_string(100 + k) + "/c_c"; };
  auto name = [](int k) { return "a" + std::to_string(k); };
  for (int k = 0; k <= kReplacements; ++k) {
    disc->Write(path(k) + ".wii", TypeFile(STREAM_TYPE_CELL, {{name(k).c_str(), TaggedBytes(64, static_cast<u8>(k))}}));
  }
  disc->Mount();
  const int open = OpenDiscSlots();
  std::vector<ProbeEntry*> entries;
  for (int k = 0; k <= kReplacements; ++k) {
    StreamMgr::AddStreamFile(STREAM_TYPE_CELL, path(k).c_str(), 100);  // replaces the one before
    for (int i = 0; i < 30 && !StreamMgr::isReady(); ++i) disc->Frame();
    entries.push_back(ProbeEntry::Create(STREAM_TYPE_CELL, Id(name(k).c_str()), 0));  // its read waits
    ASSERT_NE(entries.back(), nullptr);
  }
  EXPECT_EQ(OpenDiscSlots(), open + kReplacements + 1);
  ASSERT_TRUE(disc->Settle());
  for (int k = 0; k <= kReplacements; ++k) {
    ASSERT_TRUE(entries[k]->IsReady()) << k;
    EXPECT_EQ(std::memcmp(entries[k]->mpData, TaggedBytes(64, static_cast<u8>(k)).data(), 64), 0) << k;
  }
  for (ProbeEntry* e : entries) e->Delete(0);
  disc->Frame();
  EXPECT_EQ(OpenDiscSlots(), open + 1) << "only the file registered last";
}

TEST_F(StreamMgrTest, TheCityStopsAddingRequestsAt1600AndPastThePriorityByteLimit) {
  disc->Write("x.bin", TaggedBytes(16, 0));
  disc->Mount();
  IopStreamer* queue = StreamMgr::GetRequestQueue();
  WiiFile* file = CFile::GetInstance()->OpenFile("x.bin", 0);
  void* target = _Mem_Alloc(16);  // never written: no read is made
  int tag = 0;
  auto add = [&](u32 n, u32 size, int priority) {
    for (u32 i = 0; i < n; ++i) ASSERT_EQ(queue->AddRequest(file, i, 0, size, target, nullptr, &tag, priority), 1);
  };
  add(StreamMgr::kMaxCityRequests - 1, 16, 0);
  EXPECT_EQ(StreamMgr::IsAddCityRequest(), 1);
  add(1, 16, 0);
  EXPECT_EQ(StreamMgr::IsAddCityRequest(), 0);
  queue->CancelRequests(&tag, nullptr, nullptr);

  add(2, StreamMgr::kMaxCityPriorityBytes / 2, 1);
  EXPECT_EQ(StreamMgr::IsAddCityRequest(), 1);
  add(1, 1, 1);
  EXPECT_EQ(StreamMgr::IsAddCityRequest(), 1);  // no limit set
  queue->SetPriorityByteLimit(1);
  EXPECT_EQ(StreamMgr::IsAddCityRequest(), 0);
  queue->CancelRequests(&tag, nullptr, nullptr);
  add(2, StreamMgr::kMaxCityPriorityBytes / 2, 1);
  EXPECT_EQ(StreamMgr::IsAddCityRequest(), 1);
  queue->CancelRequests(&tag, nullptr, nullptr);
  CFile::GetInstance()->CloseFile(file);
}

struct Reported {
  std::vector<int> codes;
  static void CB(int code, void* user) { static_cast<Reported*>(user)->codes.push_back(code); }
};

TEST_F(StreamMgrTest, ADiscErrorIsReportedOncePerOccurrence) {
  disc->Mount();
  Reported reported;
  StreamMgr::SetDVDErrorCB(Reported::CB, &reported);
  ContentMgr::mErrorCode = 5;
  disc->Frames(4);
  EXPECT_EQ(reported.codes, std::vector<int>{5});
  ContentMgr::mErrorCode = 0;
  disc->Frames(2);
  ContentMgr::mErrorCode = 5;
  disc->Frames(2);
  EXPECT_EQ(reported.codes, (std::vector<int>{5, 5}));
  ContentMgr::mErrorCode = 0;
  StreamMgr::CallDVDError(3);  // at once
  EXPECT_EQ(reported.codes, (std::vector<int>{5, 5, 3}));
}

TEST_F(StreamMgrTest, TheCellPhaseHandsOutOnlyPriorityReadsUntilTheyAreIn) {
  disc->Add(STREAM_TYPE_CELL, Id("near"), TaggedBytes(64, 1));
  disc->Add(STREAM_TYPE_CELL, Id("far"), TaggedBytes(64, 2));
  ASSERT_TRUE(disc->Publish());
  IopStreamer* queue = StreamMgr::GetRequestQueue();

  StreamMgr::SetGameCell(Id("near"), 0);
  EXPECT_EQ(StreamMgr::IsCellPhaseActive(), 1);
  EXPECT_EQ(queue->GetCellMode(), 1);
  EXPECT_EQ(StreamMgr::IsBlockCellRequests(), 0);  // no duplicated-data file reads a table
  ProbeEntry* ordinary = ProbeEntry::Create(STREAM_TYPE_CELL, Id("far"), 0, 0);
  ProbeEntry* priority = ProbeEntry::Create(STREAM_TYPE_CELL, Id("near"), 0, 1);
  StreamMgr::StopCellReq();  // its priority read is not in: the phase goes on
  EXPECT_EQ(StreamMgr::IsCellPhaseActive(), 1);
  disc->Frame();  // the priority read lands; with requests closed the phase ends
  EXPECT_TRUE(priority->IsReady());
  EXPECT_FALSE(ordinary->IsReady());
  EXPECT_EQ(StreamMgr::IsCellPhaseActive(), 0);
  EXPECT_EQ(queue->GetCellMode(), 0);
  disc->Frame();
  EXPECT_TRUE(ordinary->IsReady());

  // Held by the city, the phase outlasts StopCellReq until the next update.
  StreamMgr::SetGameCell(Id("far"), Id("near"));
  StreamMgr::SetCellHold(1);
  StreamMgr::StopCellReq();
  EXPECT_EQ(StreamMgr::IsCellPhaseActive(), 1);
  disc->Frame();
  EXPECT_EQ(StreamMgr::IsCellPhaseActive(), 0);
  // Unheld and idle, StopCellReq ends it at once.
  StreamMgr::SetGameCell(Id("near"), Id("far"));
  StreamMgr::StopCellReq();
  EXPECT_EQ(StreamMgr::IsCellPhaseActive(), 0);
}

TEST_F(StreamMgrTest, DeletePrestreamedDataReleasesEveryLock) {
  for (u8 type : {STREAM_TYPE_MESH, STREAM_TYPE_CELL}) {
    disc->Add(type, Id("held"), TaggedBytes(64, 1));
    disc->Add(type, Id("lockonly"), TaggedBytes(64, 2));
  }
  ASSERT_TRUE(disc->Publish());
  ProbeEntry* held[2];
  int i = 0;
  for (u8 type : {STREAM_TYPE_MESH, STREAM_TYPE_CELL}) {
    held[i++] = ProbeEntry::Create(type, Id("held"), 0);
    ProbeEntry::Create(type, Id("held"), 1);
    ProbeEntry::Create(type, Id("lockonly"), 1);
  }
  disc->Frame();
  EXPECT_EQ(StreamMgr::GetStatistics()->lockedCountTotal, 4u);
  StreamMgr::DeletePrestreamedData(0);
  EXPECT_EQ(StreamMgr::GetStatistics()->lockedCountTotal, 0u);
  for (ProbeEntry* e : held) EXPECT_FALSE(e->mvFlags & StreamDataEntry::FLAG_LOCKED);
  EXPECT_EQ(StreamMgr::FindEntry(Id("lockonly"), STREAM_TYPE_CELL), nullptr);
  EXPECT_NE(StreamMgr::FindEntry(Id("lockonly"), STREAM_TYPE_MESH), nullptr);  // waits a frame
  EXPECT_EQ(StreamMgr::FlushDelayedDelete(), 0);
  EXPECT_EQ(StreamMgr::GetNumEntries(-1), 2);
}

// A grid whose size classes give pools for the test's records: 384 bytes
// (class 3) and 128 bytes (class 1), counts exact.
GridDefinition* PoolGrid() {
  auto* grid = static_cast<GridDefinition*>(_Mem_AllocAlign(sizeof(GridDefinition) + 2 * sizeof(GridSizeClassRow), ALIGN_16));
  std::memset(static_cast<void*>(grid), 0, sizeof(GridDefinition) + 2 * sizeof(GridSizeClassRow));
  auto* rows = reinterpret_cast<GridSizeClassRow*>(grid + 1);
  rows[0].elementSize = 384;
  rows[0].count = 4;
  rows[1].elementSize = 128;
  rows[1].count = 4;
  grid->numSizeRows = 2;
  grid->countsExact = 1;
  grid->sizeRows.set(rows);
  return grid;
}

TEST_F(StreamMgrTest, CityMemoryLentOutIsReadBackOneTypeAtATime) {
  disc->Add(STREAM_TYPE_CELL, Id("cell"), TaggedBytes(300, 1));
  disc->Add(STREAM_TYPE_CELL, Id("gone"), TaggedBytes(300, 2));
  disc->Add(STREAM_TYPE_MESH, Id("mesh"), TaggedBytes(100, 3));
  ASSERT_TRUE(disc->Publish());
  StreamMgr::InitCityMemory(PoolGrid());
  StreamMgrMemory* memory = StreamMgr::GetMemory();
  ProbeEntry* cell = ProbeEntry::Create(STREAM_TYPE_CELL, Id("cell"), 1);
  ProbeEntry* gone = ProbeEntry::Create(STREAM_TYPE_CELL, Id("gone"), 1);
  ProbeEntry* mesh = ProbeEntry::Create(STREAM_TYPE_MESH, Id("mesh"), 1);
  for (ProbeEntry* e : {cell, gone, mesh}) {
    ProbeEntry::Create(e->mvType, e->mvId, 0);  // referenced too
    ASSERT_TRUE(memory->IsInPoolBlock(e->mpData));
  }
  disc->Frame();
  const int freeInClass3 = memory->GetPool(3)->GetNumFree();

  u8* lent = static_cast<u8*>(StreamMgr::LockCityMemory(memory->GetPoolBlockSize(), 0, 0));
  ASSERT_NE(lent, nullptr);
  EXPECT_EQ(StreamMgr::LockCityMemory(128, 0, 0), nullptr);  // one lock at a time
  for (ProbeEntry* e : {cell, gone, mesh}) EXPECT_EQ(e->flushes, 1);
  std::memset(lent, 0xEE, memory->GetPoolBlockSize());  // the borrower uses it
  gone->Delete(1);
  gone->Delete(0);  // destroyed while lent out: not read back

  // Cells first (the end of the list), then meshes, each once the queue is idle.
  IopStreamer* queue = StreamMgr::GetRequestQueue();
  EXPECT_EQ(StreamMgr::UnlockCityMemory(), 0);
  EXPECT_EQ(queue->GetNumRequests(), 1u);
  EXPECT_EQ(StreamMgr::UnlockCityMemory(), 0);  // the cell's read still waits
  disc->Frame();
  EXPECT_EQ(cell->resolves[1], 1);
  EXPECT_EQ(std::memcmp(cell->mpData, TaggedBytes(300, 1).data(), 300), 0);
  EXPECT_EQ(mesh->resolves[1], 0);
  EXPECT_EQ(StreamMgr::UnlockCityMemory(), 0);
  disc->Frame();
  EXPECT_EQ(mesh->resolves[1], 1);
  EXPECT_EQ(std::memcmp(mesh->mpData, TaggedBytes(100, 3).data(), 100), 0);
  EXPECT_EQ(StreamMgr::UnlockCityMemory(), 1);
  EXPECT_EQ(StreamMgr::UnlockCityMemory(), 1);
  // The destroyed entry's element went back to its pool with the unlock.
  EXPECT_EQ(memory->GetPool(3)->GetNumFree(), freeInClass3 + 1);
  EXPECT_EQ(cell->resolves[0], 1);
}

// An entry only the lock held, referenced again while its memory is lent out
// or while its data is read back, resumes from its data once it is back (and
// through its checks), never from what the borrower left there.
TEST_F(StreamMgrTest, AnEntryReferencedWhileItsDataIsAwayResumesWhenItIsBack) {
  disc->Add(STREAM_TYPE_CELL, Id("early"), TaggedBytes(300, 1));
  disc->Add(STREAM_TYPE_CELL, Id("late"), TaggedBytes(300, 2));
  ASSERT_TRUE(disc->Publish());
  StreamMgr::InitCityMemory(PoolGrid());
  StreamMgrMemory* memory = StreamMgr::GetMemory();
  ProbeEntry* early = ProbeEntry::Create(STREAM_TYPE_CELL, Id("early"), 1);
  ProbeEntry* late = ProbeEntry::Create(STREAM_TYPE_CELL, Id("late"), 1);
  for (ProbeEntry* e : {early, late}) ProbeEntry::Create(e->mvType, e->mvId, 0);
  disc->Frame();
  for (ProbeEntry* e : {early, late}) e->Delete(0);  // only the lock holds them: suspended
  ASSERT_EQ(early->suspends, 1);

  u8* lent = static_cast<u8*>(StreamMgr::LockCityMemory(memory->GetPoolBlockSize(), 0, 0));
  ASSERT_NE(lent, nullptr);
  std::memset(lent, 0xEE, memory->GetPoolBlockSize());
  ASSERT_EQ(ProbeEntry::Create(STREAM_TYPE_CELL, Id("early"), 0), early);
  EXPECT_EQ(early->resumes, 0) << "its memory is lent out";
  EXPECT_EQ(StreamMgr::UnlockCityMemory(), 0);  // the reads back are queued
  ASSERT_EQ(ProbeEntry::Create(STREAM_TYPE_CELL, Id("late"), 0), late);
  EXPECT_EQ(late->resumes, 0) << "its data is on its way back";
  disc->Frame();
  for (ProbeEntry* e : {early, late}) {
    EXPECT_EQ(e->resumes, 1);
    EXPECT_EQ(e->resolves[1], 1);
    EXPECT_EQ(std::memcmp(e->mpData, TaggedBytes(300, e == early ? 1 : 2).data(), 300), 0);
  }
  EXPECT_EQ(StreamMgr::UnlockCityMemory(), 1);
  for (ProbeEntry* e : {early, late}) {
    e->Delete(0);
    e->Delete(1);
  }
}

// The AI maps the map cell manager keeps set up are unlocked entries: their
// data comes from the block heap, never from the pool block a city lock
// lends, so a lock neither displaces a map nor lets the borrower write over
// a cell the AI goes on reading through the lock.
TEST_F(StreamMgrTest, AiMapsStayPutThroughACityLock) {
  disc->Add(STREAM_TYPE_AIMAP, Id("map"), TaggedBytes(300, 5));
  ASSERT_TRUE(disc->Publish());
  StreamMgr::InitCityMemory(PoolGrid());
  StreamMgrMemory* memory = StreamMgr::GetMemory();
  AiMapStr* map = AiMapStr::Create(Id("map"), 0);
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(disc->Settle());
  ASSERT_TRUE(map->IsLoaded());
  EXPECT_FALSE(memory->IsInPoolBlock(map->mpData));

  u8* lent = static_cast<u8*>(StreamMgr::LockCityMemory(memory->GetPoolBlockSize(), 0, 0));
  ASSERT_NE(lent, nullptr);
  std::memset(lent, 0xEE, memory->GetPoolBlockSize());
  EXPECT_FALSE(map->IsDataAway());
  EXPECT_EQ(std::memcmp(map->mpData, TaggedBytes(300, 5).data(), 300), 0);
  EXPECT_EQ(StreamMgr::UnlockCityMemory(), 1) << "nothing to read back";
  map->Delete(0);
  ASSERT_TRUE(disc->Settle());
}

// Prepared for streaming, the lent region takes the entries made during the
// lock (they go again before it ends).
TEST_F(StreamMgrTest, EntriesMadeDuringALockPreparedForStreamingGoIntoTheLentMemory) {
  disc->Add(STREAM_TYPE_CELL, Id("during"), TaggedBytes(300, 4));
  ASSERT_TRUE(disc->Publish());
  StreamMgr::InitCityMemory(PoolGrid());
  StreamMgrMemory* memory = StreamMgr::GetMemory();
  ASSERT_NE(StreamMgr::LockCityMemory(4096, 1, 0), nullptr);
  ProbeEntry* e = ProbeEntry::Create(STREAM_TYPE_CELL, Id("during"), 0);
  EXPECT_EQ(memory->IsInLockedMemory(e->mpData, e->mnSize), 1);
  disc->Frame();
  EXPECT_EQ(std::memcmp(e->mpData, TaggedBytes(300, 4).data(), 300), 0);
  e->Delete(0);
  EXPECT_EQ(StreamMgr::UnlockCityMemory(), 1);  // nothing was displaced
}

TEST_F(StreamMgrTest, TheManagerBringsItsQueueItsManagersAndItsScriptFunction) {
  EXPECT_EQ(IopStreamer::GetStreamMgrQueue(), StreamMgr::GetRequestQueue());
  EXPECT_TRUE(TexAnimMgr::IsCreated());
  EXPECT_TRUE(ExtLightMgr::IsCreated());
  DScriptMgr::Create();
  StreamMgr::RegisterTalmyrFunctions();
  EXPECT_EQ(StreamMgr::IsStatisticsShown(), 0);
  DScriptMgr::Call(Id("citymgr_streaming"), 0, -1);
  EXPECT_EQ(StreamMgr::IsStatisticsShown(), 1);
  DScriptMgr::Call(Id("citymgr_streaming"), 0, -1);
  EXPECT_EQ(StreamMgr::IsStatisticsShown(), 0);
  DScriptMgr::Destroy();

  // Entries still held when the manager goes keep nothing of it.
  disc->Add(STREAM_TYPE_CELL, Id("a"), TaggedBytes(64, 1));
  ASSERT_TRUE(disc->Publish());
  ProbeEntry* e = ProbeEntry::Create(STREAM_TYPE_CELL, Id("a"), 0);
  int tag = 0;
  e->AddResolveCallback([](StreamDataEntry*, void*) {}, &tag, 1);
  StreamMgr::Destroy();
  EXPECT_EQ(IopStreamer::GetStreamMgrQueue(), nullptr);
  EXPECT_FALSE(TexAnimMgr::IsCreated());
  EXPECT_FALSE(ExtLightMgr::IsCreated());
  EXPECT_EQ(e->mpData, nullptr);
  e->Delete(0);
  EXPECT_EQ(ProbeEntry::sDeleted, 1);
}

}  // namespace
