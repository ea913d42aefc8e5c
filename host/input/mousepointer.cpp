#include "host/input/mousepointer.h"

namespace host {

namespace {

// Whether any of now[] is down that was not in last[]; last[] becomes now[].
bool WentDown(const bool* now, bool* last, int count) {
  bool down = false;
  for (int i = 0; i < count; ++i) {
    down = down || (now[i] && !last[i]);
    last[i] = now[i];
  }
  return down;
}

}  // namespace

void MousePointer::Update(PadDevices* devices) {
  const bool keyDown = WentDown(devices->keys, mKeys, PadDevices::kKeys);
  const bool controllerDown = WentDown(devices->controllerButtons, mControllerButtons, PadDevices::kButtons);
  const u32 wentDown = devices->mouseButtons & ~mMouseButtons;
  const bool clicked = wentDown != 0;
  mMouseButtons = devices->mouseButtons;
  // A click held back last frame is pressed now, held for this frame at
  // least (a click shorter than a frame is let go the frame after).
  devices->mouseButtons |= mHeldBack;
  mHeldBack = 0;
  bool moved = false;
  if (devices->mouseInWindow) {
    moved = mSeen && (devices->mouseX != mX || devices->mouseY != mY);
    mSeen = true;
    mX = devices->mouseX;
    mY = devices->mouseY;
  }
  // A click or a move wins over a key in the same frame: the player has the
  // mouse in hand.
  if (devices->mouseInWindow && (clicked || moved)) {
    // A click that brings the hidden pointer back is held back a frame: the
    // pointer first comes to where it is, so that the menus light what lies
    // under it, and then the click takes that, not what a key lit before.
    if (!mPoints && clicked) {
      mHeldBack = wentDown;
      devices->mouseButtons &= ~wentDown;
    }
    mPoints = true;
  } else if (keyDown || controllerDown) {
    mPoints = false;
  }
  devices->mousePoints = mPoints;
}

}  // namespace host
