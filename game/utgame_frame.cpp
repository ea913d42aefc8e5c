// The world's frame: the order in which the game managers update and queue
// their drawing while a world lives. Every state in which the world runs
// calls UpdateWorld and RenderGameRunning; a manager that joins the world
// takes its place in these two lists.
#include "ai/aimanager.h"
#include "ai/mapcellmgr.h"
#include "character/personsimmgr.h"
#include "character/pathmgr.h"
#include "components/seekerfumemgr.h"
#include "game/breakabletrace.h"
#include "game/jointtrace.h"
#include "game/fumetrace.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "game/cutsceneingamemgr.h"
#include "game/debugobjmenu.h"
#include "game/mission.h"
#include "game/npctrace.h"
#include "game/objecttrace.h"
#include "game/playertrace.h"
#include "game/utgame.h"
#include "game/utgame_city.h"
#include "physics/havokphysics.h"
#include "physics/triggermgr.h"
#include "player/playermgr.h"
#include "render/decalmgr.h"
#include "render/halomgr.h"
#include "render/rainmgr.h"
#include "render/skydome.h"
#include "render/texanimmgr.h"
#include "render/treemgr.h"
#include "ui/overlay.h"
#include "ui/subtitlemgr.h"

namespace {

void UpdatePersons(float dt) {
  if (PersonSimMgr::mpMgr != nullptr) PersonSimMgr::mpMgr->Update(dt);
}

}  // namespace

void UTGame::UpdateWorld(float dt) {
  // Nothing else of the world moves under a pause of the overlay, except on
  // the title, whose world plays on behind its menus. In the game lock the
  // subtitles, the containers waiting to be made and the AI carry on.
  const bool paused = Overlay::IsPaused() != 0 && mnState != kTitleRunMission;

  // The mission updates every frame, but its time (its countdown, the frame
  // time its scripts read) runs only while the player plays: it stands under
  // a pause, so that Resume goes on where the clock stopped, and while the
  // loading screen fades out before the player is given control (PreRun),
  // so that a countdown set as the mission starts gives all its seconds.
  DebugObjMenu::Update();
  MissionMgr::Update(paused || mnState == kPreRun ? 0.0f : dt);

  if (paused) {
    if (Overlay::mpOverlay != nullptr && Overlay::mpOverlay->mnState == Overlay::STATE_GAME_LOCK) {
      SubtitleMgr::SetMayUpdate(1);
      SubtitleMgr::Update(dt);
      ComponentContainerMgr::UpdateInternalForCreateContainer();
      AiManager::Update(dt);
    }
    return;
  }

  ++mnWorldFrames;
  CutSceneInGameMgr::Update(mpActiveController, mpPlayer2Controller, dt);
  SubtitleMgr::SetMayUpdate(1);
  SubtitleMgr::Update(dt);
  HavokPhysics::Update(dt);
  UpdatePersons(dt);
  PlayerMgr::Update(mpActiveController, mpPlayer2Controller, dt);
  UncoverAfterTransition();
  ComponentFactoryMgr::Update(dt);
  ComponentContainerMgr::Update(dt);
  MapCellMgr::Update(dt);
  AiManager::Update(dt);
  SeekerFumeMgr::Update(dt);
  DecalMgr::Update(dt);
  HaloMgr::Update(dt);
  TreeMgr::Update(dt);
  RainMgr::Update(dt);
  TriggerMgr::Update(dt);
  PathMgr::Update(dt);
  TexAnimMgr::Update(dt);
  PlayerTrace_Frame();
  NpcTrace_Frame();
  ObjectTrace_Frame();
  FumeTrace_Frame();
  BreakableTrace_Frame();
  JointTrace_Frame();
}

void UTGame::RenderGameRunning() {
  // A movie of the overlay covers the world.
  if (Overlay::mpOverlay != nullptr && Overlay::mpOverlay->mpMovie != nullptr) return;
  if (mpSkydome != nullptr) mpSkydome->Render();
  AiManager::Render();
  DecalMgr::Render();
  HaloMgr::Render();
  SeekerFumeMgr::Render();
  ComponentContainerMgr::Render();
  TreeMgr::Render();
  RainMgr::Render();
  MapCellMgr::Render();
  PathMgr::Render();
  MissionMgr::Render();
  if (PersonSimMgr::mpMgr != nullptr) PersonSimMgr::mpMgr->Render();
  DebugObjMenu::Render();
  CutSceneInGameMgr::PassRenderInfoToOverlay();
  PlayerMgr::Render();
  if (mpCity != nullptr) UTGameCity_Render(mpCity);
}
