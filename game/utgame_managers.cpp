// The game managers of a world, created and destroyed in fixed orders: later
// managers use the earlier ones, and the teardown undoes them in an order of
// its own (the AI is flushed before the persons it drives go; the light
// manager lives on and is only flushed; the subtitles are only stopped).
#include "ai/aimanager.h"
#include "ai/mapcellmgr.h"
#include "character/animtablemgr.h"
#include "character/personsimmgr.h"
#include "host/os.h"
#include "character/skelanimcache.h"
#include "character/pathmgr.h"
#include "components/seekerfumemgr.h"
#include "entity/componentcontainermgr.h"
#include "game/cutsceneingamemgr.h"
#include "game/debugobjmenu.h"
#include "game/mission.h"
#include "game/utgame.h"
#include "physics/havokphysics.h"
#include "player/lockonmgr.h"
#include "player/playermgr.h"
#include "render/decalmgr.h"
#include "render/halomgr.h"
#include "render/lightmgr.h"
#include "render/rainmgr.h"
#include "render/treemgr.h"
#include "script/dscriptmgr.h"
#include "ui/characterframeelement.h"
#include "ui/subtitlemgr.h"

void UTGame::CreateGameManagers(int) {
  HavokPhysics::Create();
  SkelAnimCache::Create();
  AnimTableMgr::Create();
  DecalMgr::Create();
  HaloMgr::Create();
  ComponentContainerMgr::Create();
  TreeMgr::Create();
  MapCellMgr::Create();
  LightMgr::Create();
  RainMgr::Create(0);
  SubtitleMgr::Create();
  SeekerFumeMgr::Create();
  MissionMgr::Create();
  PathMgr::Create();
  AiManager::Create();
  if (PersonSimMgr::Create() == nullptr) OSReport("UTGame: no memory for the person pools; no person can be made\n");
  PlayerMgr::Create();
  // The player manager's build registers the character frame's overlay
  // function (the player library sits below the interface).
  CharFrameReg::Instance();
  LockOnMgr::Create();
  CutSceneInGameMgr::Create();
  DebugObjMenu::Create();
  DebugObjMenu::RegisterDefaultMenu();
  DebugObjMenu::Register();
  AiDbgVisual_Register();
  mbGameManagers = 1;
  mnWorldFrames = 0;
}

void UTGame::DestroyGameManagers(int) {
  // What the world did while it lived, for the developer (--verbose, --log).
  if (mbGameManagers != 0) {
    const PersonSimMgr* persons = PersonSimMgr::mpMgr;
    OSReportDetail("UTGame: the world ran %u frames: %u physics steps, %u person manager passes, %u person updates\n",
                   mnWorldFrames, HavokPhysics::GetStepCount(), persons != nullptr ? persons->mnUpdatePasses : 0u,
                   persons != nullptr ? persons->mnPersonUpdates : 0u);
  }
  DebugObjMenu::Destroy();
  AiManager::Flush();
  CutSceneInGameMgr::Destroy();
  PersonSimMgr::Destroy();
  PlayerMgr::Destroy();
  LockOnMgr::Destroy();
  AiManager::Destroy();
  PathMgr::Destroy();
  MissionMgr::Destroy();
  SeekerFumeMgr::Destroy();
  SubtitleMgr::Stop();
  RainMgr::Destroy();
  LightMgr::Flush();
  MapCellMgr::Destroy();
  TreeMgr::Destroy();
  ComponentContainerMgr::Destroy();
  HaloMgr::Destroy();
  DecalMgr::Destroy();
  AnimTableMgr::Destroy();
  SkelAnimCache::Destroy();
  HavokPhysics::Destroy();
  DScriptMgr::Flush();
  DScriptMgr::PrintStats();
  mbGameManagers = 0;
}
