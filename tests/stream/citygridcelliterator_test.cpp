// Grid cell iterators and the cell iterator list over hand-made cells of a
// written city: references on shared instances, creation and release
// budgets, requests, bad view lists, the queue of moves and dying cells.
#include "stream/citygridcelliterator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <vector>

#include "core/crc32.h"
#include "stream/celliteratorlist.h"
#include "stream/cellstr.h"
#include "stream/citygrid.h"
#include "stream/rominstance.h"
#include "stream/streamdataentry.h"
#include "stream/streammgr.h"
#include "tests/stream/city_test_city.h"
#include "tools/discwriter/cellwriter.h"
#include "tools/discwriter/duplicateddatawriter.h"
#include "tools/discwriter/rominstancewriter.h"
#include "tools/discwriter/streamfilewriter.h"

namespace citytest {
namespace {

// The cells have ids of their own, unrelated to the one cell that the city text describes.
constexpr u32 kCellA = 0xA0;
constexpr u32 kCellB = 0xB0;
constexpr u32 kCellC = 0xC0;
constexpr u32 kCellD = 0xD0;

// A city of one cell holding `lamps` lamps; the tests list them in cells of
// their own.
std::string Lamps(int lamps) {
  std::ostringstream text;
  text << "city cities/hand/hand\ngrid 1 1 100\ncell 0 0\n";
  // x runs from 1 to 98, inside the 100 m cell, and then starts again: lamp 98 stands at x = 1
  // like lamp 0.
  for (int i = 0; i < lamps; ++i) text << "instance lamp" << i << ' ' << 1 + i % 98 << " 0 50 archetype lamp\n";
  return text.str();
}

discwriter::CellDescription HandCell(const std::vector<std::vector<u16>>& views, u8 create = 15, u8 release = 20,
                                     u8 flags = 0) {
  // One plane at x = 1000 takes in all lamps, so these cells differ only in their views, budgets,
  // flags and whatever a test adds.
  discwriter::CellDescription cell;
  cell.planes = {{{1, 0, 0}, 1000}};
  cell.views = views;
  cell.createPerFrame = create;
  cell.releasePerFrame = release;
  cell.flags = flags;
  return cell;
}

// Puts hand-made cells on the disc in place of the built one, while the grid and its instances
// stay those of the written city. Views name instances by grid index, and the tests count on lamp
// i having index i.
class IteratorTest : public CityTest {
 protected:
  // The lamps' city with these cells in place of its own.
  void BuildWith(int lamps, const std::map<u32, discwriter::CellDescription>& cells,
                 const std::vector<int>& missingLamps = {}) {
    std::string error;
    ASSERT_TRUE(citybuilder::ParseCity(Lamps(lamps), &city, &error)) << error;
    citybuilder::CityFiles files = citybuilder::BuildCity(city);
    discwriter::StreamFileWriter cellFile(STREAM_TYPE_CELL);
    for (const auto& [id, cell] : cells) cellFile.Add(id, discwriter::CellRecordBytes(cell));
    files[discwriter::StreamTypeFileName(city.path, STREAM_TYPE_CELL)] = cellFile.Bytes();
    // The duplicated data was built for the city's own cell, which is no longer in the cell file.
    files.erase(discwriter::DuplicatedDataFileName(city.path));
    if (!missingLamps.empty()) {
      discwriter::StreamFileWriter instances(STREAM_TYPE_INSTANCE);
      for (int i = 0; i < lamps; ++i) {
        // A lamp left out here stays in the grid but has no record to make an object from.
        if (std::find(missingLamps.begin(), missingLamps.end(), i) != missingLamps.end()) continue;
        instances.Add(Lamp(i), LampRecord(i));
      }
      files[discwriter::StreamTypeFileName(city.path, STREAM_TYPE_INSTANCE)] = instances.Bytes();
    }
    BuildFiles(files);
    // Every lamp record there is, read and locked as a cell's load would.
    for (int i = 0; i < lamps; ++i) RomInstanceStr::Create(Lamp(i), 1, 1);
    // The records must be in before a test creates a view, or the lamps would get no objects for a
    // reason the test does not mean.
    ASSERT_TRUE(disc->Settle());
  }
  u32 Lamp(int i) const { return city.Cell(0, 0).instances[static_cast<size_t>(i)].id; }
  std::vector<u8> LampRecord(int i) const;
  CityGridInstance* Instance(int i) const { return GridDefinition_Instance(grid, static_cast<u32>(i)); }
  // The cell's entry, read.
  CellStr* Cell(u32 id, int physical) {
    // The physical flag is passed on to the entry; the tests hand the result straight to an
    // iterator.
    CellStr* cell = CellStr::Create(id, physical, 0);
    EXPECT_NE(cell, nullptr);
    EXPECT_TRUE(disc->Settle());
    EXPECT_NE(cell->CityGridCell(), nullptr);
    return cell;
  }
  // Counts instances with at least one reference in the half-open range from..to, not the
  // references themselves: a lamp held by two cells counts as 1.
  int Referenced(int from, int to) const {
    int n = 0;
    for (int i = from; i < to; ++i) n += Instance(i)->refCount > 0 ? 1 : 0;
    return n;
  }
};

std::vector<u8> IteratorTest::LampRecord(int i) const {
  discwriter::RomInstanceWriter writer(Lamp(i), Halvoran::Crc32("lamp").Value());
  return writer.Bytes();
}

// CreateView gives the number of objects it made, so 2 for view 0 of cell A and 1 for view 2 of
// cell B, where lamp 0 already has its object. Both cells then share that object, and letting go
// of A must take away only A's reference.
TEST_F(IteratorTest, AnInstanceOfTwoPhysicalCellsHasOneObjectAndTwoReferences) {
  BuildWith(3, {{kCellA, HandCell({{0, 1}})}, {kCellB, HandCell({{}, {}, {0, 2}})}});
  CityGridCellIterator* a = CityGridCellIterator_New(grid, Cell(kCellA, 1));
  EXPECT_EQ(CityGridCellIterator_CreateView(a, 0, 10), 2);
  ComponentContainer* object = Instance(0)->object.get();
  ASSERT_NE(object, nullptr);
  CityGridCellIterator* b = CityGridCellIterator_New(grid, Cell(kCellB, 1));
  EXPECT_EQ(CityGridCellIterator_ViewPending(b, 2), 1u) << "lamp 0 is held at once";
  EXPECT_EQ(Instance(0)->refCount, 2);
  EXPECT_EQ(CityGridCellIterator_CreateView(b, 2, 10), 1);
  EXPECT_EQ(CityGridCellIterator_DestroyCell(a, CITY_BUDGET_UNLIMITED), CITY_BUDGET_UNLIMITED);
  // Objects without references are deleted by the containers' update, so lamp 1 loses its object
  // only in this frame. Lamp 0 is down from 2 references to 1 and keeps its object.
  Frame(Centre(0, 0));
  EXPECT_EQ(Instance(0)->refCount, 1);
  EXPECT_EQ(Instance(0)->object.get(), object) << "cell B still holds it";
  EXPECT_EQ(Instance(1)->object.get(), nullptr);
  EXPECT_EQ(CityGridCellIterator_ViewPending(a, 0), 2u) << "a released view is pending again";
  CityGridCellIterator_DestroyCell(b, CITY_BUDGET_UNLIMITED);
  CityGridCellIterator_Delete(a);
  CityGridCellIterator_Delete(b);
}

// CreateView gives -1 when the budget ends before the view is complete, otherwise the number made.
// DestroyView gives the budget left over, or -1 when something is still held.
TEST_F(IteratorTest, BudgetsCountOnlyObjectsMadeOrLetGo) {
  BuildWith(3, {{kCellA, HandCell({{0, 1, 2}})}});
  CityGridCellIterator* it = CityGridCellIterator_New(grid, Cell(kCellA, 0));
  // Lamp 2 is held elsewhere: taking it costs nothing.
  CityGridInstance_CreateInstanceA(Instance(2));
  // Budget 0 still takes the second reference on lamp 2, whose object exists, but lamps 0 and 1
  // would have to be made, so the view stays incomplete.
  EXPECT_EQ(CityGridCellIterator_CreateView(it, 0, 0), -1);
  EXPECT_EQ(Instance(2)->refCount, 2);
  EXPECT_EQ(Referenced(0, 2), 0) << "nothing made with budget 0";
  // Lamps 0 and 1 are made; lamp 2 was taken before and is not counted, which gives 2 and not 3.
  EXPECT_EQ(CityGridCellIterator_CreateView(it, 0, 5), 2);
  // With the outside reference gone, lamp 2 is held by this cell alone, so letting it go will cost
  // a unit like the other two.
  CityGridInstance_ReleaseInstanceA(Instance(2));

  // Held only by this cell: letting one go costs a unit, and the second
  // waits for the next budget.
  EXPECT_EQ(CityGridCellIterator_DestroyView(it, 0, 2), -1);
  // Three lamps were held and a budget of 2 let go of two. The next call spends its single unit on
  // the last one and has 0 left.
  EXPECT_EQ(Referenced(0, 3), 1);
  EXPECT_EQ(CityGridCellIterator_DestroyView(it, 0, 1), 0);
  EXPECT_EQ(Referenced(0, 3), 0);
  EXPECT_EQ(CityGridCellIterator_DestroyView(it, 0, 7), 7) << "nothing held";
  CityGridCellIterator_Delete(it);
}

TEST_F(IteratorTest, ViewIndicesBeyondTheGridAreIgnored) {
  // The grid has two instances, so 2 is the first index past its end and 999 lies far beyond it.
  // Both are left out of the pending count as well as of creation and release.
  BuildWith(2, {{kCellA, HandCell({{0, 999, 1, 2}})}});
  CityGridCellIterator* it = CityGridCellIterator_New(grid, Cell(kCellA, 1));
  EXPECT_EQ(CityGridCellIterator_ViewPending(it, 0), 2u);
  EXPECT_EQ(CityGridCellIterator_CreateView(it, 0, CITY_BUDGET_UNLIMITED), 2);
  EXPECT_EQ(CityGridCellIterator_DestroyCell(it, CITY_BUDGET_UNLIMITED), CITY_BUDGET_UNLIMITED);
  EXPECT_EQ(CityGridCellIterator_ViewPending(it, 0), 2u);
  CityGridCellIterator_Delete(it);
}

TEST_F(IteratorTest, AnInstanceWithoutARecordGetsAReferenceButNoObject) {
  BuildWith(2, {{kCellA, HandCell({{0, 1}})}}, {1});
  CityGridCellIterator* it = CityGridCellIterator_New(grid, Cell(kCellA, 1));
  // The lamp without a record counts as made, so the view is complete and does not ask for it
  // again and again. Its reference is kept so that the release has something to balance.
  EXPECT_EQ(CityGridCellIterator_CreateView(it, 0, 10), 2);
  EXPECT_NE(Instance(0)->object.get(), nullptr);
  EXPECT_EQ(Instance(1)->refCount, 1);
  EXPECT_EQ(Instance(1)->object.get(), nullptr);
  CityGridCellIterator_DestroyCell(it, CITY_BUDGET_UNLIMITED);
  CityGridCellIterator_Delete(it);
}

TEST_F(IteratorTest, AFullLoadReadsTheRestAndAMoveTheDifferencePart) {
  struct Case {
    u8 flags;
    bool full;
    bool diffRead;
    bool restRead;
  } cases[] = {
      {0, true, false, true},
      {0, false, true, false},
      {CELL_FLAG_NO_DIFFERENCE, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << int{c.flags} << " full " << c.full);
    // gtest calls SetUp before the loop and TearDown after it, so each case first clears what is
    // there and then starts on a new disc with no entries left from the case before.
    TearDown();
    SetUp();
    discwriter::CellDescription cell = HandCell({{}}, 15, 20, c.flags);
    // The first id is the difference part, because the count is 1, and the second is the rest. So
    // cell B shows whether the difference was asked for and cell C whether the rest was.
    cell.lists[CELL_LIST_SUBCELLS] = {{kCellB, kCellC}, 1};
    BuildWith(1, {{kCellA, cell}, {kCellB, HandCell({{}})}, {kCellC, HandCell({{}})}});
    CityGridCellIterator* it = CityGridCellIterator_New(grid, Cell(kCellA, 1));
    if (c.full) {
      CityGridCellIterator_LoadAllData(it);
    } else {
      CityGridCellIterator_LoadDiffData(it);
    }
    EXPECT_EQ(StreamMgr::FindEntry(kCellB, STREAM_TYPE_CELL) != nullptr, c.diffRead);
    EXPECT_EQ(StreamMgr::FindEntry(kCellC, STREAM_TYPE_CELL) != nullptr, c.restRead);
    // No disc frame has run since the load, so done means that the requests were made, not that
    // the data is in. With CELL_FLAG_NO_DIFFERENCE the move asks for nothing and the requests do
    // not count as done.
    EXPECT_EQ(CityGridCellIterator_IsRequestsDone(it), c.flags == 0 ? 1 : 0);
    CityGridCellIterator_FreeAllData(it);
    CityGridCellIterator_Delete(it);
  }
}

// ---- the cell iterator list ----

class ListTest : public IteratorTest {
 protected:
  // The list works on the grid, which the base class frees with the data set, so it has to go
  // first.
  void TearDown() override {
    delete list;
    list = nullptr;
    IteratorTest::TearDown();
  }
  void MakeList() { list = new CellIteratorList(grid); }
  static CityCellRef Ref(u32 id, int physical) {
    CityCellRef ref;
    CityCellRef_Init(&ref, id, physical);
    return ref;
  }
  // The list's update with the disc's reads made first (or not).
  void Update(u32 current, bool reads = true) {
    // Without the disc's frame the cells already asked for cannot arrive, which lets a test look
    // at the list while one is pending.
    if (reads) disc->Frame();
    list->Update(15, Ref(current, 1), 1);
  }
  // Moves name a cell by its place among the active ones, so the tests look the place up by id
  // each time they need it. Gives -1 for a cell that is not active.
  int IndexOf(u32 id) const {
    for (u32 i = 0; i < list->NumOfActive(); ++i) {
      u32 active = 0;
      list->GetActiveCell(i, &active);
      if (active == id) return static_cast<int>(i);
    }
    return -1;
  }
  CellIteratorList* list = nullptr;
};

// The grid indices from..to without `to`, in the form a view list takes.
std::vector<u16> Range(int from, int to) {
  std::vector<u16> out;
  for (int i = from; i < to; ++i) out.push_back(static_cast<u16>(i));
  return out;
}

// Counts through three budgets: 15 in the first update, 50 more while cells are counted as not
// created, which makes 65, and then 15, 15 and 5 for the remaining 35. Two of the five last
// updates have nothing left to make.
TEST_F(ListTest, CreationBudgetIsTheCellsCountCappedAt15Or50WhenCatchingUp) {
  BuildWith(100, {{kCellA, HandCell({Range(0, 100)}, 30)}});
  MakeList();
  const u32 order[] = {0, 1, 2, 3};
  list->SetViewOrder(4, order);
  list->Add(Ref(kCellA, 1));
  Update(kCellA);
  EXPECT_EQ(Referenced(0, 100), 15) << "30 asked, 15 at most";
  CellIteratorList::m_gnNotCreatedCells = 2;
  Update(kCellA);
  EXPECT_EQ(Referenced(0, 100), 65);
  CellIteratorList::m_gnNotCreatedCells = 0;
  for (int i = 0; i < 5; ++i) Update(kCellA);
  EXPECT_EQ(Referenced(0, 100), 100);
  EXPECT_FALSE(list->IsLoading());
}

TEST_F(ListTest, ReleaseBudgetIsTheCellsCount) {
  BuildWith(30, {{kCellA, HandCell({{}}, 15, 5, CELL_FLAG_NO_DIFFERENCE)}, {kCellB, HandCell({Range(0, 20)}, 15, 5)}});
  MakeList();
  const u32 order[] = {0};
  list->SetViewOrder(1, order);
  list->Add(Ref(kCellA, 1));
  list->Add(Ref(kCellB, 1));
  for (int i = 0; i < 5; ++i) Update(kCellA);
  ASSERT_EQ(Referenced(0, 20), 20);
  // Cell B stops being physical, so its lamps may go once the move is taken up. One update then
  // lets go of 5 of the 20, the count in the cell's own record.
  list->UpdateRef(Ref(kCellB, 0));
  list->OnCellChanged(0, 0);
  Update(kCellA);
  EXPECT_EQ(Referenced(0, 20), 15);
}

TEST_F(ListTest, NothingButArrivalsWhileAPhysicalCellIsPending) {
  BuildWith(40, {{kCellA, HandCell({Range(0, 38)})}, {kCellB, HandCell({Range(38, 40)})}});
  MakeList();
  const u32 order[] = {0};
  list->SetViewOrder(1, order);
  list->Add(Ref(kCellA, 1));
  Update(kCellA);
  EXPECT_EQ(Referenced(0, 38), 15);
  list->Add(Ref(kCellB, 1));
  // The reads are left out, so cell B stays pending. Cell A still has 23 lamps to make, and its
  // count staying at 15 shows that creation waits for the arrival.
  Update(kCellA, false);
  EXPECT_EQ(Referenced(0, 38), 15) << "cell B has not arrived";
  EXPECT_EQ(list->NumPending(), 1u);
  // With the reads back, cell B arrives and the 25 lamps still missing fit into the four updates
  // at 15 each.
  for (int i = 0; i < 4; ++i) Update(kCellA);
  EXPECT_EQ(Referenced(0, 40), 40);
}

TEST_F(ListTest, ADyingCellAddedAgainIsRevivedWithoutReadingIt) {
  BuildWith(2, {{kCellA, HandCell({Range(0, 1)})}, {kCellB, HandCell({Range(1, 2)})}});
  MakeList();
  list->Add(Ref(kCellA, 1));
  list->Add(Ref(kCellB, 1));
  Update(kCellA);
  Update(kCellA);  // one arrival in each place of the pending list per update
  // Kept to compare at the end: the same entry means that the revived cell did not ask for its
  // record again.
  StreamDataEntry* entry = StreamMgr::FindEntry(kCellB, STREAM_TYPE_CELL);
  // No update runs between Remove and the next Add, so the cell is still dying and can go straight
  // back among the active ones without passing through the pending list.
  list->Remove(Ref(kCellB, 1));
  EXPECT_EQ(list->NumDying(), 1);
  EXPECT_EQ(list->NumOfActive(), 1u);
  list->Add(Ref(kCellB, 1));
  EXPECT_EQ(list->NumDying(), 0);
  EXPECT_EQ(list->NumOfActive(), 2u);
  EXPECT_EQ(list->NumPending(), 0u);
  EXPECT_EQ(StreamMgr::FindEntry(kCellB, STREAM_TYPE_CELL), entry);
}

// Holds the last state given to the callback; -1 means that it has not been called since the test
// set it.
int sBadStreaming = -1;
void RecordBadStreaming(int state, void*) { sBadStreaming = state; }

// The queue goes B, then B C, then B C D. Entering B again cuts it back to B alone; C is queued
// once more, and entering A, the cell first left, replaces the queue with A.
TEST_F(ListTest, QueuedMovesAreDroppedWhenThePlayerTurnsBack) {
  BuildWith(1, {{kCellA, HandCell({{}})}, {kCellB, HandCell({{}})}, {kCellC, HandCell({{}})},
                {kCellD, HandCell({{}})}});
  MakeList();
  list->SetBadStreamingCB(RecordBadStreaming, nullptr);
  sBadStreaming = -1;
  for (u32 id : {kCellA, kCellB, kCellC, kCellD}) list->Add(Ref(id, 1));
  // Cells become active over several updates, and a move can only name an active cell.
  for (int i = 0; i < 4; ++i) Update(kCellA);
  ASSERT_EQ(list->NumOfActive(), 4u);

  EXPECT_EQ(list->OnCellChanged(IndexOf(kCellB), kCellA), 1) << "the first move starts a cell phase";
  EXPECT_EQ(list->OnCellChanged(IndexOf(kCellC), kCellA), 0) << "a later one waits";
  EXPECT_EQ(sBadStreaming, -1);
  // The third move finds two others still waiting for data, and that is what calls the callback
  // with 1; with two moves it had not been called.
  list->OnCellChanged(IndexOf(kCellD), kCellA);
  EXPECT_EQ(list->NumQueuedMoves(), 3);
  EXPECT_EQ(sBadStreaming, 1) << "a move came while two waited for their data";
  // Back into the cell at the front: the later moves go, nothing is queued.
  EXPECT_EQ(list->OnCellChanged(IndexOf(kCellB), kCellA), 0);
  EXPECT_EQ(list->NumQueuedMoves(), 1);
  // Back into the cell the player left: the queue starts again with it.
  list->OnCellChanged(IndexOf(kCellC), kCellA);
  // Gives 1 like the first move did, because the restarted queue has this move at its front.
  EXPECT_EQ(list->OnCellChanged(IndexOf(kCellA), kCellA), 1);
  EXPECT_EQ(list->NumQueuedMoves(), 1);
  EXPECT_EQ(CellIteratorList::m_gnNotCreatedCells, 0);

  // The callback had been given 1, so dropping the cells must also call it with 0.
  list->DeleteCellData();
  EXPECT_EQ(sBadStreaming, 0) << "withdrawn with the cells";
}

// 0 tells the list that the player is not in the world.
int PlayerOutOfWorld(void*) { return 0; }

// The report needs three things together: a callback that tells where the player is, the player
// being out of the world, and changes left unmade. They are added one at a time, and only the last
// step reports.
TEST_F(ListTest, ChangesLeftUnmadeWhileThePlayerIsOutOfTheWorldAreReported) {
  BuildWith(1, {{kCellA, HandCell({{0}})}});
  MakeList();
  list->SetBadStreamingCB(RecordBadStreaming, nullptr);
  sBadStreaming = -1;
  list->Add(Ref(kCellA, 1));
  Update(kCellA);
  Update(kCellA);
  EXPECT_EQ(sBadStreaming, -1) << "no callback says where the player is";
  list->SetIsPlayerInWorldCB(PlayerOutOfWorld, nullptr);
  Update(kCellA);
  EXPECT_EQ(sBadStreaming, -1) << "no change is left unmade";
  CellIteratorList::m_gnNotCreatedCells = 1;
  Update(kCellA);
  EXPECT_EQ(sBadStreaming, 1);
  // The count is static, so it is put back for whatever runs next.
  CellIteratorList::m_gnNotCreatedCells = 0;
}

TEST_F(ListTest, CellsWithMoreThan40NeighboursAreRefused) {
  discwriter::CellDescription crowded = HandCell({{}});
  // 41 neighbours is one more than the limit.
  for (u32 n = 0; n < 41; ++n) crowded.neighbours.push_back(0x1000 + n);
  BuildWith(1, {{kCellA, crowded}, {kCellB, HandCell({{}})}});
  MakeList();
  list->Add(Ref(kCellA, 1));
  list->Add(Ref(kCellB, 1));
  // Cell A is accepted by Add, since its neighbour count is known only from its record. It is
  // dropped when that record arrives, while cell B of the same update becomes active.
  Update(kCellB);
  EXPECT_EQ(list->NumOfActive(), 1u);
  EXPECT_EQ(list->NumPending(), 0u);
  EXPECT_EQ(IndexOf(kCellA), -1);
  EXPECT_EQ(StreamMgr::FindEntry(kCellA, STREAM_TYPE_CELL), nullptr) << "its entry is given back";
}

TEST_F(ListTest, MoreThan50CellsOr10MovesAreRefused) {
  std::map<u32, discwriter::CellDescription> cells;
  for (u32 i = 0; i < 51; ++i) cells[0x100 + i] = HandCell({{}});
  BuildWith(1, cells);
  MakeList();
  // The 51st cell is refused by Add itself, before any update, so 50 are pending.
  for (u32 i = 0; i < 51; ++i) list->Add(Ref(0x100 + i, 0));
  EXPECT_EQ(list->NumPending(), 50u);
  // Runs until nothing is pending, with 60 updates as the bound so that a cell that gets stuck
  // fails the test and does not hang it.
  for (int i = 0; i < 60 && list->NumPending() > 0; ++i) Update(0x100);
  EXPECT_EQ(list->NumOfActive(), 50u);
  // Eleven different cells are entered, so no move turns back and shortens the queue; the eleventh
  // finds it full at 10.
  for (u32 i = 1; i <= 11; ++i) list->OnCellChanged(i, 0);
  EXPECT_EQ(list->NumQueuedMoves(), 10);
}

}  // namespace
}  // namespace citytest
