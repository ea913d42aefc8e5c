// The rain manager: drops and splashes around the camera.
// STANDIN for the rain manager: records its life calls.
#pragma once

class RainMgr {
 public:
  static void Create(int flags);
  static void Destroy();
  static void Disable();
  // Rain on (a rain zone), and off again.
  static void Enable();
  static void TurnOffAndDisable();
  static void Update(float dt);
  static void Render();
};
