// The loading layers' hooks: the database's fix-ups, font sets and request
// queue, the stream's entry sources and operations, the containers' instance
// records and city locks, and the Home Button Menu's drawing.
#include "game/layerhooks_parts.h"

#include "character/datasetfixups.h"
#include "game/componentfactories.h"
#include "render/datasetfixups.h"
#include "render/fontset.h"
#include "render/homemenu.h"
#include "stream/aimapstr.h"
#include "stream/characterentries.h"
#include "stream/citymgrpub.h"
#include "stream/datasetfixups.h"
#include "stream/icsstr.h"
#include "stream/iopstreamer.h"
#include "stream/meshentryops.h"
#include "stream/rominstance.h"
#include "stream/skelanimstr.h"
#include "stream/textureentryops.h"

void LayerHooks_InstallData() {
  Render_InstallDatasetFixers();
  Fontset_InstallDatabaseHooks();
  HomeMenu_Install();  // the Home Button Menu draws with the graphics layer
  Character_InstallDatasetFixers();
  Stream_InstallDatasetFixers();
  IopStreamer_InstallDatabaseQueue();
  RomInstanceStr_InstallInstanceSource();
  CityMgrPub_InstallContainerHooks();
  IcsStr_InstallShapeSource();
  AiMapStr_InstallMapCellSource();
  Game_InstallComponentOrder();
  SkelAnimStr_InstallSource();
  CharacterEntries_Install();
  Mesh3dStr_InstallMeshEntryOps();
  TexRomStr_InstallTextureEntryOps();
}
