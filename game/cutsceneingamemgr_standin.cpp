// STANDIN for the CutSceneInGameMgr: see cutsceneingamemgr.h.
#include "game/cutsceneingamemgr.h"

#include "core/standincalls.h"

void CutSceneInGameMgr::Create() { StandinCalls_Record("CutSceneInGameMgr::Create"); }
void CutSceneInGameMgr::Destroy() { StandinCalls_Record("CutSceneInGameMgr::Destroy"); }
CamGame* CutSceneInGameMgr::GetCamera() { return nullptr; }
