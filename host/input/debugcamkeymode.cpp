/*
 * Turns presses of the switch into an on/off mode and the held camera controls into a bit mask.
 * Inputs it uses are cleared from the devices, so a remote sample must be made after this step.
 */
#include "host/input/debugcamkeymode.h"

#include "host/input/debugcammoves.h"
#include "host/os.h"

namespace host {

u32 DebugCamKeyMode::Update(const PadMapping& mapping, PadDevices* devices) {
  const bool switchHeld = mapping.Held(PadControl::DebugCam, *devices);
  if (switchHeld && !mSwitchHeld) {
    mOn = !mOn;
    OSReport(mOn ? "debug camera: the keys fly it until its key is pressed again\n"
                 : "debug camera: the keys are the game's again\n");
  }
  mSwitchHeld = switchHeld;
  mapping.Withhold(PadControl::DebugCam, devices);
  if (!mOn) return 0;

  u32 moves = 0;
  for (int i = 0; i < kDebugCamMoves; ++i) {
    const auto control = static_cast<PadControl>(kFirstCamMove + i);
    // Entry i of the name table pairs with control kFirstCamMove + i, so both orders must agree.
    if (mapping.Held(control, *devices)) moves |= kDebugCamMoveNames[i].bit;
  }
  // Only after every move is read: two moves may share a key.
  for (int i = 0; i < kDebugCamMoves; ++i) mapping.Withhold(static_cast<PadControl>(kFirstCamMove + i), devices);
  return moves;
}

}  // namespace host
