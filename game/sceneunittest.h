// A developer root: the game root job's scene and its debug camera (the
// mouse orbits, pans and zooms), with nothing loaded into it. Picked from the
// developer list; button B ends it and goes back to the list.
#pragma once

#include "game/unittestmgr.h"

class SceneUnittest : public UnittestRoot {
 public:
  SceneUnittest();
  UnittestRoot* Create() override;
  void Destroy() override;
  void Update(float dt) override;
  void Render() override;
  int IsDone() override;

 private:
  int mDone = 0;
};

// Registered at start-up; the program names it so that the linker keeps it.
extern SceneUnittest gSceneUnittest;
