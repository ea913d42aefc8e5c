// Cell entries over a fixture city's cell file: records relocated on arrival
// and on a re-read, the physical flag, records that do not fit refused, and
// the inside test of a cell's planes.
#include "stream/cellstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/snipheap.h"
#include "host/bigendian.h"
#include "stream/citygridcell.h"
#include "tests/stream/stream_test_disc.h"
#include "tools/discwriter/cellwriter.h"

namespace {

constexpr u32 kCell = 0xCE110001;

// A box cell 0..10 in x and z with every kind of list.
discwriter::CellDescription BoxCell() {
  // The ids and counts are small and distinct, so a test can name the exact value that each list
  // must give back after relocation.
  discwriter::CellDescription cell;
  // Each plane is a normal and a distance, and a point is on the inner side while normal dot point
  // stays at or below the distance: {-1, 0, 0} with 0 keeps x from 0 up, {1, 0, 0} with 10 keeps x
  // up to 10. No plane bounds y.
  cell.planes = {{{-1, 0, 0}, 0}, {{1, 0, 0}, 10}, {{0, 0, -1}, 0}, {{0, 0, 1}, 10}};
  cell.neighbours = {0xCE110002, 0xCE110003};
  cell.physicalNeighbours = 1;
  for (int i = 0; i < CELL_NUM_LISTS; ++i) {
    // List 1, for example, holds 0x2000, 0x2001 and 0x2002, and its release list holds 0x9001, so
    // a reference that leads to the wrong list shows at once.
    cell.lists[i].ids = {0x1000u * (i + 1), 0x1000u * (i + 1) + 1, 0x1000u * (i + 1) + 2};
    cell.lists[i].difference = 1;
    cell.releases[i] = {0x9000u + static_cast<u32>(i)};
  }
  cell.extras = {7, 8};
  cell.views = {{1, 2, 3}, {4}};
  cell.flags = CELL_FLAG_OUTDOOR;
  return cell;
}

class CellStrTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    // The disc is an optional so that it is built here, after the heaps, and not together with the
    // fixture object.
    disc.emplace();
  }
  void TearDown() override { disc.reset(); }

  // Publishes the record as the only cell added here, asks for it unlocked and settles the disc,
  // so the completion has run on return. The entry may still have been refused, so callers check
  // IsReady. The caller owes one Delete(0) for the request made here.
  CellStr* Arrive(const std::vector<u8>& record, int physical = 0) {
    disc->Add(STREAM_TYPE_CELL, kCell, record);
    EXPECT_TRUE(disc->Publish());
    CellStr* cell = CellStr::Create(kCell, physical, 0);
    EXPECT_NE(cell, nullptr);
    disc->Settle();
    return cell;
  }

  std::optional<StreamTestDisc> disc;
};

// Looks mostly at the last element of a list, so a wrong start or a wrong stride both show. A
// failed ASSERT returns from this helper only; the calling test goes on.
void ExpectRelocated(const CityGridCell* cell) {
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->planes.get()[1].distance.get(), 10.0f);
  EXPECT_EQ(cell->neighbours.get()[1].get(), 0xCE110003u);
  for (int i = 0; i < CELL_NUM_LISTS; ++i) {
    EXPECT_EQ(cell->lists[i].get()[2].get(), 0x1000u * (i + 1) + 2);
    EXPECT_EQ(cell->releaseLists[i].get()[0].get(), 0x9000u + static_cast<u32>(i));
  }
  EXPECT_EQ(cell->extras.get()[1].get(), 8);
  const CellView* view = CityGridCell_View(cell, 0);
  ASSERT_EQ(view->count.get(), 3);
  EXPECT_EQ(CityGridCell_ViewIndices(view)[2].get(), 3);
}

TEST_F(CellStrTest, ACellArrivesRelocatedAndIsRelocatedAgainWhenReRead) {
  const std::vector<u8> record = discwriter::CellRecordBytes(BoxCell());
  CellStr* entry = Arrive(record);
  ASSERT_TRUE(entry->IsReady());
  EXPECT_EQ(entry->mnPriority, 1u) << "cells are always asked for with priority";
  ExpectRelocated(entry->CityGridCell());
  EXPECT_EQ(entry->CityGridCell()->flags, CELL_FLAG_OUTDOOR);

  // The memory was lent out and the record read into it again: fresh offsets.
  std::memcpy(entry->mpData, record.data(), record.size());
  // The copy put file offsets back where relocated references had been, so they must be resolved
  // once more before a list can be followed.
  entry->Resolve(1);
  ExpectRelocated(entry->CityGridCell());
  entry->Delete(0);
}

TEST_F(CellStrTest, AReReadOfACellThatWasNeverReadyLeavesItUntouched) {
  disc->Add(STREAM_TYPE_CELL, kCell, discwriter::CellRecordBytes(BoxCell()));
  ASSERT_TRUE(disc->Publish());
  CellStr* entry = CellStr::Create(kCell, 0, 0);
  disc->MakeReads();  // the bytes are there, the completion has not run
  // 108 bytes are the fixed header, which holds the list references; the view offsets start right
  // behind it. Had Resolve(1) relocated them now, the completion run by Settle would take
  // relocated references for file offsets.
  const std::vector<u8> before(static_cast<u8*>(entry->mpData), static_cast<u8*>(entry->mpData) + 108);
  entry->Resolve(1);
  EXPECT_EQ(std::vector<u8>(static_cast<u8*>(entry->mpData), static_cast<u8*>(entry->mpData) + 108), before);
  EXPECT_EQ(entry->CityGridCell(), nullptr);
  disc->Settle();
  EXPECT_TRUE(entry->IsReady());
  entry->Delete(0);
}

TEST_F(CellStrTest, AnUnlockedRequestTakesTheNewPhysicalFlagALockedOneKeepsIt) {
  CellStr* entry = Arrive(discwriter::CellRecordBytes(BoxCell()), 0);
  EXPECT_EQ(entry->mnPhysical, 0u);
  EXPECT_EQ(CellStr::Create(kCell, 1, 0), entry);
  EXPECT_EQ(entry->mnPhysical, 1u);
  // The locked request asks for physical 0 and gets the same entry, whose flag stays 1. Three
  // requests are open by now, and each needs its own Delete with the same lock argument.
  EXPECT_EQ(CellStr::Create(kCell, 0, 1), entry);
  EXPECT_EQ(entry->mnPhysical, 1u);
  entry->Delete(1);
  entry->Delete(0);
  entry->Delete(0);
}

// Writes v big-endian at byte `at`.
void Poke32(std::vector<u8>& record, size_t at, u32 v) { host::WriteBig<u32>(record.data() + at, v); }
void Poke16(std::vector<u8>& record, size_t at, u16 v) { host::WriteBig<u16>(record.data() + at, v); }

TEST_F(CellStrTest, ARecordWhoseListsDoNotFitIsRefusedNamingItsFile) {
  const std::vector<u8> good = discwriter::CellRecordBytes(BoxCell());
  const auto size = static_cast<u32>(good.size());
  struct Case {
    const char* what;
    void (*spoil)(std::vector<u8>&, u32 size);
  };
  // Each case spoils one field of a good record, so only the check of that field can refuse it.
  // Bytes 0, 2 and 3 count planes, physical neighbours and views; 4 and 8 are offsets of planes
  // and neighbours; 108 and 112 are offsets of the two views. Some values are just past the limit:
  // 3 physical neighbours of 2, or a difference of 4 in a list of 3 ids.
  const Case cases[] = {
      {"planes past the end", [](auto& r, u32 s) { Poke32(r, 4, s - 16); }},
      {"too many planes", [](auto& r, u32) { r[0] = 200; }},
      {"more physical neighbours than neighbours", [](auto& r, u32) { r[2] = 3; }},
      {"neighbours off their alignment", [](auto& r, u32) { Poke32(r, 8, host::ReadBig<u32>(r.data() + 8) + 2); }},
      {"an id list count past the end", [](auto& r, u32) { Poke16(r, 42, 5000); }},
      {"a difference count above its total", [](auto& r, u32) { Poke16(r, 44, 4); }},
      {"a release list past the end", [](auto& r, u32 s) { Poke32(r, 80, s); }},
      {"a release length past the end", [](auto& r, u32) { Poke16(r, 100, 5000); }},
      {"extras past the end", [](auto& r, u32) { Poke16(r, 102, 5000); }},
      {"nine views", [](auto& r, u32) { r[3] = 9; }},
      {"a view list past the end", [](auto& r, u32 s) { Poke32(r, 108, s - 2); }},
      {"a view list inside the header, which relocation rewrites", [](auto& r, u32) { Poke32(r, 108, 10); }},
      {"a view count past the end", [](auto& r, u32) { Poke16(r, host::ReadBig<u32>(r.data() + 112), 5000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<u8> bad = good;
    c.spoil(bad, size);
    EXPECT_NE(CityGridCell_Check(reinterpret_cast<const CityGridCell*>(bad.data()), size), nullptr);
  }
  EXPECT_EQ(CityGridCell_Check(reinterpret_cast<const CityGridCell*>(good.data()), size), nullptr);
  // One byte short of the fixed header is refused even though the bytes themselves are good.
  EXPECT_NE(CityGridCell_Check(reinterpret_cast<const CityGridCell*>(good.data()), 107), nullptr);

  // Through the entry: refused with the file's name, never ready.
  std::vector<u8> bad = good;
  cases[1].spoil(bad, size);
  testing::internal::CaptureStderr();
  CellStr* entry = Arrive(bad);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find(disc->City() + "_c.wii"), std::string::npos) << log;
  EXPECT_FALSE(entry->IsReady());
  EXPECT_EQ(entry->CityGridCell(), nullptr);
  // A refused entry still holds its request, so it is let go like a good one.
  entry->Delete(0);
}

TEST_F(CellStrTest, APointIsInsideUpToATenthOutsideEveryPlane) {
  CellStr* entry = Arrive(discwriter::CellRecordBytes(BoxCell()));
  const CityGridCell* cell = entry->CityGridCell();
  ASSERT_NE(cell, nullptr);
  // The margin applies to each plane by itself: (10.05, 0, 10.05) is 0.05 past two planes and
  // still inside, while x = -0.11 is 0.11 past one plane and outside. A height of 100 passes
  // because no plane limits y.
  const struct {
    V_t p;
    int inside;
  } cases[] = {
      {{5, 100, 5}, 1}, {{-0.1f, 0, 5}, 1}, {{10.05f, 0, 10.05f}, 1}, {{-0.11f, 0, 5}, 0},
      {{5, 0, 10.2f}, 0}, {{-1, 0, -1}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CityGridCell_IsInside(cell, &c.p), c.inside) << c.p.x << " " << c.p.z;
  }
  entry->Delete(0);
}

}  // namespace
