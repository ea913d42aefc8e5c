// NPCs in the person test level: the player (the written walker, idle) as
// player 0 of the player manager, the AI manager with its pool, an "aiclass"
// descriptor, and NPCs asked for as the game does (AiAlloc, then a create
// request at a position). Each frame runs as the world update runs it: the
// physics, the persons, then the AI, then the delayed script calls.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ai/aiclassdesc.h"
#include "ai/ainpc.h"
#include "ai/aimanager.h"
#include "ai/aispatialmgr.h"
#include "ai/mapcellmgr.h"
#include "character/personsim.h"
#include "core/descmgr.h"
#include "player/playermgr.h"
#include "script/dscriptmgr.h"
#include "tests/ai/aimap_fixture.h"
#include "tests/player/player_fixture.h"

namespace npctest {

using animtest::IdOf;

inline const char* kVillagerClass =
    "<descriptors>\n<aiclass name=\"villager\"><fade time=\"2\"/><enemies faction=\"player\"/>"
    "<goals function=\"villager_goals\" init=\"villager_init\"/></aiclass>\n</descriptors>\n";

// The class's functions: the init counts the NPCs it saw.
inline const char* kVillagerScript = R"(
function villager_init(npc)
  if villagers == nil then villagers = 0 end
  villagers = villagers + 1
end
function villager_goals(npc)
end
)";

class NpcWorldTest : public playertest::PlayerWorldTest {
 protected:
  void SetUp() override {
    PlayerWorldTest::SetUp();
    DScriptMgr::Create();
    ASSERT_EQ(DScriptMgr::LoadScript(kVillagerScript, static_cast<int>(std::char_traits<char>::length(kVillagerScript)),
                                     "villager.ds"),
              1);
    ASSERT_TRUE(AiDesc_Register());
    ASSERT_EQ(DescMgr::AddXML(kVillagerClass, static_cast<int>(std::char_traits<char>::length(kVillagerClass)), 0,
                              "ai_descs.ddf"),
              1);
    MakePlayer("-\n");
    PlayerMgr::Create();
    PlayerMgr::mpPlayerMgr->mapPlayers[0] = mPlayer;
    AiManager::Create();
    AiSpatialMgr::InitCamera();
    mClass = static_cast<const AiClassDesc*>(DescMgr::FindID(static_cast<int>(IdOf("villager")), -1));
    ASSERT_NE(mClass, nullptr);
  }
  void TearDown() override {
    AiManager::Destroy();  // its moves give their path searches back to the map's pool
    MapCellMgr::Destroy();
    aimaptest::MapSource::Uninstall();
    PlayerMgr::mpPlayerMgr->mapPlayers[0] = nullptr;
    PlayerMgr::Destroy();
    PlayerWorldTest::TearDown();
    DScriptMgr::Destroy();
  }

  static AiSpatialMgr& Ai() { return *AiSpatialMgr::spAiSpatialMgr; }

  // What a request needs besides its spot: the walker as the body, without
  // physics and on flat ground through its spawn point, unless flags say.
  AiCreateParams Params(int prio, u16 flags = AiCreateRequest::kFlagNeverPhysical |
                                              AiCreateRequest::kFlagConnectToPosition) const {
    AiCreateParams p;
    p.classDesc = mClass;
    p.personId = static_cast<s32>(IdOf("hero"));
    p.characterId = static_cast<s32>(IdOf("walker"));
    p.animTableId = static_cast<s32>(IdOf("walker_person"));
    p.priority = static_cast<s8>(prio);
    p.flags = flags;
    return p;
  }

  // AiAlloc and a request at `at`; null when the pool gave no record.
  AiNpc* Ask(u32 name, int prio, V_t at, float angle = 0.0f) { return Ask(name, at, angle, Params(prio)); }
  AiNpc* Ask(u32 name, V_t at, float angle, const AiCreateParams& p) {
    AiNpc* npc = AiSpatialMgr::AiAlloc(static_cast<int>(name), p.priority);
    if (npc == nullptr) return nullptr;
    AiSpatialMgr::AiCreateRequestNormal(npc, p, &at, angle);
    npc->TalmyrDeactivate();
    return npc;
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      HavokPhysics::Update(kFrame);
      TriggerMgr::Update(kFrame);
      mPersons->Update(kFrame);
      MapCellMgr::Update(kFrame);
      AiManager::Update(kFrame);
      DScriptMgr::ExecuteDelayedCalls();
    }
  }

  // Loads the map's cells (through the source) with the first as the start.
  void LoadAiMap(aimaptest::MapSource& source, const discwriter::AiMapDesc& desc) {
    source.Build(desc);
    source.Install();
    MapCellMgr::Create();
    MapCellMgr::SetStartCellID(desc.cells.front().id);
    MapCellMgr::Update(kFrame);
  }

  // Moves the player at once (the body goes idle there).
  void PutPlayer(V_t at) { ASSERT_EQ(Body().Beam(&at, 0.0f, 1), 1); }

  static int LiveCount() { return Ai().mnActive + Ai().mnFrozen + Ai().mnDying; }

  const AiClassDesc* mClass = nullptr;
};

}  // namespace npctest
