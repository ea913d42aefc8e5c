// The debug camera's key mode: a key (the mapping's `debugcam`, F1 by
// default) switches it on and off. While it is on, the keys bound to the
// camera's moves fly the debug camera and are withheld from the remote, so
// the game does not walk or press buttons under the flight; while it is off
// they are the game's, untouched. The switch itself is never the game's.
#pragma once

#include "host/input/padmapping.h"
#include "host/types.h"

namespace host {

class DebugCamKeyMode {
 public:
  // One frame of the devices: follows the switch (a press turns the mode
  // over, holding it does not repeat), withholds the switch and, while the
  // mode is on, the camera's controls from devices. Returns the moves held
  // (host/input/debugcammoves.h), 0 while the mode is off.
  u32 Update(const PadMapping& mapping, PadDevices* devices);
  bool On() const { return mOn; }

 private:
  bool mOn = false;
  bool mSwitchHeld = false;
};

}  // namespace host
