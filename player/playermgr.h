// The player manager: the one or two players, their cameras and their sound
// listener.
//
// STANDIN for the player manager: records its life calls; CreatePlayer makes
// player 1 (a Player) at the start marker with the player descriptor it is
// given and puts a game camera behind it (an orbit camera that follows the
// player from 10 units out, looking along +x and a little +z from above); the
// sound listener is made there and follows that camera. Until mission
// scripts can hand out abilities, a player without a saved game record may
// jump, double jump and run. The real manager's cameras (rail, fixed, aim),
// second player, prompts and camera switches replace all of this.
#pragma once

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/types.h"

struct CamGame;
struct Input;
struct RomInstance;
class Player;

namespace Halvoran::Sound {
class SoundListener;
}

class PlayerMgr : public HeapAllocated {
 public:
  static PlayerMgr* mpPlayerMgr;       // null before Create
  static int mvStartingPlayerCount;    // 2 makes a two-player game

  // The camera that follows the player.
  static constexpr f32 kCameraHeight = 1.5f;
  static constexpr f32 kCameraDistance = 8.0f;
  static constexpr f32 kCameraAngleY = -2.0f;  // the eye towards -x and a little -z
  static constexpr f32 kCameraAngleXZ = 1.25f;  // from straight above

  static void Create();
  static void Destroy();
  // Player 1 at p1's position and rotation, made from the descriptor
  // playerDesc (p2, p3 and the remaining arguments are kept for the real
  // manager). Without a player (no descriptor or no body) the camera still
  // looks at the start.
  static void CreatePlayer(const RomInstance* p1, const RomInstance* p2, const RomInstance* p3, int playerDesc,
                           int unused, int checkpointSpline);
  static void DestroyPlayer();
  // Once a frame in the world update, after the persons, with the active
  // controller and player 2's: player 1 with the active controller (the
  // system pad while the game root has assigned none), then the camera
  // follows it and the sound listener the camera.
  static void Update(Input* active, Input* player2, float dt);
  // Queues what the players draw.
  static void Render();
  // The active player camera, or null without a player.
  static CamGame* GetNimbraCamera();
  // Player n's position (n = 0 or 1), or null when there is no such player.
  static const V_t* GetPos(int n);
  // Player n (0 or 1), or null.
  static Player* GetPlayer(int n);
  // The camera's reaction to a player's action (1: a jump); the stand-in's
  // camera has none.
  static void CameraAction(int action);
  // A player was teleported: its camera jumps along.
  static void PlayerBeamed(Player* player);

  u8 mbPlayerWanted = 0;       // set before CreatePlayer
  u8 mnPlayerCount = 0;        // 2 in a two-player game
  u8 mbSecondPlayerRequest = 0;  // raised by the manager, read and cleared by the game root
  int mbHasPlayer = 0;
  V_t mvPlayerPos = {0, 0, 0};
  Player* mpPlayer = nullptr;
  CamGame* mpCamera = nullptr;
  // Registered with the sound manager while there is a player.
  Halvoran::Sound::SoundListener* mpSoundListener = nullptr;
};
