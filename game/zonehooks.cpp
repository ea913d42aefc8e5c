/*
 * Passes zone settings on to the minimap and the current mission, and does nothing when the one
 * concerned does not exist.
 */
#include "game/zonehooks.h"

#include "game/mission.h"
#include "ui/minimapelement.h"

namespace zonehooks {

void SetMinimapRange(float range) {
  MinimapElement* minimap = MinimapElement::mpMinimapElement;
  if (minimap != nullptr && range > 0.0f) minimap->mfWorldSize = range;
}

void SetRailCamera(u32 name, int player1) {
  Mission* mission = MissionMgr::GetCurrentMission();
  if (mission == nullptr) return;
  mission->mnRailCamZone = name;
  // With player1 at 0 the saved id stays, so RestoreRailCamera can undo the change.
  if (player1 != 0) mission->mnSavedRailCamZone = name;
}

void RestoreRailCamera() {
  if (Mission* mission = MissionMgr::GetCurrentMission()) mission->mnRailCamZone = mission->mnSavedRailCamZone;
}

}  // namespace zonehooks
