// The game root job: the first job of the boot. It sets up the services that
// live for the whole run, loads the start-up files, then drives the game each
// frame.
//
// The update goes Game_New (one frame) -> Game_Load (stages 0, 1, 2) ->
// Game_Run (stages 3, 4, 5, 6, 2, 3 ...):
//   0 create the stream manager (the database reads through its queue from
//     now on); queue the start-up files in the permanent load group
//     10000                                                       -> 1
//   1 wait until the database has nothing pending; then the script
//     manager, the player input manager, the game state (its
//     language the console's), the music manager, the fonts and the
//     remote tuning of the "wiiinput" descriptor                  -> 2
//   2 wait 12 frames, then sort the registry of game roots and run
//     Game_Run from the next frame on; create the root named "Game
//     Unittest" when there is one                                 -> 3
//     (with none, Game_Run stays in 2 and shows the developer list,
//     which creates the root picked with button A or 1           -> 3)
//   3 drive the root every frame; once it reports done            -> 4
//   4 wait 5 frames                                               -> 5
//   5 destroy the root, wait 5 frames                             -> 6
//   6                                                             -> 2
// Every Game_Load ends with the stream manager's update. Each frame Game_Run
// updates the sound, music and stream managers, collects the script
// machine's garbage and updates the script manager. Game_Clean undoes it all
// when the job is deleted.
//
// A disc error reported by the stream manager before a game root takes the
// disc over swaps the update for Game_DvdError, which shows the message that
// fits the drive's status in the console's language until the drive is ready
// again; then the saved update carries on where it was.
#pragma once

#include "core/cam.h"
#include "core/job.h"
#include "core/snipmath.h"
#include "core/systemcnf.h"
#include "host/types.h"
#include "stream/streammgr.h"

struct CamCtrl;
struct Database;
struct Scene;
class UnittestRoot;

// The job's data record, from Game_New to Game_Clean.
struct GameRoot {
  Job* job;
  Scene* scene;         // the one scene, with its own camera; null when there was no memory
  CamCtrl* camCtrl;     // the debug camera on the scene's camera and the mouse
  SystemCnf systemCnf;  // from "system.cnf"; the defaults when the disc has none
  JobFunc savedUpdate;  // the update to go back to while the disc-error screen shows
  int state;            // the stage of Game_Load, then of Game_Run
  int counter;          // frames left in a waiting stage
  u32 selected;         // the highlighted entry of the developer list
  UnittestRoot* root;   // the game root being driven, or null
  // The debug camera takes over from a root's camera that it cannot fly (a
  // player camera looking from an eye at a point) once it is moved, and then
  // moves on with that camera's point, so that it still follows the player.
  CamGame* flownCamera;  // the root camera it took over from; null while the root's camera is the view
  V_t flownLook;         // that camera's point in the last frame
};

// The stream manager's entry tables by data type (maximum entries, entry bytes).
extern const StreamMgr::DataTypeInfo aDataInfo[STREAM_NUM_DATA_TYPES];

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
// The debug camera's view while it has taken over from the root's camera
// (the world streams round what is seen), else null.
CamGame* Game_DebugView();
// The clean-up when the job is deleted: tears down what the job created, in
// reverse, and frees the record.
void Game_Clean(Job* job, void* data);

// The completion of "system.cnf": parses it into the record and frees the buffer.
void Game_LoadSystemCnfCB(Database* database, void* data, u32 size, void* user);
// Creates the descriptor manager and registers the game's descriptor types.
void Game_RegisterDesc();

// The stream manager's disc-error callback (user: the GameRoot): loads the
// ROM font and shows the disc-error screen until the drive is ready.
void Game_OnDvdError(int code, void* user);
// The update while the disc-error screen shows.
void Game_DvdError(Job* job, void* data);

// The texts of the disc-error screen by message language (English, German,
// Spanish, French, Italian), in Latin-1.
extern const char* const saNoDiskMsg[5];
extern const char* const saRetryMsg[5];
