// Gives component containers the game state's persistence stores (the game's
// and the mission's) and its global save id (entity/containerpersistence.h).
#pragma once

void GameState_InstallContainerStores();
