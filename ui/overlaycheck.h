// The check the overlay's script functions make first: whether there is an
// overlay to work on (reported to the script when there is none).
#pragma once

#include "script/vm.h"
#include "ui/overlay.h"

namespace overlaycheck {

inline bool OverlayExists() {
  if (Overlay::mpOverlay != nullptr) return true;
  VM::Error("Error, overlay doesn't exist\n");
  return false;
}

}  // namespace overlaycheck
