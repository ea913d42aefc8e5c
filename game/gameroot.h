// The game root job: the first job of the boot. It sets up the services that
// live for the whole run, loads the start-up files, then drives the game each
// frame.
//
// The update goes Game_New (one frame) -> Game_Load (stages 0, 1, 2) ->
// Game_Run:
//   0 queue the start-up files in the permanent load group 10000 -> 1
//   1 wait until the database has nothing pending; then the script
//     manager, the player input manager, the game state (its
//     language the console's) and the remote tuning of the
//     "wiiinput" descriptor                                      -> 2
//   2 wait 12 frames, then run Game_Run from the next frame on
// Game_Run stays in stage 2 while there is no game world root to create; each
// frame it collects the script machine's garbage and updates the script
// manager. Game_Clean undoes it all when the job is deleted.
//
// Built so far: the renderer core's vertex heap and the scene, the file
// layer, the database with its loaders and string files, the descriptor
// manager with the remote tuning type, the script manager, the player input
// manager and the game state. The render manager, the camera controller, the
// stream manager, the Home Button Menu files, music, fonts, the other
// descriptor types and the game world root come with their subsystems, each
// at its place in these steps.
//
// STANDIN for the game world root, which Game_Run does not create yet.
#pragma once

#include "core/systemcnf.h"
#include "host/types.h"

struct Database;
struct Job;
struct Scene;

// The job's data record, from Game_New to Game_Clean.
struct GameRoot {
  Job* job;
  SystemCnf systemCnf;  // from "system.cnf"; the defaults when the disc has none
  int state;            // the stage of Game_Load, then of Game_Run
  Scene* scene;         // the one scene, with its own camera; null when there was no memory
};

// Frames Game_Load waits between creating the managers and creating the game
// world root (set to 12 when the managers are made).
extern int pad_delay;
// The first update of the game root job, created by the boot: the renderer
// core (a vertex heap of 153600 bytes), the file layer, the database and its
// loaders, the string files of the languages and the descriptor types, the
// scene (its own camera, its view frustums 400 deep); then installs
// Game_Load and Game_Clean.
void Game_New(Job* job, void* data);
// The loading stages 0 to 2; ends by installing Game_Run.
void Game_Load(Job* job, void* data);
// The update of every frame once loading is done.
void Game_Run(Job* job, void* data);
// The clean-up when the job is deleted: tears down what the job created, in
// reverse, and frees the record.
void Game_Clean(Job* job, void* data);

// The completion of "system.cnf": parses it into the record and frees the buffer.
void Game_LoadSystemCnfCB(Database* database, void* data, u32 size, void* user);
// Creates the descriptor manager and registers the game's descriptor types.
void Game_RegisterDesc();
