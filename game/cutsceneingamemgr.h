// The in-game cutscene manager: scripted scenes played inside the running
// world, with their own camera.
// STANDIN for the in-game cutscene manager: records its life; no cutscene
// ever runs, so it has no camera.
#pragma once

struct CamGame;
struct Input;

class CutSceneInGameMgr {
 public:
  static void Create();
  static void Destroy();
  // Once a frame, with the active controller and player 2's.
  static void Update(Input* active, Input* player2, float dt);
  // Hands the running cutscene's letterbox and subtitles to the overlay.
  static void PassRenderInfoToOverlay();
  // The running cutscene's camera, or null.
  static CamGame* GetCamera();
};
