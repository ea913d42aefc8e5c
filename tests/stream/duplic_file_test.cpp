// The duplicated-data file written by the disc writer and read through the
// read-request queue (the test plays the stream threads): moves served from
// their pair tables, preloads, and files that do not fit what they claim.
#include "stream/duplic_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/snipheap.h"
#include "host/bigendian.h"
#include "stream/iopstreamer.h"
#include "stream/streammgr.h"
#include "tests/stream/probe_entry.h"
#include "tests/stream/stream_test_disc.h"
#include "tools/discwriter/duplicateddatawriter.h"

namespace {

constexpr u32 kDupCellA = 0xA0A0A0A0;
constexpr u32 kDupCellB = 0xB0B0B0B0;
constexpr u32 kDupCellC = 0xC0C0C0C0;
constexpr char kPath[] = "~dupl/city_s";

// The move into A from B carries a cell, a mesh and a texture of odd sizes;
// the move into A from C only a cell; the move into C from B an empty table.
discwriter::DuplicatedDataWriter ThreeMoves() {
  discwriter::DuplicatedDataWriter writer;
  writer.Add(kDupCellA, kDupCellB, CDuplDataFile::DUPL_CELL, 1, TaggedBytes(33, 1));
  writer.Add(kDupCellA, kDupCellB, CDuplDataFile::DUPL_MESH, 2, TaggedBytes(100, 2));
  writer.Add(kDupCellA, kDupCellB, CDuplDataFile::DUPL_TEXTURE, 3, TaggedBytes(2500, 3));
  writer.Add(kDupCellA, kDupCellC, CDuplDataFile::DUPL_CELL, 1, TaggedBytes(16, 9));
  writer.AddPair(kDupCellC, kDupCellB);
  return writer;
}

// Moves from B into cells 1 to count, each carrying a cell record of its own.
discwriter::DuplicatedDataWriter MovesFromB(u32 count, std::vector<u32>* cells) {
  discwriter::DuplicatedDataWriter writer;
  for (u32 i = 1; i <= count; ++i) {
    cells->push_back(i);
    writer.Add(i, kDupCellB, CDuplDataFile::DUPL_CELL, i, TaggedBytes(20, static_cast<u8>(i)));
  }
  return writer;
}

class DuplDataFileTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    disc.emplace();
  }
  void TearDown() override {
    file.reset();
    disc.reset();
  }

  void Open(const std::vector<u8>& bytes) {
    image = bytes;
    disc->Write(std::string(kPath) + ".wii", bytes);
    disc->Mount();
    file.reset(new CDuplDataFile(kPath, StreamMgr::GetRequestQueue()));
    ASSERT_NE(file->GetState(), CDuplDataFile::kStateNotOpen);
  }
  // One frame: the reads handed out are made and complete, then the file steps.
  int Frame() {
    disc->Frame();
    return file->Update();
  }
  // Frames until the file is idle (or refused).
  void OpenAndLoad(const std::vector<u8>& bytes) {
    Open(bytes);
    for (int i = 0; i < 10 && file->GetState() < CDuplDataFile::kStateIdle; ++i) Frame();
  }
  static u32 Queued() { return StreamMgr::GetRequestQueue()->GetNumRequests(); }

  // The bytes FindData points at, from the written file.
  std::optional<std::vector<u8>> Found(int type, u32 id, u32* size = nullptr) {
    u32 position = 0;
    u32 bytes = 0;
    if (!file->FindData(type, id, &position, &bytes)) return std::nullopt;
    if (size != nullptr) *size = bytes;
    return std::vector<u8>(image.begin() + position * 16, image.begin() + position * 16 + bytes);
  }

  std::optional<StreamTestDisc> disc;
  std::unique_ptr<CDuplDataFile> file;
  std::vector<u8> image;
};

std::vector<u8> Prefix(const std::vector<u8>& bytes, size_t n) { return {bytes.begin(), bytes.begin() + n}; }

TEST_F(DuplDataFileTest, AMoveIsServedFromItsPairTable) {
  OpenAndLoad(ThreeMoves().Bytes());
  ASSERT_EQ(file->GetState(), CDuplDataFile::kStateIdle);
  EXPECT_EQ(file->Update(), 1);

  EXPECT_EQ(file->OnCellChange(kDupCellA, kDupCellB), 1);
  EXPECT_EQ(file->Update(), 0) << "busy while the table is read";
  EXPECT_FALSE(file->IsReady());
  EXPECT_EQ(Frame(), 1);
  ASSERT_TRUE(file->IsReady());

  u32 size = 0;
  auto cell = Found(CDuplDataFile::DUPL_CELL, 1, &size);
  ASSERT_TRUE(cell);
  EXPECT_EQ(size, 48u) << "sizes are rounded up to 16";
  EXPECT_EQ(Prefix(*cell, 33), TaggedBytes(33, 1));
  EXPECT_EQ(Prefix(*Found(CDuplDataFile::DUPL_MESH, 2), 100), TaggedBytes(100, 2));
  EXPECT_EQ(Prefix(*Found(CDuplDataFile::DUPL_TEXTURE, 3), 2500), TaggedBytes(2500, 3));
  EXPECT_FALSE(Found(CDuplDataFile::DUPL_MESH, 1)) << "the id lives in another type's image";
  EXPECT_FALSE(Found(CDuplDataFile::DUPL_INSTANCE, 2)) << "an empty image";

  // Another move into the same cell has its own copy.
  EXPECT_EQ(file->OnCellChange(kDupCellA, kDupCellC), 1);
  Frame();
  EXPECT_EQ(Prefix(*Found(CDuplDataFile::DUPL_CELL, 1), 16), TaggedBytes(16, 9));

  // Unknown moves leave no table: lookups go to the type files.
  for (auto [cell, previous] : {std::pair{kDupCellB, kDupCellA}, {kDupCellA, 0x1234u}, {0u, kDupCellB}}) {
    EXPECT_EQ(file->OnCellChange(cell, previous), 0);
    EXPECT_EQ(file->GetCurrentCell(), 0u);
    EXPECT_FALSE(file->IsReady());
    EXPECT_EQ(file->Update(), 1);
  }
}

TEST_F(DuplDataFileTest, APreloadedMoveNeedsNoReadAndOneOnItsWayIsAwaited) {
  OpenAndLoad(ThreeMoves().Bytes());
  const u32 cells[] = {kDupCellA, 0x1234, kDupCellC};
  file->OnPreloadCellHash(kDupCellB, cells, 3);
  EXPECT_EQ(file->GetNumPreloads(), 2) << "only moves the directory knows";
  Frame();
  EXPECT_EQ(Queued(), 0u);

  EXPECT_EQ(file->OnCellChange(kDupCellA, kDupCellB), 0) << "the preloaded table is current at once";
  EXPECT_TRUE(file->IsReady());
  EXPECT_EQ(Queued(), 0u);
  EXPECT_TRUE(Found(CDuplDataFile::DUPL_MESH, 2));
  EXPECT_EQ(file->GetNumPreloads(), 1);

  // A preload still on its way: the move waits for that read, not a second one.
  file->OnPreloadCellHash(kDupCellB, cells, 3);
  EXPECT_EQ(Queued(), 2u);
  EXPECT_EQ(file->OnCellChange(kDupCellA, kDupCellB), 1);
  EXPECT_EQ(Queued(), 2u);
  EXPECT_EQ(file->Update(), 0);
  EXPECT_EQ(Frame(), 1);
  EXPECT_TRUE(Found(CDuplDataFile::DUPL_TEXTURE, 3));
}

TEST_F(DuplDataFileTest, ASecondMoveBeforeTheTableArrivesDiscardsTheFirst) {
  OpenAndLoad(ThreeMoves().Bytes());
  EXPECT_EQ(file->OnCellChange(kDupCellA, kDupCellB), 1);
  EXPECT_EQ(file->OnCellChange(kDupCellA, kDupCellC), 1);
  EXPECT_EQ(Frame(), 1);
  EXPECT_EQ(file->GetNumReadsInFlight(), 0);
  EXPECT_EQ(Prefix(*Found(CDuplDataFile::DUPL_CELL, 1), 16), TaggedBytes(16, 9));
  EXPECT_FALSE(Found(CDuplDataFile::DUPL_MESH, 2));
  // A move to nowhere while a table is on its way: nothing is awaited.
  EXPECT_EQ(file->OnCellChange(kDupCellA, kDupCellB), 1);
  EXPECT_EQ(file->OnCellChange(0, kDupCellA), 0);
  EXPECT_EQ(file->Update(), 1);
  Frame();
  EXPECT_FALSE(file->IsReady());
}

TEST_F(DuplDataFileTest, SixteenPreloadsAtMost) {
  std::vector<u32> cells;
  OpenAndLoad(MovesFromB(17, &cells).Bytes());
  file->OnPreloadCellHash(kDupCellB, cells.data(), 17);
  EXPECT_EQ(file->GetNumPreloads(), 16);
  EXPECT_EQ(Queued(), 16u);
  Frame();
  EXPECT_EQ(file->OnCellChange(16, kDupCellB), 0);
  EXPECT_TRUE(Found(CDuplDataFile::DUPL_CELL, 16));
  EXPECT_EQ(file->OnCellChange(17, kDupCellB), 1) << "the 17th was not preloaded";
  // Preloading from cell 0 changes nothing.
  file->OnPreloadCellHash(0, cells.data(), 17);
  EXPECT_EQ(file->GetNumPreloads(), 15);
}

// Preloads dropped for new ones take their reads back (those the reader has
// are released as they land), so reads never pile up and the table of the
// next move is never lost among them.
TEST_F(DuplDataFileTest, DroppedPreloadsCancelTheirReadsAndTheNextTableArrives) {
  std::vector<u32> cells;
  OpenAndLoad(MovesFromB(17, &cells).Bytes());
  for (int round = 0; round < 3; ++round) file->OnPreloadCellHash(kDupCellB, cells.data(), 17);
  EXPECT_EQ(Queued(), 16u);
  EXPECT_EQ(file->GetNumReadsInFlight(), 16);

  const std::vector<_IOPRequestData> taken = StreamTestDisc::HandOutReads();
  ASSERT_FALSE(taken.empty());
  file->OnPreloadCellHash(kDupCellB, cells.data(), 17);
  EXPECT_EQ(file->GetNumReadsInFlight(), 16 + static_cast<int>(taken.size())) << "the reader's still count";
  StreamTestDisc::LandReads(taken);
  StreamMgr::GetRequestQueue()->ReceiveRequests();
  EXPECT_EQ(file->GetNumReadsInFlight(), 16);

  EXPECT_EQ(file->OnCellChange(17, kDupCellB), 1);
  EXPECT_EQ(Frame(), 1) << "the awaited table arrived";
  EXPECT_TRUE(Found(CDuplDataFile::DUPL_CELL, 17));
  EXPECT_EQ(file->GetNumReadsInFlight(), 0);
  EXPECT_EQ(file->OnCellChange(3, kDupCellB), 0) << "a preload that landed serves at once";
  EXPECT_TRUE(Found(CDuplDataFile::DUPL_CELL, 3));
}

TEST_F(DuplDataFileTest, DeletedWithReadsOnTheirWayItFreesThemAsTheyLand) {
  OpenAndLoad(ThreeMoves().Bytes());
  const u32 cells[] = {kDupCellA, kDupCellC};
  file->OnPreloadCellHash(kDupCellB, cells, 2);
  file->OnCellChange(kDupCellA, kDupCellC);
  // The reader has some of them, the queue still holds others.
  const std::vector<_IOPRequestData> taken = StreamTestDisc::HandOutReads();
  ASSERT_FALSE(taken.empty());
  const int slotsBefore = OpenDiscSlots();
  file.reset();
  EXPECT_EQ(OpenDiscSlots(), slotsBefore) << "the file stays open for the reader";
  StreamTestDisc::LandReads(taken);
  StreamMgr::GetRequestQueue()->ReceiveRequests();
  EXPECT_EQ(OpenDiscSlots(), slotsBefore - 1);
  EXPECT_EQ(Queued(), 0u);
}

// Writes v big-endian at byte `at` of the image.
void Poke(std::vector<u8>& image, size_t at, u32 v) { host::WriteBig<u32>(image.data() + at, v); }

TEST_F(DuplDataFileTest, WhatDoesNotFitTheFileIsRefusedOrUnknown) {
  const std::vector<u8> good = ThreeMoves().Bytes();
  const size_t trailer = good.size() - CDuplDataFile::kSectorBytes;
  const u32 directoryBytes = host::ReadBig<u32>(good.data() + trailer);
  const size_t directory = trailer - CDuplDataFile::kSectorBytes;  // one sector in this file
  const auto* hash = reinterpret_cast<const HashCompact*>(good.data() + directory);
  // The element of cell A, and where its arrays lie.
  size_t elementA = 0;
  size_t arraysA = directory + HashCompact_Sizeof(hash);
  for (u32 i = 0; i < hash->numElements; ++i) {
    const size_t at = directory + hash->elementOffset + i * sizeof(DuplDirElement);
    const u32 n = host::ReadBig<u16>(good.data() + at + 6);
    if (host::ReadBig<u32>(good.data() + at) == kDupCellA) {
      elementA = at;
      break;
    }
    arraysA += 12u * n;
  }
  ASSERT_NE(elementA, 0u);
  const size_t positionsA = arraysA + 4 * 2;  // cell A has two moves
  const size_t sizesA = arraysA + 8 * 2;

  struct Case {
    const char* what;
    void (*spoil)(std::vector<u8>&, size_t trailer, size_t element, size_t positions, size_t sizes, u32 dirBytes);
    bool refused;  // else the file works and the spoilt move is unknown
  };
  const Case cases[] = {
      {"directory longer than the file", [](auto& f, size_t t, size_t, size_t, size_t, u32) { Poke(f, t, 0x100000); },
       true},
      {"directory shorter than its image",
       [](auto& f, size_t t, size_t, size_t, size_t, u32 d) { Poke(f, t, d - 4 * 6); }, true},
      {"directory elements out of their place (the reader writes into them)",
       [](auto& f, size_t t, size_t, size_t, size_t, u32) {
         const size_t directory = t - CDuplDataFile::kSectorBytes;
         Poke(f, directory + 12, host::ReadBig<u32>(f.data() + directory + 12) - 4);
       },
       true},
      {"a cell claims more moves than its arrays hold",
       [](auto& f, size_t, size_t e, size_t, size_t, u32) { host::WriteBig<u16>(f.data() + e + 6, 0xFFFF); }, true},
      {"a table past the file's end",
       [](auto& f, size_t, size_t, size_t p, size_t, u32) { Poke(f, p, static_cast<u32>(f.size())); }, false},
      {"a table size past the file's end",
       [](auto& f, size_t, size_t, size_t, size_t s, u32) { Poke(f, s, 0xFFFFFFF0); }, false},
      {"a table shorter than six images",
       [](auto& f, size_t, size_t, size_t, size_t s, u32) { Poke(f, s, 64); }, false},
      {"a table off a 16-byte boundary",
       [](auto& f, size_t, size_t, size_t p, size_t, u32) { Poke(f, p, host::ReadBig<u32>(f.data() + p) + 4); }, false},
      {"a table image whose count overruns it",
       [](auto& f, size_t, size_t, size_t p, size_t, u32) { Poke(f, host::ReadBig<u32>(f.data() + p) + 4, 5000); },
       false},
      {"a table element pointing past the file",
       [](auto& f, size_t, size_t, size_t p, size_t, u32) {
         const size_t table = host::ReadBig<u32>(f.data() + p);
         const u32 elements = host::ReadBig<u32>(f.data() + table + 12);
         Poke(f, table + elements + 4, static_cast<u32>(f.size()));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<u8> bad = good;
    c.spoil(bad, trailer, elementA, positionsA, sizesA, directoryBytes);
    file.reset();
    OpenAndLoad(bad);
    EXPECT_EQ(file->GetState(), c.refused ? CDuplDataFile::kStateRefused : CDuplDataFile::kStateIdle);
    EXPECT_EQ(file->Update(), 1) << "never blocks the city";
    file->OnCellChange(kDupCellA, kDupCellB);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(file->IsReady());
    if (!c.refused) {
      EXPECT_EQ(file->OnCellChange(kDupCellC, kDupCellB), 1) << "the other moves still work";
      Frame();
      EXPECT_TRUE(file->IsReady());
    }
  }
}

TEST_F(DuplDataFileTest, TheStreamManagerReadsAMovesDataFromTheFileBeforeTheTypeFiles) {
  // The type file holds other bytes for the same cell id.
  disc->Add(STREAM_TYPE_CELL, 1, TaggedBytes(33, 200));
  ASSERT_TRUE(disc->Publish());
  discwriter::DuplicatedDataWriter writer = ThreeMoves();
  disc->Write(disc->City() + "_s.wii", writer.Bytes());
  disc->Mount();
  StreamMgr::AddStreamFile(StreamMgr::kKindDuplicatedData, (disc->City() + "_s").c_str(), 0);
  disc->Frames(4);
  ASSERT_TRUE(StreamMgr::isReady());

  StreamMgr::SetGameCell(kDupCellA, kDupCellB);
  EXPECT_EQ(StreamMgr::IsBlockCellRequests(), 1) << "blocked while the table is read";
  disc->Frame();
  EXPECT_EQ(StreamMgr::IsBlockCellRequests(), 0);
  ProbeEntry* fromMove = ProbeEntry::Create(STREAM_TYPE_CELL, 1, 0, 1);
  ASSERT_NE(fromMove, nullptr);
  disc->Settle();
  ASSERT_TRUE(fromMove->IsReady());
  EXPECT_EQ(Prefix(std::vector<u8>(static_cast<u8*>(fromMove->mpData), static_cast<u8*>(fromMove->mpData) + 33), 33),
            TaggedBytes(33, 1));
  fromMove->Delete(0);

  // A move without a table: the type file serves it.
  StreamMgr::SetGameCell(kDupCellB, kDupCellA);
  ProbeEntry* fromType = ProbeEntry::Create(STREAM_TYPE_CELL, 1, 0, 1);
  disc->Settle();
  ASSERT_TRUE(fromType->IsReady());
  EXPECT_EQ(std::vector<u8>(static_cast<u8*>(fromType->mpData), static_cast<u8*>(fromType->mpData) + 33),
            TaggedBytes(33, 200));
  fromType->Delete(0);
}

}  // namespace
