// Whether the mouse plays the remote's pointer this frame. A mouse resting
// where it was left is not pointing: a menu opened under it would otherwise
// give its focus to the row the mouse happens to rest on, and A pressed on
// the keys (Space) would take that row. The mouse points from the frame it
// moves in the window or one of its buttons goes down there, until a key or
// a controller button goes down: then the player is on the keys, and the
// mouse waits until it moves or clicks again. A click that brings the
// pointer back reaches the game a frame late, once the pointer is there.
#pragma once

#include "host/input/padmapping.h"
#include "host/types.h"

namespace host {

class MousePointer {
 public:
  // Once a frame, with the devices as read (before the sample is made):
  // sets devices->mousePoints.
  void Update(PadDevices* devices);

 private:
  bool mPoints = false;
  bool mSeen = false;  // the mouse was in the window before (mX, mY: its place)
  f32 mX = 0.0f, mY = 0.0f;
  u32 mMouseButtons = 0;
  u32 mHeldBack = 0;  // buttons that went down as the pointer came back: pressed next frame
  bool mKeys[PadDevices::kKeys] = {};
  bool mControllerButtons[PadDevices::kButtons] = {};
};

}  // namespace host
