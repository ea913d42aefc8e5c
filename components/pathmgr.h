// The path manager: the registry of paths that objects follow.
// STANDIN for the path manager: records its life calls.
#pragma once

class PathMgr {
 public:
  static void Create();
  static void Destroy();
  static void Update(float dt);
  static void Render();
};
