#include "player/playermgrhooks.h"

namespace {
const PlayerMgrHooks* sHooks = nullptr;
}  // namespace

void PlayerMgr_SetHooks(const PlayerMgrHooks* hooks) { sHooks = hooks; }

float PlayerMgr_TimeMultiplier() {
  return sHooks != nullptr && sHooks->timeMultiplier != nullptr ? sHooks->timeMultiplier() : 1.0f;
}
float PlayerMgr_UnscaledDelta() {
  return sHooks != nullptr && sHooks->unscaledDelta != nullptr ? sHooks->unscaledDelta() : 0.0f;
}
float PlayerMgr_FadeAmount() {
  return sHooks != nullptr && sHooks->fadeAmount != nullptr ? sHooks->fadeAmount() : 0.0f;
}
void PlayerMgr_SetFadeRate(float rate) {
  if (sHooks != nullptr && sHooks->setFadeRate != nullptr) sHooks->setFadeRate(rate);
}
float PlayerMgr_CamSwitchFadeTime() {
  return sHooks != nullptr && sHooks->camSwitchFadeTime != nullptr ? sHooks->camSwitchFadeTime() : 0.0f;
}
bool PlayerMgr_OverlayGameLock() {
  return sHooks != nullptr && sHooks->overlayGameLock != nullptr && sHooks->overlayGameLock() != 0;
}
void PlayerMgr_MissionPlayerCreate(u32 which, int step) {
  if (sHooks != nullptr && sHooks->missionPlayerCreate != nullptr) sHooks->missionPlayerCreate(which, step);
}
bool PlayerMgr_OverlayReadyForJoin() {
  return sHooks == nullptr || sHooks->overlayReadyForJoin == nullptr || sHooks->overlayReadyForJoin() != 0;
}
void PlayerMgr_SetOverlayPauseEnabled(int enabled) {
  if (sHooks != nullptr && sHooks->setOverlayPauseEnabled != nullptr) sHooks->setOverlayPauseEnabled(enabled);
}
bool PlayerMgr_OverlayPreloadFinished() {
  return sHooks == nullptr || sHooks->overlayPreloadFinished == nullptr || sHooks->overlayPreloadFinished() != 0;
}
bool PlayerMgr_OverlayElementsCleared() {
  return sHooks == nullptr || sHooks->overlayElementsCleared == nullptr || sHooks->overlayElementsCleared() != 0;
}
void PlayerMgr_ShowPrompts(int any) {
  if (sHooks != nullptr && sHooks->showPrompts != nullptr) sHooks->showPrompts(any);
}
void PlayerMgr_ClearPrompts() {
  if (sHooks != nullptr && sHooks->clearPrompts != nullptr) sHooks->clearPrompts();
}
