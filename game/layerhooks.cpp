#include "game/layerhooks.h"

#include "character/datasetfixups.h"
#include "components/healthcomponent.h"
#include "physics/explosioncomponent.h"
#include "physics/gameplaycomponents.h"
#include "render/datasetfixups.h"
#include "render/decalmgr.h"
#include "render/fontset.h"
#include "render/components/meshcomponent.h"
#include "render/homemenu.h"
#include "stream/citymgrpub.h"
#include "stream/datasetfixups.h"
#include "stream/icsstr.h"
#include "stream/iopstreamer.h"
#include "stream/rominstance.h"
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
  Physics_KeepGameplayComponents();
  // Blasts damage health components and leave decals.
  ExplosionComponent::SetHealthHook(HealthComponent_HitByExplosion);
  ExplosionComponent::SetDecalHook(DecalMgr::AddDecal);
  // Meshes draw without their lights while the interface holds the game.
  MeshComponent::spIsGameLocked = Overlay_IsGameLocked;
}
