// The AI's, the cutscenes' and the mission checks' hooks.
#include "game/layerhooks_parts.h"

#include "ai/aihooks.h"
#include "ai/ainpc.h"
#include "ai/aispatialmgr.h"
#include "character/personsim.h"
#include "components/missioncheckcomponent.h"
#include "game/aiinteract.h"
#include "game/cutsceneingamemgr.h"
#include "game/mission.h"
#include "game/timescale.h"
#include "player/cutscenehooks.h"
#include "ui/subtitlemgr.h"

void LayerHooks_InstallAiAndCutscenes() {
  // The AI keeps NPCs frozen while a cutscene plays and answers the persons'
  // questions about voices and map sectors.
  // NPCs made for a mission are listed in its ai table.
  static const AiGameHooks kAiHooks = {
      CutSceneInGameMgr::IsPlaying,
      [] { return MissionMgr::GetCurrentMission(); },
      [](Mission* mission, u32 name, VM::VMObject* npcTable) { mission->AddAiTable(name, npcTable); },
      [](Mission* mission, u32 name) { mission->ClrAiTable(name); }, SubtitleMgr::StartSpoken,
      SubtitleMgr::StopSpoken};
  Ai_SetGameHooks(&kAiHooks);
  Game_InstallAiInteractHooks();
  // Cutscene objects start and stop through the cutscene player, a camera's
  // note sets the time scale, and actors find non-player characters by name.
  static const CutsceneHooks kCutsceneHooks = {
      CutSceneInGameMgr::Start, CutSceneInGameMgr::Stop, TimeScale::SetDeltaMultiplier,
      [](u32 name) -> PersonSim* {
        AiNpc* npc = AiSpatialMgr::FindAi(static_cast<int>(name));
        return npc != nullptr ? npc->mVars.mpPersonSim : nullptr;
      },
      [](u32 name, const V_t* position, float angle, int beam) {
        if (AiNpc* npc = AiSpatialMgr::FindAi(static_cast<int>(name))) npc->EnterCutsceneMode(position, angle, beam);
      },
      [](u32 name, const V_t* position, float angle, int beam) {
        if (AiNpc* npc = AiSpatialMgr::FindAi(static_cast<int>(name))) npc->ExitCutsceneMode(position, angle, beam);
      }};
  Cutscene_SetHooks(&kCutsceneHooks);
  // Mission checks compare their mission with the one now running.
  MissionCheckComponent_SetCurrentMissionHook([] {
    const Mission* mission = MissionMgr::GetCurrentMission();
    return mission != nullptr ? mission->mnId : 0u;
  });
  AiNpc_InstallPersonServices();
}
