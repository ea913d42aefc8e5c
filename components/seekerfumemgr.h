// The seeker fume manager: the fumes that seek out their targets.
// STANDIN for the seeker fume manager: records its life calls.
#pragma once

class SeekerFumeMgr {
 public:
  static void Create();
  static void Destroy();
  static void Flush();
  static void Update(float dt);
  static void Render();
};
