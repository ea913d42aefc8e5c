// The in-game cutscene manager: scripted scenes played inside the running
// world, with their own camera.
// STANDIN for the in-game cutscene manager: records its life; no cutscene
// ever runs, so it has no camera.
#pragma once

struct CamGame;

class CutSceneInGameMgr {
 public:
  static void Create();
  static void Destroy();
  // The running cutscene's camera, or null.
  static CamGame* GetCamera();
};
