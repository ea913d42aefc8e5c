// STANDIN for the mission manager: see mission.h.
#include "core/standincalls.h"
#include "game/mission.h"
#include "core/crc32.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"

void MissionMgr::Create() { StandinCalls_Record("MissionMgr::Create"); }
void MissionMgr::Destroy() { StandinCalls_Record("MissionMgr::Destroy"); }
// With no mission, the world's camera script function "camupdate" (when the
// disc's scripts define one) runs every frame in the mission's place.
void MissionMgr::Update(float) {
  StandinCalls_Record("MissionMgr::Update");
  constexpr u32 kCamUpdate = Halvoran::Crc32("camupdate").Value();
  if (!VM::IsCreated()) return;
  const VM::VarType* fn = VM::GetVar(kCamUpdate);
  if (fn != nullptr && fn->type == VM::TYPE_FUNCTION) DScriptMgr::Call(kCamUpdate, 0, -1);
}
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
