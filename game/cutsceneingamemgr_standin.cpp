// STANDIN for the CutSceneInGameMgr: see cutsceneingamemgr.h.
#include "game/cutsceneingamemgr.h"

#include "core/standincalls.h"

// Only the call is recorded; no manager is made.
void CutSceneInGameMgr::Create() { StandinCalls_Record("CutSceneInGameMgr::Create"); }
void CutSceneInGameMgr::Destroy() { StandinCalls_Record("CutSceneInGameMgr::Destroy"); }
// Null means no cutscene view, so the game goes on rendering from the player's camera.
CamGame* CutSceneInGameMgr::GetCamera() { return nullptr; }
void CutSceneInGameMgr::Update(Input*, Input*, float) { StandinCalls_Record("CutSceneInGameMgr::Update"); }
void CutSceneInGameMgr::PassRenderInfoToOverlay() {
  StandinCalls_Record("CutSceneInGameMgr::PassRenderInfoToOverlay");
}
