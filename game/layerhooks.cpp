#include "game/layerhooks.h"

#include "character/datasetfixups.h"
#include "character/havoklocomotion.h"
#include "character/personproxylisteners.h"
#include "components/healthcomponent.h"
#include "game/componentfactories.h"
#include "physics/explosioncomponent.h"
#include "player/seekerfumestandin.h"
#include "render/datasetfixups.h"
#include "render/decalmgr.h"
#include "render/fontset.h"
#include "render/components/meshcomponent.h"
#include "render/homemenu.h"
#include "stream/characterassets.h"
#include "stream/meshentryops.h"
#include "stream/citymgrpub.h"
#include "stream/datasetfixups.h"
#include "stream/icsstr.h"
#include "stream/iopstreamer.h"
#include "stream/rominstance.h"
#include "stream/skelanimstr.h"
#include "ui/overlay.h"

void Game_InstallLayerHooks() {
  Render_InstallDatasetFixers();
  Fontset_InstallDatabaseHooks();
  HomeMenu_Install();  // the Home Button Menu draws with the graphics layer
  Character_InstallDatasetFixers();
  Stream_InstallDatasetFixers();
  IopStreamer_InstallDatabaseQueue();
  RomInstanceStr_InstallInstanceSource();
  CityMgrPub_InstallContainerHooks();
  IcsStr_InstallShapeSource();
  Game_KeepComponentFactories();
  SkelAnimStr_InstallSource();
  CharacterAssets_Install();
  Mesh3dStr_InstallMeshEntryOps();
  // Blasts damage health components and leave decals.
  ExplosionComponent::SetHealthHook(HealthComponent_HitByExplosion);
  ExplosionComponent::SetDecalHook(DecalMgr::AddDecal);
  // Persons of the movement mode "normal" walk as character proxies, which
  // ask seeker fumes before pushing them.
  LocoMotion_SetMakers({CreateHavokLocoMotion, LocoMotion_GetMakers().splineProxy});
  PersonProxy_SetSeekerFumeHook(SeekerFume_HitPerson);
  // Meshes draw without their lights while the interface holds the game.
  MeshComponent::spIsGameLocked = Overlay_IsGameLocked;
}
