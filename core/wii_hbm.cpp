#include "core/wii_hbm.h"

#include "host/os.h"

HBMmgr* HBMmgr::mpMgr = nullptr;

void HBMmgr::Create() {
  if (mpMgr != nullptr) return;
  mpMgr = new HBMmgr;
  if (mpMgr == nullptr) OSReport("HBMmgr::Create: no memory for the Home Button Menu\n");
}

int HBMmgr::WiiHomeMenuUpdate() {
  HBMmgr* mgr = mpMgr;
  if (mgr == nullptr || !mgr->open || mgr->calcResult < 0) return 0;
  // The menu has finished.
  mgr->open = 0;
  mgr->calcResult = -1;
  switch (mgr->selectBtn) {
    case 1: return 2;  // the system menu
    case 2: return 1;  // reset
    default: return 0; // back to the game
  }
}

int HBMmgr::IsHomeMenuStart() { return mpMgr != nullptr && mpMgr->open; }

int HBMmgr::IsStartUpReady() { return mpMgr != nullptr && mpMgr->startUpReady; }

void HBMmgr::SetHomeMenuEnable(int enable) {
  if (mpMgr != nullptr) mpMgr->disabled = !enable;
}

void HBMmgr::SetHomeMenuReady(int ready, int iconArg) {
  if (mpMgr == nullptr) return;
  mpMgr->startUpReady = static_cast<u8>(ready);
  mpMgr->iconArg = iconArg;
}
