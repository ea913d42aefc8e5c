// The NPC pool as the frames go by: forty create requests of mixed
// priorities fill the pool of 30, one creation every second frame, the
// priority-0 ones last; asks beyond the pool reclaim the frozen (farthest)
// NPCs first, then those nobody sees, then visible ones of the lowest
// priority; NPCs freeze and go as the player walks away, and come back to
// life when it returns; a dead NPC fades out and its record comes free.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "tests/ai/npc_fixture.h"
#include "tests/character/scriptcalls.h"

namespace npctest {
namespace {

u32 NameOf(int i) { return 0x1000u + static_cast<u32>(i); }

bool IsAlive(int i) { return AiSpatialMgr::FindAi(static_cast<int>(NameOf(i))) != nullptr; }

TEST_F(NpcWorldTest, FortyRequestsFillThePoolInPriorityOrderAndReclaimTheFarthestFirst) {
  // 10 low near, 5 low far (beyond the low freeze range of 6 cells), 5
  // normal, 5 critical, 5 of priority 0 in the player's own cell.
  struct Wanted {
    int prio;
    V_t at;
  };
  std::vector<Wanted> asks;
  for (int i = 0; i < 10; ++i) asks.push_back({1, {10.0f + i, 0, 3}});
  for (int i = 0; i < 5; ++i) asks.push_back({1, {70.0f + i, 0, 3}});
  for (int i = 0; i < 5; ++i) asks.push_back({2, {3, 0, 12.0f + i}});
  for (int i = 0; i < 5; ++i) asks.push_back({3, {-10.0f - i, 0, 3}});
  for (int i = 0; i < 5; ++i) asks.push_back({0, {1.0f + i, 0, 6}});
  for (int i = 0; i < 30; ++i) ASSERT_NE(Ask(NameOf(i), asks[i].prio, asks[i].at), nullptr) << i;
  EXPECT_EQ(Ai().mnFree, 0);
  EXPECT_EQ(Ai().mnRequests, 30);
  // Every record waits in a request: nothing can be reclaimed yet.
  EXPECT_EQ(Ask(NameOf(30), 3, {0, 0, 3}), nullptr);

  // One creation every second frame; the priority-0 requests come last.
  for (int frame = 0; frame < 60; ++frame) {
    Frames(1);
    ASSERT_EQ(LiveCount(), frame / 2 + 1) << "frame " << frame;
    int prioZero = 0;
    for (int i = 25; i < 30; ++i) prioZero += IsAlive(i) ? 1 : 0;
    ASSERT_EQ(prioZero, std::max(0, frame / 2 + 1 - 25)) << "frame " << frame;
  }
  EXPECT_EQ(Ai().mnRequests, 0);
  EXPECT_EQ(Ai().mnFrozen, 5) << "the far low NPCs are made frozen";
  EXPECT_EQ(Ai().mnActive, 25);

  // Two of the near low NPCs are off screen.
  for (int i : {3, 7}) AiSpatialMgr::FindAi(static_cast<int>(NameOf(i)))->mVars.mpPersonSim->mnFlags |= kPsfCulled;
  // Ten more normal asks: the frozen low ones go first, then the low ones
  // nobody sees, then visible low ones; normal and critical NPCs stay.
  for (int k = 0; k < 10; ++k) {
    ASSERT_NE(Ask(NameOf(100 + k), 2, {4, 0, 30.0f + k}), nullptr) << k;
    int farLow = 0;
    for (int i = 10; i < 15; ++i) farLow += IsAlive(i) ? 1 : 0;
    EXPECT_EQ(farLow, std::max(0, 4 - k)) << k;
    if (k == 6) {
      EXPECT_FALSE(IsAlive(3) || IsAlive(7)) << "the unseen low NPCs go after the frozen ones";
    }
    if (k == 4) {
      EXPECT_TRUE(IsAlive(3) && IsAlive(7)) << "the frozen ones go first";
    }
  }
  int nearLow = 0;
  for (int i = 0; i < 10; ++i) nearLow += IsAlive(i) ? 1 : 0;
  EXPECT_EQ(nearLow, 5);
  for (int i = 15; i < 30; ++i) EXPECT_TRUE(IsAlive(i)) << i;
  EXPECT_EQ(Ai().mnRequests, 10);
  Frames(20);
  EXPECT_EQ(Ai().mnRequests, 0);
  EXPECT_EQ(LiveCount(), 30);
  // A priority-0 asker never reclaims.
  EXPECT_EQ(Ask(NameOf(200), 0, {1, 0, 1}), nullptr);
}

// A full pool of manual NPCs: an asker of any priority number, however
// large or negative, finds nothing to reclaim and hears so at once.
TEST_F(NpcWorldTest, NoPriorityReclaimsManualNpcsOrLoopsPastTheCriticalOnes) {
  for (int i = 0; i < 30; ++i) ASSERT_NE(Ask(NameOf(i), AiSpatialMgr::kPrioManual, {1.0f + i, 0, 3}), nullptr) << i;
  Frames(62);
  ASSERT_EQ(Ai().mnActive, 30);
  for (int prio : {5, 4, 100000000, -1, INT_MIN}) {
    EXPECT_EQ(AiSpatialMgr::AiAlloc(static_cast<int>(NameOf(100)), prio), nullptr) << prio;
    EXPECT_EQ(Ai().mnActive, 30) << prio;
  }
  EXPECT_EQ(AiSpatialMgr::TryToReclaimAi(30, 0xFFFFFFFFu), 0) << "manual NPCs are never reclaimed";
}

TEST_F(NpcWorldTest, NpcsFreezeAndGoAsThePlayerWalksAwayAndWakeWhenItReturns) {
  // One of each priority in cell 5; their strolls keep them in it.
  const int prios[] = {1, 2, 3, 4};
  for (int i = 0; i < 4; ++i) ASSERT_NE(Ask(NameOf(i), prios[i], {41.0f, 0, 1.0f + 1.5f * i}), nullptr);
  Frames(8);
  ASSERT_EQ(Ai().mnActive, 4);

  // 13 cells away: beyond the low release range (12) and the normal freeze
  // range (10), within the critical freeze range (14).
  PutPlayer({-60, 0, 0});
  Frames(400);
  EXPECT_FALSE(IsAlive(0));
  EXPECT_EQ(Ai().mnFrozen, 1);
  EXPECT_EQ(Ai().mapFrozen[0]->mVars.mnName, NameOf(1));
  EXPECT_NE(Ai().mapFrozen[0]->mVars.mpPersonSim->mnFlags & kPsfFrozen, 0u);
  EXPECT_EQ(Ai().mnActive, 2);

  PutPlayer({0, 0, 0});
  Frames(400);
  EXPECT_EQ(Ai().mnActive, 3);
  EXPECT_EQ(Ai().mnFrozen, 0);
  EXPECT_EQ(AiSpatialMgr::FindAi(static_cast<int>(NameOf(1)))->mVars.mpPersonSim->mnFlags & kPsfFrozen, 0u);

  // Beyond 25 cells only the manual NPC stays.
  PutPlayer({-200, 0, 0});
  Frames(400);
  EXPECT_EQ(LiveCount(), 1);
  EXPECT_TRUE(IsAlive(3));
  EXPECT_EQ(Ai().mnFree, AiSpatialMgr::kMaxNpcs - 1);
}

TEST_F(NpcWorldTest, TheLodCentreRunsAheadOfARunningPlayer) {
  // The camera looks along +z; the player runs that way at 20 units a second.
  CameraLooking({0, 0, 1}, {0, 3, -8});
  for (int i = 0; i < 90; ++i) {
    Body().mvVel = {0, 0, 20};
    AiManager::Update(kFrame);
  }
  EXPECT_EQ(Ai().mnLead, 5);
  EXPECT_EQ(Ai().mnFreezeRange[0], 11);
  EXPECT_EQ(Ai().mnReleaseRange[2], 25);
  EXPECT_NEAR(Ai().mvLodCentre.z, 40.0f, 0.1f);
  EXPECT_NEAR(Ai().mfForwardSpeed, 20.0f, 1e-3f);
  // Standing still, the lead is gone at once and the centre comes back.
  for (int i = 0; i < 240; ++i) {
    Body().mvVel = {0, 0, 0};
    AiManager::Update(kFrame);
  }
  EXPECT_EQ(Ai().mnLead, 0);
  EXPECT_NEAR(Ai().mvLodCentre.z, 0.0f, 0.1f);
}

TEST_F(NpcWorldTest, ADeadNpcFadesOutCallsItsDeathCallbackOnceAndComesFree) {
  AiCreateParams p = Params(2);
  p.deathCB = persontest::RecordingCallback("died");
  AiNpc* npc = Ask(NameOf(0), {3, 0, 3}, 0.0f, p);
  VM::UnlockObject(p.deathCB);  // the request holds it now
  ASSERT_NE(npc, nullptr);
  Frames(2);
  ASSERT_EQ(Ai().mnActive, 1);
  npc->mVars.mpPersonSim->Kill(0);
  int frames = 0;
  while (Ai().mnDying == 0 && frames < 600) {
    Frames(1);
    ++frames;
  }
  ASSERT_EQ(Ai().mnDying, 1) << "the body never died";
  EXPECT_EQ(Ai().mnActive, 0);
  EXPECT_EQ(npc->mnAiFlags & AiNpc::kAiDead, AiNpc::kAiDead);
  EXPECT_EQ(persontest::TakeScriptCalls(), std::vector<std::string>{"died table"});
  // Fading at the class's 2 a second: gone within half a second.
  Frames(31);
  EXPECT_EQ(Ai().mnDying, 0);
  EXPECT_EQ(Ai().mnFree, AiSpatialMgr::kMaxNpcs);
  EXPECT_EQ(npc->mVars.mpPersonSim, nullptr);
  EXPECT_TRUE(persontest::TakeScriptCalls().empty());
}

}  // namespace
}  // namespace npctest
