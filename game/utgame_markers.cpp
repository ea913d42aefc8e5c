// The players' start markers (streamed instance entries), the start position
// read from them, and the player made at them.

#include "ai/aimanager.h"
#include "ai/aispatialmgr.h"
#include "ai/mapcellmgr.h"
#include "character/personsimmgr.h"
#include "components/seekerfumemgr.h"
#include "entity/componentcontainermgr.h"
#include "entity/instancerecord.h"
#include "game/gameroot_descs.h"
#include "game/mission.h"
#include "game/utgame.h"
#include "game/utgame_city.h"
#include "host/os.h"
#include "physics/triggermgr.h"
#include "player/playermgr.h"
#include "render/decalmgr.h"
#include "render/rainmgr.h"
#include "render/skydome.h"
#include "sound/musicmgr.h"
#include "stream/rominstance.h"
#include "ui/overlay.h"

namespace {

// Streams in the instance entries that mark where the players start, reads the start cells and
// listener position from them, and makes the players there. CreateStartMarker is polled until it
// returns 1; only then do FindStartPos and CreatePlayer have records to read. All of them share
// the two marker pointers, and the checkpoint spline passes from the first to the last.
// DestroyPlayer releases the markers along with the player and the world's objects.
void ReleaseMarker(RomInstanceStr*& marker) {
  if (marker != nullptr) marker->Delete(0);
  marker = nullptr;
}

}  // namespace

// Returns 0 while a wanted marker is still streaming, so the caller tries again next frame. With
// no ids wanted it returns 1 at once and both pointers stay null.
int UTGame::CreateStartMarker() {
  mnCheckpointSpline = 0;
  u32 wanted1 = 0;
  u32 wanted2 = 0;
  if (mbMissionWorld == 0) {
    const WorldDesc* world = GetWorld(mnSelectedWorld);
    wanted1 = world != nullptr ? world->startmarker.get() : 0;
  } else {
    u32 third = 0;
    MissionMgr::GetMissionCheckpointMarker(&wanted1, &wanted2, &third, &mnCheckpointSpline);
  }
  // A marker that changed takes both entries with it: they are asked for anew.
  if ((mpStartMarker1 != nullptr && mpStartMarker1->InstanceId() != wanted1) ||
      (mpStartMarker2 != nullptr && mpStartMarker2->InstanceId() != wanted2)) {
    DestroyStartMarker();
  }
  // Both entries are asked for before either is waited on, and the null test keeps a repeated call
  // from creating a second one.
  if (wanted1 != 0 && mpStartMarker1 == nullptr) mpStartMarker1 = RomInstanceStr::Create(wanted1, 0, 0);
  if (wanted2 != 0 && mpStartMarker2 == nullptr) mpStartMarker2 = RomInstanceStr::Create(wanted2, 0, 0);
  if (mpStartMarker1 != nullptr && mpStartMarker1->isReady() == 0) return 0;
  if (mpStartMarker2 != nullptr && mpStartMarker2->isReady() == 0) return 0;
  return 1;
}

void UTGame::DestroyStartMarker() {
  ReleaseMarker(mpStartMarker1);
  ReleaseMarker(mpStartMarker2);
}

// The cell information entry holds the city cell id (word 0) and the AI-map
// cell id (word 1) of the cell the instance stands in.
void UTGame::FindStartPos() {
  // The first marker decides the start; the second is read only when there is no first.
  RomInstanceStr* marker = mpStartMarker1 != nullptr ? mpStartMarker1 : mpStartMarker2;
  const RomInstance* record = marker != nullptr ? marker->RomInstance() : nullptr;
  if (record == nullptr) return;
  u32 bytes = 0;
  const be_u32* info = RomInstance_FindStreamEntry(record, ROMINSTANCE_ENTRY_CELLINFO, &bytes);
  // Each word is read only if the entry is long enough: 4 bytes give a city cell but leave the map
  // cell 0, which counts as none.
  const u32 cityCell = info != nullptr && bytes >= 4 ? info[0].get() : 0;
  const u32 mapCell = info != nullptr && bytes >= 8 ? info[1].get() : 0;
  if (cityCell != 0) {
    if (mpCity != nullptr) UTGameCity_SetStartCellID(mpCity, cityCell);
    mvListenerPos = {record->position[0], record->position[1], record->position[2]};
  }
  if (mapCell != 0) MapCellMgr::SetStartCellID(mapCell);
}

void UTGame::CreatePlayer() {
  const MissionDesc* mission = MissionMgr::GetCurrentMissionDesc();
  const int playerDesc = mission != nullptr ? static_cast<int>(mission->PlayerDesc.get()) : 0;
  if (PlayerMgr::mpPlayerMgr != nullptr) PlayerMgr::mpPlayerMgr->mbInGame = 1;
  const RomInstance* p1 = mpStartMarker1 != nullptr ? mpStartMarker1->RomInstance() : nullptr;
  const RomInstance* p2 = mpStartMarker2 != nullptr ? mpStartMarker2->RomInstance() : nullptr;
  // Either record may be null here. The spline is the one CreateStartMarker stored, 0 outside a
  // mission world.
  PlayerMgr::CreatePlayer(p1, p2, nullptr, playerDesc, 0, mnCheckpointSpline);
  // The AI's level of detail starts where the player does.
  AiSpatialMgr::InitCamera();
}

// A mission restart comes through here too, with the city and managers kept, so the managers are
// emptied rather than destroyed.
void UTGame::DestroyPlayer() {
  DestroyStartMarker();
  PlayerMgr::DestroyPlayer();
  delete mpSkydome;
  // Cleared so that a second call deletes null, which does nothing.
  mpSkydome = nullptr;
  MusicMgr::Flush(1);
  AiManager::Flush();
  MapCellMgr::Reset();
  if (PersonSimMgr::mpMgr != nullptr) PersonSimMgr::mpMgr->Restart();
  TriggerMgr::Flush();
  Overlay::Flush();
  ComponentContainerMgr::Flush();
  DecalMgr::Flush();
  SeekerFumeMgr::Flush();
  RainMgr::Disable();
}
