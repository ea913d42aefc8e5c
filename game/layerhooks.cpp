/*
 * Calls the five parts' installers in turn, from data to AI and cutscenes.
 */
#include "game/layerhooks.h"

#include "game/layerhooks_parts.h"

void Game_InstallLayerHooks() {
  LayerHooks_InstallData();
  LayerHooks_InstallWorld();
  LayerHooks_InstallInterface();
  LayerHooks_InstallPlayer();
  LayerHooks_InstallAiAndCutscenes();
}
