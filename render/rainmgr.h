// The rain manager: drops and splashes around the camera.
// STANDIN for the rain manager: records its life calls.
#pragma once

class RainMgr {
 public:
  static void Create(int flags);
  static void Destroy();
  static void Disable();
  static void Update(float dt);
  static void Render();
};
