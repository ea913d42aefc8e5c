// The player manager: the one or two players, their cameras and their sound
// listener.
//
// STANDIN for the player manager: records its life calls; CreatePlayer keeps
// player 1's start position from the start marker's record and puts a game
// camera over it (an orbit camera 45 units out, looking along +x and a
// little +z at the player from above), so that a game root draws the world round where
// the player would stand; the sound listener is made there and follows that
// camera (Update), so that the world's sounds are heard from where it looks.
#pragma once

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/types.h"

struct CamGame;
struct RomInstance;

namespace Halvoran::Sound {
class SoundListener;
}

class PlayerMgr : public HeapAllocated {
 public:
  static PlayerMgr* mpPlayerMgr;       // null before Create
  static int mvStartingPlayerCount;    // 2 makes a two-player game

  static void Create();
  static void Destroy();
  // Player 1 at p1's position (p2, p3 and the remaining arguments are kept
  // for the real manager).
  static void CreatePlayer(const RomInstance* p1, const RomInstance* p2, const RomInstance* p3, int playerDesc,
                           int unused, int checkpointSpline);
  static void DestroyPlayer();
  // Once a frame in the world update, before the component factories: the
  // sound listener moves to the active camera.
  static void Update(float dt);
  // The active player camera, or null without a player.
  static CamGame* GetNimbraCamera();
  // Player n's position (n = 0 or 1), or null when there is no such player.
  static const V_t* GetPos(int n);

  u8 mbPlayerWanted = 0;       // set before CreatePlayer
  u8 mnPlayerCount = 0;        // 2 in a two-player game
  u8 mbSecondPlayerRequest = 0;  // raised by the manager, read and cleared by the game root
  int mbHasPlayer = 0;
  V_t mvPlayerPos = {0, 0, 0};
  CamGame* mpCamera = nullptr;
  // Registered with the sound manager while there is a player.
  Halvoran::Sound::SoundListener* mpSoundListener = nullptr;
};
