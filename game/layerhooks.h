// Start-up wiring of the layers: each library installs the hooks through
// which the libraries below it reach it (the database's fix-ups, font sets
// and request queue; the containers' instance records, city locks and
// persistence stores; the physical components' collision shapes). The
// program does this once, before anything loads.
#pragma once

void Game_InstallLayerHooks();
