// The entry protocol over the real stream manager and a fixture city's stream
// files: sharing, locks and suspension, deletion now or later, resolve
// callbacks, and entries that get no memory.
#include "stream/streamdataentry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/snipheap.h"
#include "stream/streamfiles.h"
#include "stream/streammgr.h"
#include "tests/core/nameid.h"
#include "tests/stream/probe_entry.h"
#include "tests/stream/stream_test_disc.h"

namespace {

using testnames::Id;

constexpr u8 kCellType = STREAM_TYPE_CELL;  // deleted at once when unreferenced
constexpr u8 kMeshType = STREAM_TYPE_MESH;  // deletion waits a frame

class EntryTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    ProbeEntry::sDeleted = 0;
    disc.emplace();
    for (u8 type : {STREAM_TYPE_MESH, STREAM_TYPE_MESHDATA, STREAM_TYPE_TEXTURE, STREAM_TYPE_CELL}) {
      disc->Add(type, Id("a"), TaggedBytes(300, type));
      disc->Add(type, Id("b"), TaggedBytes(40, static_cast<u8>(type + 100)));
    }
    ASSERT_TRUE(disc->Publish());
  }
  void TearDown() override { disc.reset(); }

  static bool Alive(u8 type, const char* name) { return StreamMgr::FindEntry(Id(name), type) != nullptr; }

  std::optional<StreamTestDisc> disc;
};

TEST_F(EntryTest, CreatingAgainSharesTheEntryAndTheLastReleaseDestroysIt) {
  ProbeEntry* e = ProbeEntry::Create(kCellType, Id("a"), 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->mvFlags, StreamDataEntry::FLAG_READ_QUEUED);
  EXPECT_EQ(e->mnSize, 384u);  // rounded up to 128
  EXPECT_EQ(ProbeEntry::Create(kCellType, Id("a"), 0), e);
  EXPECT_EQ(e->mnRefCount, 2);
  EXPECT_EQ(StreamMgr::GetStatistics()->requestedBytes, 384u);

  disc->Frame();
  EXPECT_EQ(e->mvFlags, StreamDataEntry::FLAG_LOADED | StreamDataEntry::FLAG_RESOLVED | StreamDataEntry::FLAG_READY);
  EXPECT_EQ(std::memcmp(e->mpData, TaggedBytes(300, kCellType).data(), 300), 0);
  EXPECT_EQ(e->resolves[0], 1);

  e->Delete(0);
  EXPECT_EQ(e->mnRefCount, 1);
  e->Delete(0);
  EXPECT_EQ(ProbeEntry::sDeleted, 1);
  EXPECT_FALSE(Alive(kCellType, "a"));
  EXPECT_EQ(StreamMgr::GetNumEntries(-1), 0);
  EXPECT_EQ(StreamMgr::GetStatistics()->requestedBytes, 0u);

  // An id nobody holds: no entry.
  EXPECT_EQ(ProbeEntry::Create(kCellType, Id("nowhere"), 0), nullptr);
  EXPECT_EQ(StreamMgr::GetNumEntries(-1), 0);
}

TEST_F(EntryTest, ALockKeepsAnUnreferencedEntrySuspendedUntilItIsReferencedAgain) {
  ProbeEntry* e = ProbeEntry::Create(kCellType, Id("a"), 0);
  disc->Frame();
  EXPECT_EQ(ProbeEntry::Create(kCellType, Id("a"), 1), e);
  EXPECT_EQ(e->mnRefCount, 1);  // a lock takes no reference
  EXPECT_TRUE(e->mvFlags & StreamDataEntry::FLAG_LOCKED);
  EXPECT_EQ(StreamMgr::GetStatistics()->lockedCountTotal, 1u);

  e->Delete(0);
  ASSERT_TRUE(Alive(kCellType, "a"));
  EXPECT_TRUE(e->mvFlags & StreamDataEntry::FLAG_SUSPENDED);
  EXPECT_EQ(e->suspends, 1);

  EXPECT_EQ(ProbeEntry::Create(kCellType, Id("a"), 0), e);
  EXPECT_FALSE(e->mvFlags & StreamDataEntry::FLAG_SUSPENDED);
  EXPECT_EQ(e->mnRefCount, 1);
  EXPECT_EQ(e->resumes, 1);
  EXPECT_EQ(e->resolves[0], 1);  // resolved already: resumed, not resolved again

  e->Delete(1);
  EXPECT_FALSE(e->mvFlags & StreamDataEntry::FLAG_LOCKED);
  EXPECT_EQ(StreamMgr::GetStatistics()->lockedCountTotal, 0u);
  ASSERT_TRUE(Alive(kCellType, "a"));  // still referenced
  e->Delete(1);                     // not locked: nothing
  EXPECT_EQ(e->mnRefCount, 1);
  e->Delete(0);
  EXPECT_FALSE(Alive(kCellType, "a"));

  // Releasing the lock of an unreferenced entry destroys it.
  e = ProbeEntry::Create(kCellType, Id("b"), 1);
  EXPECT_EQ(e->mnRefCount, 0);
  e->Delete(1);
  EXPECT_FALSE(Alive(kCellType, "b"));
}

TEST_F(EntryTest, AReadLandingWhileOnlyTheLockHoldsTheEntryWaitsForItsFirstReference) {
  ProbeEntry* e = ProbeEntry::Create(kCellType, Id("a"), 1);
  EXPECT_EQ(e->mnRefCount, 0);
  disc->Frame();
  EXPECT_TRUE(e->mvFlags & StreamDataEntry::FLAG_SUSPENDED);
  EXPECT_TRUE(e->mvFlags & StreamDataEntry::FLAG_LOADED);
  EXPECT_EQ(e->resolves[0], 0);
  EXPECT_EQ(ProbeEntry::Create(kCellType, Id("a"), 0), e);
  EXPECT_EQ(e->resolves[0], 1);
  EXPECT_EQ(e->resumes, 0);
  EXPECT_TRUE(e->IsReady());
}

// Resuming an entry whose read has not landed must not resolve data that is
// not there: the landing resolves it.
TEST_F(EntryTest, AnEntryResumedBeforeItsReadLandsIsResolvedWhenItLands) {
  ProbeEntry* e = ProbeEntry::Create(kCellType, Id("a"), 0);
  ProbeEntry::Create(kCellType, Id("a"), 1);
  e->Delete(0);
  ASSERT_TRUE(e->mvFlags & StreamDataEntry::FLAG_SUSPENDED);
  EXPECT_EQ(ProbeEntry::Create(kCellType, Id("a"), 0), e);
  EXPECT_EQ(e->resolves[0], 0);
  EXPECT_EQ(e->resumes, 0);
  disc->Frame();
  EXPECT_EQ(e->resolves[0], 1);
  EXPECT_TRUE(e->IsReady());
}

TEST_F(EntryTest, AnEntryWhoseReadStillWaitsIsDeletedAtOnceWithItsRead) {
  ProbeEntry* e = ProbeEntry::Create(kMeshType, Id("a"), 0);
  ASSERT_EQ(StreamMgr::GetRequestQueue()->GetNumRequests(), 1u);
  e->Delete(0);
  EXPECT_EQ(ProbeEntry::sDeleted, 1);
  EXPECT_EQ(StreamMgr::GetRequestQueue()->GetNumRequests(), 0u);
  EXPECT_EQ(StreamMgr::FlushDelayedDelete(), 0);
}

TEST_F(EntryTest, AnEntryWhoseReadIsUnderWayWaitsOnTheDelayedListUntilItLands) {
  ProbeEntry* e = ProbeEntry::Create(kCellType, Id("a"), 0);
  const std::vector<_IOPRequestData> reads = StreamTestDisc::HandOutReads();
  e->Delete(0);
  EXPECT_EQ(ProbeEntry::sDeleted, 0);
  EXPECT_EQ(StreamMgr::FlushDelayedDelete(), 1);
  EXPECT_EQ(ProbeEntry::sDeleted, 0);
  StreamTestDisc::LandReads(reads);
  disc->Frame();  // the completion, then the flush
  EXPECT_EQ(ProbeEntry::sDeleted, 1);
  EXPECT_FALSE(Alive(kCellType, "a"));

  // Referenced again while it waits: it leaves the list and lives.
  e = ProbeEntry::Create(kCellType, Id("b"), 0);
  const std::vector<_IOPRequestData> more = StreamTestDisc::HandOutReads();
  e->Delete(0);
  EXPECT_EQ(ProbeEntry::Create(kCellType, Id("b"), 0), e);
  StreamTestDisc::LandReads(more);
  disc->Frame();
  EXPECT_EQ(StreamMgr::FlushDelayedDelete(), 0);
  EXPECT_TRUE(Alive(kCellType, "b"));
  EXPECT_TRUE(e->IsReady());
}

TEST_F(EntryTest, MeshesMeshDataAndTexturesOutliveTheFrameOfTheirLastReference) {
  for (u8 type : {STREAM_TYPE_MESH, STREAM_TYPE_MESHDATA, STREAM_TYPE_TEXTURE, STREAM_TYPE_CELL}) {
    SCOPED_TRACE(type);
    ProbeEntry* e = ProbeEntry::Create(type, Id("a"), 0);
    disc->Frame();
    ASSERT_TRUE(e->IsReady());
    e->Delete(0);
    const bool deferred = type != STREAM_TYPE_CELL;
    EXPECT_EQ(StreamMgr::FindEntry(Id("a"), type) != nullptr, deferred);
    EXPECT_EQ(StreamMgr::FlushDelayedDelete(), 0);
    EXPECT_EQ(StreamMgr::FindEntry(Id("a"), type), nullptr);
  }
}

// Released, referenced and released again before the flush: listed once,
// deleted once.
TEST_F(EntryTest, AnEntryReleasedTwiceBeforeTheFlushIsDeletedOnce) {
  ProbeEntry* e = ProbeEntry::Create(kMeshType, Id("a"), 0);
  disc->Frame();
  e->Delete(0);
  ASSERT_EQ(ProbeEntry::Create(kMeshType, Id("a"), 0), e);
  e->Delete(0);
  EXPECT_EQ(ProbeEntry::sDeleted, 0);
  EXPECT_EQ(StreamMgr::FlushDelayedDelete(), 0);
  EXPECT_EQ(ProbeEntry::sDeleted, 1);
  EXPECT_EQ(StreamMgr::FlushDelayedDelete(), 0);
}

// A callback's user: the list it writes its tag into.
struct Tagged {
  std::vector<int>* ran;
  int tag;
};

void Note(StreamDataEntry*, void* user) {
  auto* t = static_cast<Tagged*>(user);
  t->ran->push_back(t->tag);
}

TEST_F(EntryTest, ResolveCallbacksWaitForTheResolveAndRunNewestFirst) {
  ProbeEntry* e = ProbeEntry::Create(kCellType, Id("a"), 0);
  std::vector<int> ran;
  Tagged one{&ran, 1}, two{&ran, 2}, three{&ran, 3}, late{&ran, 4};
  EXPECT_EQ(e->AddResolveCallback(Note, &one, 1), 1);
  EXPECT_EQ(e->AddResolveCallback(Note, &two, 2), 1);
  EXPECT_EQ(e->AddResolveCallback(Note, &three, 3), 1);
  EXPECT_EQ(e->DeleteResolveCallback(2), 1);
  EXPECT_EQ(e->DeleteResolveCallback(9), 0);
  EXPECT_TRUE(ran.empty());
  disc->Frame();
  EXPECT_EQ(ran, (std::vector<int>{3, 1}));
  // Once resolved a callback runs at once.
  EXPECT_EQ(e->AddResolveCallback(Note, &late, 4), 0);
  EXPECT_EQ(ran, (std::vector<int>{3, 1, 4}));
}

TEST_F(EntryTest, ACallbackWithNoNodeLeftIsDroppedAndNodesGoBackWithTheirEntry) {
  ProbeEntry* e = ProbeEntry::Create(kCellType, Id("a"), 0);
  std::vector<int> ran;
  Tagged tag{&ran, 1};
  for (int i = 0; i < StreamDataEntry::kNumCBNodes; ++i) ASSERT_EQ(e->AddResolveCallback(Note, &tag, 1), 1);
  EXPECT_EQ(e->AddResolveCallback(Note, &tag, 1), 0);
  e->Delete(0);  // its read still waits: deleted now, its nodes freed uncalled
  ProbeEntry* other = ProbeEntry::Create(kCellType, Id("b"), 0);
  EXPECT_EQ(other->AddResolveCallback(Note, &tag, 1), 1);
  disc->Frame();
  EXPECT_EQ(ran.size(), 1u);
}

// An entry for which no memory is found keeps no data, queues no read and
// never becomes ready; it is deleted like any other.
TEST(EntryWithoutMemory, QueuesNoRead) {
  Mem_InitCoreHeaps();
  StreamTestDisc disc(true, 1);  // a block heap of 1 KB
  disc.Add(STREAM_TYPE_CELL, Id("big"), TaggedBytes(4096, 1));
  ASSERT_TRUE(disc.Publish());
  ProbeEntry::sDeleted = 0;
  ProbeEntry* e = ProbeEntry::Create(STREAM_TYPE_CELL, Id("big"), 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->mpData, nullptr);
  EXPECT_EQ(e->mvFlags & StreamDataEntry::FLAG_READ_QUEUED, 0);
  EXPECT_EQ(StreamMgr::GetRequestQueue()->GetNumRequests(), 0u);
  disc.Frames(3);
  EXPECT_FALSE(e->IsReady());
  e->Delete(0);
  EXPECT_EQ(ProbeEntry::sDeleted, 1);
}

}  // namespace
