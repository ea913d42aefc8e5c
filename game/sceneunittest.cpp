/*
 * Waits for button B: Update latches the press in mDone, which IsDone reports.
 */
#include "game/sceneunittest.h"

#include "core/input.h"
#include "core/snipsys_wii.h"
#include "host/os.h"

SceneUnittest gSceneUnittest;

SceneUnittest::SceneUnittest() { SetName("Scene Unittest"); }

UnittestRoot* SceneUnittest::Create() {
  OSReport("%s: created\n", Name());
  // The object is global, so a press from an earlier run would otherwise end this one at once.
  mDone = 0;
  return this;
}

void SceneUnittest::Destroy() { OSReport("%s: destroyed\n", Name()); }

void SceneUnittest::Update(float) {
  if (Sys_Inputs != nullptr && (Sys_Inputs->pressed & INPUT_BUTTON_B) != 0) mDone = 1;
}

// The game root job draws the scene.
void SceneUnittest::Render() {}

int SceneUnittest::IsDone() { return mDone; }
