// The city manager over a written city: the view order, the cells held and
// let go as the player walks, moves through a shared neighbour, the drawing
// budget, and the shutdown.
#include "stream/citymgr.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "render/rendermgr.h"
#include "stream/celliteratorlist.h"
#include "stream/citygridcell.h"
#include "stream/citygrid.h"
#include "stream/duplic_file.h"
#include "stream/streamdataentry.h"
#include "stream/streammgr.h"
#include "tests/stream/city_test_city.h"

namespace citytest {
namespace {

TEST_F(CityTest, ViewOrderPutsTheViewsTheCameraFacesFirst) {
  Build(GridCityText(1, 1, 4, 10));
  struct Case {
    V_t forward;
    u32 order[4];
  } cases[] = {
      {{1, 0, 0.5f}, {0, 1, 3, 2}},  {{0.5f, 0, 1}, {1, 0, 2, 3}},  {{1, 0, -0.5f}, {0, 3, 1, 2}},
      {{0.5f, 0, -1}, {3, 0, 2, 1}}, {{-1, 0, 0.5f}, {2, 1, 3, 0}}, {{-0.5f, 0, 1}, {1, 2, 0, 3}},
      {{-1, 0, -0.5f}, {2, 3, 1, 0}}, {{-0.5f, 0, -1}, {3, 2, 0, 1}}, {{0, 0, -1}, {3, 2, 0, 1}},
      {{1, 0, 1}, {1, 0, 2, 3}},  // equal: z wins
  };
  for (const Case& c : cases) {
    mgr->Update(0, Centre(0, 0), c.forward);
    const u32* order = mgr->GetViewOrder();
    EXPECT_EQ(std::vector<u32>(order, order + 4), std::vector<u32>(c.order, c.order + 4))
        << "forward " << c.forward.x << ", " << c.forward.z;
  }
}

struct Walk {
  std::vector<int> badStreaming;  // the states reported, in order
};

void OnBadStreaming(int state, void* user) { static_cast<Walk*>(user)->badStreaming.push_back(state); }

// The player's recorded path: along the first row, then up the last column.
std::vector<V_t> RecordedPath(float step) {
  const V_t waypoints[] = {{50, 0, 50}, {250, 0, 50}, {250, 0, 250}};
  std::vector<V_t> path;
  for (size_t w = 0; w + 1 < sizeof waypoints / sizeof waypoints[0]; ++w) {
    const V_t a = waypoints[w];
    const V_t b = waypoints[w + 1];
    const float length = std::abs(b.x - a.x) + std::abs(b.z - a.z);
    for (float d = 0; d < length; d += step) {
      const float t = d / length;
      path.push_back(V_t{a.x + (b.x - a.x) * t, 0, a.z + (b.z - a.z) * t});
    }
  }
  path.push_back(waypoints[2]);
  return path;
}

// The physical cells of (column, row) in a 3x3 city: it and its surrounding.
bool IsHeldPhysically(int column, int row, int c, int r) { return std::abs(c - column) <= 1 && std::abs(r - row) <= 1; }

TEST_F(CityTest, AWalkLoadsCellsAheadAndUnloadsThemBehindWithinTheirBudgets) {
  constexpr int kPerCell = 12;
  constexpr int kBudget = 4;
  Build(GridCityText(3, 3, kPerCell, kBudget));
  Walk walk;
  mgr->SetBadStreamingCB(OnBadStreaming, &walk);
  mgr->SetStartCellID(CellId(0, 0));
  ASSERT_TRUE(Settle(Centre(0, 0)));
  EXPECT_EQ(mgr->GetCurrentCellID(), CellId(0, 0));
  EXPECT_EQ(mgr->GetCellIteratorList()->NumOfActive(), 9u) << "every cell within two of the start";
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(ObjectsOfCell(c, r), IsHeldPhysically(0, 0, c, r) ? kPerCell : 0);
  }
  EXPECT_EQ(mgr->IsPlayerOutdoor(), 1);
  // The start was read from its table in the duplicated-data file.
  const auto* moves = static_cast<const CDuplDataFile*>(StreamMgr::GetStreamFile(0)->file);
  ASSERT_EQ(StreamMgr::GetStreamFile(0)->kind, StreamMgr::kKindDuplicatedData);
  EXPECT_EQ(moves->GetCurrentCell(), CellId(0, 0));
  const u32 lamp = city.Cell(1, 1).instances[0].id;
  EXPECT_EQ(StreamMgr::FindEntry(lamp, STREAM_TYPE_INSTANCE)->mpFile, moves->GetFile());

  int most = 0;
  int before = ObjectsInCity();
  for (const V_t& p : RecordedPath(1.0f)) {
    Frame(p, {1, 0, 0});
    const int now = ObjectsInCity();
    most = std::max(most, now - before);
    before = now;
    // The current cell is the one the player stands in.
    ASSERT_NE(mgr->GetCurrentCell(), nullptr);
    EXPECT_TRUE(CityGridCell_IsInside(mgr->GetCurrentCell(), &p)) << p.x << ", " << p.z;
  }
  EXPECT_EQ(most, kBudget) << "a walk that the disc keeps up with makes a cell's budget a frame at most";
  ASSERT_TRUE(Settle(Centre(2, 2)));
  EXPECT_EQ(mgr->GetCurrentCellID(), CellId(2, 2));
  EXPECT_EQ(moves->GetCurrentCell(), CellId(2, 2)) << "the last move's table";
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(ObjectsOfCell(c, r), IsHeldPhysically(2, 2, c, r) ? kPerCell : 0) << "cell " << c << ", " << r;
    }
  }
  EXPECT_EQ(mgr->IsPlayerOutdoor(), 0);
  EXPECT_TRUE(walk.badStreaming.empty());

  ASSERT_TRUE(ShutDown());
  EXPECT_EQ(ObjectsInCity(), 0);
  for (u32 i = 0; i < grid->numInstances; ++i) EXPECT_EQ(GridDefinition_Instance(grid, i)->refCount, 0);
  EXPECT_EQ(StreamMgr::GetNumEntries(STREAM_TYPE_CELL), 0);
}

TEST_F(CityTest, EnteringACellBeforeItsObjectsAreMadeMakesThemAll) {
  Build(GridCityText(3, 3, 30, 4));
  mgr->SetStartCellID(CellId(0, 0));
  ASSERT_TRUE(Settle(Centre(0, 0)));
  // Into (1, 0): the objects of (2, 0) and (2, 1) are made a few a frame,
  // one cell after the other, view by view. The player walks on into the
  // second while the first is past its first view.
  int first = -1;
  for (int i = 0; i < 100 && first < 0; ++i) {
    Frame(Centre(1, 0));
    for (int r = 0; r < 2; ++r) first = ObjectsOfCell(2, r) >= 20 ? r : first;
  }
  ASSERT_GE(first, 0);
  const int second = 1 - first;
  ASSERT_EQ(ObjectsOfCell(2, second), 0);
  ASSERT_TRUE(Settle(Centre(2, second)));
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(ObjectsOfCell(c, r), IsHeldPhysically(2, second, c, r) ? 30 : 0) << "cell " << c << ", " << r;
    }
  }
}

TEST_F(CityTest, AJumpIntoAHeldCellGoesThroughTheLastSharedNeighbour) {
  Build(GridCityText(3, 3, 2, 10));
  mgr->SetStartCellID(CellId(0, 0));
  ASSERT_TRUE(Settle(Centre(0, 0)));
  // (2, 0) is held but is no physical neighbour of (0, 0); of their shared
  // neighbours (1, 0) and (1, 1), (1, 1) comes last in the neighbour order.
  Frame(Centre(2, 0));
  EXPECT_EQ(mgr->GetCurrentCellID(), CellId(1, 1));
  ASSERT_TRUE(Settle(Centre(2, 0)));
  EXPECT_EQ(mgr->GetCurrentCellID(), CellId(2, 0));
  // Outside every held cell: the current cell stays.
  Frame(V_t{-500, 0, -500});
  EXPECT_EQ(mgr->GetCurrentCellID(), CellId(2, 0));
}

// While the renderer finishes a move no cell is entered; once it is done the
// city catches up with where the player is.
TEST_F(CityTest, NoCellIsEnteredWhileTheRendererFinishesAMove) {
  ASSERT_NE(RenderMgr_New(), nullptr);
  Build(GridCityText(3, 3, 2, 10));
  mgr->SetStartCellID(CellId(0, 0));
  ASSERT_TRUE(Settle(Centre(0, 0)));
  RenderMgr_SetFinishMove(1);
  Frame(Centre(1, 0));
  EXPECT_EQ(mgr->GetCurrentCellID(), CellId(0, 0));
  RenderMgr_SetFinishMove(0);
  Frame(Centre(1, 0));
  EXPECT_EQ(mgr->GetCurrentCellID(), CellId(1, 0));
  RenderMgr_Delete();
}

TEST_F(CityTest, GoingBackAndForthKeepsTheCellsAndOnlyChangesWhichArePhysical) {
  Build(GridCityText(3, 3, 6, 10));
  mgr->SetStartCellID(CellId(0, 0));
  ASSERT_TRUE(Settle(Centre(0, 0)));
  const u32 requested = static_cast<u32>(StreamMgr::GetNumEntries(STREAM_TYPE_CELL));
  CellIteratorList* list = mgr->GetCellIteratorList();
  for (int i = 0; i < 6; ++i) {
    Frame(Centre(i % 2, 0));
    Frame(Centre(i % 2, 0));
    EXPECT_EQ(list->NumOfActive(), 9u);
    EXPECT_EQ(list->NumDying(), 0);
    EXPECT_EQ(list->NumPending(), 0u);
    EXPECT_EQ(static_cast<u32>(StreamMgr::GetNumEntries(STREAM_TYPE_CELL)), requested);
  }
  ASSERT_TRUE(Settle(Centre(1, 0)));
  EXPECT_EQ(list->NumPhysical(), 6u);
  EXPECT_EQ(ObjectsOfCell(2, 1), 6);
  ASSERT_TRUE(Settle(Centre(0, 0)));
  EXPECT_EQ(list->NumPhysical(), 4u);
  EXPECT_EQ(ObjectsOfCell(2, 1), 0);
}

// Cells too full for one frame's requests (over the stream manager's limit):
// a move made while the first full load is still asked for is queued, and
// the requests stay open until its data is in, so the city fills.
TEST_F(CityTest, AMoveDuringTheFirstLoadIsStreamedAndTheCityFills) {
  constexpr int kPerCell = 420;
  Build(GridCityText(3, 3, kPerCell, 15));
  mgr->SetStartCellID(CellId(0, 0));
  CellIteratorList* list = mgr->GetCellIteratorList();
  for (int i = 0; i < 20 && mgr->GetCurrentCell() == nullptr; ++i) Frame(Centre(0, 0));
  ASSERT_NE(mgr->GetCurrentCell(), nullptr);
  Frame(Centre(1, 0));
  ASSERT_EQ(mgr->GetCurrentCellID(), CellId(1, 0));
  ASSERT_GE(list->NumQueuedMoves(), 1) << "the move came before the first load was done";
  ASSERT_TRUE(Settle(Centre(1, 0), 600));
  EXPECT_EQ(list->NumQueuedMoves(), 0);
  EXPECT_EQ(list->IsBadStreamingReported(), 0);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(ObjectsOfCell(c, r), IsHeldPhysically(1, 0, c, r) ? kPerCell : 0) << "cell " << c << ", " << r;
    }
  }
}

// Lamps in the quarter that both +x and +z face: every one is in views 0 and 1.
std::string CrowdedCell(int lamps) {
  std::ostringstream text;
  text << "city cities/crowd/crowd\ngrid 1 1 100\ncell 0 0\n";
  for (int i = 0; i < lamps; ++i) {
    text << "instance crowd_" << i << ' ' << 51 + (i % 40) << " 0 " << 51 + (i / 40) << " archetype lamp\n";
  }
  return text.str();
}

TEST_F(CityTest, TheCurrentCellDrawsAtMost300ObjectsEachOnce) {
  for (const auto& [lamps, drawn] : {std::pair{400, 300}, std::pair{200, 200}}) {
    SCOPED_TRACE(lamps);
    TearDown();
    SetUp();
    Build(CrowdedCell(lamps));
    mgr->SetStartCellID(CellId(0, 0));
    ASSERT_TRUE(Settle(Centre(0, 0), 400));
    ASSERT_EQ(ObjectsInCity(), lamps);
    mgr->RenderCell();
    EXPECT_EQ(mgr->GetLastDrawnCount(), drawn);
  }
}

TEST_F(CityTest, PermanentObjectsStayWhereverThePlayerIsAndDynamicOnesAreAlwaysDrawn) {
  Build(GridCityText(3, 1, 4, 10));
  mgr->SetStartCellID(CellId(0, 0));
  ASSERT_TRUE(Settle(Centre(0, 0)));
  const u32 far[] = {city.Cell(2, 0).instances[0].id, city.Cell(2, 0).instances[1].id};
  CityGridInstance* kept = GridDefinition_FindInstanceIndex(grid, far[0]);
  mgr->AddPermanentObjects(2, far);
  EXPECT_EQ(mgr->NumPendingPermanent(), 2) << "made once their records are in";
  Frame(Centre(0, 0));
  Frame(Centre(0, 0));
  EXPECT_EQ(mgr->NumPendingPermanent(), 0);
  ASSERT_NE(kept->object.get(), nullptr);
  EXPECT_EQ(ObjectsOfCell(2, 0), 2);

  // A dynamic object is drawn every frame, beside the current cell's; also
  // in the frame in which the frame count wraps.
  while (CityMgr::gvRenderID != 254) mgr->RenderCell();
  mgr->RenderCell();
  const int drawn = mgr->GetLastDrawnCount();
  mgr->SetObjectDynamicState(kept, 1);
  mgr->RenderCell();
  EXPECT_EQ(mgr->GetLastDrawnCount(), drawn + 1);
  mgr->SetObjectDynamicState(kept, 0);

  mgr->RemovePermanentObjects(2, far);
  Frame(Centre(0, 0));
  EXPECT_EQ(ObjectsOfCell(2, 0), 0);
}

// A city shut down during its first load, before the player's cell is known
// (the program ended, or the mission left, behind the loading screen): the
// first load's requests close and the city goes down, whatever frame of the
// load the shutdown comes in.
TEST_F(CityTest, ACityShutDownDuringItsFirstLoadGoesDown) {
  for (int framesBefore = 0;; ++framesBefore) {
    SCOPED_TRACE(framesBefore);
    if (framesBefore > 0) {
      TearDown();
      SetUp();
    }
    Build(GridCityText(2, 1, 3, 10));
    mgr->SetStartCellID(CellId(0, 0));
    for (int i = 0; i < framesBefore; ++i) Frame(Centre(0, 0));
    const bool cellKnown = mgr->GetCurrentCell() != nullptr;
    EXPECT_TRUE(ShutDown(600)) << "stuck in state " << mgr->GetState();
    if (cellKnown) break;
    ASSERT_LT(framesBefore, 100) << "the player's cell never became known";
  }
}

TEST_F(CityTest, ShutdownWaitsForTheDelayedDeletes) {
  Build(GridCityText(2, 1, 3, 10));
  mgr->SetStartCellID(CellId(0, 0));
  ASSERT_TRUE(Settle(Centre(0, 0)));
  mgr->Destroy();
  std::vector<u32> states;
  for (int i = 0; i < 50 && !mgr->isDead(); ++i) {
    Frame(Centre(0, 0));
    if (states.empty() || states.back() != mgr->GetState()) states.push_back(mgr->GetState());
  }
  EXPECT_EQ(states.back(), CityMgr::STATE_DEAD);
  EXPECT_NE(std::find(states.begin(), states.end(), CityMgr::STATE_DRAINING), states.end());
  EXPECT_EQ(StreamMgr::FlushDelayedDelete(), 0);
  EXPECT_EQ(ObjectsInCity(), 0);
}

}  // namespace
}  // namespace citytest
