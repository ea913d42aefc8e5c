// An NPC walks the AI map in the person test level: from one cell into the
// next, through the portals of its path and over a jump link up onto the
// plateau, to its target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "ai/maparea.h"
#include "ai/movactions.h"
#include "tests/ai/npc_fixture.h"
#include "tests/character/personlevel.h"

namespace npctest {
namespace {

using aimaptest::kCellA;
using aimaptest::kCellB;

constexpr char kNavWalkPlans[] = R"(
function plateau_goals(npc, outcome) act_creategoal(0, 1, plateau_plan) end
function plateau_plan(npc)
  mov_setpos({x = 10, y = 2, z = 0})
  mov_moveto(0.5, 0, 0.5)
  gen_wait(100)
end
)";

class NavWalkTest : public NpcWorldTest {
 protected:
  void SetUp() override {
    NpcWorldTest::SetUp();
    ASSERT_EQ(DScriptMgr::LoadScript(kNavWalkPlans, static_cast<int>(sizeof kNavWalkPlans - 1), "plans.ds"), 1);
    // Cell A the west half of the floor, B the east half a unit clear of the
    // ramp and the plateau, and the plateau itself (kept half a unit in from
    // its edges), reached from the floor north of it by a jump.
    discwriter::AiMapDesc map;
    map.cells = {aimaptest::Cell(kCellA, -12, -12, 0, 12, {kCellB}), aimaptest::Cell(kCellB, 0, -12, 12, 12, {kCellA})};
    map.boxes = {{-12, -12, 0, 12, 0}};
    for (const discwriter::AiMapBox& b : discwriter::AiMapBoxesAround(0, -12, 12, 12, 0, {{2, -3, 12, 3, 0}}))
      map.boxes.push_back(b);
    map.boxes.push_back({personlevel::kRampTopX + 0.5f, -1.5f, 11.5f, 1.5f, personlevel::kPlateauY});
    map.jumps.push_back({{9, 0, 3}, {11, 0, 3}, {9, 2, 1.5f}, {11, 2, 1.5f}});
    LoadAiMap(mMapSource, map);
    Frames(1);  // the neighbour cell set up
  }
  aimaptest::MapSource mMapSource;
};

TEST_F(NavWalkTest, AnNpcWalksItsPortalPathAcrossTwoCellsAndJumpsOntoThePlateau) {
  ASSERT_EQ(MapCellMgr::mpInstance->GetCellCount(), 2);
  AiNpc* npc = Ask(0x3000u, {-8, 0, 6}, 0,
                   Params(2, AiCreateRequest::kFlagConnectToAreaMap));
  ASSERT_NE(npc, nullptr);
  for (int i = 0; i < 10 && npc->mVars.mpPersonSim == nullptr; ++i) Frames(1);
  PersonSim* body = npc->mVars.mpPersonSim;
  ASSERT_NE(body, nullptr);
  Frames(5);
  EXPECT_EQ(npc->mVars.mnSector & kMapCellIdMask, kCellA);
  npc->mGoalMgr.Init(npc, IdOf("plateau_goals"), 0);

  std::set<u32> cells;
  bool jumped = false, searched = false;
  int frames = 0;
  for (; frames < 2400 && npc->mGoalMgr.Plan().CurrentStep() != 3; ++frames) {
    Frames(1);
    if (npc->mVars.mnSector != kMapAreaNoSector) cells.insert(npc->mVars.mnSector & kMapCellIdMask);
    jumped = jumped || body->mnState == kPsJump;
    if (auto* move = dynamic_cast<MovMoveTo*>(npc->mGoalMgr.Plan().Current())) {
      searched = searched || move->mnPathIndex >= 4;  // B's three portals and the jump's two
      EXPECT_NE(move->mnResult, ActionBase::kFailed) << "frame " << frames;
      EXPECT_NE(move->mnResult, ActionBase::kAborted) << "frame " << frames;
    }
  }
  ASSERT_EQ(npc->mGoalMgr.Plan().CurrentStep(), 3) << "arrived in " << frames << " frames at " << body->mvPos.x
                                                   << " " << body->mvPos.y << " " << body->mvPos.z;
  EXPECT_TRUE(searched);
  EXPECT_TRUE(jumped);
  EXPECT_EQ(cells, (std::set<u32>{kCellA, kCellB}));
  EXPECT_LT(std::hypot(body->mvPos.x - 10.0f, body->mvPos.z), 0.8f);
  EXPECT_NEAR(body->mvPos.y, personlevel::kPlateauY, 0.3f) << "up on the plateau";
}

// A corridor of sixteen boxes east along the level's floor, one cell: a
// path from its west end to its east end crosses fifteen portals, more than
// a path holds. The first search gives twelve entries, sectors 0 to 11 with
// the portal each is left by; the move walks the eleven portals to sector
// 11 and searches on from there, not from sector 10, which it has just left
// (that search would lead it back through the portal it crossed).
constexpr char kCorridorPlans[] = R"(
function corridor_goals(npc, outcome) act_creategoal(0, 1, corridor_plan) end
function corridor_plan(npc)
  mov_setpos({x = 11, y = 0, z = 7})
  mov_moveto(0.5, 0, 0.5)
  gen_wait(100)
end
)";

class LongCorridorTest : public NpcWorldTest {
 protected:
  void SetUp() override {
    NpcWorldTest::SetUp();
    ASSERT_EQ(DScriptMgr::LoadScript(kCorridorPlans, static_cast<int>(sizeof kCorridorPlans - 1), "corridor.ds"), 1);
    discwriter::AiMapDesc map;
    map.cells = {aimaptest::Cell(kCellA, -12, -12, 12, 12)};
    for (int i = 0; i < 16; ++i) map.boxes.push_back({-12.0f + 1.5f * i, 5, -10.5f + 1.5f * i, 9, 0});
    LoadAiMap(mMapSource, map);
  }
  aimaptest::MapSource mMapSource;
};

TEST_F(LongCorridorTest, APathLongerThanItsArrayIsSearchedOnFromWhereTheNpcStands) {
  AiNpc* npc = Ask(0x3001u, {-11, 0, 7}, 0, Params(2, AiCreateRequest::kFlagConnectToAreaMap));
  ASSERT_NE(npc, nullptr);
  for (int i = 0; i < 10 && npc->mVars.mpPersonSim == nullptr; ++i) Frames(1);
  PersonSim* body = npc->mVars.mpPersonSim;
  ASSERT_NE(body, nullptr);
  Frames(5);
  npc->mGoalMgr.Init(npc, IdOf("corridor_goals"), 0);

  std::vector<u32> searchedFrom;
  const MRAPath* last = nullptr;
  u32 lastStart = kMapAreaNoSector;
  float farthest = body->mvPos.x;
  int frames = 0;
  for (; frames < 2400 && npc->mGoalMgr.Plan().CurrentStep() != 3; ++frames) {
    Frames(1);
    farthest = std::max(farthest, body->mvPos.x);
    EXPECT_GT(body->mvPos.x, farthest - 0.3f) << "it never turns back; frame " << frames;
    auto* move = dynamic_cast<MovMoveTo*>(npc->mGoalMgr.Plan().Current());
    if (move == nullptr) continue;
    const MRAPath* search = move->mPathRequest.get();
    if (search != last || search->StartSector() != lastStart) {
      last = search;
      lastStart = search->StartSector();
      searchedFrom.push_back(lastStart);
    }
  }
  ASSERT_EQ(npc->mGoalMgr.Plan().CurrentStep(), 3) << "arrived in " << frames << " frames at " << body->mvPos.x;
  EXPECT_EQ(searchedFrom, (std::vector<u32>{kCellA | 0, kCellA | 11})) << "one search from the start, one from sector 11";
  EXPECT_NEAR(body->mvPos.x, 11.0f, 0.8f);
}

}  // namespace
}  // namespace npctest
