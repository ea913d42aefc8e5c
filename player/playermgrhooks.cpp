/*
 * Keeps two pointers for the whole program, the hook table and the game-frame call, and forwards
 * the PlayerMgr_ functions to them. Each forwarder tests the table and then its entry at the
 * moment of the call, so a table may be installed late, be partly filled or be taken away with
 * null. A missing entry gives a neutral answer: time runs at 1, fades are 0, the lock is off,
 * waits count as over and requests do nothing.
 */
#include "player/playermgrhooks.h"

namespace {
// Only the address is kept, so the table must outlive its use here.
const PlayerMgrHooks* sMgrHooks = nullptr;
long (*sGameFrame)() = nullptr;
}  // namespace

void PlayerMgr_SetHooks(const PlayerMgrHooks* hooks) { sMgrHooks = hooks; }

void PlayerMgr_SetGameFrameHook(long (*gameFrame)()) { sGameFrame = gameFrame; }
long PlayerMgr_GameFrame() { return sGameFrame != nullptr ? sGameFrame() : -1; }

float PlayerMgr_TimeMultiplier() {
  return sMgrHooks != nullptr && sMgrHooks->timeMultiplier != nullptr ? sMgrHooks->timeMultiplier() : 1.0f;
}
float PlayerMgr_UnscaledDelta() {
  return sMgrHooks != nullptr && sMgrHooks->unscaledDelta != nullptr ? sMgrHooks->unscaledDelta() : 0.0f;
}
float PlayerMgr_FadeAmount() {
  return sMgrHooks != nullptr && sMgrHooks->fadeAmount != nullptr ? sMgrHooks->fadeAmount() : 0.0f;
}
void PlayerMgr_SetFadeRate(float rate) {
  if (sMgrHooks != nullptr && sMgrHooks->setFadeRate != nullptr) sMgrHooks->setFadeRate(rate);
}
float PlayerMgr_CamSwitchFadeTime() {
  return sMgrHooks != nullptr && sMgrHooks->camSwitchFadeTime != nullptr ? sMgrHooks->camSwitchFadeTime() : 0.0f;
}
bool PlayerMgr_OverlayGameLock() {
  return sMgrHooks != nullptr && sMgrHooks->overlayGameLock != nullptr && sMgrHooks->overlayGameLock() != 0;
}
void PlayerMgr_MissionPlayerCreate(u32 which, int step) {
  if (sMgrHooks != nullptr && sMgrHooks->missionPlayerCreate != nullptr) sMgrHooks->missionPlayerCreate(which, step);
}
// Missing means true, the reverse of the game lock, so that a caller waiting for it is not held
// up.
bool PlayerMgr_OverlayReadyForJoin() {
  return sMgrHooks == nullptr || sMgrHooks->overlayReadyForJoin == nullptr || sMgrHooks->overlayReadyForJoin() != 0;
}
void PlayerMgr_SetOverlayPauseEnabled(int enabled) {
  if (sMgrHooks != nullptr && sMgrHooks->setOverlayPauseEnabled != nullptr) sMgrHooks->setOverlayPauseEnabled(enabled);
}
bool PlayerMgr_OverlayPreloadFinished() {
  return sMgrHooks == nullptr || sMgrHooks->overlayPreloadFinished == nullptr || sMgrHooks->overlayPreloadFinished() != 0;
}
bool PlayerMgr_OverlayElementsCleared() {
  return sMgrHooks == nullptr || sMgrHooks->overlayElementsCleared == nullptr || sMgrHooks->overlayElementsCleared() != 0;
}
void PlayerMgr_ShowPrompts(int any) {
  if (sMgrHooks != nullptr && sMgrHooks->showPrompts != nullptr) sMgrHooks->showPrompts(any);
}
void PlayerMgr_ClearPrompts() {
  if (sMgrHooks != nullptr && sMgrHooks->clearPrompts != nullptr) sMgrHooks->clearPrompts();
}
