// The tree manager: the city's trees with their shared sway animation.
// STANDIN for the tree manager: records its life calls.
#pragma once

class TreeMgr {
 public:
  static void Create();
  static void Destroy();
  static void Update(float dt);
  static void Render();
};
