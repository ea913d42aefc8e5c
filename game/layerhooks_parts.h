// The parts of Game_InstallLayerHooks, one file for the hooks of each layer.
#pragma once

void LayerHooks_InstallData();
void LayerHooks_InstallWorld();
void LayerHooks_InstallInterface();
void LayerHooks_InstallPlayer();
void LayerHooks_InstallAiAndCutscenes();
