// The AI-map cell manager: the AI maps of the world cells around the player.
// STANDIN for the AI-map cell manager: records its life calls and keeps the
// start cell it was given.
#pragma once

#include "host/types.h"

class MapCellMgr {
 public:
  static void Create();
  static void Destroy();
  static void Reset();
  static void Update(float dt);
  static void Render();
  // Loads the AI map of this world cell as the only one; the stand-in keeps
  // the id.
  static void SetStartCellID(u32 id);
  static u32 GetStartCellID();
};
