// STANDIN for the mission manager: see mission.h.
#include "core/standincalls.h"
#include "game/mission.h"

void MissionMgr::Create() { StandinCalls_Record("MissionMgr::Create"); }
void MissionMgr::Destroy() { StandinCalls_Record("MissionMgr::Destroy"); }
void MissionMgr::Update(float) { StandinCalls_Record("MissionMgr::Update"); }
void MissionMgr::Render() { StandinCalls_Record("MissionMgr::Render"); }
void MissionMgr::StartMission() { StandinCalls_Record("MissionMgr::StartMission"); }
void MissionMgr::CreateMission(u32) { StandinCalls_Record("MissionMgr::CreateMission"); }
void MissionMgr::NewMissionGameState(u32) { StandinCalls_Record("MissionMgr::NewMissionGameState"); }

void MissionMgr::GetMissionCheckpointMarker(u32* player1, u32* player2, u32* third, int* spline) {
  StandinCalls_Record("MissionMgr::GetMissionCheckpointMarker");
  *player1 = 0;
  *player2 = 0;
  *third = 0;
  *spline = 0;
}

const MissionDesc* MissionMgr::GetCurrentMissionDesc() { return nullptr; }
