// Start-up wiring of the layers: each library installs the hooks through
// which the libraries below it reach it (the database's fix-ups, font sets
// and request queue; the containers' instance records and city locks; the
// physical components' collision shapes; the Home Button Menu's drawing). The
// program does this once, before anything loads. (The persistence stores are
// installed by the game state when it is created, entity/persistentstore.h.)
#pragma once

void Game_InstallLayerHooks();
