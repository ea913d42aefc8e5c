// The spatial manager's rules on their own: grid cells and keys, the fate of
// an NPC by its cell distance and priority, the physics classes, the readers'
// proximity queries over the grid, the reader array's limit, and an NPC
// record's pooled state.
#include <gtest/gtest.h>

#include <vector>

#include "ai/ainpc.h"
#include "ai/aispatialmgr.h"
#include "core/hashfixed.h"
#include "core/snipheap.h"

namespace {

// A circle at a settable place.
class Disc : public AiSpatialReader {
 public:
  Disc(V_t at, float radius, int type = SPATIALREADER_AVOID) : AiSpatialReader(type), mAt(at), mRadius(radius) {}
  // The address of mAt is handed out, so a test can move a disc by writing mAt and the next query
  // sees it.
  const V_t* GetPosition() const override { return &mAt; }
  const V_t* GetVelocity() const override { return &mAt; }
  float GetRadius() const override { return mRadius; }
  V_t mAt;
  float mRadius;
};

class SpatialTest : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    ASSERT_NE(AiSpatialMgr::Create(), nullptr);
  }
  // The manager knows the discs by pointer, so each is taken out before it is deleted, and the
  // manager goes last.
  void TearDown() override {
    for (Disc* d : mDiscs) {
      AiSpatialMgr::ReaderRemove(d);
      delete d;
    }
    AiSpatialMgr::Destroy();
  }
  // The fixture owns the disc; TearDown() removes and deletes it.
  Disc* Add(V_t at, float radius) {
    mDiscs.push_back(new Disc(at, radius));
    AiSpatialMgr::ReaderAdd(mDiscs.back());
    return mDiscs.back();
  }
  std::vector<Disc*> mDiscs;
};

TEST(GridCell, NegativePositionsFallOneCellLowerThanFloorOnMultiplesOfEight) {
  const struct {
    float world;
    s16 cell;
  } cases[] = {{-8.0f, -2}, {-7.9f, -1}, {-0.1f, -1}, {0.0f, 0}, {7.9f, 0}, {8.0f, 1}, {-16.5f, -3}};
  // Below zero the quotient by 8 is cut towards zero and one is taken off: -16.5 gives -2 and then
  // -3, as floor would, but -8 gives -1 and then -2, where floor gives -1.
  for (const auto& c : cases) EXPECT_EQ(AiGridCell(c.world), c.cell) << c.world;
  // The first cell fills the upper 16 bits and the second the lower 16, each in two's complement:
  // -2 is FFFE and -1 is FFFF. The sign of the second must not spill into the first.
  EXPECT_EQ(AiGridKey(-2, -1), 0xFFFEFFFFu);
  EXPECT_EQ(AiGridKey(3, 4), 0x00030004u);
}

// For priorities 1 to 3 the fate is 3 up to the freeze range, 2 up to the release range and 0
// beyond, both limits included. The larger of the two deltas counts: 16,16 is still within a range
// of 16. Priority 4 gives 3 even at 100 cells, priority 0 gives 3 only in the same cell, and
// priority 5 gives 0 one cell away.
TEST_F(SpatialTest, FatesFollowThePriorityRangesAndTheLead) {
  AiSpatialMgr& m = *AiSpatialMgr::spAiSpatialMgr;
  const struct {
    int lead, dx, dz, prio, fate;
  } cases[] = {
      {0, 6, 0, 1, 3},   {0, 8, 0, 1, 2},   {0, 13, 0, 1, 0},  {0, 0, 10, 2, 3}, {0, 0, 11, 2, 2},
      {0, 16, 16, 2, 2}, {0, 17, 0, 2, 0},  {0, 14, 14, 3, 3}, {0, 20, 0, 3, 2}, {0, 21, 0, 3, 0},
      {0, 100, 0, 4, 3}, {0, 0, 0, 0, 3},   {0, 1, 0, 0, 0},   {0, 0, 1, 5, 0},  {5, 19, 0, 3, 3},
      {5, 25, 0, 3, 2},  {5, 26, 0, 3, 0},  {5, 11, 0, 1, 3},  {5, 12, 0, 1, 2},
  };
  for (const auto& c : cases) {
    m.mnLead = static_cast<s8>(c.lead);
    for (int i = 0; i < 3; ++i) {
      // Entry i serves priority i + 1, and the lead widens both ranges. With lead 5, priority 3
      // gets 19 and 25, so 19 cells give 3, 25 give 2 and 26 give 0.
      m.mnFreezeRange[i] = static_cast<s8>((i == 0 ? 6 : i == 1 ? 10 : 14) + c.lead);
      m.mnReleaseRange[i] = static_cast<s8>((i == 0 ? 12 : i == 1 ? 16 : 20) + c.lead);
    }
    EXPECT_EQ(AiSpatialMgr::EvalCellDeltas(c.dx, c.dz, c.prio), c.fate)
        << "lead " << c.lead << " at " << c.dx << "," << c.dz << " prio " << c.prio;
  }
}

TEST_F(SpatialTest, PhysicsClassesGrowOutwardAndEndBeyondFifteenCells) {
  const struct {
    int dx, dz, cls;
  } cases[] = {{0, 0, 0}, {2, 2, 0}, {3, 0, 1}, {0, 5, 1}, {6, 0, 2}, {10, 10, 2}, {11, 0, 3}, {15, 0, 3}, {16, 0, -1}};
  // Here too the larger delta decides: 10,10 is still class 2, while 11,0 is class 3.
  for (const auto& c : cases) EXPECT_EQ(AiSpatialMgr::EvalCellDeltas2LOD(c.dx, c.dz), c.cls) << c.dx << "," << c.dz;
}

TEST_F(SpatialTest, ClearanceIsStrictAndSkipsMaskedReadersAndTheAskersOwnPosition) {
  Disc* a = Add({0.5f, 0, 0.5f}, 0.5f);
  const V_t touching{1.5f, 0, 0.5f};
  const V_t overlapping{1.49f, 0, 0.5f};
  // The radii add up to 1.0, and so does the distance: touching is clear. At x = 1.49 the distance
  // is 0.99 and the place is taken.
  EXPECT_EQ(AiSpatialMgr::IsPositionClear(&touching, 0.5f, 0, 0), 1);
  EXPECT_EQ(AiSpatialMgr::IsPositionClear(&overlapping, 0.5f, 0, 0), 0);
  // Heights count: the test is in three dimensions.
  const V_t above{0.5f, 1.5f, 0.5f};
  EXPECT_EQ(AiSpatialMgr::IsPositionClear(&above, 0.5f, 0, 0), 1);
  a->mnFlags |= AiSpatialReader::kFlagNoPhysics;
  // The last argument is a mask of flags; a reader carrying one of them is passed over. The flag
  // was set after the disc was added and still counts at once.
  EXPECT_EQ(AiSpatialMgr::IsPositionClear(&overlapping, 0.5f, 0, AiSpatialReader::kFlagNoPhysics), 1);
  EXPECT_EQ(AiSpatialMgr::IsPositionClear(&a->mAt, 0.5f, 0, 0), 1) << "the asker's own position";
  // A reader two cells away is not looked at, however large.
  Add({17.0f, 0, 0.5f}, 20.0f);
  // The big disc is in cell 2 and the asked place in cell 0. They are 15.5 apart with radii adding
  // up to 20.5, yet the place is reported clear.
  EXPECT_EQ(AiSpatialMgr::IsPositionClear(&touching, 0.5f, 0, 0), 1);
}

TEST_F(SpatialTest, ReadersInsideAReaderAreFoundByTypeInTheNineCellsAround) {
  Disc* probe = Add({7.9f, 0, 7.9f}, 0.5f);
  // The probe must not be of the type asked for, so that only the other disc can answer the query.
  probe->mnType = AiSpatialReader::SPATIALREADER_NPC;
  Add({8.5f, 0, 8.5f}, 0.5f);  // the next cell, overlapping
  EXPECT_EQ(AiSpatialMgr::IsReaderInsideType(probe, AiSpatialReader::SPATIALREADER_AVOID), 1);
  EXPECT_EQ(AiSpatialMgr::IsReaderInsideType(probe, AiSpatialReader::SPATIALREADER_PLAYER), 0);
  // The disc moves without being added again. That works because 8.5 and 9.5 are both in cell 1,
  // so its grid entry still fits; the distance is now about 2.26 against radii of 1.0 together.
  mDiscs.back()->mAt = {9.5f, 0, 9.5f};
  EXPECT_EQ(AiSpatialMgr::IsReaderInsideType(probe, AiSpatialReader::SPATIALREADER_AVOID), 0);
}

TEST_F(SpatialTest, TheReaderArrayRefusesAReaderPast255AndRemovalTakesReadersOutOfTheGrid) {
  for (int i = 0; i < AiSpatialMgr::kMaxReaders; ++i) Add({static_cast<float>(i), 0, 0}, 0.1f);
  // The grid counts readers and not cells: the discs at x = 0 to 7 share one cell and still make
  // eight entries.
  EXPECT_EQ(HashFixed_NumEntries(AiSpatialMgr::mpHashGrid), 255u);
  Disc extra({0, 0, 0}, 0.1f);
  AiSpatialMgr::ReaderAdd(&extra);
  EXPECT_EQ(AiSpatialMgr::spAiSpatialMgr->mnReaders, 255);
  // The missing flag is how a caller can tell that the reader was refused. The disc on the stack
  // was never taken in, so it needs no removal.
  EXPECT_EQ(extra.mnFlags & AiSpatialReader::kFlagInGrid, 0);
  // TearDown() removes this disc once more, so removing a reader that is already out must do no
  // harm.
  AiSpatialMgr::ReaderRemove(mDiscs.front());
  EXPECT_EQ(mDiscs.front()->mnFlags & AiSpatialReader::kFlagInGrid, 0);
  EXPECT_EQ(HashFixed_NumEntries(AiSpatialMgr::mpHashGrid), 254u);
}

TEST_F(SpatialTest, ThePoolHandsOutNumber29FirstAndRecordsStartOnStaggeredClocks) {
  AiSpatialMgr& m = *AiSpatialMgr::spAiSpatialMgr;
  ASSERT_EQ(m.mnFree, AiSpatialMgr::kMaxNpcs);
  AiNpc* first = AiSpatialMgr::AiAlloc(0x1234, 2);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->mVars.mnIndex, 29);
  EXPECT_EQ(first->mVars.mnName, 0x1234u);
  AiNpc* seven = m.Npc(7);
  EXPECT_EQ(seven->mnClock, 231u);
  EXPECT_EQ(seven->mnGoalInterval, 2000u);
  EXPECT_EQ(seven->mVars.mnSector, AiSpatialReader::kNoSector);
  // The interval follows the priority; 0 and 5 keep it.
  const struct {
    int prio;
    u32 interval;
  } steps[] = {{3, 100}, {0, 100}, {1, 1000}, {5, 1000}, {2, 500}, {4, 100}};
  // The steps build on each other: 0 keeps the 100 set by priority 3, and 5 keeps the 1000 set by
  // priority 1.
  for (const auto& s : steps) {
    seven->SetPrio(static_cast<u8>(s.prio));
    EXPECT_EQ(seven->mnGoalInterval, s.interval) << s.prio;
  }
  // Periodic work needs the clock strictly past its stamp by the period.
  EXPECT_FALSE(AiClockDue(500, 500, 0));
  // A difference equal to the period is enough (667 - 500 = 167) and one less is not. With a
  // period of 0 the clock must still have moved past the stamp.
  EXPECT_TRUE(AiClockDue(667, 500, 167));
  EXPECT_FALSE(AiClockDue(666, 500, 167));
  // A frame of no time changes nothing.
  const u32 counter = m.mnFrameCounter;
  AiSpatialMgr::Update(0.0f);
  EXPECT_EQ(m.mnFrameCounter, counter);
  EXPECT_EQ(seven->mnClock, 231u);
  AiSpatialMgr::AiRemove(first);  // held by no list and no request: nothing to do
  m.Release(first);
}

}  // namespace
