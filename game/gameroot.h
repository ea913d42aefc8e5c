// The game root job: loads the global data, then runs the game world root
// each frame.
//
// Game flow builds the job's real work (the file layer and database, the
// loaders, the descriptor types, the managers, the world root). Until then its
// first update installs the loading update and the clean-up, and loading has
// nothing to load: the job runs each frame and does nothing.
#pragma once

struct Job;

// The first update of the game root job, created by the boot: installs
// Game_Load as the job's update and Game_Clean as its clean-up.
void Game_New(Job* job, void* data);
// The update while loading.
void Game_Load(Job* job, void* data);
// The clean-up when the job is deleted.
void Game_Clean(Job* job, void* data);
