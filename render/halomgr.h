// The halo manager: glows, their reflections and trails around lights.
// STANDIN for the halo manager: records its life calls.
#pragma once

class HaloMgr {
 public:
  static void Create();
  static void Destroy();
  static void Update(float dt);
  static void Render();
};
