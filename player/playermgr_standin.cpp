// STANDIN for the PlayerMgr: see playermgr.h.
#include "player/playermgr.h"

#include "core/cam.h"
#include "core/standincalls.h"
#include "entity/instancerecord.h"

PlayerMgr* PlayerMgr::mpPlayerMgr = nullptr;
int PlayerMgr::mvStartingPlayerCount = 1;

void PlayerMgr::Create() {
  StandinCalls_Record("PlayerMgr::Create");
  if (mpPlayerMgr == nullptr) mpPlayerMgr = new PlayerMgr;
}

void PlayerMgr::Destroy() {
  StandinCalls_Record("PlayerMgr::Destroy");
  if (mpPlayerMgr == nullptr) return;
  DestroyPlayer();
  delete mpPlayerMgr;
  mpPlayerMgr = nullptr;
}

void PlayerMgr::CreatePlayer(const RomInstance* p1, const RomInstance*, const RomInstance*, int, int, int) {
  StandinCalls_Record("PlayerMgr::CreatePlayer");
  PlayerMgr* mgr = mpPlayerMgr;
  if (mgr == nullptr || p1 == nullptr) return;
  mgr->mvPlayerPos = {p1->position[0], p1->position[1], p1->position[2]};
  mgr->mbHasPlayer = 1;
  mgr->mnPlayerCount = 1;
  if (mgr->mpCamera == nullptr) mgr->mpCamera = CamGame_New(0, 0, 0);
  if (CamGame* cam = mgr->mpCamera) {
    cam->cam.type = CAM_EYE_TARGET;
    cam->cam.look = {mgr->mvPlayerPos.x + 1.0f, mgr->mvPlayerPos.y + 1.0f, mgr->mvPlayerPos.z};
    cam->cam.eye = {mgr->mvPlayerPos.x - 3.0f, mgr->mvPlayerPos.y + 2.0f, mgr->mvPlayerPos.z};
  }
}

void PlayerMgr::DestroyPlayer() {
  StandinCalls_Record("PlayerMgr::DestroyPlayer");
  PlayerMgr* mgr = mpPlayerMgr;
  if (mgr == nullptr) return;
  mgr->mbHasPlayer = 0;
  mgr->mnPlayerCount = 0;
  if (mgr->mpCamera != nullptr) CamGame_Delete(mgr->mpCamera);
  mgr->mpCamera = nullptr;
}

CamGame* PlayerMgr::GetNimbraCamera() { return mpPlayerMgr != nullptr ? mpPlayerMgr->mpCamera : nullptr; }

const V_t* PlayerMgr::GetPos(int n) {
  if (mpPlayerMgr == nullptr || mpPlayerMgr->mbHasPlayer == 0 || n != 0) return nullptr;
  return &mpPlayerMgr->mvPlayerPos;
}
